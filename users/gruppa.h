#pragma once

// The instructor's view of the group: every learner in one sortable table
// (what he has met, how well, his chance of passing, his exams, when he last
// trained), and the group's hardest questions, to look at or to practise.

#include "users/progress.h"

#include <QDialog>
#include <QList>

class TdmMain;
class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;

class TdlgGruppa : public QDialog {
    Q_OBJECT
    // The data module, handed in by whoever opens the window; none in some tests.
    TdmMain *const m_dm;

public:
    TdlgGruppa(TdmMain *dm, QWidget *owner);

    // The grid's columns.
    enum LearnerColumn {
        colName,
        colMet,
        colRight,
        colChance,
        colExams,
        colPassed,
        colLastExam,
        colLastActive,
        LearnerColumns
    };
    enum HardColumn { colTicket, colPosition, colWrongShare, colAnswers, HardColumns };

    QLabel *laUcheniki; // "Ученики"
    QTableView *gridUcheniki;
    QLabel *laTrudnye; // "Самые трудные вопросы"
    QTableView *gridTrudnye;
    QPushButton *buTrenirovka; // "Решать эти вопросы"
    QPushButton *buKod;        // "Код входа", where each signs in as herself
    QPushButton *buVeb;        // "Закрыть веб-сеансы", the same
    QPushButton *buClose;
    // The first reading after an upgrade, while the window waits for it.
    QProgressBar *pbChtenie;

    // The learner of the grid's current row, with his statistics window;
    // the current user stays.
    void openLearner();
    // Delete: a learner deleted by the instructor signed in as himself.
    void removeLearner();
    // The current learner's one-time code for the web service, shown once;
    // her sessions there ended. The instructor's, for a learner only.
    void buKodClick();
    void buVebClick();
    // The hard question of the current row, with its right answer and explanation.
    void showHardQuestion();
    // A practice round of the hard questions for the current user, once the
    // instructor has seen whose answers they will be.
    void buTrenirovkaClick();
    // The group read again (F5): learners added or trained elsewhere meanwhile.
    void readGroup();
    QList<int> hardQuestions() const { return m_hard; }
    // The first reading after an upgrade goes a few learners' logs at a
    // time, the window shown and usable, its progress counting; once every
    // log is taken in, the group is read. One step of it.
    void readSomeLogs();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillLearners(const QList<std::pair<int, Progress>> &group);
    void fillHard(const QList<HardQuestion> &hardest);
    QStandardItemModel *m_learners;
    QStandardItemModel *m_hardModel;
    QList<int> m_hard;
    QList<int> m_unread; // the learners whose logs the first reading has still to take in
    QTimer *m_reading;
};
