#pragma once

// The topic grid's multi-column sort: the sort keys, their stored text, the
// proxy model that orders the rows by them and the header that sets them.

#include <QCollator>
#include <QHeaderView>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>

struct SortKey {
    int column = 0;
    bool ascending = true;
    bool operator==(const SortKey &) const = default;
};
using SortKeys = QList<SortKey>;

// The stored sort text: one line per key, primary key first, the column's
// index negated for ascending, each line ended by CR LF; empty when unsorted.
QString formatTopicSort(const SortKeys &keys);
// The lines of a stored text, split at CR, LF or CR LF; an empty text gives none.
QStringList splitTopicSortLines(const QString &text);
// One stored line as a key; throws Error when it is not a decimal integer or
// names no column of 0..columnCount-1.
SortKey parseTopicSortLine(const QString &line, int columnCount);

// The keys after a click on a column header: plain = the column alone
// (ascending unless it was ascending), Shift = turn or join the column keeping
// the others, Ctrl = take the column out.
SortKeys keysAfterHeaderClick(const SortKeys &keys, int column, Qt::KeyboardModifiers modifiers);

// Orders the source rows by a list of keys. Text columns compare in the
// locale's order, numeric ones by value; empty cells sort lowest; equal rows
// keep the source's order.
class TopicSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TopicSortModel(QObject *parent = nullptr);

    void setNumericColumns(const QSet<int> &columns) { m_numeric = columns; }
    void setLocale(const QLocale &locale) { m_collator = QCollator(locale); }

    SortKeys sortKeys() const { return m_keys; }
    // Sorted ascending, descending, or not at all (-1 / 0 / 1).
    int direction(int column) const;

    // Sets all keys and sorts once.
    void setSortKeys(const SortKeys &keys);
    // A column joins the sort as the last key; one already sorted only turns.
    void addSortKey(const SortKey &key);
    void headerClicked(int column, Qt::KeyboardModifiers modifiers);

    // While locked, key changes wait; the last unlock sorts once.
    void lockSort() { ++m_locks; }
    void unlockSort();

signals:
    void sortKeysChanged();

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void changed();
    void applySort();
    int compareCells(const QVariant &a, const QVariant &b, bool numeric) const;

    SortKeys m_keys;
    QSet<int> m_numeric;
    QCollator m_collator;
    int m_locks = 0;
    bool m_pending = false;
};

// Keeps a model's sort locked for its lifetime, on every path out.
class SortLock {
public:
    explicit SortLock(TopicSortModel *model) : m_model(model) { model->lockSort(); }
    ~SortLock() { m_model->unlockSort(); }
    SortLock(const SortLock &) = delete;
    SortLock &operator=(const SortLock &) = delete;

private:
    TopicSortModel *m_model;
};

// A header that sets the sort of a TopicSortModel by clicks (with Shift and
// Ctrl) and shows an arrow on every sorted column.
class TopicSortHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TopicSortHeader(QWidget *parent = nullptr);
    void setSortModel(TopicSortModel *model);
    // The width a section needs for its whole text with a sort indicator beside it.
    int widthForText(int logicalIndex) const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TopicSortModel *m_sortModel = nullptr;
    Qt::KeyboardModifiers m_modifiers;
};
