/*
 * Runs the topic practice window: a grid of the user's topics to tick, a choice of question kind,
 * and the start of an exercise over the ticked topics. Rows flow from the dataset qTemy through
 * DatasetModel and TopicSortModel into the grid, and user input comes back as QActions whose
 * handlers write through the data module. After such a write the handlers refresh qTemy and then
 * the mode counts, because both are computed from stored data. FormCreate restores position,
 * current topic, mode and sort; done() stores position, topic and sort through FormClose, while
 * the mode is stored when it is picked.
 */
#include "practice/temy.h"
#include "practice/poisk.h"
#include "kit/accessible.h"
#include "kit/guard.h"

#include "kit/keypreview.h"
#include "kit/look.h"
#include "kit/placement.h"
#include "kit/messages.h"
#include "kit/windowguard.h"
#include "data/datasetmodel.h"
#include "kit/cursorlink.h"
#include "kit/examdate.h"
#include "data/dmmain.h"
#include "kit/imagelist.h"
#include "data/errors.h"
#include "practice/question.h"
#include "practice/topicsort.h"
#include "ui_temy.h"

#include <QApplication>
#include <QDateTime>
#include <QRadioButton>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

namespace {

// One function-local static shared by setDrawFactory, which fills it, and choice(), which reads
// it. It is built on first use, so a call during static initialisation finds it ready.
std::function<UniformDraw()> &drawFactory()
{
    static std::function<UniformDraw()> factory;
    return factory;
}

// The fields behind the grid's columns, in the order of TdlgTemy::Column.
const QStringList &columnFields()
{
    // A new column has to be entered at the same position here, in designWidth, in the headers of
    // setUpGrid and in the Column enum, since all four are matched by index alone.
    static const QStringList fields{QStringLiteral("ID"),        QStringLiteral("User"),     QStringLiteral("CHECKED"),
                                    QStringLiteral("Tema"),      QStringLiteral("Name"),     QStringLiteral("QuestQty"),
                                    QStringLiteral("AnswerQty"), QStringLiteral("ErrorQty"), QStringLiteral("Answers"),
                                    QStringLiteral("Errors")};
    return fields;
}

// Design widths; the shown ones are scaled to fill the grid.
constexpr int designWidth[TdlgTemy::ColumnCount] = {54, 54, 64, 36, 358, 100, 112, 112, 100, 100};

// A centred check box, ticked for 1, over the usual cell background.
class CheckBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two passes: the style first draws the cell with its text removed, so selection and
    // focus look as in other columns, then the indicator goes on top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Otherwise the raw 0 or 1 of the field would be drawn under the box.
        opt.text.clear();
        const QWidget *widget = option.widget;
        // An option without a widget is allowed, and the application's style then stands in.
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QStyleOptionButton box;
        box.state = QStyle::State_Enabled;
        // Any value but 1 shows unticked, a null among them, since toInt() gives 0 for it.
        box.state |= index.data(Qt::EditRole).toInt() == 1 ? QStyle::State_On : QStyle::State_Off;
        const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &box, widget));
        // A 14 by 14 indicator in a cell 64 wide and 18 high starts 25 pixels from the left and 2
        // from the top.
        box.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
        box.palette = option.palette;
        // The box stays white on the grid's window-coloured background.
        box.palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    }
};

} // namespace

// ---------------------------------------------------------------- TopicGrid

int TopicGrid::topRow() const
{
    // rowAt takes a viewport coordinate, so 0 asks for the row at the top edge as scrolled now,
    // not for the first row of the model.
    return model() && model()->rowCount() > 0 ? rowAt(0) : -1;
}

void TopicGrid::setTopRow(int row)
{
    // topRow() gives -1 for an empty grid, so its result can be passed back here unchecked.
    if (row < 0)
        return;
    // After a re-read the scroll range is only brought up to date lazily.
    executeDelayedItemsLayout();
    // Relies on scrolling per item, where the bar counts rows; per pixel the same number would be
    // an offset in pixels. setValue clamps to the range, so a row too far down scrolls to the end.
    verticalScrollBar()->setValue(row);
}

// The base class goes first so that the current cell and the selection are settled before a slot
// reads them. The function try block keeps exceptions from leaving through Qt's event loop.
void TopicGrid::mouseReleaseEvent(QMouseEvent *event)
try {
    QTableView::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
} catch (...) {
    handleCurrentException(this);
}

void TopicGrid::mouseDoubleClickEvent(QMouseEvent *event)
try {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit dblClick();
} catch (...) {
    handleCurrentException(this);
}

// ---------------------------------------------------------------- TdlgTemy

void TdlgTemy::setDrawFactory(std::function<UniformDraw()> factory)
{
    // The factory is looked up at each draw, so a change also reaches a QuestionChoice that
    // already exists.
    drawFactory() = std::move(factory);
}

// The order matters: the widget pointers are set before the setup methods use them, and FormCreate
// comes last because it needs the sort model, the mode buttons and their texts.
TdlgTemy::TdlgTemy(TdmMain *dm, QWidget *owner) : QDialog(owner), m_dm(dm), ui(std::make_unique<Ui::dlgTemy>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("dlgTemy"));
    // A tool window of fixed size with a system menu and a minimize box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(807, 541);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    laUser = ui->laUser;
    Label1 = ui->Label1;
    gridTemy = ui->gridTemy;
    ToolBar1 = ui->ToolBar1;
    ToolButton1 = ui->ToolButton1;
    ToolButton3 = ui->ToolButton3;
    ToolButton7 = ui->ToolButton7;
    aOnOff = ui->aOnOff;
    aAll = ui->aAll;
    aClear = ui->aClear;
    aGo = ui->aGo;

    styleUserField(laUser);

    setUpGrid();
    setUpActions();
    setUpModes();

    // The popup menu is a window of its own and keeps its keys (Esc closes just the menu).
    new KeyPreview(this);

    // As a form's creation handler: a failure is shown and the window still opens.
    try {
        FormCreate();
    } catch (...) {
        handleCurrentException(this);
    }
}

// Defined here, where ui_temy.h makes Ui::dlgTemy complete; unique_ptr cannot delete the type that
// the header merely declares.
TdlgTemy::~TdlgTemy() = default;

// Puts the sort model between dataset and view, so a row number from the grid is a sorted row and
// must be looked up in m_sort, not in the dataset.
void TdlgTemy::setUpGrid()
{
    m_header = new TopicSortHeader(gridTemy);
    m_header->setObjectName(QStringLiteral("gridTemyHeader"));
    m_header->setSectionResizeMode(QHeaderView::Fixed);
    m_header->setStretchLastSection(false);
    gridTemy->setHorizontalHeader(m_header);

    dsTemy = new DatasetModel(m_dm->qTemy, columnFields(), this);
    dsTemy->setObjectName(QStringLiteral("dsTemy"));
    const QString headers[ColumnCount] = {QString(),
                                          QString(),
                                          QStringLiteral("Проверять"),
                                          QStringLiteral("№"),
                                          QStringLiteral("Наименование"),
                                          QStringLiteral("вопросов"),
                                          QString(),
                                          QString(),
                                          QStringLiteral("% проверено"),
                                          QStringLiteral("% ошибок")};
    dsTemy->setToolTipColumn(gridTemyName); // a long name is cut in the grid, whole in its hint
    dsTemy->setAccessibleText(gridTemyChecked, [](const QVariant &v) {
        return v.toInt() == 1 ? QStringLiteral("проверять") : QStringLiteral("не проверять");
    });
    gridTemy->setAccessibleName(QStringLiteral("Темы"));
    gridTemy->setTabKeyNavigation(false); // Tab goes on to the next control; the arrows move in the grid
    for (int c = 0; c < ColumnCount; ++c) {
        dsTemy->setHeaderText(c, headers[c]);
        dsTemy->setColumnAlignment(c, c == gridTemyName ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }

    m_sort = new TopicSortModel(this);
    m_sort->setObjectName(QStringLiteral("sortTemy"));
    // The name is the one column left out of this list.
    m_sort->setNumericColumns({gridTemyID, gridTemyUser, gridTemyChecked, gridTemyTema, gridTemyQuestQty,
                               gridTemyAnswerQty, gridTemyErrorQty, gridTemyAnswers, gridTemyErrors});
    m_sort->setSourceModel(dsTemy);
    m_header->setSortModel(m_sort);
    gridTemy->setModel(m_sort);
    // Comes after setModel, which gives the grid a new selection model.
    new DatasetCursorLink(gridTemy);

    // Hidden, not removed: the stored sort text names columns by index, so dropping one would
    // shift the meaning of those after it.
    for (int c : {gridTemyID, gridTemyUser, gridTemyAnswerQty, gridTemyErrorQty})
        gridTemy->setColumnHidden(c, true);
    gridTemy->setItemDelegateForColumn(gridTemyChecked, new CheckBoxDelegate(gridTemy));
    gridTemy->verticalHeader()->hide();
    // The default minimum follows the font and style and could exceed the 18 pixels set next.
    gridTemy->verticalHeader()->setMinimumSectionSize(10);
    gridTemy->verticalHeader()->setDefaultSectionSize(18);
    gridTemy->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridTemy->setFrameShadow(QFrame::Plain);
    // Flat, on the window's own background, grid lines in the dark shadow colour.
    QPalette p = gridTemy->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    gridTemy->setPalette(p);
    gridTemy->setStyleSheet(QStringLiteral("QTableView { gridline-color: palette(shadow); }"));
    // A scroll bar that comes or goes changes the viewport's width but not the window's, so the
    // columns are refitted from the viewport's own resize events.
    gridTemy->viewport()->installEventFilter(this);

    guardedConnect(gridTemy, &TopicGrid::mouseUp, this, &TdlgTemy::gridTemyMouseUp);
    guardedConnect(gridTemy, &TopicGrid::dblClick, this, &TdlgTemy::gridTemyDblClick);
}

void TdlgTemy::setUpActions()
{
    const ImageList &normal = toolGlyphs(), &hot = toolGlyphsHot();
    aOnOff->setIcon(toolIcon(normal, hot, 0));
    aClear->setIcon(toolIcon(normal, hot, 1));
    aGo->setIcon(toolIcon(normal, hot, 2));
    aGo->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    aClear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));

    auto *actionList = new QObject(this);
    actionList->setObjectName(QStringLiteral("ActionList1"));
    for (QAction *a : {aOnOff, aAll, aClear, aGo}) {
        a->setParent(actionList);
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works through a widget that holds its action; with the actions parented to a
        // plain QObject, this call ties their keys to the window.
        addAction(a);
    }
    guardedConnect(aOnOff, &QAction::triggered, this, &TdlgTemy::aOnOffExecute);
    guardedConnect(aAll, &QAction::triggered, this, &TdlgTemy::aAllExecute);
    guardedConnect(aClear, &QAction::triggered, this, &TdlgTemy::aClearExecute);
    guardedConnect(aGo, &QAction::triggered, this, &TdlgTemy::aGoExecute);

    ToolButton1->setDefaultAction(aOnOff);
    ToolButton3->setDefaultAction(aClear);
    ToolButton7->setDefaultAction(aGo);
    for (QToolButton *b : {ToolButton1, ToolButton3, ToolButton7})
        b->setIconSize(QSize(16, 16));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    aOn1 = PopupMenu1->addAction(aOnOff->icon(), aOnOff->text());
    aOn1->setObjectName(QStringLiteral("aOn1"));
    QFont bold = aOn1->font();
    bold.setBold(true);
    aOn1->setFont(bold);
    PopupMenu1->setDefaultAction(aOn1);
    aAll1 = PopupMenu1->addAction(aAll->text());
    aAll1->setObjectName(QStringLiteral("aAll1"));
    // Each item is bound to its action: it shows the action's key and follows its state.
    for (auto [item, action] : {std::pair{aOn1, aOnOff}, std::pair{aAll1, aAll}}) {
        item->setShortcut(action->shortcut());
        // With the window context, item and action would both claim the key, and Qt would treat it
        // as ambiguous and trigger neither.
        item->setShortcutContext(Qt::WidgetShortcut); // shown in the menu; the action's own key acts
        item->setEnabled(action->isEnabled());
        connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
        // Goes through trigger(), so the menu, the tool button and the key all end in the same
        // handler.
        connect(item, &QAction::triggered, action, &QAction::trigger);
    }
    // The bank's questions searched by their words.
    aPoisk = new QAction(QStringLiteral("Поиск вопросов"), this);
    aPoisk->setObjectName(QStringLiteral("aPoisk"));
    aPoisk->setShortcut(QKeySequence::Find);
    aPoisk->setShortcutContext(Qt::WindowShortcut);
    addAction(aPoisk);
    guardedConnect(aPoisk, &QAction::triggered, this, [this] {
        // Modal: the refresh and the counts below run once the search has been closed.
        TdlgPoisk search(m_dm, this);
        search.exec();
        m_dm->qTemy->refresh();
        UpdateModeCounts();
    });
    guardedConnect(gridTemy, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &pos) { PopupMenu1->popup(gridTemy->viewport()->mapToGlobal(pos)); });
}

// Scales the design widths to the viewport, then widens columns whose header would not fit and
// takes the difference from the name column, which keeps the total unchanged.
void TdlgTemy::fitColumns()
{
    int total = 0;
    for (int c = 0; c < ColumnCount; ++c)
        if (!gridTemy->isColumnHidden(c))
            total += designWidth[c];
    const int available = gridTemy->viewport()->width();
    if (total <= 0 || available <= 0)
        return;
    // Edges from the running sum, so that the widths add up to the grid's width exactly.
    int sum = 0, edge = 0;
    int widths[ColumnCount] = {};
    for (int c = 0; c < ColumnCount; ++c) {
        if (gridTemy->isColumnHidden(c))
            continue;
        sum += designWidth[c];
        // The visible design widths total 758. In a viewport of 790 the edges fall at 66, 104,
        // 477, 581, 685 and 790, giving widths 66, 38, 373, 104, 104 and 105. Rounding each width
        // by itself would add up to 788 and leave a gap of two pixels.
        const int next = int(qint64(sum) * available / total);
        widths[c] = next - edge;
        edge = next;
    }
    // No header text is cut, a sort indicator beside it included: the name gives way.
    for (int c = 0; c < ColumnCount; ++c) {
        if (gridTemy->isColumnHidden(c) || c == gridTemyName)
            continue;
        // If a header needs 70 pixels and its column got 66, the column becomes 70 and the name
        // loses 4. The tick column also has a floor of 20.
        const int needed = std::max(c == gridTemyChecked ? 20 : 0, m_header->widthForText(c));
        if (widths[c] < needed) {
            widths[gridTemyName] -= needed - widths[c];
            widths[c] = needed;
        }
    }
    for (int c = 0; c < ColumnCount; ++c)
        if (!gridTemy->isColumnHidden(c))
            gridTemy->setColumnWidth(c, widths[c]);
}

// The refresh comes before LocateCurrentTopic, which would otherwise lose its place, as a re-read
// returns to the first row. An exception from the steps before the sort is caught in the
// constructor and skips the rest.
void TdlgTemy::FormCreate()
{
    m_dm->qTemy->refresh();
    laUser->setText(m_dm->qUsersName->asString());
    // A null top stands for no stored position at all; the left edge is not tested separately.
    if (!m_dm->qUsersTemy_Top->isNull())
        moveToStored(this, m_dm->qUsersTemy_Left->asInteger(), m_dm->qUsersTemy_Top->asInteger());
    else
        centreOnOwner(this);
    fitOnScreen(this);
    m_dm->LocateCurrentTopic();
    const int mode = m_dm->training->read(m_dm->currentUser()).mode;
    // A stored number outside 0 to ModeCount - 1 falls back to Random. setChecked does not emit
    // clicked, so restoring the mode does not store it again.
    rbMode[mode >= 0 && mode < ModeCount ? mode : Random]->setChecked(true);
    UpdateModeCounts();
    try {
        applyStoredSort(m_dm->TopicSort());
    } catch (const std::exception &e) {
        // A bad line stops the sort there; the lines before it stay and the window opens.
        handleApplicationException(this, e);
    }
}

void TdlgTemy::applyStoredSort(const QString &text)
{
    // Held over the whole loop and released on leaving the function, also when a line fails to
    // parse and the exception goes on to FormCreate.
    SortLock lock(m_sort);
    for (const QString &line : splitTopicSortLines(text))
        m_sort->addSortKey(parseTopicSortLine(line, ColumnCount));
}

// The stores run one after another without a catch of their own: if saving the position throws,
// topic and sort are not stored, and done() shows the error.
void TdlgTemy::FormClose()
{
    // Read before hiding: the position is the one the person saw.
    const QRect frame = frameGeometry();
    hide();
    // Before any store: every store re-reads qTemy onto its first row.
    Dataset *q = m_dm->qTemy;
    const bool hasTopic = q->isActive() && !q->isEmpty();
    // The 0 is a filler; it is not stored, because hasTopic guards SetCurrentTopic too.
    const int topic = hasTopic ? m_dm->qTemyID->asInteger() : 0;
    m_dm->SaveTopicsWindowPos(frame.top(), frame.left());
    if (hasTopic)
        m_dm->SetCurrentTopic(topic);
    m_dm->SetTopicSort(formatTopicSort(m_sort->sortKeys()));
}

void TdlgTemy::done(int result)
{
    // The window closes even when storing fails; the error is shown.
    try {
        FormClose();
    } catch (...) {
        handleCurrentException(this);
    }
    QDialog::done(result);
}

// Gives all selected topics one value, the opposite of the current record's tick, rather than
// flipping each. With the current topic unticked and another selected one ticked, both end up
// ticked.
void TdlgTemy::aOnOffExecute()
{
    Dataset *q = m_dm->qTemy;
    const QModelIndex focused = gridTemy->currentIndex();
    // Nothing to tick in an empty list.
    if (!q->isActive() || q->isEmpty() || !focused.isValid())
        return;
    QItemSelectionModel *selection = gridTemy->selectionModel();
    // The focused row may have been deselected with Ctrl+click; adding it makes sure it is among
    // the topics changed.
    selection->select(focused, QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // selectedIndexes() lists cells, so a selected row turns up once per column and has to be
    // reduced to a single entry.
    QList<int> rows;
    for (const QModelIndex &i : selection->selectedIndexes())
        if (!rows.contains(i.row()))
            rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    QList<int> topics;
    for (int row : rows) {
        bool ok = false;
        // A topic number that is null or not numeric is skipped instead of being passed on as
        // topic 0.
        const int topic = m_sort->index(row, gridTemyTema).data(Qt::EditRole).toInt(&ok);
        if (ok)
            topics.append(topic);
    }
    const int value = m_dm->qTemyCHECKED->asInteger() == 0 ? 1 : 0;
    // Scroll position and record are noted before the write, as the refresh loses them. The record
    // is kept by ID, not by row, because its row can change when the grid is sorted by the tick
    // column.
    const int top = gridTemy->topRow();
    const QVariant id = m_dm->qTemyID->value();
    m_dm->CheckTopics(topics, value);
    q->refresh();
    gridTemy->setTopRow(top);
    q->locate(QStringLiteral("ID"), id);
    UpdateModeCounts();
}

// Selects the rows without ticking them; aOnOff afterwards changes the whole selection at once.
void TdlgTemy::aAllExecute()
{
    gridTemy->selectAll();
}

void TdlgTemy::aClearExecute()
{
    if (!m_dm->Confirm(QStringLiteral("Очистить статистику по темам?")))
        return;
    m_dm->ClearAnswers();
    // Every dataset over the removed answers is read again.
    m_dm->qOtvety->refresh();
    m_dm->qTemy->refresh();
    UpdateModeCounts();
}

// The check for ticked topics comes before the mode is looked at, so every mode, the marathon too,
// needs at least one question in the ticked topics.
void TdlgTemy::aGoExecute()
{
    HideWhileOpen guard(this);
    Dataset *questions = m_dm->qTemy_Voprosy;
    // choice() reads the rows of this dataset as they stand, so it must be refreshed before
    // questionsOfMode is called.
    questions->refresh();
    if (questions->isEmpty()) {
        showMessage(QStringLiteral("Не выбрано ни одной темы!"));
        return;
    }
    const Mode mode = currentMode();
    QString none;
    const QVector<int> ids = questionsOfMode(mode, &none);
    if (ids.isEmpty()) {
        // An empty text means there is nothing to tell, and the method returns without a message.
        if (!none.isEmpty())
            showMessage(none);
        return;
    }
    auto question = std::make_unique<TdlgMain>(m_dm, this);
    question->Start(ExerciseSession::ofQuestions(kindOfTopicMode(mode), ids));
    question->exec();
    // The exercise window is destroyed before the list and the counts are read again.
    question.reset();
    m_dm->qTemy->refresh();
    UpdateModeCounts();
}

// Expects qTemy_Voprosy to be freshly read, which both aGoExecute and UpdateModeCounts see to
// first.
QuestionChoice TdlgTemy::choice()
{
    // The ticked topics' questions as the list holds them.
    QVector<int> ticked;
    Dataset *questions = m_dm->qTemy_Voprosy;
    for (int row = 0; row < questions->recordCount(); ++row)
        ticked.append(questions->valueAt(row, m_dm->qTemy_VoprosyID).toInt());
    QuestionChoice c(*m_dm->learnerStore, m_dm->currentUser(), ticked, QDate::currentDate(),
                     [] { return drawFactory() ? drawFactory()() : clockSeededDraw(); });
    // Both callbacks hold this window's pointer, so the returned object must not outlive the
    // window; the callers here use it up within one expression.
    c.confirm = [this](const QString &question) { return m_dm->Confirm(question); };
    c.askExamDate = [this](const QString &why) { return askExamDate(this, why); };
    return c;
}

QVector<int> TdlgTemy::questionsOfMode(Mode mode, QString *none)
{
    // The cast is sound because each Mode enumerator is defined from its QuestionChoice
    // counterpart.
    return choice().questionsOf(QuestionChoice::Mode(mode), none);
}

void TdlgTemy::gridTemyDblClick()
{
    // trigger() does nothing while the action is disabled, which a direct call of aOnOffExecute
    // would ignore.
    aOnOff->trigger();
}

void TdlgTemy::gridTemyMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               const QPoint &pos)
{
    // On a release, buttons() holds those still down, so this accepts a plain left click. Clicks
    // with Ctrl or Shift extend the selection and must not tick anything.
    if (button != Qt::LeftButton || buttons != Qt::NoButton || modifiers != Qt::NoModifier)
        return;
    // Below the last row indexAt gives an invalid index, and the click is left alone.
    const QModelIndex index = gridTemy->indexAt(pos);
    if (index.isValid() && index.column() == gridTemyChecked)
        aOnOff->trigger();
}

void TdlgTemy::showEvent(QShowEvent *event)
try {
    QDialog::showEvent(event);
    // The grid has the focus on opening, as it always had; Tab then goes on
    // in the order of the screen.
    if (!event->spontaneous())
        gridTemy->setFocus(Qt::OtherFocusReason);
    // By now the layout has given the viewport its real width; the topic located in FormCreate is
    // then scrolled into view.
    fitColumns();
    if (gridTemy->currentIndex().isValid())
        gridTemy->scrollTo(gridTemy->currentIndex());
} catch (...) {
    handleCurrentException(this);
}

bool TdlgTemy::eventFilter(QObject *watched, QEvent *event)
try {
    if (watched == gridTemy->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
        // Not consumed: the grid still needs the resize for its own layout.
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The grid would take Space, Enter and Ctrl+A for itself; the actions come first.
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter arrives with KeypadModifier set and would not equal the plain
        // Key_Enter among aGo's shortcuts.
        const QKeySequence pressed(key->keyCombination().toCombined() & ~Qt::KeypadModifier);
        for (QAction *a : {aOnOff, aAll, aClear, aGo})
            for (const QKeySequence &s : a->shortcuts())
                if (s == pressed) {
                    // An ignored ShortcutOverride lets Qt go on to match the key as a shortcut,
                    // and returning true keeps the grid from seeing the event and accepting it for
                    // itself.
                    event->ignore();
                    return true;
                }
        return false;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // reject() ends in done(), so Esc stores the window's state as well.
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
} catch (...) {
    handleCurrentException(this);
    return true; // taken: the event goes no further
}

// ---------------------------------------------------------------- modes

void TdlgTemy::setUpModes()
{
    rbMode[Random] = ui->rbSluchainye;
    rbMode[Mistakes] = ui->rbOshibki;
    rbMode[Review] = ui->rbPovtorenie;
    rbMode[Marathon] = ui->rbMarafon;
    rbMode[Plan] = ui->rbPlan;
    rbMode[Changes] = ui->rbIzmeneniya;
    rbMode[Favourites] = ui->rbIzbrannoe;
    laMarafon = ui->laMarafon;
    for (int m = 0; m < ModeCount; ++m) {
        aMode[m] = new QAction(rbMode[m]->text(), this);
        aMode[m]->setObjectName(QStringLiteral("aRezhim%1").arg(m + 1));
        // The digit key codes are consecutive, so mode 0 gets Ctrl+1 and mode 6 gets Ctrl+7.
        aMode[m]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + m)));
        aMode[m]->setShortcutContext(Qt::WindowShortcut);
        addAction(aMode[m]);
        // By its key the focus stays where it was: the mode and its count are said.
        guardedConnect(aMode[m], &QAction::triggered, this, [this, m] {
            chooseMode(m);
            announce(this, QStringLiteral("Режим: %1").arg(rbMode[m]->text()));
        });
        // Uses clicked, not toggled, so that setChecked in chooseMode does not call back into it.
        guardedConnect(rbMode[m], &QRadioButton::clicked, this, [this, m] { chooseMode(m); });
        // Reached by Tab (the arrows go on among them), their keys in their hints.
        rbMode[m]->setFocusPolicy(Qt::TabFocus);
        // The text is taken before UpdateModeCounts adds a number to it, so the hint stays free of
        // a count that would go stale.
        rbMode[m]->setToolTip(QStringLiteral("Вопросы: %1 (Ctrl+%2)").arg(rbMode[m]->text()).arg(m + 1));
    }
    rbMode[Random]->setChecked(true);
}

TdlgTemy::Mode TdlgTemy::currentMode() const
{
    for (int m = 0; m < ModeCount; ++m)
        if (rbMode[m]->isChecked())
            return Mode(m);
    // Reached when no button is checked; callers get a valid mode in any case.
    return Random;
}

void TdlgTemy::chooseMode(int mode)
{
    rbMode[mode]->setChecked(true);
    m_dm->training->setMode(m_dm->currentUser(), mode); // remembered per user
}

void TdlgTemy::UpdateModeCounts()
{
    m_dm->qTemy_Voprosy->refresh();
    const QuestionChoice::Counts counts = choice().counts();
    // Indexed by Mode like counts.modes, so the order must follow the enum. A marathon count of 12
    // gives the label "марафон (12)".
    static const char *const names[ModeCount] = {"случайные",       "с ошибками",        "на повторение", "марафон",
                                                 "план на сегодня", "изменения выпуска", "избранное"};
    for (int m = 0; m < ModeCount; ++m)
        rbMode[m]->setText(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(names[m])).arg(counts.modes[m]));
    laMarafon->setText(counts.marathon);
}
