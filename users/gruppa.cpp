/*
 * Shows a group's learners in one grid and the questions they get wrong most in another, and lets
 * the user open, train, remove or give web access from there. The constructor either fills the
 * grids at once through readGroup or, when many logs were never read, lets a timer run
 * readSomeLogs in steps that end in readGroup. While m_unread is not empty that first reading is
 * under way and readGroup does nothing. The grids sort through proxies, so every action turns the
 * view's current row into a model row with currentRow and takes the id stored in that row's first
 * cell.
 */
#include "users/gruppa.h"
#include "kit/placement.h"
#include "kit/guard.h"

#include "users/progress.h"
#include "users/statistika.h"

#include "data/dmmain.h"
#include "kit/messages.h"
#include "kit/windowguard.h"
#include "practice/question.h"
#include "practice/session.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A cell that shows `text` and sorts by `key`.
QStandardItem *cell(const QString &text, const QVariant &key)
{
    // The separate key lets numbers sort as numbers, 9 before 10, whatever text is shown around
    // them. The item has no owner until appendRow gives it to a model.
    auto *item = new QStandardItem(text);
    item->setData(key, Qt::UserRole);
    item->setEditable(false);
    return item;
}

QString day(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("—");
}

QTableView *grid(QWidget *owner, QStandardItemModel *model, const QString &name)
{
    // Sorting happens in the proxy alone: rows of the source model keep the order they were added
    // in, and view rows must be mapped before they are used on the model. UserRole is where cell()
    // puts its key.
    auto *proxy = new QSortFilterProxyModel(owner);
    proxy->setSourceModel(model);
    proxy->setSortRole(Qt::UserRole);
    auto *view = new QTableView(owner);
    view->setModel(proxy);
    view->setAccessibleName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSortingEnabled(true);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setResizeContentsPrecision(50); // a long list measured by its first rows
    // Tab leaves the grid for the next control instead of walking through its cells.
    view->setTabKeyNavigation(false);
    return view;
}

// The source row of a view's current row; -1 for none.
int currentRow(const QTableView *view)
{
    // The cast holds because grid() gives every view such a proxy. With no current row the mapped
    // index is invalid and -1 is returned; callers must test for it before asking the model for an
    // item.
    const auto *proxy = static_cast<const QSortFilterProxyModel *>(view->model());
    const QModelIndex i = proxy->mapToSource(view->currentIndex());
    return i.isValid() ? i.row() : -1;
}

// The learners' logs the first reading takes in at a step: about a tenth of
// a second for learners of long logs, a few on each core.
qsizetype logsAtATime()
{
    // With 8 threads a step takes 32 logs; the lower bound of 1 keeps a step at 4 or more.
    return 4 * std::max(1, QThread::idealThreadCount());
}

} // namespace

TdlgGruppa::TdlgGruppa(TdmMain *dm, QWidget *owner) : QDialog(owner), m_dm(dm)
{
    setWindowTitle(applicationTitle());
    setAccessibleName(QStringLiteral("Группа"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_learners = new QStandardItemModel(0, LearnerColumns, this);
    // The longer headers on two lines: with the longest name every column
    // fits a screen of 1024 by 768.
    m_learners->setHorizontalHeaderLabels({QStringLiteral("Ученик"), QStringLiteral("Встречено\nвопросов"),
                                           QStringLiteral("Верно"), QStringLiteral("По плану"),
                                           QStringLiteral("Экзаменов"), QStringLiteral("Сдано"),
                                           QStringLiteral("Последний\nэкзамен"), QStringLiteral("Последнее\nзанятие")});
    m_hardModel = new QStandardItemModel(0, HardColumns, this);
    m_hardModel->setHorizontalHeaderLabels(
        {QStringLiteral("Билет"), QStringLiteral("Вопрос"), QStringLiteral("Ошибок"), QStringLiteral("Ответов")});

    laUcheniki = new QLabel(QStringLiteral("&Ученики"), this);
    gridUcheniki = grid(this, m_learners, QStringLiteral("Ученики"));
    // The buddy makes the label's Alt letter move the focus to its grid.
    laUcheniki->setBuddy(gridUcheniki);
    laTrudnye = new QLabel(QStringLiteral("&Самые трудные вопросы"), this);
    gridTrudnye = grid(this, m_hardModel, QStringLiteral("Самые трудные вопросы"));
    laTrudnye->setBuddy(gridTrudnye);
    buTrenirovka = new QPushButton(QStringLiteral("&Решать эти вопросы"), this);
    buKod = new QPushButton(QStringLiteral("Код &входа"), this);
    buVeb = new QPushButton(QStringLiteral("&Закрыть веб-сеансы"), this);
    buClose = new QPushButton(QStringLiteral("Закрыть"), this);
    // The web service knows only those who sign in as themselves.
    buKod->setVisible(m_dm->signedIn());
    buVeb->setVisible(m_dm->signedIn());

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(buTrenirovka);
    buttons->addWidget(buKod);
    buttons->addWidget(buVeb);
    buttons->addStretch();
    buttons->addWidget(buClose);
    pbChtenie = new QProgressBar(this);
    pbChtenie->setAccessibleName(QStringLiteral("Первое чтение журналов учеников"));
    pbChtenie->setFormat(QStringLiteral("Журналы учеников читаются в первый раз после обновления: %v из %m"));
    pbChtenie->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laUcheniki);
    layout->addWidget(pbChtenie);
    layout->addWidget(gridUcheniki, 3);
    layout->addWidget(laTrudnye);
    layout->addWidget(gridTrudnye, 2);
    layout->addLayout(buttons);
    resize(980, 560); // every column of the learners without scrolling
    fitOnScreen(this);

    guardedConnect(buTrenirovka, &QPushButton::clicked, this, &TdlgGruppa::buTrenirovkaClick);
    guardedConnect(buKod, &QPushButton::clicked, this, &TdlgGruppa::buKodClick);
    guardedConnect(buVeb, &QPushButton::clicked, this, &TdlgGruppa::buVebClick);
    connect(buClose, &QPushButton::clicked, this, &QDialog::reject);
    guardedConnect(gridUcheniki, &QTableView::doubleClicked, this, &TdlgGruppa::openLearner);
    guardedConnect(gridTrudnye, &QTableView::doubleClicked, this, &TdlgGruppa::showHardQuestion);
    // The filter sees the grids' keys before the grids do; eventFilter acts on Delete and Return
    // there.
    gridUcheniki->installEventFilter(this);
    gridTrudnye->installEventFilter(this);

    // The interval is left at zero and the timer fires once per start, so each step runs when the
    // event loop is next free and the window can repaint in between.
    m_reading = new QTimer(this);
    m_reading->setSingleShot(true);
    guardedConnect(m_reading, &QTimer::timeout, this, &TdlgGruppa::readSomeLogs);
    // Without a store m_unread stays empty, and the group is read at once below.
    if (m_dm->memories->stored())
        m_unread = m_dm->memories->neverRead();
    // As few as one step takes are taken in at once, the window opening filled.
    if (m_unread.size() <= logsAtATime()) {
        // Has to be emptied first, or readGroup would take the first reading to be under way and
        // return. With 4 threads, 16 unread logs go this way and 17 start the timer.
        m_unread.clear();
        readGroup();
    } else {
        pbChtenie->setRange(0, int(m_unread.size()));
        pbChtenie->setValue(0);
        pbChtenie->show();
        // There are no hard questions to train on yet; fillHard enables the button when it has
        // some.
        buTrenirovka->setEnabled(false);
        gridUcheniki->resizeColumnsToContents(); // the headers whole while it is empty
        m_reading->start();
    }
    // The order set here also holds for rows added later, by the first reading or by F5, since the
    // proxy sorts them in as they come. The hardest questions stand on top.
    gridUcheniki->sortByColumn(colName, Qt::AscendingOrder);
    gridTrudnye->sortByColumn(colWrongShare, Qt::DescendingOrder);
    gridUcheniki->setFocus();
}

// One step of the first reading: takes in a batch, moves the bar, and either starts the timer
// again or finishes with readGroup.
void TdlgGruppa::readSomeLogs()
{
    if (m_unread.isEmpty())
        return;
    const qsizetype some = std::min(m_unread.size(), logsAtATime());
    try {
        // The batch leaves m_unread only after takeIn has returned.
        m_dm->memories->takeIn(m_unread.first(some));
    } catch (...) {
        // Read the usual way instead, on F5.
        m_unread.clear();
        pbChtenie->hide();
        // Passed on with the grids still empty. m_unread is empty by now, so F5 gets through the
        // guard in readGroup.
        throw;
    }
    m_unread.remove(0, some);
    // Counts the logs done: of 40, with 24 left, the bar shows 16.
    pbChtenie->setValue(pbChtenie->maximum() - int(m_unread.size()));
    if (!m_unread.isEmpty()) {
        // Started again only when a step is over, so steps cannot overlap.
        m_reading->start();
        return;
    }
    pbChtenie->hide();
    readGroup();
}

// Rebuilds both grids from a single reading of the group, so they agree with each other. It serves
// the opening, the end of the first reading, F5 and the removal of a learner.
void TdlgGruppa::readGroup()
{
    if (!m_unread.isEmpty())
        return; // the first reading, under way, reads the group when done
    {
        // Seconds for a large group (the first time after an upgrade,
        // every learner's log taken in, when the report asks first).
        WaitCursor hourglass;
        // Read before the old rows are removed: if this throws, the grids keep what they showed.
        const QList<std::pair<int, Progress>> group = groupProgress(*m_dm->learnerStore, QDate::currentDate());
        m_learners->removeRows(0, m_learners->rowCount());
        m_hardModel->removeRows(0, m_hardModel->rowCount());
        // fillHard only appends to this list, so without clearing, each reading would repeat the
        // questions in the training.
        m_hard.clear();
        fillLearners(group);
        fillHard(hardestQuestions(group));
    }
    // The first row as sorted on screen. In an empty grid the index is invalid, which leaves no
    // current row and makes the row actions return early.
    gridUcheniki->setCurrentIndex(gridUcheniki->model()->index(0, 0));
    gridTrudnye->setCurrentIndex(gridTrudnye->model()->index(0, 0));
}

// Adds one row per learner, its cells in the order of the header labels; readGroup has emptied the
// model beforehand.
void TdlgGruppa::fillLearners(const QList<std::pair<int, Progress>> &group)
{
    // The position in the group is the sort key of the name, so sorting by that column restores
    // the group's own order instead of comparing the texts.
    int rank = 0; // the group comes in the names' Russian order
    for (const auto &[user, p] : group) {
        const int right = p.rightLast;
        const qsizetype exams = p.exams.size();
        QList<QStandardItem *> row;
        row << cell(p.name, rank++);
        row << cell(QStringLiteral("%1 из %2").arg(p.answered).arg(p.bankSize), p.answered);
        // With 45 right of 60 answered the share is 75. Nobody's division is by zero: a learner
        // without answers gets 0 as the key and a dash as the text.
        const double share = p.answered ? 100.0 * right / p.answered : 0;
        row << cell(p.answered ? QStringLiteral("%1 %").arg(std::lround(share)) : QStringLiteral("—"), share);
        const readiness::Figure &plan = p.outlook.byPlan;
        // The key -1 puts learners with too little data below even a chance of 0.
        row << cell(chanceText(plan, p.outlook.enoughData), p.outlook.enoughData ? plan.chance : -1.0);
        // last() is the cell just added, so the hint must be set before the next one goes in.
        row.last()->setToolTip(p.outlook.enoughData ? figureText(plan, true) + QStringLiteral(". ") + rangeHint()
                                                    : QStringLiteral("Меньше 100 вопросов или один день ответов."));
        row << cell(QString::number(exams), int(exams));
        row << cell(QString::number(p.examsPassed()), p.examsPassed());
        if (exams) {
            // The first ten characters are the yyyy-MM-dd day that is shown. The key is the whole
            // stored string, so whatever follows the day still counts in sorting.
            const ExamStore::Exam &last = p.exams.last();
            row << cell(QStringLiteral("%1, %2").arg(day(QDate::fromString(last.date.left(10), Qt::ISODate)),
                                                     last.passed ? QStringLiteral("сдан") : QStringLiteral("не сдан")),
                        last.date);
        } else {
            // An empty key sorts before every date, which keeps learners without exams together at
            // one end.
            row << cell(QStringLiteral("—"), QString());
        }
        row << cell(day(p.lastActive), p.lastActive.isValid() ? p.lastActive.toString(Qt::ISODate) : QString());
        // The user id sits beside the sort key in the name cell, under a role of its own.
        // openLearner, removeLearner and webLearner read it from there, so it must stay in the
        // colName column.
        row.first()->setData(user, Qt::UserRole + 1);
        m_learners->appendRow(row);
    }
    gridUcheniki->resizeColumnsToContents();
    // Every name measured, not the first rows' alone: a long one far down
    // would be broken over two lines.
    QHeaderView *header = gridUcheniki->horizontalHeader();
    const int precision = header->resizeContentsPrecision();
    header->setResizeContentsPrecision(-1);
    gridUcheniki->resizeColumnToContents(colName);
    // Put back so that later sizing of the other columns again measures only the first rows.
    header->setResizeContentsPrecision(precision);
}

// Appends the questions in the order given and records their ids in m_hard in that same order,
// which the training follows however the grid is sorted.
void TdlgGruppa::fillHard(const QList<HardQuestion> &hardest)
{
    for (const HardQuestion &h : hardest) {
        QList<QStandardItem *> row;
        // The share is kept as a fraction for sorting and rounded only for show: 0.375 reads 38 %,
        // and two shares that both read 38 % still sort correctly.
        row << cell(QString::number(h.ticket), h.ticket) << cell(QString::number(h.position), h.position)
            << cell(QStringLiteral("%1 %").arg(std::lround(100 * h.wrongShare())), h.wrongShare())
            << cell(QString::number(h.answers), h.answers);
        row.first()->setData(h.question, Qt::UserRole + 1);
        m_hardModel->appendRow(row);
        m_hard << h.question;
    }
    gridTrudnye->resizeColumnsToContents();
    // Also undoes the disabling done in the constructor, and disables the button again if a new
    // reading finds no hard questions.
    buTrenirovka->setEnabled(!m_hard.isEmpty());
}

void TdlgGruppa::openLearner()
{
    const int row = currentRow(gridUcheniki);
    if (row < 0)
        return;
    // The id and the name both come from the model row, so the window opens for the learner shown,
    // not for the user list's current one. It is modal, and the grids are not read again when it
    // closes.
    TdlgStatistika window(m_dm, this, m_learners->item(row, colName)->data(Qt::UserRole + 1).toInt(),
                          m_learners->item(row, colName)->text());
    window.exec();
}

void TdlgGruppa::showHardQuestion()
{
    const int row = currentRow(gridTrudnye);
    if (row < 0)
        return;
    // The question's id is in the ticket cell under UserRole + 1, put there by fillHard; the
    // visible ticket and position serve only for the heading.
    const TdmMain::Card c = m_dm->QuestionCard(m_hardModel->item(row, colTicket)->data(Qt::UserRole + 1).toInt());
    QString text =
        QStringLiteral("Билет %1, вопрос %2\n\n%3\n\nПравильный ответ: %4. %5")
            .arg(m_hardModel->item(row, colTicket)->text(), m_hardModel->item(row, colPosition)->text(), c.question)
            .arg(c.right)
            .arg(c.answer);
    if (!c.explanation.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + c.explanation;
    showMessage(text);
}

void TdlgGruppa::buTrenirovkaClick()
{
    if (m_hard.isEmpty())
        return;
    if (m_dm->qUsers->isEmpty()) {
        showMessage(QStringLiteral("Добавьте пользователя!"));
        return;
    }
    // The user list's current learner, who need not be the instructor.
    if (!m_dm->Confirm(QStringLiteral("Ответы запишутся ученику \"") + m_dm->qUsersName->asString() +
                       QStringLiteral("\". Решать эти вопросы?")))
        return;
    TdlgMain question(m_dm, this);
    // Takes every question of m_hard, not the selected row alone. The new answers show in the
    // grids only after the next reading.
    question.Start(ExerciseSession::ofQuestions(ExerciseKind::Topic, QVector<int>(m_hard.begin(), m_hard.end())));
    question.exec();
}

// Reached by the Delete key through eventFilter. The permission is checked first, then the user
// confirms, and only then is anything removed.
void TdlgGruppa::removeLearner()
{
    const int row = currentRow(gridUcheniki);
    if (row < 0)
        return;
    const int user = m_learners->item(row, colName)->data(Qt::UserRole + 1).toInt();
    // Refused before the question to anyone who may not.
    if (!m_dm->mayRemoveLearner(user)) {
        showMessage(QStringLiteral("Удалять учеников может только преподаватель."));
        return;
    }
    if (!m_dm->Confirm(QStringLiteral("Действительно удалить этого пользователя и всю его статистику?")))
        return;
    m_dm->RemoveLearner(user);
    // Reading everything again also works out the hard questions anew without the removed learner.
    readGroup();
}

namespace {
// The learner of the current row when the one signed in may act for her;
// else 0, said.
int webLearner(TdmMain *dm, const QTableView *grid, QStandardItemModel *learners, QString *name)
{
    const int row = currentRow(grid);
    if (row < 0)
        return 0;
    const int user = learners->item(row, TdlgGruppa::colName)->data(Qt::UserRole + 1).toInt();
    // Web access is tied to the same permission as removing a learner. The name is filled in only
    // past this point, so callers must not use it when 0 comes back.
    if (!dm->mayRemoveLearner(user)) {
        showMessage(QStringLiteral("Вход через браузер даёт и закрывает преподаватель, и только ученику."));
        return 0;
    }
    *name = learners->item(row, TdlgGruppa::colName)->text();
    return user;
}
} // namespace

void TdlgGruppa::buKodClick()
{
    QString name;
    const int user = webLearner(m_dm, gridUcheniki, m_learners, &name);
    // webLearner has already shown the reason for a refusal, so nothing more is said.
    if (!user)
        return;
    // The window keeps the code nowhere but in this local and the message below.
    const QString code = m_dm->WebSignInCode(user);
    showMessage(QStringLiteral("Код входа через браузер для ученика «%1»:\n\n%2\n\nОн действует 24 часа и один раз; "
                               "прежний код ученика больше не действует. Код показан только сейчас: "
                               "передайте его ученику.")
                    .arg(name, code),
                QStringLiteral("Код входа"));
}

void TdlgGruppa::buVebClick()
{
    QString name;
    const int user = webLearner(m_dm, gridUcheniki, m_learners, &name);
    if (!user)
        return;
    if (!m_dm->Confirm(QStringLiteral("Закрыть все входы ученика «%1» через браузер? Код входа, если он "
                                      "выдан, тоже перестанет действовать.")
                           .arg(name)))
        return;
    // The sessions are ended while the message is being built, and the number returned is what it
    // reports.
    showMessage(QStringLiteral("Закрыто веб-сеансов: %1.").arg(m_dm->EndWebSessions(user)));
}

// F5 as a key of the window, not a shortcut: the user list beneath has its own.
void TdlgGruppa::keyPressEvent(QKeyEvent *event)
try {
    // During the first reading F5 has no effect, as readGroup returns at once. Other keys go to
    // QDialog, which closes the window on Escape.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier)
        readGroup();
    else
        QDialog::keyPressEvent(event);
} catch (...) {
    // Qt does not support exceptions passing through its event loop, so they are dealt with here;
    // eventFilter does the same.
    handleCurrentException(this);
}

bool TdlgGruppa::eventFilter(QObject *watched, QEvent *event)
try {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Where each signs in as herself, the instructor deletes a learner here.
        if (watched == gridUcheniki && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
            m_dm->signedIn()) {
            // The key is consumed whether or not a learner was removed, so the grid does not see
            // it.
            removeLearner();
            return true;
        }
        // Return does what a double click on the row does. Consuming it keeps it from reaching
        // QDialog, which could press a default button.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // The filter is installed on the two grids only, so anything else is the grid of hard
            // questions.
            if (watched == gridUcheniki)
                openLearner();
            else
                showHardQuestion();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
} catch (...) {
    handleCurrentException(this);
    return true; // taken: the event goes no further
}
