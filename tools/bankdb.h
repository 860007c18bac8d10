#pragma once

// Internals shared by the bank builders: the file that becomes the bank only
// once it is complete, and the writer of its rows.

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "data/bankupdate.h"
#include "data/connection.h"

#include <memory>

namespace bank {

// The tool's own connection to a bank, open: a file (with the SQLite options
// given) or the server a connection string names. Throws with the reason.
std::unique_ptr<::Connection> connectTo(const QString &bank, const QString &fileOptions = QString());

// The bank is built under a temporary name in the target's folder and renamed
// over the target only when complete, so a failure never leaves a partial
// database behind (nor destroys the file that --force would replace).
// SIGINT and SIGTERM remove it too; a later run removes what a killed one left.
class PendingFile {
public:
    PendingFile(const QString &target, bool force);
    ~PendingFile(); // removes the temporary file unless committed
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    QString tempPath() const { return m_temp; }
    void commit();

private:
    QString m_target;
    QString m_temp;
    int m_lock = -1; // the temporary file's lock, held while this run lives
    bool m_done = false;
};

// Writes the schema and the rows into a new, empty database file, all in one
// transaction that commit() ends; or, for a server's connection string, into
// that database, in place of the bank it holds when force is given.
class BankWriter {
public:
    explicit BankWriter(const QString &path, bool force = false);
    void addTopic(int id, const QString &name);
    void addQuestion(const Question &q);
    // A sign or marking of the reference, in the data set's order.
    void addSign(const struct Sign &sign);
    // A fine of the list, in the data set's order.
    void addFine(const struct Fine &fine);
    // What the bank is: its category and the data set's release.
    void setIdentity(const QString &category, const QString &release);
    // The pictures' names of the content and its words for them.
    void addPictureNames(const BankContent &content);
    void commit();

private:
    std::unique_ptr<::Connection> m_conn;
    QSqlDatabase m_db;
    QSqlQuery m_topic;
    QSqlQuery m_question;
    QSqlQuery m_source;
    QSqlQuery m_sign;
    QSqlQuery m_fine;
    int m_signs = 0;
    int m_fines = 0;
};

QByteArray demoPicture(int questionId); // JPEG bytes
void fillDemoBank(BankWriter &writer);

} // namespace bank
