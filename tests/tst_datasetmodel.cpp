// The item model over a dataset and the link between a view's current row
// and the dataset's cursor.

#include "data/dataset.h"
#include "data/datasetmodel.h"
#include "kit/cursorlink.h"
#include "support/fixture.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

// Checks DatasetModel, and DatasetCursorLink on top of it, against a real table of three users.
// QTest runs init before a test slot and cleanup after it, so a test starts from a freshly opened
// dataset in the order Вера, Антон, Борис and may change it freely. A change is made at one end
// (the dataset, the view, or the table by SQL through m_db) and looked for at the other. Models
// and views are locals of a test, so they are gone before cleanup frees the dataset they point to.
class TestDatasetModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsFieldsAsColumns();
    void followsResetsAndPosts();
    void viewAndCursorMoveTogetherThroughProxies();
    void resortKeepsTheCursorRowCurrent();
    void filteredOutRowLeavesNoCurrent();
    void pagesReachTheViewAsItAsks();
    void pageThatCannotBeReadIsReported();
    void rowsAboveComeWhenTheViewShowsThem();

private:
    std::unique_ptr<TestDatabase> m_db;
    // Declared after m_db, so it is destroyed first even without cleanup: it reads through that
    // database's connection.
    std::unique_ptr<Dataset> m_users;
};

void TestDatasetModel::init()
{
    m_db = std::make_unique<TestDatabase>(BankOptions{20, 2, 0});
    for (const char *name : {"Вера", "Антон", "Борис"})
        m_db->addUser(QString::fromUtf8(name));
    // Антон alone gets a ticket number; the Null left in the other two rows is what
    // showsFieldsAsColumns looks at.
    m_db->exec(QStringLiteral("UPDATE Users SET Bilet = 7 WHERE Name = 'Антон'"));
    m_users = std::make_unique<Dataset>(QStringLiteral("qUsers"));
    // The dataset finds its database by the connection's name, so m_db has to exist by now.
    m_users->setConnectionName(m_db->db().connectionName());
    m_users->setSql(QStringLiteral("select * from Users"));
    m_users->setBaseTable(QStringLiteral("Users"), QStringLiteral("ID"));
    m_users->addField(QStringLiteral("ID"), FieldType::AutoInc);
    m_users->addField(QStringLiteral("Name"), FieldType::Text, 30);
    m_users->addField(QStringLiteral("Bilet"), FieldType::Integer);
    m_users->open();
}

void TestDatasetModel::cleanup()
{
    // The dataset goes before the database whose connection it uses.
    m_users.reset();
    m_db.reset();
}

void TestDatasetModel::showsFieldsAsColumns()
{
    // A column whose name matches no field still counts as a column, so columnCount is 3; its
    // cells are merely invalid.
    DatasetModel model(m_users.get(), {QStringLiteral("Name"), QStringLiteral("Bilet"), QStringLiteral("NoSuch")});
    model.setColumnAlignment(QStringLiteral("Bilet"), Qt::AlignRight | Qt::AlignVCenter);
    model.setHeaderText(0, QStringLiteral("Имя"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 3);
    // Columns are looked up without regard to case.
    QCOMPARE(model.columnOf(QStringLiteral("bilet")), 1);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Антон"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("7"));
    // The display role gives text, the edit role the typed value.
    QCOMPARE(model.data(model.index(1, 1), Qt::EditRole).toInt(), 7);
    // Null shows as nothing, and stays Null underneath.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString());
    QVERIFY(model.data(model.index(0, 1), Qt::EditRole).isNull());
    QVERIFY(!model.data(model.index(0, 2)).isValid());
    // Alignment belongs to the column, so a Null cell has it too. A column given none answers with
    // an invalid variant, which leaves the choice to the view.
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!model.data(model.index(0, 0), Qt::TextAlignmentRole).isValid());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Имя"));
    // Without a header text of its own a column shows its field's name.
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Bilet"));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
}

void TestDatasetModel::followsResetsAndPosts()
{
    DatasetModel model(m_users.get(), {QStringLiteral("Name")});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // The new row is in the model before it is posted: 3 rows become 4.
    m_users->append();
    QCOMPARE(model.rowCount(), 4);
    m_users->fieldByName(QStringLiteral("Name"))->setValue(QStringLiteral("Галя"));
    m_users->post();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 3);
    QCOMPARE(model.data(model.index(3, 0)).toString(), QStringLiteral("Галя"));

    // Deleted behind the dataset's back, so the model learns of it from the refresh: 4 - 1 = 3
    // rows.
    m_db->exec(QStringLiteral("DELETE FROM Users WHERE Name = 'Вера'"));
    m_users->refresh();
    QCOMPARE(model.rowCount(), 3);
    m_users->close();
    QCOMPARE(model.rowCount(), 0);
    // Counted over the whole test: append, post, refresh and close together reset the model three
    // times.
    QCOMPARE(resets.size(), 3);
}

void TestDatasetModel::viewAndCursorMoveTogetherThroughProxies()
{
    DatasetModel model(m_users.get(), {QStringLiteral("ID"), QStringLiteral("Name")});
    QSortFilterProxyModel inner, outer;
    // Two proxies are stacked so that a row has to be mapped through both, in either direction.
    inner.setSourceModel(&model);
    inner.sort(1, Qt::AscendingOrder); // Антон, Борис, Вера
    outer.setSourceModel(&inner);
    QTableView view;
    view.setModel(&outer);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Hidden before the link is made, since the link picks the current column when it first sets
    // the current row.
    view.setColumnHidden(0, true);
    auto *link = new DatasetCursorLink(&view);
    // The link was given the view alone; it found the dataset through the chain of proxies.
    QCOMPARE(link->dataset(), m_users.get());
    Field *name = m_users->fieldByName(QStringLiteral("Name"));

    // Opened on the first dataset row, which sorts last; the hidden ID column is not the current one.
    QCOMPARE(view.currentIndex().row(), 2);
    QCOMPARE(view.currentIndex().column(), 1);
    QVERIFY(view.selectionModel()->isRowSelected(2, {}));

    // The view moves the cursor.
    view.setCurrentIndex(outer.index(0, 1));
    QCOMPARE(name->asString(), QStringLiteral("Антон"));
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(name->asString(), QStringLiteral("Борис"));

    // The cursor moves the view.
    QVERIFY(m_users->locate(QStringLiteral("Name"), QStringLiteral("Вера")));
    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("Вера"));
    QVERIFY(view.selectionModel()->isRowSelected(2, {}));
    // The selection moved along with the cursor and did not grow.
    QCOMPARE(view.selectionModel()->selectedRows().size(), 1);

    // A new row and its removal.
    m_users->append();
    // An unnamed row sorts away from the end, so its place is checked in the dataset's own
    // numbering, where it follows rows 0 to 2.
    QCOMPARE(mapToDatasetModel(view.currentIndex()).row(), 3);
    m_users->cancel();
    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("Вера"));
    m_users->remove();
    QCOMPARE(m_users->recordCount(), 2);
    // Which row follows the removed one is left open; the view and the cursor just have to agree
    // on it.
    QCOMPARE(view.currentIndex().data().toString(), name->asString());
}

void TestDatasetModel::resortKeepsTheCursorRowCurrent()
{
    DatasetModel model(m_users.get(), {QStringLiteral("Name")});
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    QTableView view;
    view.setModel(&proxy);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    new DatasetCursorLink(&view);
    QVERIFY(m_users->locate(QStringLiteral("Name"), QStringLiteral("Борис")));
    // Вера, selected without becoming current. With the cursor's Борис that makes the two selected
    // cells expected after the sort.
    view.selectionModel()->select(proxy.index(0, 0), QItemSelectionModel::Select);

    proxy.sort(0, Qt::DescendingOrder); // Вера, Борис, Антон
    QCOMPARE(view.currentIndex().row(), 1);
    QCOMPARE(m_users->fieldByName(QStringLiteral("Name"))->asString(), QStringLiteral("Борис"));
    // The person's own selection stays as it was.
    QCOMPARE(view.selectionModel()->selectedIndexes().size(), 2);
}

void TestDatasetModel::filteredOutRowLeavesNoCurrent()
{
    DatasetModel model(m_users.get(), {QStringLiteral("Name")});
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterFixedString(QStringLiteral("р")); // Вера, Борис
    QTableView view;
    view.setModel(&proxy);
    new DatasetCursorLink(&view);
    // The cursor goes to a row the view does not show. The view then has no current row, rather
    // than keeping a stale one that disagrees with the dataset.
    QVERIFY(m_users->locate(QStringLiteral("Name"), QStringLiteral("Антон")));
    QVERIFY(!view.currentIndex().isValid());
    QVERIFY(m_users->locate(QStringLiteral("Name"), QStringLiteral("Борис")));
    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("Борис"));
}

// The macro needs just the class declaration, so the last three slots can be defined below it.
QTEST_MAIN(TestDatasetModel)

// A dataset read in pages grows in the view: a page when the view asks, the
// rest for Ctrl+End.
void TestDatasetModel::pagesReachTheViewAsItAsks()
{
    // Seven users now, read as pages of 3, 3 and 1.
    for (const char *name : {"Галина", "Денис", "Елена", "Жанна"})
        m_db->addUser(QString::fromUtf8(name));
    m_users->close();
    m_users->setPageSize(3);
    m_users->open();
    DatasetModel model(m_users.get(), {QStringLiteral("ID"), QStringLiteral("Name")});
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.canFetchMore(QModelIndex()));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.fetchMore(QModelIndex());
    QCOMPARE(inserted.size(), 1);
    // The arguments after the parent are the first and last new row: the second page is rows 3 to
    // 5.
    QCOMPARE(inserted.first().at(1).toInt(), 3);
    QCOMPARE(inserted.first().at(2).toInt(), 5);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.data(model.index(5, 1)).toString(), QStringLiteral("Елена"));

    QTableView view;
    view.setModel(&model);
    view.setColumnHidden(0, true);
    new DatasetCursorLink(&view);
    view.setFocus();
    // One row is still unread here. The key has to bring it in first, or it would stop at row 5.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_users->fieldByName(QStringLiteral("Name"))->asString(), QStringLiteral("Жанна"));
    QCOMPARE(view.currentIndex().row(), 6);
    QVERIFY(!model.canFetchMore(QModelIndex()));
}

// The view asks for a page from inside Qt: a failure is handed on, not thrown,
// and no page is asked for again until the rows are read anew.
void TestDatasetModel::pageThatCannotBeReadIsReported()
{
    m_users->close();
    // Two of the three users are read, so one more page remains to fail.
    m_users->setPageSize(2);
    m_users->open();
    DatasetModel model(m_users.get(), {QStringLiteral("Name")});
    QStringList failures;
    model.onFetchFailure = [&failures](const std::exception &e) { failures << QString::fromUtf8(e.what()); };
    // With the table gone under this name the next page's query fails, while the rows already read
    // stay in memory.
    m_db->exec(QStringLiteral("ALTER TABLE Users RENAME TO Gone"));
    model.fetchMore(QModelIndex());
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QStringLiteral("Users")), qPrintable(failures.first()));
    QCOMPARE(model.rowCount(), 2);
    // A row is still unread, yet the model says there is no more; otherwise the view would keep
    // asking and failing.
    QVERIFY(!model.canFetchMore(QModelIndex()));
    m_db->exec(QStringLiteral("ALTER TABLE Gone RENAME TO Users"));
    m_users->refresh();
    QVERIFY(model.canFetchMore(QModelIndex()));
}

// A list opened far down counts the rows above without reading them; the
// view shows them once it asks (after its paint), and Up walks into them.
void TestDatasetModel::rowsAboveComeWhenTheViewShowsThem()
{
    // Two-digit numbers, 01 to 60, make 63 rows with the three from init.
    for (int i = 1; i <= 60; ++i)
        m_db->addUser(QStringLiteral("Ученик %1").arg(i, 2, 10, QLatin1Char('0')));
    m_users->close();
    m_users->setPageSize(5);
    m_users->open();
    QVERIFY(m_users->locate(QStringLiteral("Name"), QStringLiteral("Ученик 50")));
    QCOMPARE(m_users->recNo(), 53); // after the three of every test
    DatasetModel model(m_users.get(), {QStringLiteral("Name")});
    // 52 rows counted above the cursor and a page of five from it: 57. The last six of the 63 are
    // not known yet.
    QCOMPARE(model.rowCount(), 57);
    QVERIFY(!m_users->isRead(51));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model.data(model.index(51, 0)).toString(), QString()); // asked for, not read yet
    // The read asked for by data() is made from the event loop, so it has to run before the text
    // can be there.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.data(model.index(51, 0)).toString(), QStringLiteral("Ученик 49"));
    // With the page above it; the first row still unread.
    QVERIFY(m_users->isRead(1) && !m_users->isRead(0));

    QTableView view;
    view.setModel(&model);
    new DatasetCursorLink(&view);
    view.setFocus();
    QCOMPARE(view.currentIndex().row(), 52);
    // From row 52 up to row 0, through the row that was still unread.
    for (int i = 0; i < 52; ++i)
        QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(m_users->fieldByName(QStringLiteral("Name"))->asString(), QStringLiteral("Вера"));
    QCOMPARE(view.currentIndex().row(), 0);
    // Reading the rows above fills places already counted, so no row is added.
    QCOMPARE(model.rowCount(), 57);
}

#include "tst_datasetmodel.moc"
