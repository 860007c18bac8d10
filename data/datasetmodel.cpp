/*
 * Presents a dataset's rows to Qt item views as a read-only table, one column per listed field
 * name, and lets the views trigger the paged reading of rows. The dataset's signals drive the
 * model: it keeps its own row count and changes that only inside Qt's begin/end calls for inserts
 * and resets. A view that nears the end gets the next page through fetchMore, while a cell whose
 * row is counted but unread queues a read that later comes back as dataChanged. The type-ahead
 * search reads further rows itself when those in memory hold no match. A failed read stops further
 * paging until the row set is replaced. The functions at the end translate models and indexes
 * through chains of proxies.
 */
#include "data/datasetmodel.h"

#include "data/dataset.h"

#include <QAbstractProxyModel>
#include <algorithm>
#include <utility>

// ---------------------------------------------------------------- DatasetModel

DatasetModel::DatasetModel(Dataset *dataset, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_fieldNames(fieldNames)
{
    m_rowCount = dataset->isActive() ? dataset->recordCount() : 0;
    connect(dataset, &Dataset::rowsReset, this, &DatasetModel::resetRows);
    connect(dataset, &Dataset::rowChanged, this, &DatasetModel::changeRow);
    connect(dataset, &Dataset::rowsAboutToBeFetched, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    // Qt wants the count to change between beginInsertRows and endInsertRows. With 100 rows shown
    // and 50 arriving, rowCount() stays 100 until this slot makes it 150.
    connect(dataset, &Dataset::rowsFetched, this, [this] {
        m_rowCount = m_dataset->recordCount();
        endInsertRows();
    });
    connect(dataset, &Dataset::rowsRead, this, [this](int first, int last) {
        // These rows were already counted, so only their contents change. Without columns the last
        // column would be -1, which is no cell.
        if (!m_fieldNames.isEmpty())
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    });
}

int DatasetModel::columnOf(const QString &fieldName) const
{
    for (int c = 0; c < m_fieldNames.size(); ++c)
        if (m_fieldNames[c].compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

Field *DatasetModel::field(int column) const
{
    if (!m_dataset || column < 0 || column >= m_fieldNames.size())
        return nullptr;
    // Looked up each time: a dataset without a fixed field list makes its
    // fields when it opens.
    return m_dataset->findField(m_fieldNames[column]);
}

QVariant DatasetModel::value(int row, int column) const
{
    const Field *f = field(column);
    if (!f || row < 0 || row >= m_rowCount)
        return QVariant();
    // The view gets its answer at once; the cell is painted again when rowsRead announces the row.
    if (!m_dataset->isRead(row))
        const_cast<DatasetModel *>(this)->readLater(row);
    return m_dataset->valueAt(row, f);
}

// A row counted but not read, asked for from inside a view (painting): read
// after it, with the page above it, in one statement for all the rows asked.
void DatasetModel::readLater(int row)
{
    const bool pending = m_wanted >= 0;
    m_wanted = pending ? std::min(m_wanted, row) : row;
    if (pending || m_fetchFailed)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Emptying m_wanted lets the next request queue a new read. If one paint asks for rows
            // 500, 480 and 490, a single call runs here with 480, the lowest.
            const int first = std::exchange(m_wanted, -1);
            // The dataset may have been closed or reset to fewer rows while the call waited in the
            // event queue.
            if (!m_dataset || !m_dataset->isActive() || first >= m_rowCount)
                return;
            try {
                m_dataset->readBefore(first - pageAbove);
            } catch (const std::exception &e) {
                fetchFailed(e);
            }
        },
        Qt::QueuedConnection);
}

void DatasetModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    m_alignment.insert(column, alignment);
    if (m_rowCount > 0 && column >= 0 && column < columnCount())
        emit dataChanged(index(0, column), index(m_rowCount - 1, column), {Qt::TextAlignmentRole});
}

void DatasetModel::setColumnAlignment(const QString &fieldName, Qt::Alignment alignment)
{
    // An unknown name gives column -1, which no valid index asks for, so no cell changes.
    setColumnAlignment(columnOf(fieldName), alignment);
}

void DatasetModel::setHeaderText(int column, const QString &text)
{
    m_headerText.insert(column, text);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fieldNames.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    switch (role) {
    case Qt::AccessibleTextRole:
        if (const auto it = m_accessibleText.constFind(index.column()); it != m_accessibleText.constEnd())
            return (*it)(value(index.row(), index.column()));
        return data(index, Qt::DisplayRole);
    case Qt::ToolTipRole:
        if (index.column() != m_toolTipColumn)
            return QVariant();
        // The tooltip column shows its own display text, useful where the column is too narrow for
        // it.
        [[fallthrough]];
    case Qt::DisplayRole: {
        const Field *f = field(index.column());
        if (!f)
            return QVariant();
        return Field::displayText(value(index.row(), index.column()), f->displayFormat());
    }
    case Qt::EditRole:
        return value(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const auto it = m_alignment.constFind(index.column());
        return it == m_alignment.constEnd() ? QVariant() : QVariant(int(*it));
    }
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_fieldNames.size())
        return QVariant();
    const auto it = m_headerText.constFind(section);
    return it == m_headerText.constEnd() ? m_fieldNames[section] : *it;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the editable flag views open no editor, although EditRole supplies the raw value.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool DatasetModel::canFetchMore(const QModelIndex &parent) const
{
    // The failure flag matters because views ask again on every scroll: a broken query would
    // otherwise run and report each time.
    return !parent.isValid() && !m_fetchFailed && m_dataset && m_dataset->isActive() && !m_dataset->allFetched();
}

void DatasetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        m_dataset->fetchMore();
    } catch (const std::exception &e) {
        fetchFailed(e);
    }
}

QModelIndexList DatasetModel::match(const QModelIndex &start, int role, const QVariant &value, int hits,
                                    Qt::MatchFlags flags) const
{
    const Qt::MatchFlags type = flags & Qt::MatchTypeMask;
    const Field *f = field(start.column());
    // Only a search for one row by the start of its displayed text reads more rows; other searches
    // look through the rows counted so far.
    if (!f || role != Qt::DisplayRole || hits != 1 || type != Qt::MatchStartsWith || m_fetchFailed ||
        !m_dataset->isActive() || m_dataset->allFetched())
        return QAbstractTableModel::match(start, role, value, hits, flags);
    // The rows after start first, then those not read, then (with a wrap)
    // those before start: the order of a list read whole.
    const Qt::MatchFlags once = flags & ~Qt::MatchWrap;
    QModelIndexList found = QAbstractTableModel::match(start, role, value, hits, once);
    if (!found.isEmpty())
        return found;
    // Taken before reading, since m_rowCount grows as pages arrive. With 200 rows counted, the new
    // ones begin at row 200 and the search resumes there.
    const int read = m_rowCount;
    const Qt::CaseSensitivity cs = flags & Qt::MatchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    try {
        if (m_dataset->readUpToMatch(f->name(), value.toString(), cs)) {
            // The dataset compares field values, this search the displayed text, so it can still
            // come up empty and go on to the wrap.
            found = QAbstractTableModel::match(index(read, start.column()), role, value, hits, once);
            if (!found.isEmpty())
                return found;
        }
    } catch (const std::exception &e) {
        // Called from inside a view, where no exception may travel.
        const_cast<DatasetModel *>(this)->fetchFailed(e);
    }
    if (!(flags & Qt::MatchWrap) || start.row() == 0)
        return found;
    // The queued read would come too late here, because the search needs these values before it
    // returns.
    if (!m_dataset->isRead(0)) {
        try {
            m_dataset->readBefore(0); // those before start, every one
        } catch (const std::exception &e) {
            const_cast<DatasetModel *>(this)->fetchFailed(e);
            return found;
        }
    }
    found = QAbstractTableModel::match(index(0, start.column()), role, value, hits, once);
    // The search from row 0 runs to the end of the list. Its single hit is the lowest one, so a
    // hit at or below start means that nothing before start matches.
    if (!found.isEmpty() && found.first().row() >= start.row())
        found.clear();
    return found;
}

void DatasetModel::fetchFailed(const std::exception &e)
{
    // Set before the handler runs: if that opens a dialog, views scrolling behind it find
    // canFetchMore() false.
    m_fetchFailed = true;
    if (onFetchFailure)
        onFetchFailure(e);
}

void DatasetModel::resetRows()
{
    // A new row set may be paged again, even if reading the previous one failed.
    m_fetchFailed = false;
    beginResetModel();
    m_rowCount = m_dataset && m_dataset->isActive() ? m_dataset->recordCount() : 0;
    endResetModel();
}

void DatasetModel::changeRow(int row)
{
    if (row < 0 || row >= m_rowCount || m_fieldNames.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---------------------------------------------------------------- proxy chains

DatasetModel *datasetModelOf(QAbstractItemModel *model)
{
    // Ends in null when the innermost model is not a DatasetModel or a proxy has no source.
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    return qobject_cast<DatasetModel *>(model);
}

QModelIndex mapToDatasetModel(const QModelIndex &index)
{
    QModelIndex i = index;
    while (i.isValid()) {
        auto *proxy = qobject_cast<const QAbstractProxyModel *>(i.model());
        if (!proxy)
            break;
        i = proxy->mapToSource(i);
    }
    return i.isValid() && qobject_cast<const DatasetModel *>(i.model()) ? i : QModelIndex();
}

QModelIndex mapFromDatasetModel(QAbstractItemModel *model, const QModelIndex &sourceIndex)
{
    QList<QAbstractProxyModel *> chain;
    QAbstractItemModel *m = model;
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(m)) {
        // Prepending puts the innermost proxy first: a view's proxy B over proxy A gives A, B, the
        // order in which an index must be mapped outwards.
        chain.prepend(proxy);
        m = proxy->sourceModel();
    }
    // A proxy may only map indexes of its own source model, so an index from elsewhere is refused.
    if (m != sourceIndex.model())
        return QModelIndex();
    QModelIndex i = sourceIndex;
    for (QAbstractProxyModel *proxy : chain) {
        // A proxy that filters the row out returns an invalid index, which is then the result.
        if (!i.isValid())
            break;
        i = proxy->mapFromSource(i);
    }
    return i;
}
