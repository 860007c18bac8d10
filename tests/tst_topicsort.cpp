// The topic grid's sort: its stored text, header clicks with Shift and Ctrl,
// and the proxy that orders rows by several keys.

#include "data/errors.h"
#include "practice/topicsort.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

// Checks the stored sort text, the effect of header clicks and the sorting proxy against fixed
// expected results. A sort travels as one SortKeys list, main key first: the data tables hold such
// lists, and the proxy tests hand them to a TopicSortModel. Those tests build their source with
// makeModel() and read the row order back through order() as a string of labels. Registering
// SortKeys as a metatype here is what lets the data tables store it and QFETCH take it out again.
Q_DECLARE_METATYPE(SortKeys)

namespace {

// True is ascending, which the stored text marks with a minus sign: asc(4) is written as "-4",
// while desc(9) is written as plain "9".
SortKey asc(int c)
{
    return SortKey{c, true};
}
SortKey desc(int c)
{
    return SortKey{c, false};
}

// Column 0: a number (or nothing), column 1: a text, column 2: a label to check the order by.
QStandardItemModel *makeModel(QObject *parent, const QList<std::tuple<QVariant, QString, QString>> &rows)
{
    auto *model = new QStandardItemModel(0, 3, parent);
    for (const auto &[number, text, label] : rows) {
        QList<QStandardItem *> items;
        auto *n = new QStandardItem;
        // An invalid variant leaves the item with no data at all, so the proxy meets an empty cell
        // and not a zero.
        if (number.isValid())
            n->setData(number, Qt::EditRole);
        items << n << new QStandardItem(text) << new QStandardItem(label);
        // The model takes ownership of the row's items, and the parent owns the model, so the
        // caller deletes neither.
        model->appendRow(items);
    }
    return model;
}

QString order(const QAbstractItemModel &model)
{
    QStringList labels;
    // Reads through the given model's own indexes, so for a proxy the labels come in sorted order,
    // not in source order.
    for (int r = 0; r < model.rowCount(); ++r)
        labels << model.index(r, 2).data().toString();
    return labels.join(QLatin1Char(' '));
}

} // namespace

class TestTopicSort : public QObject {
    Q_OBJECT

private slots:
    // Each key becomes one line ended by CR LF, in key order. No keys give an empty text, not an
    // empty line.
    void textRoundTrip_data()
    {
        QTest::addColumn<SortKeys>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("unsorted") << SortKeys{} << QString();
        QTest::newRow("name ascending") << SortKeys{asc(4)} << QStringLiteral("-4\r\n");
        QTest::newRow("errors desc, number asc") << SortKeys{desc(9), asc(3)} << QStringLiteral("9\r\n-3\r\n");
        QTest::newRow("all six") << SortKeys{asc(2), desc(3), asc(4), desc(5), asc(8), desc(9)}
                                 << QStringLiteral("-2\r\n3\r\n-4\r\n5\r\n-8\r\n9\r\n");
    }
    void textRoundTrip()
    {
        QFETCH(SortKeys, keys);
        QFETCH(QString, text);
        QCOMPARE(formatTopicSort(keys), text);
        // The way back splits the expected text and parses line by line. The 10 is the number of
        // columns, which allows indexes 0 to 9.
        SortKeys back;
        for (const QString &line : splitTopicSortLines(text))
            back << parseTopicSortLine(line, 10);
        QCOMPARE(back, keys);
    }

    void linesSplitAtAnyBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // An empty text must give no lines: one empty line would reach parseTopicSortLine(), which
        // refuses it.
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("CR LF") << QStringLiteral("9\r\n-3\r\n") << QStringList{"9", "-3"};
        QTest::newRow("LF, last unended") << QStringLiteral("9\n-3") << QStringList{"9", "-3"};
        QTest::newRow("CR") << QStringLiteral("9\r-3\r") << QStringList{"9", "-3"};
        QTest::newRow("mixed") << QStringLiteral("2\r3\n4\r\n") << QStringList{"2", "3", "4"};
        // CR LF counts as one break, and only a second break in a row makes an empty line. The
        // break at the end adds none.
        QTest::newRow("empty line inside") << QStringLiteral("9\r\n\r\n-3\r\n") << QStringList{"9", "", "-3"};
    }
    void linesSplitAtAnyBreak()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitTopicSortLines(text), lines);
    }

    void badLinesAreRefused_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("word") << QStringLiteral("abc") << QStringLiteral("\"abc\" не является целым числом");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\" не является целым числом");
        QTest::newRow("fraction") << QStringLiteral("1.5") << QStringLiteral("\"1.5\" не является целым числом");
        // One number rule with the user data file: no space around it.
        QTest::newRow("leading space") << QStringLiteral(" 12") << QStringLiteral("\" 12\" не является целым числом");
        QTest::newRow("too big") << QStringLiteral("10") << QStringLiteral("Индекс столбца вне границ (10)");
        // The message shows the number as it was written, with its minus, although the minus only
        // carries the direction.
        QTest::newRow("too small") << QStringLiteral("-12") << QStringLiteral("Индекс столбца вне границ (-12)");
    }
    void badLinesAreRefused()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        try {
            parseTopicSortLine(line, 10);
            // Reached only when the parser returned normally. Otherwise the catch block compares
            // the message.
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void edgeIndexesAreColumns()
    {
        QCOMPARE(parseTopicSortLine(QStringLiteral("9"), 10), desc(9));
        QCOMPARE(parseTopicSortLine(QStringLiteral("-9"), 10), asc(9));
        // Zero cannot carry a sign as an integer, so "0" is read as column 0 descending.
        QCOMPARE(parseTopicSortLine(QStringLiteral("0"), 10), desc(0));
    }

    void headerClicks_data()
    {
        QTest::addColumn<SortKeys>("before");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<SortKeys>("after");
        // The table holds the modifiers as plain ints, and headerClicks() turns them back into
        // Qt::KeyboardModifiers.
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("click unsorted") << SortKeys{} << 4 << none << SortKeys{asc(4)};
        QTest::newRow("click ascending") << SortKeys{asc(4)} << 4 << none << SortKeys{desc(4)};
        QTest::newRow("click descending") << SortKeys{desc(4)} << 4 << none << SortKeys{asc(4)};
        // A plain click leaves a single key, but the old direction still counts: column 3 was
        // ascending as the second key, so it turns to descending. A column that was not a key
        // starts ascending.
        QTest::newRow("click drops the others") << SortKeys{desc(9), asc(3)} << 3 << none << SortKeys{desc(3)};
        QTest::newRow("click another") << SortKeys{desc(9), asc(3)} << 5 << none << SortKeys{asc(5)};
        QTest::newRow("shift joins last") << SortKeys{desc(9)} << 3 << shift << SortKeys{desc(9), asc(3)};
        // With Shift a column that is already a key turns without moving, so column 9 stays the
        // main key. A new column is appended as the last key.
        QTest::newRow("shift turns in place") << SortKeys{asc(9), asc(3)} << 9 << shift << SortKeys{desc(9), asc(3)};
        QTest::newRow("shift turns back") << SortKeys{desc(9), asc(3)} << 9 << shift << SortKeys{asc(9), asc(3)};
        QTest::newRow("ctrl removes") << SortKeys{desc(9), asc(3), asc(4)} << 3 << ctrl << SortKeys{desc(9), asc(4)};
        // Ctrl only removes, so on a column that is no key it changes nothing.
        QTest::newRow("ctrl on unsorted") << SortKeys{desc(9)} << 3 << ctrl << SortKeys{desc(9)};
    }
    void headerClicks()
    {
        QFETCH(SortKeys, before);
        QFETCH(int, column);
        QFETCH(int, modifiers);
        QFETCH(SortKeys, after);
        QCOMPARE(keysAfterHeaderClick(before, column, Qt::KeyboardModifiers(modifiers)), after);
    }

    void numbersSortByValueAndEmptyLowest()
    {
        // Declared before the proxy and therefore destroyed after it, so the source model outlives
        // the proxy that reads it.
        QObject owner;
        QStandardItemModel *source = makeModel(
            &owner, {{100.0, "", "a"}, {9.5, "", "b"}, {QVariant(), "", "c"}, {23.3, "", "d"}, {75, "", "e"}});
        TopicSortModel sort;
        sort.setNumericColumns({0});
        sort.setSourceModel(source);
        sort.setSortKeys({asc(0)});
        // As text "100" would come before "9.5"; by value the order is empty, 9.5, 23.3, 75, 100.
        // Descending turns it round, which puts the empty cell last.
        QCOMPARE(order(sort), QStringLiteral("c b d e a"));
        sort.setSortKeys({desc(0)});
        QCOMPARE(order(sort), QStringLiteral("a e d b c"));
        // An empty key list brings back the source order.
        sort.setSortKeys({});
        QCOMPARE(order(sort), QStringLiteral("a b c d e"));
    }

    void textSortsInTheLocaleOrder()
    {
        QObject owner;
        QStandardItemModel *source = makeModel(
            &owner,
            {{1, "яблоко", "a"}, {2, "ёж", "b"}, {3, "Арбуз", "c"}, {4, "", "d"}, {5, "банан", "e"}, {6, "Ель", "f"}});
        TopicSortModel sort;
        // Plain code point order would put capitals first and ё after я, giving "d c f e a b". The
        // locale has to be set for the order expected below.
        sort.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        sort.setNumericColumns({0});
        sort.setSourceModel(source);
        sort.setSortKeys({asc(1)});
        // ё sorts with е, not after я: "ёж" before "Ель" (ж before л).
        QCOMPARE(order(sort), QStringLiteral("d c e b f a"));
    }

    void laterKeysBreakTiesAndEqualRowsKeepTheirOrder()
    {
        QObject owner;
        QStandardItemModel *source =
            makeModel(&owner, {{1, "b", "r1"}, {2, "a", "r2"}, {1, "a", "r3"}, {2, "a", "r4"}, {1, "b", "r5"}});
        TopicSortModel sort;
        sort.setNumericColumns({0});
        sort.setSourceModel(source);
        sort.setSortKeys({desc(0), asc(1)});
        // Key 0 descending puts r2 and r4 (both 2) first. They tie on the text too and keep their
        // source order, which a descending key does not reverse. Among the 1s, "a" puts r3 before
        // r1 and r5.
        QCOMPARE(order(sort), QStringLiteral("r2 r4 r3 r1 r5"));
        sort.setSortKeys({asc(1), asc(0)});
        QCOMPARE(order(sort), QStringLiteral("r3 r2 r4 r1 r5"));
    }

    void lockedKeysSortOnceAtTheEnd()
    {
        QObject owner;
        QStandardItemModel *source = makeModel(&owner, {{2, "x", "a"}, {1, "y", "b"}, {1, "x", "c"}});
        TopicSortModel sort;
        sort.setNumericColumns({0});
        sort.setSourceModel(source);
        QSignalSpy changes(&sort, &TopicSortModel::sortKeysChanged);
        {
            // The lock lasts until the end of the inner block. Until then the rows stay in source
            // order and no signal is sent; its release sorts once and signals once for both keys.
            SortLock lock(&sort);
            sort.addSortKey(asc(0));
            sort.addSortKey(desc(1));
            QCOMPARE(order(sort), QStringLiteral("a b c"));
            QCOMPARE(changes.count(), 0);
        }
        QCOMPARE(changes.count(), 1);
        // The two rows with 1 come first, and descending text puts "y" (b) before "x" (c).
        QCOMPARE(order(sort), QStringLiteral("b c a"));
        QCOMPARE(sort.sortKeys(), (SortKeys{asc(0), desc(1)}));
        // A column named again turns, keeping its place.
        sort.addSortKey(desc(0));
        QCOMPARE(sort.sortKeys(), (SortKeys{desc(0), desc(1)}));
    }

    void reReadRowsAreSortedAgain()
    {
        QObject owner;
        QStandardItemModel *source = makeModel(&owner, {{2, "", "a"}, {1, "", "b"}});
        TopicSortModel sort;
        sort.setNumericColumns({0});
        sort.setSourceModel(source);
        sort.setSortKeys({asc(0)});
        QCOMPARE(order(sort), QStringLiteral("b a"));
        // The index is a source index: row 0 is still "a" there, although the proxy shows it
        // second. Its value drops from 2 to 0, below the 1 of "b", and the proxy must move it
        // without a new setSortKeys().
        source->setData(source->index(0, 0), 0, Qt::EditRole);
        QCOMPARE(order(sort), QStringLiteral("a b"));
        auto *n = new QStandardItem;
        n->setData(-1, Qt::EditRole);
        source->appendRow({n, new QStandardItem, new QStandardItem(QStringLiteral("c"))});
        QCOMPARE(order(sort), QStringLiteral("c a b"));
    }
};

QTEST_MAIN(TestTopicSort)
#include "tst_topicsort.moc"
