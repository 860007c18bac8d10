#pragma once

// The one runner of a write for a user: one transaction, run again where the
// server gave it up, refused for a user another program deleted.

#include <QList>
#include <functional>

class Connection;

class WriteRunner {
public:
    explicit WriteRunner(Connection &connection) : m_connection(connection) {}

    // Throws Error ("Пользователь удалён другой программой: данные не записаны.")
    // when the user's row is gone; work runs inside the transaction.
    void forUser(int user, const std::function<void()> &work);
    // One transaction for several users: work(user) for each still there,
    // one another program deleted passed over.
    void forUsers(const QList<int> &users, const std::function<void(int user)> &work);
    // The check alone, for a transaction the caller holds.
    void requireUser(int user);

private:
    bool exists(int user);
    void inTransaction(const std::function<void()> &work);
    static constexpr int maxAttempts = 5; // of a transaction a server gave up
    Connection &m_connection;
};
