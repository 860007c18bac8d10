#pragma once

// The user list: the main window. Its current row is the current user of the
// whole program.

#include "kit/imagelist.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <memory>

class TdmMain;
class DatasetModel;
class DatasetCursorLink;
class QAction;
class QFileDialog;
class QLabel;
class QMimeData;
class QMenu;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
namespace Ui {
class dlgLogin;
}

class TdlgLogin : public QDialog {
    Q_OBJECT
    // The data module, handed in by whoever opens the window; none in some tests.
    TdmMain *const m_dm;

public:
    TdlgLogin(TdmMain *dm, QWidget *parent = nullptr);
    ~TdlgLogin() override;

    // Columns of gridUsers.
    static constexpr int gridUsersID = 0;
    static constexpr int gridUsersName = 1;

    // The controls, made from the layout (resources/login.ui).
    QLabel *Label1;
    QLabel *laKategoriya; // the bank's category, beside the list's caption
    QLabel *laMesto;      // where the data is: the server or the file's folder
    QPushButton *buTemy;
    QPushButton *buBilety;
    QPushButton *buEkzamen;
    QMenu *PopupMenu1;
    QAction *aShriftStola; // the view follows the desktop's font size
    QList<QAction *> ActionList1;
    QAction *aAdd;
    QAction *aEdit;
    QAction *aDel;
    QAction *aTemy;
    QAction *aBilety;
    QAction *aEkzamen;
    QAction *aStatistika;
    QAction *aGruppa; // Ctrl+G: the group window
    QAction *aClose;
    ImageList ilUsers;
    ImageList ilUsersHot;
    QToolBar *ToolBar1;
    QToolButton *ToolButton1; // aAdd
    QToolButton *ToolButton2; // aEdit
    QToolButton *ToolButton3; // aDel
    QWidget *ToolButton5;     // the separator
    QTableView *gridUsers;
    QAction *aSave;
    QAction *aOpen;
    QToolButton *ToolButton6;           // aSave
    QToolButton *ToolButton7;           // aOpen
    QToolButton *ToolButton8;           // aStatistika
    QToolButton *ToolButton10;          // aGruppa
    QFileDialog *OpenDialog1 = nullptr; // both made on the first Save or Open
    QFileDialog *SaveDialog1 = nullptr;

    // The About message: the author and the home page, the bank's release;
    // the installed bank's too when the copy stays at another.
    QString aboutText() const;
    void setInstalledRelease(const QString &release) { m_installedRelease = release; }

    // With several categories installed (and the program in the per-user
    // folder), the menu's "Категория..." picks another one: this window then
    // closes without asking, its last user kept, and chosenCategory() says
    // which one was picked.
    void setCategoryChoice(const QStringList &categories, const QString &current);
    QAction *aKategoriya = nullptr;
    std::optional<QString> chosenCategory() const { return m_chosenCategory; }
    void aKategoriyaExecute();

    // Hides this window, runs the window that create makes (owned by this
    // one) modally and destroys it; shows this window again on every path.
    // With no users it only says "Добавьте пользователя!".
    // On a server where each person signs in as herself, it asks the chosen
    // person's password first (a window for instructors only is refused to a
    // learner before that) and signs out again when the window closes.
    void openPracticeWindow(const std::function<std::unique_ptr<QDialog>(QWidget *owner)> &create,
                            bool instructorsOnly = false);

    // A ".ruvex" file given on the command line (opened from the file
    // manager): loaded as Ctrl+O loads it, once the window is shown.
    void loadWhenShown(const QString &path) { m_fileToLoad = path; }
    // The file a drop carries: one local file, else empty.
    static QString droppedFile(const QMimeData *data);

public slots:
    // Esc and every other way of rejecting goes through the close question.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void gridUsersDblClick();
    void ActionList1Update();
    bool refusedInLobby();
    // Runs work as the person of the list's current row: in the lobby after
    // her password (a learner refused what is for instructors only first),
    // signed out again afterwards; elsewhere at once.
    void asChosenPerson(bool instructorsOnly, const std::function<void()> &work);
    void aAddExecute();
    void aEditExecute();
    void aDelExecute();
    void aTemyExecute();
    void aBiletyExecute();
    void aEkzamenExecute();
    void aStatistikaExecute();
    void aGruppaExecute();
    void aZnakiExecute();
    void aCloseExecute();
    bool FormCloseQuery();
    void FormCreate();
    void FormClose();
    void aSaveExecute();
    void aOpenExecute();
    void makeFileDialogs();
    void About();
    void rereadUsers();
    void loadLater(const QString &path);

    void updateActions(bool visible);
    bool helpBelongsHere() const;
    void setUpPictures();
    void setUpToolBar();
    void setUpGrid();
    void setUpButtons();
    void setUpMenu();

    std::unique_ptr<Ui::dlgLogin> m_ui;
    DatasetModel *m_model = nullptr;
    DatasetCursorLink *m_link = nullptr;
    bool m_childOpen = false;
    QStringList m_categories;
    QString m_installedRelease;
    QString m_category;
    std::optional<QString> m_chosenCategory;
    bool m_enterRenames = false;
    QString m_fileToLoad;
};
