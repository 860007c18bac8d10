#include "data/writes.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {
int g_retryWindowMs = 16000;
} // namespace

int WriteRunner::retryWindowMs()
{
    return g_retryWindowMs;
}

void WriteRunner::setRetryWindowMs(int ms)
{
    g_retryWindowMs = ms;
}

void WriteRunner::forUser(int user, const std::function<void()> &work, Again again)
{
    inTransaction(
        [&] {
            requireUser(user);
            work();
        },
        again);
}

void WriteRunner::run(const std::function<void()> &work)
{
    inTransaction(work, Again::BeforeCommit);
}

void WriteRunner::forUsers(const QList<int> &users, const std::function<void(int user)> &work)
{
    inTransaction(
        [&] {
            for (int user : users)
                if (exists(user))
                    work(user);
        },
        Again::BeforeCommit);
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

void WriteRunner::pause(int ms)
{
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void WriteRunner::inTransaction(const std::function<void()> &work, Again again)
{
    // A server may give up a transaction that met another one (a deadlock,
    // a conflict), or go away for a moment (a restart, the network). The
    // whole transaction, its begin too, runs again after growing pauses
    // until the retry window has passed; only then does the learner hear of
    // it. Lost at the commit, it may have landed: it runs again only when it
    // checks that itself, with a window of its own for the check.
    const bool server = dialect::onServer(m_connection.database());
    QElapsedTimer since;
    since.start();
    int wait = 250;
    bool unknown = false; // a commit went unanswered and no run since has told
    struct Done {
        WriteRunner *runner;
        bool waited = false;
        ~Done()
        {
            if (waited && runner->onWaiting)
                runner->onWaiting(QString());
        }
    } done{this};
    for (;;) {
        bool committing = false;
        try {
            m_connection.beginTrans();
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
            const bool lost = e.kind() == Error::Kind::Lost;
            if (lost && committing) {
                unknown = true;
                since.restart();
                wait = 250;
            }
            const bool more = server && again != Again::Never && (lost || e.kind() == Error::Kind::Busy) &&
                              !(committing && again == Again::BeforeCommit) &&
                              since.elapsed() + wait <= g_retryWindowMs;
            if (!more) {
                if (!unknown)
                    throw;
                // Never "not stored" for what may have landed.
                throw Error(QStringLiteral("Связь с сервером базы данных потеряна в момент записи: записаны ли "
                                           "изменения, неизвестно.\n") +
                                e.message().section(u'\n', 1),
                            Error::Kind::Lost);
            }
        } catch (...) {
            try {
                m_connection.rollbackTrans();
            } catch (...) {
            }
            throw;
        }
        if (onWaiting)
            onWaiting(QStringLiteral("Нет связи с сервером базы данных. Запись повторяется, подождите…"));
        done.waited = true;
        pause(wait);
        wait = std::min(wait * 2, 2000);
    }
}
