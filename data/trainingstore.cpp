#include "data/trainingstore.h"

#include "data/dataset.h"
#include "data/writes.h"

TrainingStore::Training TrainingStore::read(int user)
{
    Training t;
    const QList<QVariantList> rows =
        selectRows(m_connection,
                   QStringLiteral("select Rezhim, Marafon, Marafon_Start from Trenirovka where User_ID = ?"), {user});
    if (!rows.isEmpty())
        t = {rows[0].value(0).toInt(), rows[0].value(1).toString(), rows[0].value(2).toInt()};
    return t;
}

void TrainingStore::setMode(int user, int mode)
{
    m_writes.forUser(user, [&] {
        execSql(m_connection,
                QStringLiteral("insert into Trenirovka (User_ID, Rezhim) values (?, ?) "
                               "on conflict (User_ID) do update set Rezhim = excluded.Rezhim"),
                {user, mode});
    });
}

void TrainingStore::startMarathon(int user, const QString &order)
{
    m_writes.forUser(user, [&] {
        execSql(m_connection,
                QStringLiteral("insert into Trenirovka (User_ID, Marafon, Marafon_Start) "
                               "values (?, ?, (select coalesce(max(ID), 0) from Istoriya)) "
                               "on conflict (User_ID) do update set Marafon = excluded.Marafon, "
                               "Marafon_Start = excluded.Marafon_Start"),
                {user, order});
    });
}
