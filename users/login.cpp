#include "users/login.h"
#include "kit/guard.h"
#include "kit/look.h"

#include "kit/messages.h"
#include "kit/placement.h"
#include "kit/windowguard.h"
#include "data/datasetmodel.h"
#include "data/dialect.h"
#include "data/settings.h"
#include "kit/cursorlink.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "practice/bilety.h"
#include "practice/examrules.h"
#include "practice/question.h"
#include "practice/temy.h"
#include "practice/znaki.h"
#include "users/gruppa.h"
#include "users/kategoriya.h"
#include "users/statistika.h"
#include "users/userfile.h"
#include "users/userpictures.h"

#include "ui_login.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QScopedValueRollback>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>

namespace {

const char lastUserItem[] = "Last_User";

// A name is cut to its column's length (30). The result is never null, so
// that an empty answer reaches the database as empty text (which it refuses).
QString cutName(TdmMain &dm, const QString &text)
{
    return dm.qUsersName->cut(text);
}

// The input box: the window's caption, a prompt, an initial text.
std::optional<QString> askName(QWidget *parent, const QString &prompt, const QString &initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, parent->windowTitle(), prompt, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

bool isEnterKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

bool isHomeOrEnd(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End);
}

} // namespace

TdlgLogin::TdlgLogin(TdmMain *dm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_dm(dm), m_ui(std::make_unique<Ui::dlgLogin>())
{
    m_ui->setupUi(this);
    Label1 = m_ui->Label1;
    buTemy = m_ui->buTemy;
    buBilety = m_ui->buBilety;
    buEkzamen = m_ui->buEkzamen;
    laKategoriya = m_ui->laKategoriya;
    laMesto = m_ui->laMesto;
    // A screen reader reads them in the order the screen shows them; Tab
    // keeps the layout's own order.
    for (QWidget *b :
         {static_cast<QWidget *>(buBilety), static_cast<QWidget *>(buTemy), static_cast<QWidget *>(buEkzamen)})
        b->raise();
    aAdd = m_ui->aAdd;
    aEdit = m_ui->aEdit;
    aDel = m_ui->aDel;
    aTemy = m_ui->aTemy;
    aBilety = m_ui->aBilety;
    aEkzamen = m_ui->aEkzamen;
    aStatistika = m_ui->aStatistika;
    aGruppa = m_ui->aGruppa;
    aClose = m_ui->aClose;
    ToolBar1 = m_ui->ToolBar1;
    gridUsers = m_ui->gridUsers;
    aSave = m_ui->aSave;
    aOpen = m_ui->aOpen;
    setWindowTitle(applicationTitle());
    setFixedSize(347, 170); // the layout and, beneath it, where the data is
    setAcceptDrops(true);   // a ".ruvex" file dropped here is loaded as Ctrl+O loads it
    ActionList1 = {aAdd, aEdit, aDel, aTemy, aBilety, aEkzamen, aStatistika, aGruppa, aClose, aSave, aOpen};
    // The keys act anywhere in the window.
    addActions(ActionList1);

    setUpPictures();
    setUpToolBar();
    setUpGrid();
    setUpButtons();
    setUpMenu();

    guardedConnect(aAdd, &QAction::triggered, this, &TdlgLogin::aAddExecute);
    guardedConnect(aEdit, &QAction::triggered, this, &TdlgLogin::aEditExecute);
    guardedConnect(aDel, &QAction::triggered, this, &TdlgLogin::aDelExecute);
    guardedConnect(aTemy, &QAction::triggered, this, &TdlgLogin::aTemyExecute);
    guardedConnect(aBilety, &QAction::triggered, this, &TdlgLogin::aBiletyExecute);
    guardedConnect(aEkzamen, &QAction::triggered, this, &TdlgLogin::aEkzamenExecute);
    guardedConnect(aStatistika, &QAction::triggered, this, &TdlgLogin::aStatistikaExecute);
    guardedConnect(aGruppa, &QAction::triggered, this, &TdlgLogin::aGruppaExecute);
    guardedConnect(aClose, &QAction::triggered, this, &TdlgLogin::aCloseExecute);
    guardedConnect(aSave, &QAction::triggered, this, &TdlgLogin::aSaveExecute);
    guardedConnect(aOpen, &QAction::triggered, this, &TdlgLogin::aOpenExecute);

    // F1 and the title bar's help button give the About message.
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    guardedConnect(help, &QShortcut::activated, this, &TdlgLogin::About);
    // F2: the reference of signs and markings, when the bank has one.
    auto *signs = new QShortcut(QKeySequence(Qt::Key_F2), this);
    guardedConnect(signs, &QShortcut::activated, this, &TdlgLogin::aZnakiExecute);
    // F5: the list read again, as each time the window is activated.
    auto *reread = new QShortcut(QKeySequence(Qt::Key_F5), this);
    guardedConnect(reread, &QShortcut::activated, this, &TdlgLogin::rereadUsers);
    qApp->installEventFilter(this);

    // The action states follow what they depend on.
    guardedConnect(qApp, &QApplication::focusChanged, this, &TdlgLogin::ActionList1Update);
    guardedConnect(m_dm->qUsers, &Dataset::rowsReset, this, &TdlgLogin::ActionList1Update);
    guardedConnect(m_dm->qUsers, &Dataset::currentChanged, this, &TdlgLogin::ActionList1Update);

    // Which bank's questions these are, where the bank says.
    // Short beside the tool bar; whole in its hint and for a screen reader.
    const QString category = m_dm->bankCategoryTitle();
    laKategoriya->setText(
        QString(category).replace(QRegularExpression(QStringLiteral("^Категории ")), QStringLiteral("Кат. ")));
    laKategoriya->setToolTip(category);
    laKategoriya->setAccessibleName(category);
    laKategoriya->setVisible(!laKategoriya->text().isEmpty());

    // Where this computer's practice goes: a copy of its own or the school's server.
    const QString place = dialect::placeOf(m_dm->dbMain->database());
    laMesto->setText(laMesto->fontMetrics().elidedText(place, Qt::ElideMiddle, laMesto->width()));
    laMesto->setToolTip(place);
    laMesto->setAccessibleName(place);

    if (QScreen *desk = screen())
        centreFrame(this, desk->geometry());

    FormCreate();
    gridUsers->setFocus();
    ActionList1Update();
}

TdlgLogin::~TdlgLogin()
{
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr); // hiding in ~QDialog changes the focus, past this class's life
}

// ---------------------------------------------------------------- set-up

void TdlgLogin::setUpPictures()
{
    loadUserPictures(ilUsers, ilUsersHot);
    aAdd->setIcon(toolIcon(ilUsers, ilUsersHot, PictureAdd));
    aEdit->setIcon(toolIcon(ilUsers, ilUsersHot, PictureRename));
    aDel->setIcon(toolIcon(ilUsers, ilUsersHot, PictureDelete));
    aSave->setIcon(toolIcon(ilUsers, ilUsersHot, PictureSave));
    aOpen->setIcon(toolIcon(ilUsers, ilUsersHot, PictureLoad));
    aStatistika->setIcon(toolIcon(ilUsers, ilUsersHot, PictureStatistics));
    aGruppa->setIcon(toolIcon(ilUsers, ilUsersHot, PictureGroup));
}

void TdlgLogin::setUpToolBar()
{
    auto button = [this](QAction *action, const char *name) {
        auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(action));
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(23, 22);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    ToolButton6 = button(aSave, "ToolButton6");
    ToolButton7 = button(aOpen, "ToolButton7");
    ToolButton1 = button(aAdd, "ToolButton1");
    ToolButton2 = button(aEdit, "ToolButton2");
    ToolButton3 = button(aDel, "ToolButton3");
    ToolButton8 = button(aStatistika, "ToolButton8");
    ToolButton10 = button(aGruppa, "ToolButton10");
    ToolButton5 = nullptr;
    for (QAction *a : ToolBar1->actions()) {
        if (a->isSeparator()) {
            QWidget *separator = ToolBar1->widgetForAction(a);
            separator->setObjectName(ToolButton5 ? QStringLiteral("ToolButton9") : QStringLiteral("ToolButton5"));
            separator->setFixedSize(8, 22);
            if (!ToolButton5)
                ToolButton5 = separator;
        }
    }
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    if (ToolBar1->layout()) {
        ToolBar1->layout()->setContentsMargins(0, 0, 0, 0);
        ToolBar1->layout()->setSpacing(0);
    }
}

void TdlgLogin::setUpGrid()
{
    gridUsers->setAccessibleName(QStringLiteral("Пользователи"));
    m_model = new DatasetModel(m_dm->qUsers, {QStringLiteral("ID"), QStringLiteral("Name")}, this);
    // The hidden headers are what a screen reader says of the columns.
    m_model->setHeaderText(gridUsersID, QStringLiteral("Номер"));
    m_model->setHeaderText(gridUsersName, QStringLiteral("Имя"));
    gridUsers->setModel(m_model);
    gridUsers->setColumnHidden(gridUsersID, true);
    gridUsers->horizontalHeader()->setStretchLastSection(true);
    QHeaderView *rows = gridUsers->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(gridUsers->fontMetrics().height() + 4);
    m_link = new DatasetCursorLink(gridUsers);
    gridUsers->viewport()->installEventFilter(this);
    guardedConnect(gridUsers, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ActionList1Update();
        PopupMenu1->popup(gridUsers->viewport()->mapToGlobal(pos));
    });
}

void TdlgLogin::setUpButtons()
{
    const QPixmap strip = goButtonGlyph();
    const QIcon up = glyphIcon(strip);
    QIcon pressed;
    pressed.addPixmap(glyphFrame(strip, GlyphFrame::Pressed), QIcon::Normal);
    pressed.addPixmap(glyphFrame(strip, GlyphFrame::Pressed), QIcon::Active);
    // Not a structured binding: clang before 16 cannot capture one in a lambda.
    for (const auto &entry : {std::pair{buTemy, aTemy}, std::pair{buBilety, aBilety}, std::pair{buEkzamen, aEkzamen}}) {
        auto *button = entry.first;
        auto *action = entry.second;
        button->setIcon(up);
        button->setToolTip(action->toolTip());
        // Enter presses the button itself; no button of this window is a default one.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
        guardedConnect(button, &QPushButton::pressed, button, [button, pressed] { button->setIcon(pressed); });
        guardedConnect(button, &QPushButton::released, button, [button, up] { button->setIcon(up); });
        guardedConnect(button, &QPushButton::clicked, action, [action] {
            if (action->isEnabled())
                action->trigger();
        });
        connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
        button->setEnabled(action->isEnabled());
    }
}

void TdlgLogin::setUpMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(aSave);
    PopupMenu1->addAction(aOpen);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N6"));
    PopupMenu1->addAction(aAdd);
    PopupMenu1->addAction(aEdit);
    PopupMenu1->addAction(aDel);
    PopupMenu1->setDefaultAction(aEdit);
    PopupMenu1->addSeparator();
    aShriftStola = PopupMenu1->addAction(QStringLiteral("Шрифт как на рабочем столе"));
    aShriftStola->setObjectName(QStringLiteral("aShriftStola"));
    aShriftStola->setCheckable(true);
    aShriftStola->setChecked(followsDesktopFont());
    guardedConnect(aShriftStola, &QAction::toggled, this, [](bool on) {
        setFollowsDesktopFont(on);
        showMessage(on ? QStringLiteral("Окна программы примут размер шрифта рабочего стола при следующем запуске.")
                       : QStringLiteral("Окна программы вернутся к своему размеру шрифта при следующем запуске."));
    });
}

// ---------------------------------------------------------------- action states

void TdlgLogin::ActionList1Update()
{
    updateActions(isVisible());
}

void TdlgLogin::updateActions(bool visible)
{
    // Enter renames only from the list; on a button it presses the button.
    const bool enterRenames = focusWidget() == gridUsers;
    if (enterRenames != m_enterRenames) {
        m_enterRenames = enterRenames;
        aEdit->setShortcuts(enterRenames
                                ? QList<QKeySequence>{QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)}
                                : QList<QKeySequence>{});
    }
    const bool hasUsers = m_dm->qUsers->isActive() && !m_dm->qUsers->isEmpty();
    for (QAction *a : {aAdd, aOpen, aTemy, aBilety, aEkzamen, aStatistika, aClose})
        a->setEnabled(visible);
    for (QAction *a : {aSave, aEdit, aDel})
        a->setEnabled(visible && hasUsers);
}

void TdlgLogin::showEvent(QShowEvent *event)
try {
    QDialog::showEvent(event);
    updateActions(true);
    if (!m_fileToLoad.isEmpty()) // after the window is painted: its questions are over it
        loadLater(std::exchange(m_fileToLoad, QString()));
} catch (...) {
    handleCurrentException(this);
}

void TdlgLogin::hideEvent(QHideEvent *event)
try {
    QDialog::hideEvent(event);
    updateActions(event->spontaneous() && isVisible());
} catch (...) {
    handleCurrentException(this);
}

// ---------------------------------------------------------------- events

QString TdlgLogin::droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void TdlgLogin::dragEnterEvent(QDragEnterEvent *event)
try {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
} catch (...) {
    handleCurrentException(this);
}

void TdlgLogin::dropEvent(QDropEvent *event)
try {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    loadLater(path); // the questions wait until the drag is over: its source waits for the answer
} catch (...) {
    handleCurrentException(this);
}

void TdlgLogin::loadLater(const QString &path)
{
    QTimer::singleShot(0, this, [this, path] { guarded(this, [&] { loadUserFile(*m_dm, path); }); });
}

bool TdlgLogin::eventFilter(QObject *watched, QEvent *event)
try {
    switch (event->type()) {
    case QEvent::KeyPress:
        if ((watched == buTemy || watched == buBilety || watched == buEkzamen) &&
            isEnterKey(static_cast<QKeyEvent *>(event))) {
            auto *button = static_cast<QPushButton *>(watched);
            if (button->isEnabled())
                button->click();
            return true;
        }
        if (watched == gridUsers && isHomeOrEnd(static_cast<QKeyEvent *>(event))) {
            // The list shows one column: Home and End go to the first and the
            // last user, not along a row that has nowhere to go.
            if (m_dm->qUsers->isActive())
                static_cast<QKeyEvent *>(event)->key() == Qt::Key_Home ? m_dm->qUsers->first() : m_dm->qUsers->last();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == gridUsers->viewport() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            gridUsersDblClick();
            return true;
        }
        break;
    case QEvent::EnterWhatsThisMode:
        // The title bar's help button: the About message instead of the
        // "What's this?" pointer.
        if (watched == qApp && helpBelongsHere()) {
            QTimer::singleShot(0, this, [this] {
                guarded(this, [this] {
                    if (QWhatsThis::inWhatsThisMode())
                        QWhatsThis::leaveWhatsThisMode();
                    About();
                });
            });
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
} catch (...) {
    handleCurrentException(this);
    return true; // taken: the event goes no further
}

bool TdlgLogin::helpBelongsHere() const
{
    if (!isVisible() || m_childOpen)
        return false;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal == this;
    return QApplication::activeWindow() == this;
}

void TdlgLogin::gridUsersDblClick()
{
    if (aEdit->isEnabled())
        aEdit->trigger();
}

void TdlgLogin::About()
{
    showMessage(aboutText());
}

QString TdlgLogin::aboutText() const
{
    QString text = QStringLiteral("Автор: Kestrov\nДомашняя страница: не указана");
    if (!QCoreApplication::applicationVersion().isEmpty())
        text += QStringLiteral("\nВерсия программы: ") + QCoreApplication::applicationVersion();
    const QString bank = m_dm ? m_dm->bankIdentity() : QString();
    if (!bank.isEmpty())
        text += QStringLiteral("\nБанк вопросов: ") + bank;
    // The copy stayed at its release: the installed one could not be compared.
    if (!m_installedRelease.isEmpty())
        text += QStringLiteral("\nУстановлен банк выпуска %1").arg(m_installedRelease);
    return text;
}

// ---------------------------------------------------------------- users

// In the lobby the names are the server's: the tool adds and renames people.
bool TdlgLogin::refusedInLobby()
{
    if (!m_dm->inLobby())
        return false;
    showMessage(QStringLiteral("Учеников добавляет и переименовывает преподаватель."));
    return true;
}

void TdlgLogin::aAddExecute()
{
    if (refusedInLobby())
        return;
    const std::optional<QString> text =
        askName(this, QStringLiteral("Новый пользователь:"), QStringLiteral("Новый пользователь"));
    if (!text)
        return;
    const QString name = cutName(*m_dm, *text);
    Dataset *users = m_dm->qUsers;
    if (users->locate(QStringLiteral("Name"), name)) {
        showMessage(QStringLiteral("Такой пользователь уже есть!"));
        return;
    }
    // A refused name (blank, say) leaves no row behind.
    m_dm->AddUser(name);
}

void TdlgLogin::aEditExecute()
{
    if (refusedInLobby())
        return;
    const QString current = m_dm->qUsersName->asString();
    const std::optional<QString> text = askName(this, QStringLiteral("Переименование пользователя:"), current);
    if (!text)
        return;
    const QString name = cutName(*m_dm, *text);
    if (name == current)
        return;
    Dataset *users = m_dm->qUsers;
    if (users->locate(QStringLiteral("Name"), name)) {
        showMessage(QStringLiteral("Такой пользователь уже есть!"));
        return;
    }
    m_dm->RenameUser(name);
}

void TdlgLogin::aDelExecute()
{
    // Refused before the question when this role may not.
    if (!m_dm->mayDeleteUsers()) {
        showMessage(QStringLiteral("Удалять учеников может только преподаватель."));
        return;
    }
    // The database removes the user's tickets, answers and topics with the row.
    if (!m_dm->Confirm(QStringLiteral("Действительно удалить этого пользователя и всю его статистику?")))
        return;
    try {
        m_dm->RemoveUser();
    } catch (const Error &e) {
        // A classroom's learners' role may not delete: only the instructor's.
        if (e.kind() != Error::Kind::NotPermitted)
            throw;
        showMessage(QStringLiteral("Удалять учеников может только преподаватель."));
    }
}

// ---------------------------------------------------------------- practice windows

void TdlgLogin::asChosenPerson(bool instructorsOnly, const std::function<void()> &work)
{
    if (!m_dm->inLobby()) {
        work();
        return;
    }
    // On a server where each signs in as herself: her password first, and
    // the list is the lobby's again when the work is done.
    const std::optional<TdmMain::Person> person = m_dm->chosenPerson();
    if (!person)
        return;
    if (instructorsOnly && !person->instructor) {
        showMessage(QStringLiteral("Это окно открывает только преподаватель."));
        return;
    }
    const std::optional<QString> password = askPassword(QStringLiteral("Пароль пользователя «%1»:").arg(person->name));
    if (!password)
        return;
    if (!m_dm->signIn(*password)) {
        showMessage(QStringLiteral("Неверный пароль пользователя «%1».").arg(person->name));
        return;
    }
    struct SignOut {
        TdmMain &dm;
        ~SignOut()
        {
            try {
                dm.signOut();
            } catch (const std::exception &e) {
                handleApplicationException(nullptr, e);
            }
        }
    } signOut{*m_dm};
    work();
}

void TdlgLogin::openPracticeWindow(const std::function<std::unique_ptr<QDialog>(QWidget *owner)> &create,
                                   bool instructorsOnly)
{
    if (m_dm->qUsers->isActive() && m_dm->qUsers->isEmpty())
        rereadUsers(); // another computer may have added one since
    if (!m_dm->qUsers->isActive() || m_dm->qUsers->isEmpty()) {
        showMessage(QStringLiteral("Добавьте пользователя!"));
        return;
    }
    asChosenPerson(instructorsOnly, [&] {
        const QScopedValueRollback childOpen(m_childOpen, true);
        HideWhileOpen hidden(this);
        std::unique_ptr<QDialog> window = create(this);
        if (window) // none: the learner did not start
            window->exec();
    });
}

void TdlgLogin::aTemyExecute()
{
    openPracticeWindow([this](QWidget *owner) { return std::make_unique<TdlgTemy>(m_dm, owner); });
}

void TdlgLogin::aBiletyExecute()
{
    openPracticeWindow([this](QWidget *owner) { return std::make_unique<TdlgBilety>(m_dm, owner); });
}

void TdlgLogin::aEkzamenExecute()
{
    openPracticeWindow([this](QWidget *owner) -> std::unique_ptr<QDialog> {
        // A timed exam starts only when asked for twice: the key, then "Начать".
        if (!askToStart(exam::rulesText()))
            return nullptr;
        auto window = std::make_unique<TdlgMain>(m_dm, owner);
        window->StartExam();
        return window;
    });
}

void TdlgLogin::setCategoryChoice(const QStringList &categories, const QString &current)
{
    m_categories = categories;
    m_category = current;
    if (categories.size() < 2 || aKategoriya)
        return;
    aKategoriya = new QAction(QStringLiteral("Категория..."), this);
    aKategoriya->setObjectName(QStringLiteral("aKategoriya"));
    aKategoriya->setStatusTip(QStringLiteral("Категория: ") + categoryTitle(current));
    guardedConnect(aKategoriya, &QAction::triggered, this, &TdlgLogin::aKategoriyaExecute);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(aKategoriya);
}

void TdlgLogin::aKategoriyaExecute()
{
    const std::optional<QString> chosen = TdlgKategoriya::ask(this, m_categories, m_category);
    if (!chosen || *chosen == m_category)
        return;
    m_chosenCategory = chosen;
    // Not the program's end: no question; the last user is kept as on closing.
    try {
        FormClose();
    } catch (...) {
        handleCurrentException(this);
    }
    QDialog::done(QDialog::Accepted);
}

void TdlgLogin::aZnakiExecute()
{
    if (!m_dm->signs->any())
        return;
    const QScopedValueRollback childOpen(m_childOpen, true);
    TdlgZnaki signs(m_dm, this);
    signs.exec();
}

void TdlgLogin::aStatistikaExecute()
{
    openPracticeWindow([this](QWidget *owner) { return std::make_unique<TdlgStatistika>(m_dm, owner); });
}

void TdlgLogin::aGruppaExecute()
{
    openPracticeWindow([this](QWidget *owner) { return std::make_unique<TdlgGruppa>(m_dm, owner); }, true);
}

// ---------------------------------------------------------------- user data file

// Built on first use, not with the window: a fifth of its making and some
// megabytes that a learner who never saves does not need.
void TdlgLogin::makeFileDialogs()
{
    if (SaveDialog1)
        return;
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    configureUserFileDialogs(SaveDialog1, OpenDialog1);
}

void TdlgLogin::aSaveExecute()
{
    makeFileDialogs();
    asChosenPerson(false, [this] { saveUserFile(*m_dm, SaveDialog1); });
}

void TdlgLogin::aOpenExecute()
{
    // A user file makes a user of its own.
    if (refusedInLobby())
        return;
    makeFileDialogs();
    openUserFile(*m_dm, OpenDialog1);
}

// ---------------------------------------------------------------- start and end

// On a server every computer shares the INI row: the last user is the
// computer's own, in its settings file.
static bool lastUserInSettings(TdmMain &dm)
{
    return dialect::onServer(dm.dbMain->database());
}

void TdlgLogin::FormCreate()
{
    if (m_dm->inLobby())
        return; // the lobby reads no settings
    if (lastUserInSettings(*m_dm)) {
        // A settings file that cannot be read is said; the list opens all the same.
        try {
            m_dm->qUsers->locate(QStringLiteral("Name"), settings::value(QString::fromLatin1(lastUserItem)));
        } catch (const Error &e) {
            handleApplicationException(this, e);
        }
    } else if (m_dm->qINI->locate(QStringLiteral("Item"), QString::fromLatin1(lastUserItem), Qt::CaseInsensitive))
        m_dm->qUsers->locate(QStringLiteral("Name"), m_dm->qINIValue->asString());
}

// Learners added, renamed or deleted on another computer meanwhile: the list
// read again, the current user kept where he still is.
void TdlgLogin::rereadUsers()
{
    Dataset *users = m_dm->qUsers;
    if (m_childOpen || !users->isActive() || users->state() != Dataset::State::Browse)
        return;
    const int id = users->isEmpty() ? 0 : m_dm->qUsersID->asInteger();
    users->refresh();
    if (id != 0)
        users->locate(QStringLiteral("ID"), id);
}

void TdlgLogin::changeEvent(QEvent *event)
try {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        rereadUsers();
} catch (...) {
    handleCurrentException(this);
}

void TdlgLogin::aCloseExecute()
{
    close();
}

void TdlgLogin::reject()
{
    close();
}

bool TdlgLogin::FormCloseQuery()
{
    return m_dm->Confirm(QStringLiteral("Закрыть программу?"));
}

void TdlgLogin::FormClose()
{
    if (m_dm->inLobby())
        return;
    Dataset *users = m_dm->qUsers;
    const QString name = users->isActive() && !users->isEmpty() ? m_dm->qUsersName->asString() : QStringLiteral("");
    if (lastUserInSettings(*m_dm)) {
        settings::setValue(QString::fromLatin1(lastUserItem), name);
        return;
    }
    m_dm->SetLastUser(name);
}

void TdlgLogin::closeEvent(QCloseEvent *event)
try {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A failure to store the last user is shown, and the program still ends:
    // it must not keep the person from closing it.
    try {
        FormClose();
    } catch (const std::exception &e) {
        if (m_dm->qINI->state() == Dataset::State::Edit || m_dm->qINI->state() == Dataset::State::Insert)
            m_dm->qINI->cancel();
        handleApplicationException(this, e);
    }
    event->accept();
    done(QDialog::Rejected);
} catch (...) {
    handleCurrentException(this);
}
