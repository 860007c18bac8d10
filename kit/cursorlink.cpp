#include "kit/cursorlink.h"
#include "kit/guard.h"

#include "data/dataset.h"
#include "kit/messages.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTreeView>

// ---------------------------------------------------------------- DatasetCursorLink

DatasetCursorLink::DatasetCursorLink(QAbstractItemView *view)
    : QObject(view), m_view(view), m_source(datasetModelOf(view->model()))
{
    Q_ASSERT(m_source);
    if (!m_source)
        return;
    guardedConnect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex &current) { viewCurrentChanged(current); });
    guardedConnect(m_source->dataset(), &Dataset::currentChanged, this, &DatasetCursorLink::syncView);
    // A proxy that re-sorts or resets on its own leaves the view's current row
    // elsewhere; put it back on the cursor.
    QAbstractItemModel *model = view->model();
    guardedConnect(model, &QAbstractItemModel::modelReset, this, &DatasetCursorLink::syncView);
    guardedConnect(model, &QAbstractItemModel::layoutChanged, this, &DatasetCursorLink::syncView);
    // Rows come in while the view moves: the view asks for the next page as
    // it scrolls to a new current row, before the link hears of that row.
    // The view's row then leads, or a key would be undone.
    guardedConnect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_view && mapToDatasetModel(m_view->currentIndex()).isValid())
            viewCurrentChanged(m_view->currentIndex());
        else
            syncView();
    });
    guardedConnect(model, &QAbstractItemModel::rowsRemoved, this, &DatasetCursorLink::syncView);
    m_source->onFetchFailure = [view = m_view](const std::exception &e) { handleApplicationException(view, e); };
    view->installEventFilter(this);
    syncView();
}

bool DatasetCursorLink::eventFilter(QObject *watched, QEvent *event)
try {
    // The type first: the view sends focus events while it is being destroyed,
    // when it is no longer a view to compare with.
    if (event->type() != QEvent::KeyPress || watched != m_view || !m_source)
        return QObject::eventFilter(watched, event);
    Dataset *ds = m_source->dataset();
    if (!ds || !ds->isActive() || ds->allFetched())
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    try {
        if (key->matches(QKeySequence::MoveToEndOfDocument)) {
            ds->last();
        } else if (key->matches(QKeySequence::MoveToNextPage) || key->matches(QKeySequence::MoveToNextLine)) {
            // The view moves by the rows it has: those a key can reach are
            // read first, so that it lands where it would in the whole list.
            const int visible = m_view->viewport()->height() / qMax(1, m_view->sizeHintForRow(0)) + 2;
            const int needed = mapToDatasetModel(m_view->currentIndex()).row() + visible;
            while (!ds->allFetched() && ds->recordCount() < needed)
                ds->fetchMore();
        }
    } catch (...) {
        handleCurrentException(m_view);
        return true;
    }
    return QObject::eventFilter(watched, event);
} catch (...) {
    handleCurrentException(this);
    return true; // taken: the event goes no further
}

Dataset *DatasetCursorLink::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

int DatasetCursorLink::currentColumn() const
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        return current.column();
    // The first column the person can see (an ID column is often hidden).
    const int columns = m_view->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        if (auto *table = qobject_cast<QTableView *>(m_view.data()); table && table->isColumnHidden(c))
            continue;
        if (auto *tree = qobject_cast<QTreeView *>(m_view.data()); tree && tree->isColumnHidden(c))
            continue;
        return c;
    }
    return 0;
}

void DatasetCursorLink::syncView()
{
    if (m_busy || !m_view || !m_source)
        return;
    Dataset *ds = m_source->dataset();
    QItemSelectionModel *selection = m_view->selectionModel();
    if (!ds || !selection)
        return;
    const QScopedValueRollback busy(m_busy, true);
    const int row = ds->isActive() ? ds->recNo() - 1 : -1;
    if (row < 0 || row >= m_source->rowCount()) {
        if (selection->currentIndex().isValid())
            selection->clearCurrentIndex();
        return;
    }
    if (mapToDatasetModel(selection->currentIndex()).row() == row)
        return;
    const QModelIndex target = mapFromDatasetModel(m_view->model(), m_source->index(row, currentColumn()));
    if (!target.isValid()) {
        // The row is filtered out of the view.
        selection->clearCurrentIndex();
        return;
    }
    selection->setCurrentIndex(target, m_flags);
    m_view->scrollTo(target);
}

void DatasetCursorLink::viewCurrentChanged(const QModelIndex &current)
{
    if (m_busy || !m_source)
        return;
    Dataset *ds = m_source->dataset();
    const QModelIndex source = mapToDatasetModel(current);
    if (!ds || !ds->isActive() || !source.isValid() || source.row() == ds->recNo() - 1)
        return;
    try {
        const QScopedValueRollback busy(m_busy, true);
        ds->setRecNo(source.row() + 1);
    } catch (const std::exception &e) {
        // The cursor could not follow (a pending edit failed to post): the
        // view goes back to where the cursor is. Reported here: an exception
        // must not unwind through Qt's signals.
        syncView();
        handleApplicationException(m_view, e);
        return;
    }
    // The cursor may have landed elsewhere than asked.
    syncView();
}
