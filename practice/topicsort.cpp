/*
 * Holds a grid's sort as an ordered list of keys and carries it between stored text, header clicks
 * and row order. A click on TopicSortHeader hands its section and the modifiers of the mouse
 * release to the model, where keysAfterHeaderClick() works out the new list. Key changes go
 * through changed(), which sorts at once or, while a lock is held, leaves that to the last unlock.
 * applySort() makes the proxy reorder its rows through lessThan() and then emits
 * sortKeysChanged(), on which the header repaints its arrows.
 */
#include "practice/topicsort.h"
#include "kit/guard.h"

#include "data/text.h"

#include "data/errors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

QString formatTopicSort(const SortKeys &keys)
{
    QString text;
    // Column 3 ascending, then column 5 descending, gives "-3\r\n5\r\n". The minus for ascending
    // is the same sign that direction() returns.
    for (const SortKey &k : keys)
        text += QString::number(k.ascending ? -k.column : k.column) + QStringLiteral("\r\n");
    return text;
}

QStringList splitTopicSortLines(const QString &text)
{
    return text::splitLines(text);
}

SortKey parseTopicSortLine(const QString &line, int columnCount)
{
    const std::optional<int> parsed = text::parseInteger(line);
    if (!parsed)
        throw Error(QStringLiteral("\"%1\" не является целым числом").arg(line));
    const int n = *parsed;
    // With six columns the range is -5..5: "-3" becomes column 3 ascending, "5" column 5
    // descending, and "6" throws.
    if (n < -(columnCount - 1) || n > columnCount - 1)
        throw Error(QStringLiteral("Индекс столбца вне границ (%1)").arg(n));
    // Column 0 is never sorted by a click, so "-0" cannot arise; 0 reads as descending.
    return SortKey{n < 0 ? -n : n, n < 0};
}

SortKeys keysAfterHeaderClick(const SortKeys &keys, int column, Qt::KeyboardModifiers modifiers)
{
    SortKeys result = keys;
    qsizetype at = -1;
    for (qsizetype i = 0; i < result.size(); ++i)
        if (result[i].column == column)
            at = i;
    // Ctrl is tested first, so Ctrl with Shift still takes the column out. A column that is no key
    // leaves the list as it was.
    if (modifiers & Qt::ControlModifier) {
        if (at >= 0)
            result.removeAt(at);
        return result;
    }
    // Ascending when unsorted or descending, descending when ascending.
    const bool ascending = at < 0 || !result[at].ascending;
    // Turning a key in place keeps its rank. A new column goes last, so it decides only between
    // rows that the earlier keys leave equal.
    if (modifiers & Qt::ShiftModifier) {
        if (at >= 0)
            result[at].ascending = ascending;
        else
            result.append(SortKey{column, true});
        return result;
    }
    return SortKeys{SortKey{column, ascending}};
}

// ---------------------------------------------------------------- TopicSortModel

TopicSortModel::TopicSortModel(QObject *parent) : QSortFilterProxyModel(parent), m_collator(QLocale())
{
    // The stored value, so that numbers compare as numbers and not as their text.
    setSortRole(Qt::EditRole);
    setDynamicSortFilter(true);
}

int TopicSortModel::direction(int column) const
{
    for (const SortKey &k : m_keys)
        if (k.column == column)
            return k.ascending ? -1 : 1;
    return 0;
}

void TopicSortModel::setSortKeys(const SortKeys &keys)
{
    m_keys = keys;
    changed();
}

void TopicSortModel::addSortKey(const SortKey &key)
{
    for (SortKey &k : m_keys) {
        if (k.column == key.column) {
            k.ascending = key.ascending;
            changed();
            return;
        }
    }
    m_keys.append(key);
    changed();
}

void TopicSortModel::headerClicked(int column, Qt::KeyboardModifiers modifiers)
{
    setSortKeys(keysAfterHeaderClick(m_keys, column, modifiers));
}

void TopicSortModel::unlockSort()
{
    // The first test keeps a surplus unlock from driving the count below zero. With nested locks
    // only the step from 1 to 0 can sort, and only if a key change came in meanwhile.
    if (m_locks > 0 && --m_locks == 0 && m_pending)
        applySort();
}

void TopicSortModel::changed()
{
    m_pending = true;
    if (m_locks == 0)
        applySort();
}

void TopicSortModel::applySort()
{
    // Cleared before the signal goes out, so that a change made by a slot under a lock stays
    // pending for its unlock.
    m_pending = false;
    if (m_keys.isEmpty()) {
        sort(-1); // the source's own order
    } else if (sortColumn() != 0 || sortOrder() != Qt::AscendingOrder) {
        // lessThan() ignores the proxy's sort column: any column starts the sort.
        sort(0, Qt::AscendingOrder);
    } else {
        // With dynamic sorting on, sort() returns early when column and order are unchanged, so
        // new keys take effect only through invalidate().
        invalidate();
    }
    emit sortKeysChanged();
}

int TopicSortModel::compareCells(const QVariant &a, const QVariant &b, bool numeric) const
{
    // Two empty cells are equal, which passes the decision to the next key. lessThan() reverses
    // the result for a descending key, so there the empty cells come last.
    const bool emptyA = a.isNull() || a.toString().isEmpty();
    const bool emptyB = b.isNull() || b.toString().isEmpty();
    if (emptyA || emptyB)
        return emptyA == emptyB ? 0 : (emptyA ? -1 : 1);
    if (numeric) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return m_collator.compare(a.toString(), b.toString());
}

bool TopicSortModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *source = sourceModel();
    // The first key whose cells differ decides. With column 3 ascending and column 5 descending,
    // rows equal in column 3 and holding 10 and 7 in numeric column 5 put the 10 first.
    for (const SortKey &k : m_keys) {
        const QVariant a = source->index(left.row(), k.column).data(sortRole());
        const QVariant b = source->index(right.row(), k.column).data(sortRole());
        const int c = compareCells(a, b, m_numeric.contains(k.column));
        if (c != 0)
            return k.ascending ? c < 0 : c > 0;
    }
    return false; // equal rows: the stable sort keeps the source's order
}

// ---------------------------------------------------------------- TopicSortHeader

TopicSortHeader::TopicSortHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false); // every sorted column paints its own arrow
    setDefaultAlignment(Qt::AlignCenter);
    guardedConnect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        if (m_sortModel)
            m_sortModel->headerClicked(section, m_modifiers);
    });
}

void TopicSortHeader::setSortModel(TopicSortModel *model)
{
    m_sortModel = model;
    connect(model, &TopicSortModel::sortKeysChanged, viewport(), qOverload<>(&QWidget::update));
}

void TopicSortHeader::mouseReleaseEvent(QMouseEvent *event)
try {
    // sectionClicked() carries no modifiers; the release that raises it does.
    m_modifiers = event->modifiers();
    // The base class emits sectionClicked() inside this call, so the modifiers must be stored
    // before it.
    QHeaderView::mouseReleaseEvent(event);
} catch (...) {
    handleCurrentException(this);
}

int TopicSortHeader::widthForText(int logicalIndex) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    // The arrow is forced on for measuring, so the width found for an unsorted section still fits
    // once it is sorted.
    opt.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this).width();
}

void TopicSortHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const int dir = m_sortModel ? m_sortModel->direction(logicalIndex) : 0;
    // Ascending points up, as on the desktop grids the window comes from
    // (QHeaderView itself draws ascending pointing down).
    opt.sortIndicator = dir < 0   ? QStyleOptionHeader::SortUp
                        : dir > 0 ? QStyleOptionHeader::SortDown
                                  : QStyleOptionHeader::None;
    // The style may move the brush origin while drawing; putting it back keeps one section from
    // affecting the next.
    const QPointF origin = painter->brushOrigin();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->setBrushOrigin(origin);
}
