#pragma once

#include "practice/choice.h"
#include "practice/draw.h"

#include <QDialog>
#include <QSet>
#include <QVector>
#include <QTableView>
#include <functional>
#include <optional>
#include <memory>

class TdmMain;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class DatasetModel;
class TopicSortModel;
class TopicSortHeader;
namespace Ui {
class dlgTemy;
}

// The topic grid: a table view that reports every mouse release and double
// click after it has handled them itself (focus and selection come first).
class TopicGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    // The index of the topmost visible row, -1 when there is none; setting it
    // scrolls as far as the rows allow.
    int topRow() const;
    void setTopRow(int row);

signals:
    void mouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void dblClick();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// The topic practice window: the current user's topic summary, ticking the
// topics to practise, a drawn exercise of up to 20 of their questions.
class TdlgTemy : public QDialog {
    Q_OBJECT
    // The data module, handed in by whoever opens the window; none in some tests.
    TdmMain *const m_dm;

public:
    // The grid's columns; the index is what the stored sort text names.
    enum Column {
        gridTemyID,
        gridTemyUser,
        gridTemyChecked,
        gridTemyTema,
        gridTemyName,
        gridTemyQuestQty,
        gridTemyAnswerQty,
        gridTemyErrorQty,
        gridTemyAnswers,
        gridTemyErrors,
        ColumnCount
    };

    TdlgTemy(TdmMain *dm, QWidget *owner);
    ~TdlgTemy() override;

    // Where each exercise's draw comes from; by default a generator seeded
    // from the clock. Tests set a seeded one; an empty factory restores the default.
    static void setDrawFactory(std::function<UniformDraw()> factory);

    TopicSortModel *sortModel() const { return m_sort; }

    QLineEdit *laUser;
    QLabel *Label1;
    TopicGrid *gridTemy;
    QMenu *PopupMenu1;
    QAction *aAll;
    QAction *aClear;
    QAction *aGo;
    QAction *aOn1;
    QAction *aAll1;
    QWidget *ToolBar1;
    QToolButton *ToolButton1;
    QToolButton *ToolButton3;
    QToolButton *ToolButton7;
    QAction *aPoisk = nullptr; // Ctrl+F: the search of the questions
    QAction *aOnOff;
    // The kind of questions: random, with mistakes, due for review, marathon,
    // today's plan, a release's changes, the marked ones.
    enum Mode {
        Random = QuestionChoice::Random,
        Mistakes = QuestionChoice::Mistakes,
        Review = QuestionChoice::Review,
        Marathon = QuestionChoice::Marathon,
        Plan = QuestionChoice::Plan,
        Changes = QuestionChoice::Changes,
        Favourites = QuestionChoice::Favourites,
        ModeCount = QuestionChoice::ModeCount
    };
    QRadioButton *rbMode[ModeCount] =
        {}; // rbSluchainye, rbOshibki, rbPovtorenie, rbMarafon, rbPlan, rbIzmeneniya, rbIzbrannoe
    QAction *aMode[ModeCount] = {}; // Ctrl+1 .. Ctrl+7
    QLabel *laMarafon;
    Mode currentMode() const;
    // The counts beside the choices and the marathon's progress, read again.
    void UpdateModeCounts();

    void FormCreate();
    void FormClose();
    void aOnOffExecute();
    void aAllExecute();
    void aClearExecute();
    void aGoExecute();
    void gridTemyDblClick();
    void gridTemyMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         const QPoint &pos);

    // Closing goes through here, from Esc and from the close box alike.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUpGrid();
    void setUpActions();
    void fitColumns();
    void applyStoredSort(const QString &text);
    void setUpModes();
    void chooseMode(int mode);
    // The questions of the chosen kind for one exercise; a text to show instead when there are none.
    QVector<int> questionsOfMode(Mode mode, QString *none);
    // The choice of questions for the current user and the ticked topics.
    QuestionChoice choice();

    std::unique_ptr<Ui::dlgTemy> ui;
    DatasetModel *dsTemy = nullptr;
    TopicSortModel *m_sort = nullptr;
    TopicSortHeader *m_header = nullptr;
};
