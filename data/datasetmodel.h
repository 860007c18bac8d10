#pragma once

// A read-only item model over a Dataset (kit/cursorlink.h keeps a view's
// current row and the dataset's cursor as one).

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>

class Field;

// One row per dataset row, one column per named field. The display role is
// the field's display text, the edit role the stored value (Null stays an
// invalid QVariant), so a sort proxy can sort numbers as numbers.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetModel(Dataset *dataset, const QStringList &fieldNames, QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    QStringList fieldNames() const { return m_fieldNames; }
    // The column that shows a field, or -1.
    int columnOf(const QString &fieldName) const;
    // The field of a column; null while the dataset has no such field (yet).
    Field *field(int column) const;
    // The stored value of one cell (any row, not just the current one).
    QVariant value(int row, int column) const;

    // Qt::TextAlignmentRole of every cell of a column; none is given by default.
    void setColumnAlignment(int column, Qt::Alignment alignment);
    void setColumnAlignment(const QString &fieldName, Qt::Alignment alignment);
    // What a screen reader says of a column's cells, from their stored value;
    // by default their text.
    void setAccessibleText(int column, std::function<QString(const QVariant &value)> text)
    {
        m_accessibleText.insert(column, std::move(text));
    }
    // The cells of this column carry their text as a hint too.
    void setToolTipColumn(int column) { m_toolTipColumn = column; }
    // The horizontal header's text; the field's name by default.
    void setHeaderText(int column, const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A dataset read in pages gives a view its next page when it scrolls to the end.
    bool canFetchMore(const QModelIndex &parent) const override;
    // A search by a cell's beginning (a view's typing) also finds rows not
    // read yet: the database is asked for the first of them.
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits,
                          Qt::MatchFlags flags) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Told of a page that could not be read: a view asks for it from inside
    // Qt, where no exception may travel. No more pages are asked for until
    // the dataset replaces its rows (a re-read, a new row, a removal).
    std::function<void(const std::exception &e)> onFetchFailure;

private:
    void resetRows();
    void changeRow(int row);
    void readLater(int row);
    // No more pages asked for until the rows are read anew; the failure handed on.
    void fetchFailed(const std::exception &e);
    static constexpr int pageAbove = 50; // read above a row asked for, so scrolling up finds them read

    QPointer<Dataset> m_dataset;
    QStringList m_fieldNames;
    QHash<int, Qt::Alignment> m_alignment;
    QHash<int, QString> m_headerText;
    int m_rowCount = 0;
    bool m_fetchFailed = false;
    int m_wanted = -1; // the first unread row a view asked for, to be read
    int m_toolTipColumn = -1;
    QHash<int, std::function<QString(const QVariant &)>> m_accessibleText;
};

// The DatasetModel at the end of a chain of QAbstractProxyModel, or null.
DatasetModel *datasetModelOf(QAbstractItemModel *model);
// An index of model (a proxy chain or the DatasetModel itself) mapped down to
// the DatasetModel, and a DatasetModel index mapped up to model.
QModelIndex mapToDatasetModel(const QModelIndex &index);
QModelIndex mapFromDatasetModel(QAbstractItemModel *model, const QModelIndex &sourceIndex);
