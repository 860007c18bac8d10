#pragma once

// Where the data is, read once, and a connection to it.

#include "data/server.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

// A database file, or a PostgreSQL server that a libpq connection string
// names (read by libpq itself). The choice is made here, once.
class Target {
public:
    // The program's file "ruvex.mdb" in the current folder, existing only.
    Target();
    static Target file(const QString &path, const QString &sqliteOptions = QString());
    // Throws Error (in Russian) for a string libpq cannot read, one that holds
    // a secret, or one Qt's driver cannot pass on.
    static Target server(const QString &conninfo);
    // A connection string when it has that form, else a file's path.
    static Target of(const QString &text, const QString &fileOptions = QString());

    bool onServer() const { return m_onServer; }
    // A new connection under name, set up, not yet open.
    QSqlDatabase add(const QString &name) const;

private:
    bool m_onServer = false;
    QString m_path, m_options;
    server::Parameters m_server;
};

// A named connection to a target, removed when it goes. Opening never
// creates the program's file.
class Connection : public QObject {
    Q_OBJECT
public:
    // The program's target; an empty name makes one of its own.
    explicit Connection(const QString &name, QObject *parent = nullptr);
    Connection(const QString &name, const Target &target, QObject *parent = nullptr);
    ~Connection() override;

    QString connectionName() const { return objectName(); }
    QSqlDatabase database() const;
    void open();
    void close();
    bool isOpen() const;

    void beginTrans();
    void commitTrans();
    void rollbackTrans();

    // How long a write to the program's file waits for another process's
    // lock before it fails.
    static int busyTimeout();
    static void setBusyTimeout(int ms);
    static QString fileName() { return QStringLiteral("ruvex.mdb"); }
    // Where the program's data is: a server named on its command line or in
    // its settings file; empty for the file, as always.
    static void setServer(const QString &conninfo);

private:
    bool m_onServer = false;
};
