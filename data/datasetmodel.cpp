#include "data/datasetmodel.h"

#include "data/dataset.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QTableView>
#include <QTreeView>

// ---------------------------------------------------------------- DatasetModel

DatasetModel::DatasetModel(Dataset *dataset, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_fieldNames(fieldNames)
{
    m_rowCount = dataset->isActive() ? dataset->recordCount() : 0;
    connect(dataset, &Dataset::rowsReset, this, &DatasetModel::resetRows);
    connect(dataset, &Dataset::rowChanged, this, &DatasetModel::changeRow);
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
    return m_dataset->valueAt(row, f);
}

void DatasetModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    m_alignment.insert(column, alignment);
    if (m_rowCount > 0 && column >= 0 && column < columnCount())
        emit dataChanged(index(0, column), index(m_rowCount - 1, column), {Qt::TextAlignmentRole});
}

void DatasetModel::setColumnAlignment(const QString &fieldName, Qt::Alignment alignment)
{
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void DatasetModel::resetRows()
{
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
        chain.prepend(proxy);
        m = proxy->sourceModel();
    }
    if (m != sourceIndex.model())
        return QModelIndex();
    QModelIndex i = sourceIndex;
    for (QAbstractProxyModel *proxy : chain) {
        if (!i.isValid())
            break;
        i = proxy->mapFromSource(i);
    }
    return i;
}

// ---------------------------------------------------------------- DatasetCursorLink

namespace {

// Sets a flag for the lifetime of the object, on every path out.
class Busy {
public:
    explicit Busy(bool &flag) : m_flag(flag), m_old(flag) { flag = true; }
    ~Busy() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

} // namespace

DatasetCursorLink::DatasetCursorLink(QAbstractItemView *view)
    : QObject(view), m_view(view), m_source(datasetModelOf(view->model()))
{
    Q_ASSERT(m_source);
    if (!m_source)
        return;
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { viewCurrentChanged(current); });
    connect(m_source->dataset(), &Dataset::currentChanged, this, &DatasetCursorLink::syncView);
    // A proxy that re-sorts or resets on its own leaves the view's current row
    // elsewhere; put it back on the cursor.
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::modelReset, this, &DatasetCursorLink::syncView);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DatasetCursorLink::syncView);
    connect(model, &QAbstractItemModel::rowsInserted, this, &DatasetCursorLink::syncView);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DatasetCursorLink::syncView);
    syncView();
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
    Busy busy(m_busy);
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
        Busy busy(m_busy);
        ds->setRecNo(source.row() + 1);
    } catch (...) {
        // The cursor could not follow (a pending edit failed to post): the
        // view goes back to where the cursor is.
        syncView();
        throw;
    }
    // The cursor may have landed elsewhere than asked.
    syncView();
}
