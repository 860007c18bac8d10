#include "data/writes.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/errors.h"

void WriteRunner::forUser(int user, const std::function<void()> &work)
{
    inTransaction([&] {
        requireUser(user);
        work();
    });
}

void WriteRunner::forUsers(const QList<int> &users, const std::function<void(int user)> &work)
{
    inTransaction([&] {
        for (int user : users)
            if (exists(user))
                work(user);
    });
}

bool WriteRunner::exists(int user)
{
    return execSql(m_connection.connectionName(), QStringLiteral("select count(*) from Users where ID = ?"), {user})
               .toInt() > 0;
}

void WriteRunner::requireUser(int user)
{
    if (!exists(user))
        throw Error(QStringLiteral("Пользователь удалён другой программой: данные не записаны."));
}

void WriteRunner::inTransaction(const std::function<void()> &work)
{
    // A server may give up a transaction that met another one (a deadlock,
    // a conflict); it is run again, a few times, before the learner hears of it.
    // A connection lost before the commit took the transaction with it: the
    // work runs again on a new one. Lost at the commit, it may have landed.
    const bool server = dialect::onServer(m_connection.database());
    for (int attempt = 1;; ++attempt) {
        m_connection.beginTrans();
        bool committing = false;
        try {
            work();
            committing = true;
            m_connection.commitTrans();
            return;
        } catch (const Error &e) {
            try {
                m_connection.rollbackTrans();
            } catch (...) {
                // the first failure is the one to show
            }
            const bool again = e.kind() == Error::Kind::Busy || (e.kind() == Error::Kind::Lost && !committing);
            if (!server || !again || attempt == maxAttempts)
                throw;
        } catch (...) {
            try {
                m_connection.rollbackTrans();
            } catch (...) {
            }
            throw;
        }
    }
}
