#pragma once

// The one runner of a write for a user: one transaction, run again where the
// server gave it up or the connection to it went, refused for a user another
// program deleted.

#include <QList>
#include <QString>
#include <functional>

class Connection;

class WriteRunner {
public:
    explicit WriteRunner(Connection &connection) : m_connection(connection) {}

    // When a write on the server runs again: after a failure before its
    // commit; after one at the commit too, which may have landed, when it
    // finds out itself that an earlier run landed (a finished exercise by its
    // token); never, when the next reading does its work anyway (the memory).
    enum class Again { BeforeCommit, Checked, Never };

    // Throws Error ("Пользователь удалён другой программой: данные не записаны.")
    // when the user's row is gone; work runs inside the transaction.
    void forUser(int user, const std::function<void()> &work, Again again = Again::BeforeCommit);
    // A write that needs no user's row to stand: adding one, removing one,
    // the shared settings row.
    void run(const std::function<void()> &work);
    // One transaction for several users: work(user) for each still there,
    // one another program deleted passed over.
    void forUsers(const QList<int> &users, const std::function<void(int user)> &work);
    // The check alone, for a transaction the caller holds.
    void requireUser(int user);

    // While a write on the server waits to run again: the words for the
    // learner, and an empty text once it is over. The wait runs the event
    // loop without the learner's input, which waits for its end.
    std::function<void(const QString &hint)> onWaiting;
    // How long a write is run again, with growing pauses, before its failure
    // is told (16 s; tests shorten it).
    static int retryWindowMs();
    static void setRetryWindowMs(int ms);

private:
    bool exists(int user);
    void inTransaction(const std::function<void()> &work, Again again);
    void pause(int ms);
    Connection &m_connection;
};
