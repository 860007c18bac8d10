#pragma once

// The questions a learner marked to come back to ("В избранное"), kept per
// user (Izbrannoe): the topic window's mode of them offers them again.

#include <QList>
#include <QString>

class WriteRunner;

class Favourites {
public:
    Favourites(const QString &connection, WriteRunner &writes) : m_connection(connection), m_writes(writes) {}

    // The marked questions, by ID; none in a file opened read-only before its upgrade.
    QList<int> of(int user);
    bool marked(int user, int question);
    // Marked or no longer; either again changes nothing.
    void mark(int user, int question, bool on);

private:
    // A file opened read-only before its upgrade has not got the table.
    bool kept() const;
    QString m_connection;
    WriteRunner &m_writes;
};
