#include "practice/bilety.h"
#include "kit/guard.h"

#include "kit/messages.h"
#include "kit/keypreview.h"
#include "kit/look.h"
#include "kit/placement.h"
#include "kit/windowguard.h"
#include "data/dmmain.h"
#include "kit/imagelist.h"
#include "practice/question.h"
#include "practice/ticketleds.h"
#include "ui_bilety.h"

#include <QHeaderView>
#include <QToolButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

constexpr int QuestionsPerTicket = 20;

// The grid paints every cell itself, as a draw grid does: background, then
// the window's LED, then the focus frame.
class TicketCellDelegate : public QStyledItemDelegate {
public:
    TicketCellDelegate(TdlgBilety *window, QTableView *grid) : QStyledItemDelegate(grid), m_window(window), m_grid(grid)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The current cell is highlighted whether or not the grid has the focus.
        const bool current = index == m_grid->currentIndex();
        painter->fillRect(option.rect, option.palette.color(current ? QPalette::Highlight : QPalette::Base));
        m_window->gridBiletyDrawCell(painter, index.column(), index.row(), option.rect);
        if (current && m_grid->hasFocus())
            drawFocusFrame(painter, option.rect);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {TdlgBilety::CellWidth, TdlgBilety::CellHeight};
    }

private:
    // A dotted frame that inverts what lies under it, so it shows on any LED.
    static void drawFocusFrame(QPainter *painter, const QRect &r)
    {
        painter->save();
        painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter->setBrushOrigin(r.topLeft());
        const QBrush dots(Qt::white, Qt::Dense4Pattern);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), dots);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dots);
        painter->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), dots);
        painter->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), dots);
        painter->restore();
    }

    TdlgBilety *m_window;
    QTableView *m_grid;
};

} // namespace

TdlgBilety::TdlgBilety(TdmMain *dm, QWidget *owner) : QDialog(owner), m_dm(dm), ui(std::make_unique<Ui::TdlgBilety>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Wider than the 16-pixel LEDs alone: each cell carries its ticket's
    // number and last error count beside the LED.
    setFixedSize(GridLeft + GridWidth + 9, GridTop + GridHeight + 4);
    ui->gridBilety->setGeometry(GridLeft, GridTop, GridWidth, GridHeight);
    ui->laUser->setGeometry(GridLeft, 4, GridWidth, 22);
    ui->ToolBar1->move(GridLeft + GridWidth - ui->ToolBar1->width(), 28);

    // Designer keeps point sizes; the layout's fonts are 11 pixels high.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    styleUserField(ui->laUser);

    drawTicketLeds(ilLeds);

    QTableView *grid = ui->gridBilety;
    grid->setModel(new QStandardItemModel(4, 10, grid));
    grid->setItemDelegate(new TicketCellDelegate(this, grid));
    for (QHeaderView *header : {grid->horizontalHeader(), grid->verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(std::min(CellWidth, CellHeight));
    }
    grid->horizontalHeader()->setDefaultSectionSize(CellWidth);
    grid->verticalHeader()->setDefaultSectionSize(CellHeight);
    grid->setAutoScroll(false);
    guardedConnect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex &current) {
                       if (current.isValid())
                           gridBiletySelectCell(current.column(), current.row());
                   });
    SelectTicket(1);

    if (m_dm) {
        ui->ToolButton1->setIcon(toolIcon(toolGlyphs(), toolGlyphsHot(), 1));
        ui->ToolButton3->setIcon(toolIcon(toolGlyphs(), toolGlyphsHot(), 2));
    }
    // Names for what paints itself, for screen readers.
    grid->setAccessibleName(QStringLiteral("Билеты"));
    ui->ToolButton1->setAccessibleName(QStringLiteral("Очистить статистику"));
    ui->ToolButton3->setAccessibleName(QStringLiteral("Поехали!"));
    guardedConnect(ui->ToolButton1, &QToolButton::clicked, this, &TdlgBilety::sbClearClick);
    guardedConnect(ui->ToolButton3, &QToolButton::clicked, this, &TdlgBilety::sbStartClick);
    buMistakes = new QToolButton(this);
    buMistakes->setObjectName(QStringLiteral("buMistakes"));
    buMistakes->setText(QStringLiteral("Работа над ошибками"));
    buMistakes->setToolTip(QStringLiteral("Работа над ошибками: вопросы, отвеченные неверно в последнем билете"));
    buMistakes->setGeometry(70, 28, ui->ToolBar1->x() - 76, 22);
    buMistakes->hide();
    guardedConnect(buMistakes, &QToolButton::clicked, this, &TdlgBilety::sbMistakesClick);

    centreOnOwner(this);
    FormCreate();

    new KeyPreview(this);
    ui->gridBilety->viewport()->installEventFilter(this);
}

TdlgBilety::~TdlgBilety()
{
    try {
        FormDestroy();
    } catch (...) {
        handleCurrentException(this);
    }
}

int TdlgBilety::TicketAt(int row, int col) const
{
    return row * ui->gridBilety->model()->columnCount() + col + 1;
}

int TdlgBilety::SelectedTicket() const
{
    const QModelIndex current = ui->gridBilety->currentIndex();
    return TicketAt(current.row(), current.column());
}

void TdlgBilety::SelectTicket(int ticket)
{
    const int t = std::clamp(ticket, 1, TicketCount);
    QTableView *grid = ui->gridBilety;
    const int columns = grid->model()->columnCount();
    grid->setCurrentIndex(grid->model()->index((t - 1) / columns, (t - 1) % columns));
}

void TdlgBilety::FormCreate()
{
    // A failing step is reported; the window opens without the steps after it.
    try {
        if (!m_dm)
            return;
        m_dm->qBilety->refresh();
        applyPaper();
        describeTickets();
        SelectTicket(m_dm->CurrentTicket());
        ui->laUser->setText(m_dm->qUsersName->asString());
        if (!m_dm->qUsersBilety_Top->isNull())
            moveToStored(this, m_dm->qUsersBilety_Left->asInteger(), m_dm->qUsersBilety_Top->asInteger());
    } catch (...) {
        handleCurrentException(this);
    }
}

void TdlgBilety::FormDestroy()
{
    // Nothing to remember without a current user.
    if (!m_dm || !m_dm->qUsers->isActive() || m_dm->qUsers->isEmpty())
        return;
    m_dm->SetCurrentTicket(SelectedTicket());
    const QRect frame = frameGeometry();
    m_dm->SaveTicketsWindowPos(frame.top(), frame.left());
}

QRect TdlgBilety::LedRect(const QRect &cell)
{
    return {cell.left() + 4, cell.top() + 15, 16, 16};
}

void TdlgBilety::gridBiletyDrawCell(QPainter *painter, int col, int row, const QRect &rect)
{
    // Read from qBilety at every paint: the grid shows what is stored.
    const int t = TicketAt(row, col);
    const bool found = m_dm && m_dm->qBilety->locate(QStringLiteral("Bilet"), t);
    const int status = found ? m_dm->qBiletyStatus->asInteger() : -1;
    const int led = ticketLedIndex(found, status);
    const bool current = t == SelectedTicket();
    // The number above, the LED below with the error count beside it: the
    // count tells the bands apart without their colours.
    painter->save();
    painter->setPen(ui->gridBilety->palette().color(current ? QPalette::HighlightedText : QPalette::Text));
    QFont f = ui->gridBilety->font();
    f.setPixelSize(11);
    f.setBold(true);
    painter->setFont(f);
    painter->drawText(QRect(rect.left(), rect.top() + 1, rect.width(), 13), Qt::AlignCenter, QString::number(t));
    const QRect lamp = LedRect(rect);
    painter->drawPixmap(lamp.topLeft(), ilLeds.pixmap(led));
    f.setBold(false);
    painter->setFont(f);
    painter->drawText(QRect(lamp.right() + 2, lamp.top(), rect.right() - lamp.right() - 2, lamp.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, led == LedGrey ? QStringLiteral("–") : QString::number(status));
    painter->restore();
}

void TdlgBilety::applyPaper()
{
    ui->gridBilety->setPalette(paperPalette(m_dm && !m_dm->qUsers->isEmpty() && m_dm->DarkPaper()));
}

void TdlgBilety::describeTickets()
{
    // What each LED says, for screen readers, and as its hint.
    QAbstractItemModel *model = ui->gridBilety->model();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int col = 0; col < model->columnCount(); ++col) {
            const int t = TicketAt(row, col);
            const bool found = m_dm && m_dm->qBilety->locate(QStringLiteral("Bilet"), t);
            const int status = found ? m_dm->qBiletyStatus->asInteger() : -1;
            const int led = ticketLedIndex(found, status);
            const QString text = ticketLedText(t, led, status);
            model->setData(model->index(row, col), text, Qt::AccessibleTextRole);
            model->setData(model->index(row, col), text, Qt::ToolTipRole);
        }
}

void TdlgBilety::gridBiletySelectCell(int col, int row)
{
    ui->laStart->setText(QString::number(TicketAt(row, col)));
    ui->laStart->adjustSize();
}

void TdlgBilety::gridBiletyDblClick()
{
    sbStartClick();
}

void TdlgBilety::sbStartClick()
{
    const int t = SelectedTicket();
    HideWhileOpen shownAgain(this);
    auto questions = std::make_unique<TdlgMain>(m_dm, this); // destroyed before this window shows again
    questions->Start(ExerciseSession::ofTicket(t));
    questions->exec();
    applyPaper(); // the paper the learner may have chosen there

    if (questions->ErrorCount < 0)
        return; // closed before the end: nothing stored
    LastMissed = questions->session().missedIds();
    buMistakes->setVisible(!LastMissed.isEmpty());
    // Stored with the answers, as the last one was given.
    describeTickets();
    ui->gridBilety->viewport()->update();
}

void TdlgBilety::sbMistakesClick()
{
    if (LastMissed.isEmpty())
        return;
    HideWhileOpen shownAgain(this);
    auto questions = std::make_unique<TdlgMain>(m_dm, this);
    questions->Start(ExerciseSession::ofQuestions(ExerciseKind::Mistakes, LastMissed));
    questions->exec();
    applyPaper();
    if (questions->ErrorCount < 0)
        return;
    LastMissed = questions->session().missedIds();
    buMistakes->setVisible(!LastMissed.isEmpty());
}

void TdlgBilety::sbClearClick()
{
    if (!m_dm->Confirm(QStringLiteral("Очистить статистику по билетам?")))
        return;
    // One statement: on a server where each signs in as herself, her own
    // rows are deleted only through its function.
    m_dm->qClearBilety->execute();
    m_dm->qBilety->refresh();
    describeTickets();
    ui->gridBilety->viewport()->update();
    SelectTicket(1);
}

bool TdlgBilety::FormKeyPress(QKeyEvent *event)
{
    // The keys that type a carriage return or an escape character.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        sbStartClick();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

bool TdlgBilety::FormKeyUp(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Delete || event->isAutoRepeat())
        return false;
    // Ctrl and nothing else: no Shift, Alt or Meta, no mouse button.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier ||
        QGuiApplication::mouseButtons() != Qt::NoButton)
        return false;
    sbClearClick();
    return true;
}

bool TdlgBilety::eventFilter(QObject *watched, QEvent *event)
try {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            return event->type() == QEvent::KeyPress ? FormKeyPress(key) : FormKeyUp(key);
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == ui->gridBilety->viewport() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            gridBiletyDblClick();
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
