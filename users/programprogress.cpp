// A learner's figures through the running program's data module, for the
// windows, which have no store of their own yet.

#include "data/dmmain.h"
#include "users/progress.h"

Progress progressOf(int user, const QString &name, const QDate &today)
{
    return progressOf(*dmMain->learnerStore, user, name, today);
}

QList<std::pair<int, Progress>> groupProgress(const QDate &today)
{
    return groupProgress(*dmMain->learnerStore, today);
}
