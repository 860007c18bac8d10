#pragma once

#include "users/progress.h"

#include <QDialog>

class TdmMain;
class ExamDateEdit;
class QChartView;
class QLabel;
class QPushButton;
class QSpinBox;

// A count axis in round steps (0, 25, 50, ...): its top and its labels.
struct AxisScale {
    int max = 1;
    int ticks = 2;
};
AxisScale roundScale(int most);

// The current user's progress: answers per day of the last 30 days, the
// share of right answers and the exams on the same days, the chance of
// passing the exam, and the reports to print or save.
class TdlgStatistika : public QDialog {
    Q_OBJECT
    // The data module, handed in by whoever opens the window; none in some tests.
    TdmMain *const m_dm;

public:
    // The current user's; or another learner's (from the group window), the
    // current user staying.
    TdlgStatistika(TdmMain *dm, QWidget *owner);
    TdlgStatistika(TdmMain *dm, QWidget *owner, int user, const QString &name);
    ~TdlgStatistika() override;

    QLabel *laUser;
    QLabel *laDataEkzamena;       // "Дата экзамена"
    ExamDateEdit *deDataEkzamena; // its first day means none ("не задана")
    QLabel *laNagruzka;           // "Вопросов в день"
    QSpinBox *sbNagruzka;         // the plan's load; 0: the default for the days left
    QLabel *laReadiness;          // the two figures under the exam day
    QLabel *laCoverage;
    QLabel *laPlan;  // "План на сегодня: вопросов: N", with an exam day ahead
    QLabel *laEmpty; // "Ответов за последние 30 дней нет."
    QChartView *chartAnswers;
    QChartView *chartShare;
    QPushButton *buPdf;
    QPushButton *buPrint;
    QPushButton *buGroup;
    QPushButton *buClose;

    const Progress &progress() const { return m_progress; }
    // The two charts as one picture, for the report.
    QImage chartsPicture() const;

    void buPdfClick();
    void buPrintClick();
    void buGroupClick();

    // For tests: where the file dialogs' answers come from (the chosen path,
    // or empty for Cancel); by default Qt's own save dialog.
    static void setSavePathAsker(std::function<QString(const QString &proposed)> asker);

    // The charts in words, for a screen reader: the figures by day.
    static QString answersSummary(const QVector<readiness::Day> &days);
    static QString shareSummary(const QVector<readiness::Day> &days, const QList<ExamStore::Exam> &exams);

protected:
    void done(int result) override;

private:
    int m_user = 0;
    bool m_darkCharts = false;
    void buildCharts();
    // The exam day changed: stored, and the chance shown anew for it.
    void examDateChanged(const QDate &day);
    void loadChanged(int load);
    void showFigures();
    Progress m_progress;
};
