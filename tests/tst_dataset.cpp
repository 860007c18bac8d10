// The dataset layer over a small table of its own: cursor, locate, Null
// reads, posts that the database refuses, master and details.

#include "app/application.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "support/runner.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

// Checks a dataset layer against a small SQLite file: what the cursor shows, what a post stores or
// leaves behind, and how rows are paged in. Before each test two tables are rebuilt with fixed
// rows, so expected record numbers and IDs can be written as constants. A test builds a closed
// dataset with a helper, adjusts it if needed, opens it and compares its view with plain queries
// on the same named connection. Later tests start parallel reads, which open the file again on
// other connections, so the data must lie in a real file and not in memory.
class TestDataset : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_connection = QStringLiteral("tst");

    // QVERIFY2 returns from this helper alone: a refused statement marks the test as failed, but
    // the calling test runs on.
    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_connection));
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }

    // Returned closed, so that a caller can still set a page size or add a calculated field. The
    // three fields have to agree with the table made in init(), because opening compares them with
    // it.
    std::unique_ptr<Dataset> people()
    {
        auto ds = std::make_unique<Dataset>(QStringLiteral("qPeople"));
        ds->setConnectionName(m_connection);
        ds->setSql(QStringLiteral("select * from People"));
        ds->setBaseTable(QStringLiteral("People"), QStringLiteral("ID"));
        ds->setTypeSource(QStringLiteral("People"));
        ds->addField(QStringLiteral("ID"), FieldType::AutoInc);
        // The 10 matches the column's declared length, but it is the database that turns down a
        // longer name: an 11-letter value gets as far as post() and fails there with the CHECK
        // message.
        ds->addField(QStringLiteral("Name"), FieldType::Text, 10);
        ds->addField(QStringLiteral("Age"), FieldType::Integer);
        return ds;
    }

    // Seven people read three at a time.
    std::unique_ptr<Dataset> pagedPeople()
    {
        // These rows take IDs 4 to 7 after the three from init(), so ID and record number coincide
        // in the paging tests.
        exec(QStringLiteral(
            "INSERT INTO People (Name, Age) VALUES ('Dina', 1), ('Egor', 2), ('Fedor', 3), ('Galya', 4)"));
        auto ds = people();
        // Set before open(), so the first read already stops after Anna, Boris and anna.
        ds->setPageSize(3);
        return ds;
    }
    // Reads by row index without moving the cursor, so looking at the rows does not itself fetch
    // more. It suits lists read from the top, where recordCount() is the number of rows read so
    // far.
    QStringList namesRead(const Dataset &ds) const
    {
        QStringList names;
        for (int r = 0; r < ds.recordCount(); ++r)
            names << ds.valueAt(r, ds.fieldByName(QStringLiteral("Name"))).toString();
        return names;
    }

    // The :ID parameter is filled from the master's field of that name. No fields are declared
    // here, yet Kind can be looked up after opening, so the field list comes from the query. The
    // caller keeps the source alive longer than the returned dataset.
    std::unique_ptr<Dataset> petsOf(DataSource *master)
    {
        auto ds = std::make_unique<Dataset>(QStringLiteral("qPets"));
        ds->setConnectionName(m_connection);
        ds->setSql(QStringLiteral("select * from Pets where Owner=:ID"));
        ds->setBaseTable(QStringLiteral("Pets"), QStringLiteral("ID"));
        ds->setMasterSource(master);
        return ds;
    }

private slots:
    void initTestCase()
    {
        // The connection stays registered under its name for the whole run; helpers and tests
        // fetch it by that name instead of holding a handle.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("t.db")));
        QVERIFY(db.open());
    }

    // Qt Test calls this before each test function and again before each data row, so changes made
    // by one row do not reach the next.
    void init()
    {
        // Dropping the table also drops its AUTOINCREMENT counter, so IDs start at 1 again.
        // Emptying the table would let them grow from test to test and break the fixed Owner
        // values below.
        exec(QStringLiteral("DROP TABLE IF EXISTS People"));
        exec(QStringLiteral("DROP TABLE IF EXISTS Pets"));
        // SQLite does not enforce the length in VARCHAR(10), hence the CHECK. The UNIQUE index
        // compares bytes, so Anna and anna can both be stored, and a Null Age passes its CHECK
        // because the condition is then Null, not false.
        exec(QStringLiteral("CREATE TABLE People (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "Name VARCHAR(10) UNIQUE CHECK (length(Name) <= 10), Age INTEGER CHECK (Age >= 0))"));
        exec(QStringLiteral("CREATE TABLE Pets (ID INTEGER PRIMARY KEY AUTOINCREMENT, Owner INTEGER, Kind TEXT)"));
        exec(QStringLiteral("INSERT INTO People (Name, Age) VALUES ('Anna', 30), ('Boris', NULL), ('anna', 5)"));
        // Owners 1 and 3 are Anna and anna: two pets for the first row, one for the last, none for
        // Boris.
        exec(QStringLiteral("INSERT INTO Pets (Owner, Kind) VALUES (1, 'cat'), (1, 'dog'), (3, 'fish')"));
    }

    void cursorAndNullReads()
    {
        auto ds = people();
        ds->open();
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->recNo(), 1);
        QVERIFY(!ds->eof());
        ds->next();
        // The lower-case name is deliberate: field lookup ignores letter case.
        QCOMPARE(ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Boris"));
        QVERIFY(ds->fieldByName(QStringLiteral("Age"))->isNull());
        // A Null reads as 0 or an empty string, so only isNull() tells it from a stored zero.
        QCOMPARE(ds->fieldByName(QStringLiteral("Age"))->asInteger(), 0);
        QCOMPARE(ds->fieldByName(QStringLiteral("Age"))->asString(), QString());
        ds->next();
        // The cursor is already on row 3; this step sets eof() but leaves the record number at 3,
        // so the last row stays current.
        ds->next();
        QVERIFY(ds->eof());
        QCOMPARE(ds->recNo(), 3);
        ds->refresh();
        QCOMPARE(ds->recNo(), 1);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<int>("expectedRecNo"); // 0: a miss, the cursor stays on row 2

        QTest::newRow("exact text") << "Name" << QVariant(QStringLiteral("anna")) << false << 3;
        // Both Anna (row 1) and anna (row 3) match here, and the lower row wins.
        QTest::newRow("text ignoring case finds the first") << "Name" << QVariant(QStringLiteral("ANNA")) << true << 1;
        QTest::newRow("case counts by default") << "Name" << QVariant(QStringLiteral("ANNA")) << false << 0;
        QTest::newRow("no partial match") << "Name" << QVariant(QStringLiteral("Ann")) << false << 0;
        QTest::newRow("integer") << "Age" << QVariant(5) << false << 3;
        // The text 1 matches the integer ID 1, so the value's type need not be the column's type.
        QTest::newRow("integer as text") << "ID" << QVariant(QStringLiteral("1")) << false << 1;
        QTest::newRow("no such value") << "Age" << QVariant(99) << false << 0;
        // An unknown field name counts as a miss and returns false; it does not throw.
        QTest::newRow("no such field") << "Colour" << QVariant(1) << false << 0;
    }

    void locate()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, caseInsensitive);
        QFETCH(int, expectedRecNo);
        auto ds = people();
        ds->open();
        // No data row expects a hit on row 2, so ending there can only mean that the cursor was
        // left alone.
        ds->setRecNo(2);
        const bool found = ds->locate(field, value, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        QCOMPARE(found, expectedRecNo != 0);
        QCOMPARE(ds->recNo(), expectedRecNo ? expectedRecNo : 2);
    }

    void appendEditRemove()
    {
        auto ds = people();
        ds->open();
        ds->append();
        ds->fieldByName(QStringLiteral("Name"))->setValue(QStringLiteral("Vera"));
        ds->post();
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->recordCount(), 4);
        // The dataset has to learn the new key from the insert, since the edit and the removal
        // below find the row by it.
        QCOMPARE(ds->fieldByName(QStringLiteral("ID"))->asInteger(), 4); // assigned by the database
        ds->edit();
        ds->fieldByName(QStringLiteral("Age"))->setValue(41);
        ds->post();
        // A separate query looks at the table itself, so a value changed only in the dataset's
        // memory would not pass.
        QSqlQuery q(QSqlDatabase::database(m_connection));
        q.exec(QStringLiteral("SELECT Age FROM People WHERE Name = 'Vera'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 41);
        // Removes the current row, which is still Vera after both posts, and brings the count back
        // from 4 to 3.
        ds->remove();
        QCOMPARE(ds->recordCount(), 3);
        q.exec(QStringLiteral("SELECT count(*) FROM People"));
        q.next();
        QCOMPARE(q.value(0).toInt(), 3);
    }

    void refusedPostLeavesNoHalfMadeRow_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        // Eleven letters against a limit of ten.
        QTest::newRow("new row, too long")
            << true << "Name" << QVariant(QStringLiteral("ABCDEFGHIJK")) << "CHECK constraint failed";
        QTest::newRow("new row, duplicate")
            << true << "Name" << QVariant(QStringLiteral("Anna")) << "UNIQUE constraint failed";
        QTest::newRow("edit, out of range") << false << "Age" << QVariant(-1) << "CHECK constraint failed";
    }

    void refusedPostLeavesNoHalfMadeRow()
    {
        QFETCH(bool, insert);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        auto ds = people();
        ds->open();
        // Starting on row 2 shows that a refused insert brings the cursor back from the new row to
        // where it was, and not to the first or last row.
        ds->setRecNo(2);
        if (insert)
            ds->append();
        else
            ds->edit();
        ds->fieldByName(field)->setValue(value);
        // QFAIL returns from the test, so the checks below run only after post() has thrown.
        try {
            ds->post();
            QFAIL("the post went through");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // No cancel() is called: post() itself drops the pending row or change and leaves edit
        // mode before the error gets out.
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->fieldByName(QStringLiteral("Name"))->asString(), QStringLiteral("Boris"));
        // In the edit case this shows that the refused -1 is gone and the stored Null is back.
        QVERIFY(ds->fieldByName(QStringLiteral("Age"))->isNull());
    }

    void setValueOutsideEditIsRefused()
    {
        auto ds = people();
        ds->open();
        // The dataset is open but in Browse state; without edit() or append() first, writing to a
        // stored field throws.
        QVERIFY_THROWS_EXCEPTION(Error, ds->fieldByName(QStringLiteral("Age"))->setValue(3));
    }

    void openingChecksTheFieldList_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("missing column") << "CREATE TABLE People (ID INTEGER PRIMARY KEY, Name TEXT)";
        QTest::newRow("text declared as blob")
            << "CREATE TABLE People (ID INTEGER PRIMARY KEY, Name BLOB, Age INTEGER)";
        QTest::newRow("integer declared as real")
            << "CREATE TABLE People (ID INTEGER PRIMARY KEY, Name TEXT, Age REAL)";
        // An empty string means the table is dropped and not made again, so the select itself
        // fails.
        QTest::newRow("no table") << "";
    }

    void openingChecksTheFieldList()
    {
        QFETCH(QString, table);
        exec(QStringLiteral("DROP TABLE People"));
        if (!table.isEmpty())
            exec(table);
        auto ds = people();
        QVERIFY_THROWS_EXCEPTION(Error, ds->open());
        // After a failed open the dataset counts as closed, not as open with wrong fields.
        QVERIFY(!ds->isActive());
    }

    void detailsFollowTheMaster()
    {
        auto master = people();
        DataSource source(QStringLiteral("dsPeople"), master.get());
        auto pets = petsOf(&source);
        // With the master closed there is no value for :ID; opening is still allowed and gives no
        // rows.
        pets->open(); // before the master: empty until it opens
        QCOMPARE(pets->recordCount(), 0);
        // Opening the master puts it on Anna, ID 1, and the details are read again without a call
        // on them: cat and dog.
        master->open();
        QCOMPARE(pets->recordCount(), 2);
        // Moving to the second pet makes a re-read visible, because a re-read puts the details
        // back on row 1. The same trick is used before edit() and post() below.
        pets->next();
        QCOMPARE(pets->recNo(), 2);

        master->refresh(); // a re-read of the master re-reads the details onto their first rows
        QCOMPARE(pets->recNo(), 1);

        // The last master row is anna with ID 3, whose one pet is the fish.
        master->last();
        QCOMPARE(pets->recordCount(), 1);
        QCOMPARE(pets->fieldByName(QStringLiteral("Kind"))->asString(), QStringLiteral("fish"));

        // Owner compared with Null is never true in SQL, so the details are empty until the row is
        // posted or cancelled.
        master->append(); // a new, unposted row has no ID
        QCOMPARE(pets->recordCount(), 0);
        master->cancel();
        QCOMPARE(pets->recordCount(), 1);

        master->first();
        pets->next();
        master->edit(); // entering edit mode re-reads too
        QCOMPARE(pets->recNo(), 1);
        master->fieldByName(QStringLiteral("Age"))->setValue(31);
        pets->next();
        // Made just before post(), so it counts that post alone; the signal must come exactly
        // once.
        QSignalSpy posted(master.get(), &Dataset::afterPost);
        master->post();
        QCOMPARE(posted.count(), 1);
        QCOMPARE(pets->recNo(), 1);
        QCOMPARE(pets->recordCount(), 2);
    }

    void commandTakesTheMastersId()
    {
        auto master = people();
        DataSource source(QStringLiteral("dsPeople"), master.get());
        master->open();
        // The command takes :ID from the master's current row, here ID 3, so only the fish is
        // deleted and cat and dog remain.
        master->locate(QStringLiteral("Name"), QStringLiteral("anna"));
        Command clear(QStringLiteral("qClear"));
        clear.setConnectionName(m_connection);
        clear.setMasterSource(&source);
        clear.setSql(QStringLiteral("delete from Pets where Owner=:ID"));
        clear.execute();
        QSqlQuery q(QSqlDatabase::database(m_connection));
        q.exec(QStringLiteral("SELECT group_concat(Kind) FROM Pets"));
        q.next();
        QCOMPARE(q.value(0).toString(), QStringLiteral("cat,dog"));
    }

    // Pages come in key order as the cursor goes on; the last row and
    // Ctrl+End's wish read the rest at once.
    void pagesAreReadAsTheCursorNeedsThem()
    {
        auto ds = pagedPeople();
        // Connected before open(), yet only one signal is counted after the first next(): the
        // opening read does not announce itself this way.
        QSignalSpy fetched(ds.get(), &Dataset::rowsAboutToBeFetched);
        ds->open();
        QCOMPARE(namesRead(*ds), QStringList({"Anna", "Boris", "anna"}));
        // A full page of three does not show whether more rows follow, so the end is not taken as
        // reached.
        QVERIFY(!ds->allFetched());
        // Standing on the last row read does not fetch; the step beyond it does.
        ds->setRecNo(3);
        QCOMPARE(ds->recordCount(), 3);
        ds->next();
        QCOMPARE(ds->recNo(), 4);
        QCOMPARE(ds->fieldByName(QStringLiteral("Name"))->asString(), QStringLiteral("Dina"));
        QCOMPARE(fetched.size(), 1);
        // The arguments are the first and last new row, counted from 0: indexes 3 to 5 are records
        // 4 to 6.
        QCOMPARE(fetched.first(), QVariantList({3, 5}));
        // Six rows are read by now, so record 7 needs one more page. It holds Galya alone, and
        // being short it marks the end.
        ds->setRecNo(7);
        QCOMPARE(ds->fieldByName(QStringLiteral("Name"))->asString(), QStringLiteral("Galya"));
        QVERIFY(ds->allFetched());
        ds->next();
        QVERIFY(ds->eof());
        QCOMPARE(ds->recNo(), 7);

        // A refresh forgets the pages and begins again with the first three rows.
        ds->refresh();
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->recNo(), 1);
        ds->last();
        QCOMPARE(ds->recNo(), 7);
        QVERIFY(ds->allFetched());
        QCOMPARE(namesRead(*ds), QStringList({"Anna", "Boris", "anna", "Dina", "Egor", "Fedor", "Galya"}));
    }

    // A row not read yet is looked for in the database; only when it is
    // there are the rows read, and only as far as it.
    void locateAsksForRowsNotRead_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("cs");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("read");
        QTest::newRow("in the first page") << "Name" << QVariant("Boris") << int(Qt::CaseSensitive) << 2 << 3;
        // Reading stops at the row found: 5 rows are held, not the 6 that two whole pages would
        // give.
        QTest::newRow("in the second page") << "Name" << QVariant("Egor") << int(Qt::CaseSensitive) << 5 << 5;
        QTest::newRow("the last row") << "Name" << QVariant("Galya") << int(Qt::CaseSensitive) << 7 << 7;
        QTest::newRow("by a number") << "Age" << QVariant(3) << int(Qt::CaseSensitive) << 6 << 6;
        QTest::newRow("nowhere: nothing more is read")
            << "Name" << QVariant("Zoya") << int(Qt::CaseSensitive) << 0 << 3;
        QTest::newRow("other letter case") << "Name" << QVariant("dina") << int(Qt::CaseSensitive) << 0 << 3;
        // Fedor is row 6, but all 7 rows end up read: this search goes through the rows in memory
        // and not through the database.
        QTest::newRow("any letter case reads them all")
            << "Name" << QVariant("FEDOR") << int(Qt::CaseInsensitive) << 6 << 7;
        QTest::newRow("Null reads them all") << "Name" << QVariant() << int(Qt::CaseSensitive) << 0 << 7;
    }

    void locateAsksForRowsNotRead()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, cs);
        QFETCH(int, recNo);
        QFETCH(int, read);
        auto ds = pagedPeople();
        ds->open();
        QCOMPARE(ds->locate(field, value, Qt::CaseSensitivity(cs)), recNo > 0);
        QCOMPARE(ds->recNo(), recNo > 0 ? recNo : 1);
        QCOMPARE(ds->recordCount(), read);
    }

    // A locate far down reads from the row it finds: the rows above stay
    // unread, counted by the database, until the cursor needs them.
    void aFarLocateLeavesTheRowsAboveUnread_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstRead"); // the first row read, 0-based
        QTest::newRow("as found") << "" << 33 << "P30" << 35 << 32;
        QTest::newRow("prior reads a page above") << "prior" << 32 << "P29" << 35 << 29;
        QTest::newRow("to the first row reads them all") << "setRecNo 1" << 1 << "Anna" << 35 << 0;
        // Going to the first row by first() drops what was read and keeps one page, while setRecNo
        // 1 above fills the whole gap and keeps all 35.
        QTest::newRow("first starts the list again") << "first" << 1 << "Anna" << 3 << 0;
        QTest::newRow("a row above is asked for") << "locate P05" << 8 << "P05" << 10 << 7;
        // 32 rows were counted above P30, but only 31 are still there when they are read. The
        // count has to shrink from 35 to 34 and P30 to move from record 33 to 32.
        QTest::newRow("a row above removed meanwhile") << "delete P10, setRecNo 1" << 32 << "P30" << 34 << 0;
    }
    void aFarLocateLeavesTheRowsAboveUnread()
    {
        QFETCH(QString, step);
        QFETCH(int, recNo);
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(int, firstRead);
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                            "INSERT INTO People (Name) SELECT printf('P%02d', i) FROM n"));
        auto ds = people();
        ds->setPageSize(3);
        ds->open();
        QVERIFY(ds->locate(QStringLiteral("Name"), QStringLiteral("P30")));
        if (step == QLatin1String("prior"))
            ds->prior();
        else if (step == QLatin1String("setRecNo 1"))
            ds->setRecNo(1);
        else if (step == QLatin1String("first"))
            ds->first();
        else if (step == QLatin1String("locate P05"))
            QVERIFY(ds->locate(QStringLiteral("Name"), QStringLiteral("P05")));
        else if (step.startsWith(QLatin1String("delete"))) {
            // Deleted behind the dataset's back, after it has counted the rows above P30.
            exec(QStringLiteral("DELETE FROM People WHERE Name = 'P10'"));
            // Makes the dataset read the rows it had only counted; the locate after it then finds
            // P30 at its corrected place.
            ds->setRecNo(1);
            ds->locate(QStringLiteral("Name"), QStringLiteral("P30"));
        }
        QCOMPARE(ds->recNo(), recNo);
        QCOMPARE(ds->fieldByName(QStringLiteral("Name"))->asString(), name);
        QCOMPARE(ds->recordCount(), count);
        // isRead() counts rows from 0, recNo() from 1. The rows read must form one unbroken block
        // from firstRead to the end of the list.
        for (int r = 0; r < count; ++r)
            QVERIFY2(ds->isRead(r) == (r >= firstRead), qPrintable(QString::number(r)));
        // What is read is each row in its place.
        QStringList stored;
        QSqlQuery q(QSqlDatabase::database(m_connection));
        // Read after the step, so in the delete case the list is already without P10 and the
        // positions are the true ones.
        QVERIFY(q.exec(QStringLiteral("SELECT Name FROM People ORDER BY ID")));
        while (q.next())
            stored << q.value(0).toString();
        const Field *names = ds->fieldByName(QStringLiteral("Name"));
        for (int r = firstRead; r < count; ++r)
            QCOMPARE(ds->valueAt(r, names).toString(), stored.at(r));
    }

    // Keyed pages neither repeat nor skip a row when the table changes
    // between them, and a new row of one's own comes once, at the end.
    void pagesKeepStepWithOtherWriters()
    {
        auto ds = pagedPeople();
        ds->open();
        // Egor has ID 5 and was not read yet. The next page asks for keys after 3 and so gets IDs
        // 4, 6 and 7, still a full page.
        exec(QStringLiteral("DELETE FROM People WHERE Name = 'Egor'"));
        exec(QStringLiteral("INSERT INTO People (Name) VALUES ('Hanna')"));
        ds->fetchMore();
        QCOMPARE(namesRead(*ds), QStringList({"Anna", "Boris", "anna", "Dina", "Fedor", "Galya"}));
        // Hanna, ID 8, is still unread, and the full page gives no sign of the end.
        QVERIFY(!ds->allFetched());

        ds->append();
        ds->fieldByName(QStringLiteral("Name"))->setValue(QStringLiteral("Ivan"));
        ds->post();
        // Ivan gets ID 9. Hanna has to be read before he is put at the end, or the list would have
        // a gap; after that nothing is left to fetch.
        QVERIFY(ds->allFetched());
        // Must add nothing: a further page here would show Ivan a second time.
        ds->fetchMore();
        QCOMPARE(namesRead(*ds), QStringList({"Anna", "Boris", "anna", "Dina", "Fedor", "Galya", "Hanna", "Ivan"}));
        QCOMPARE(ds->recNo(), 8);

        // A cancelled new row leaves the rows as they were.
        ds->refresh();
        ds->append();
        ds->cancel();
        // The refresh had gone back to one page of three; a count of 8 shows that the rest was
        // read for the append and is kept after the cancel.
        QCOMPARE(ds->recordCount(), 8);
        QCOMPARE(ds->recNo(), 1);
    }

    // Reads at once: each on a connection of its own, in a thread of its
    // own, all of them under way together (each waits for the others); a
    // failing one thrown once the rest have ended; no connection left.
    void readsAtOnceOnConnectionsOfTheirOwn_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("every read right") << false;
        QTest::newRow("one statement refused") << true;
    }
    // A Qt database connection may be used only in the thread that made it, so each read is handed
    // the name of its own.
    void readsAtOnceOnConnectionsOfTheirOwn()
    {
        QFETCH(bool, failing);
        const QStringList before = QSqlDatabase::connectionNames();
        constexpr int reads = 3;
        std::atomic<int> started = 0, ended = 0;
        // Each read writes only to its own slot, and the slots are looked at after readAtOnce()
        // has returned, so no lock is needed.
        QStringList names[reads], used[reads];
        bool together[reads] = {};
        QList<std::function<void(const QString &)>> work;
        for (int i = 0; i < reads; ++i)
            work << [&, i](const QString &own) {
                ++started;
                QElapsedTimer waited;
                waited.start();
                // Each read holds here until all three have started. The 5-second limit turns
                // reads run one after another into a failed check instead of an endless wait.
                while (started < reads && waited.elapsed() < 5000)
                    QThread::yieldCurrentThread();
                together[i] = started == reads;
                used[i] << own;
                // The second read names a column that does not exist, so forEachRow() throws and
                // the count of ended reads is not raised for it.
                const bool refused = failing && i == 1;
                forEachRow(own,
                           refused ? QStringLiteral("select Nobody from People")
                                   : QStringLiteral("select Name from People order by ID"),
                           {}, [&](const QSqlQuery &q) { names[i] << q.value(0).toString(); });
                ++ended;
            };
        if (failing)
            QVERIFY_THROWS_EXCEPTION(Error, readAtOnce(m_connection, work));
        else
            readAtOnce(m_connection, work);
        // With the failing read this must be 2 already when the error arrives: the other reads are
        // not cut off or left running.
        QCOMPARE(ended.load(), failing ? reads - 1 : reads);
        for (int i = 0; i < reads; ++i) {
            if (!failing || i != 1)
                QCOMPARE(names[i], QStringList({"Anna", "Boris", "anna"}));
            // Set before the statement runs, so it holds for the refused read too.
            QVERIFY(together[i]);
            QVERIFY(used[i].first() != m_connection);
            for (int j = 0; j < i; ++j)
                QVERIFY(used[i].first() != used[j].first());
        }
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }

    // A file's reads at once find it by its whole name, the current folder
    // another now than the one it was opened in, and open it as it was (a
    // read-only one refuses their writes); a read that can have no
    // connection of its own (its file gone but for the caller's open one)
    // runs afterwards on the caller's.
    void readsAtOnceFindTheFile_data()
    {
        QTest::addColumn<bool>("fileGone");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("opened in another folder") << false << false;
        QTest::newRow("opened read-only") << false << true;
        QTest::newRow("its file gone") << true << false;
    }
    void readsAtOnceFindTheFile()
    {
        QFETCH(bool, fileGone);
        QFETCH(bool, readOnly);
        const QString folder = QDir::currentPath();
        const QString path = m_dir.filePath(QStringLiteral("copy.db"));
        // QFile::copy() does not overwrite, so the copy left by the previous data row has to go
        // first.
        QFile::remove(path);
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("t.db")), path));
        const QString copy = QStringLiteral("copy");
        {
            // The database name below is relative and is resolved on opening. Going back to the
            // old folder afterwards means that the same name would no longer lead to the file.
            QDir::setCurrent(m_dir.path());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), copy);
            // Without this option SQLite would take the whole text, mode included, as a plain file
            // name. Mode rw opens an existing file but never creates one, so with the file gone a
            // new connection fails instead of finding an empty database.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            db.setDatabaseName(readOnly ? QStringLiteral("file:copy.db?mode=ro")
                                        : QStringLiteral("file:copy.db?mode=rw"));
            QVERIFY(db.open());
            QDir::setCurrent(folder);
        }
        // Works where an open file may be removed, as on Unix; the connection already open goes on
        // reading its contents.
        if (fileGone)
            QVERIFY(QFile::remove(path));
        QStringList used, names;
        std::atomic<int> refused = 0;
        // Unlike the test above, both reads append to the same lists, so they take turns.
        QMutex lock;
        const auto read = [&](const QString &own) {
            if (readOnly) {
                try {
                    // Each read tries a write of its own, so exactly two refusals are expected; in
                    // the writable cases this is skipped and the table stays whole.
                    execSql(own, QStringLiteral("DELETE FROM People"));
                } catch (const Error &) {
                    ++refused;
                }
            }
            // Collected apart and added in one go under the lock, so the two runs of names cannot
            // mix and the expected list is the same whichever read ends first.
            QStringList rows;
            forEachRow(own, QStringLiteral("select Name from People order by ID"), {},
                       [&](const QSqlQuery &q) { rows << q.value(0).toString(); });
            const QMutexLocker locked(&lock);
            used << own;
            names << rows;
        };
        readAtOnce(copy, {read, read});
        QCOMPARE(refused.load(), readOnly ? 2 : 0);
        QCOMPARE(names, QStringList({"Anna", "Boris", "anna", "Anna", "Boris", "anna"}));
        // The caller's connection may serve a read only if the file is gone; in the other cases
        // its use would be a failure.
        for (const QString &own : std::as_const(used))
            QCOMPARE(own == copy, fileGone);
        // The handle above went out of scope with its block; Qt warns that the connection is still
        // in use if one is alive here.
        QSqlDatabase::removeDatabase(copy);
    }

    void calculatedFieldsAndDisplayFormat()
    {
        auto ds = people();
        // Added before open(), so the first rows read are already computed.
        Field *twice = ds->addCalculatedField(QStringLiteral("Twice"), FieldType::Float);
        twice->setDisplayFormat(QStringLiteral("0.0"));
        ds->onCalcFields = [twice](Dataset &d) {
            Field *age = d.fieldByName(QStringLiteral("Age"));
            // The callback may set this field without edit(), unlike a stored one. A Null age
            // gives a Null result, which shows as empty text and not as 0.0.
            twice->setValue(age->isNull() ? QVariant() : QVariant(age->asInteger() / 3.0));
        };
        ds->open();
        // Anna's 30 / 3.0 is 10.0; the decimal sign follows the system's locale, so the expected
        // text is built with the same locale.
        QCOMPARE(twice->displayText(), QLocale::system().toString(10.0, 'f', 1));
        ds->next();
        QCOMPARE(twice->displayText(), QString());
        ds->edit();
        ds->fieldByName(QStringLiteral("Age"))->setValue(7);
        ds->post(); // the row is computed again after a post
        // 7 / 3.0 is 2.333..., shown with one decimal as 2.3; an empty text would mean that the
        // value from before the post was kept.
        QCOMPARE(twice->displayText(), QLocale::system().toString(7 / 3.0, 'f', 1));
    }
};

int main(int argc, char **argv)
{
    // Made before anything touches the database: Qt needs an application object to load its SQL
    // drivers.
    TApplication app(argc, argv);
    TestDataset test;
    return runTests(&test, argc, argv);
}

#include "tst_dataset.moc"
