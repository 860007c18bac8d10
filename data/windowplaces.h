#pragma once

// Where a learner left each of the newer windows, by the window's name
// (Okna). The base windows keep theirs in the user's own row.

#include <QPoint>
#include <QString>

class WriteRunner;

class WindowPlaces {
public:
    WindowPlaces(const QString &connection, WriteRunner &writes) : m_connection(connection), m_writes(writes) {}

    // Left and top; *stored false (and a null point) while never stored.
    QPoint read(int user, const QString &window, bool *stored);
    void write(int user, const QString &window, int top, int left);

private:
    QString m_connection;
    WriteRunner &m_writes;
};
