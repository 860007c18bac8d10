#pragma once

// A "ruvex.mdb" built from the schema in a temporary folder, which is the
// current directory while the fixture lives; and a data module over it.

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

class TdmMain;

struct BankOptions {
    int questions = 800;       // IDs 1..questions
    int topics = 4;            // question id has topic (id - 1) % topics + 1
    int pictureEvery = 4;      // every n-th question has a small JPEG; 0 for none
    bool firstRelease = false; // a file as the first release made it, before any upgrade
};

class TestDatabase {
public:
    explicit TestDatabase(const BankOptions &options = {});
    ~TestDatabase();

    QString dir() const { return m_dir.path(); }
    QString path() const;

    // A connection of the fixture's own, beside the data module's.
    QSqlDatabase db() const;
    void exec(const QString &sql, const QVariantList &binds = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) const;
    // The rows of a table or query as text, one line per row, for before/after comparisons.
    QString dump(const QString &sql) const;
    // Every user table's rows.
    QString dumpAll() const;

    // A user with a topic row per topic, all ticked; returns the ID.
    int addUser(const QString &name) const;

    // Creates the data module over the file; windows are handed it.
    std::unique_ptr<TdmMain> openDataModule() const;

    // A small valid JPEG picture.
    static QByteArray jpeg(int width = 32, int height = 16, Qt::GlobalColor colour = Qt::blue);

    // The test runs on the test server (RUVEX_TEST_BACKEND=server), each
    // fixture in a database of its own there.
    static bool onTheServer();
    // The fixture's database on the test server; empty for the file.
    QString serverConninfo() const { return m_serverConninfo; }

private:
    QString m_serverDatabase, m_serverConninfo;
    QTemporaryDir m_dir;
    QString m_oldDir;
    QString m_connection;
};
