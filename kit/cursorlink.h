#pragma once

#include "data/datasetmodel.h"

#include <QItemSelectionModel>
#include <QPointer>

class QAbstractItemView;

// Keeps the view's current row and the dataset's cursor as one, in both
// directions: a new current row in the view moves the cursor, a move of the
// cursor (locate, append, delete, re-read) makes that row current in the view.
// The view's model must be set before the link is made; the link is a child
// of the view. A dataset read in pages reads the rest when Ctrl+End asks for
// the last row, and a page the view could not get is reported. When the cursor moves, the view's selection is set with
// selectionFlags() (default: clear and select the whole row); when the view's
// current row already is the cursor's row, its selection is left alone.
class DatasetCursorLink : public QObject {
    Q_OBJECT
public:
    explicit DatasetCursorLink(QAbstractItemView *view);

    Dataset *dataset() const;
    DatasetModel *datasetModel() const { return m_source; }
    void setSelectionFlags(QItemSelectionModel::SelectionFlags flags) { m_flags = flags; }
    QItemSelectionModel::SelectionFlags selectionFlags() const { return m_flags; }

    // Puts the view's current row on the dataset's current row.
    void syncView();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewCurrentChanged(const QModelIndex &current);
    int currentColumn() const;

    QPointer<QAbstractItemView> m_view;
    QPointer<DatasetModel> m_source;
    QItemSelectionModel::SelectionFlags m_flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    bool m_busy = false;
};
