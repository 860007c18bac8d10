#pragma once

#include "kit/imagelist.h"

#include <QDialog>
#include <QVector>
#include <memory>

class TdmMain;
class QPainter;
#include <QRect>
class QKeyEvent;
class QToolButton;

namespace Ui {
class TdlgBilety;
}

// The ticket exam window: 40 tickets as LEDs in a 10 x 4 grid, coloured by
// the current user's last finished attempt at each; the selected ticket is
// sat in the question window.
class TdlgBilety : public QDialog {
    Q_OBJECT
    // The data module, handed in by whoever opens the window; none in some tests.
    TdmMain *const m_dm;

public:
    TdlgBilety(TdmMain *dm, QWidget *owner);
    ~TdlgBilety() override;

    static constexpr int TicketCount = 40;
    // A cell: the ticket's number over its LED and last error count.
    static constexpr int CellWidth = 34, CellHeight = 32;
    static constexpr int GridLeft = 7, GridTop = 52;
    static constexpr int GridWidth = 10 * CellWidth + 4, GridHeight = 4 * CellHeight + 4; // with the frame
    // Where a cell's LED is drawn.
    static QRect LedRect(const QRect &cell);

    // The grid's cell (0-based) to ticket number: row * column count + column + 1.
    int TicketAt(int row, int col) const;
    int SelectedTicket() const;
    // A number outside 1..40 (one read from a user data file) selects the
    // nearest ticket, so that one cell is always selected.
    void SelectTicket(int ticket);

    // The LED pictures: green, yellow, red, grey.
    ImageList ilLeds;

    void FormCreate();
    void FormDestroy();
    void gridBiletyDrawCell(QPainter *painter, int col, int row, const QRect &rect);
    void gridBiletySelectCell(int col, int row);
    void gridBiletyDblClick();
    void sbStartClick();
    void sbClearClick();
    // The questions the last attempt got wrong, put again; shown only after
    // an attempt with errors.
    void sbMistakesClick();
    QVector<int> LastMissed;
    // The LEDs' states as the grid cells' accessible texts.
    void describeTickets();
    // The grid's paper: dark when the learner chose it in the question window.
    void applyPaper();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FormKeyPress(QKeyEvent *event);
    bool FormKeyUp(QKeyEvent *event);

    std::unique_ptr<Ui::TdlgBilety> ui;

public:
    QToolButton *buMistakes = nullptr;
};
