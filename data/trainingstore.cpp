/*
 * Reads and writes a user's row in Trenirovka. The setters are upserts run through
 * WriteRunner::forUser, so they can be called in any order, and the first one creates the row. The
 * readers query the connection directly, outside any WriteRunner transaction.
 */
#include "data/trainingstore.h"

#include "data/dataset.h"
#include "data/dialect.h"
#include "data/writes.h"

#include <QSqlDatabase>

TrainingStore::Training TrainingStore::read(int user)
{
    Training t;
    // A file opened read-only before its upgrade has no plan's columns.
    const bool plan = dialect::hasColumn(QSqlDatabase::database(m_connection, false), QStringLiteral("Trenirovka"),
                                         QStringLiteral("Plan_Voprosy"));
    const QList<QVariantList> rows =
        selectRows(m_connection,
                   QStringLiteral("select Rezhim, Marafon, Marafon_Start%1 from Trenirovka where User_ID = ?")
                       .arg(plan ? QStringLiteral(", Plan_Nagruzka, Plan_Den, Plan_Voprosy") : QString()),
                   {user});
    // A user who has stored nothing yet has no row and keeps the defaults of Training.
    if (!rows.isEmpty()) {
        const QVariantList &r = rows[0];
        // The order follows both the select list and the fields of Training, so the three change
        // together. Without the plan columns the row has three values, and value() past the end
        // gives an invalid QVariant: load 0, a null day, an empty plan.
        t = {r.value(0).toInt(),
             r.value(1).toString(),
             r.value(2).toInt(),
             r.value(3).toInt(),
             QDate::fromString(r.value(4).toString(), Qt::ISODate),
             r.value(5).toString()};
    }
    return t;
}

void TrainingStore::setMode(int user, int mode)
{
    m_writes.forUser(user, [&] {
        // On a conflict only Rezhim is set, so an existing row keeps its marathon and its plan.
        execSql(m_connection,
                QStringLiteral("insert into Trenirovka (User_ID, Rezhim) values (?, ?) "
                               "on conflict (User_ID) do update set Rezhim = excluded.Rezhim"),
                {user, mode});
    });
}

void TrainingStore::startMarathon(int user, const QString &order)
{
    m_writes.forUser(user, [&] {
        // The log's highest ID is read inside the same statement, 0 for an empty log. With rows up
        // to 57, 57 is stored.
        execSql(m_connection,
                QStringLiteral("insert into Trenirovka (User_ID, Marafon, Marafon_Start) "
                               "values (?, ?, (select coalesce(max(ID), 0) from Istoriya)) "
                               "on conflict (User_ID) do update set Marafon = excluded.Marafon, "
                               "Marafon_Start = excluded.Marafon_Start"),
                {user, order});
    });
}

void TrainingStore::setDailyLoad(int user, int load)
{
    m_writes.forUser(user, [&] {
        // Zero and below are stored as null: read() turns that back into 0, and dailyLoads()
        // leaves the user out.
        execSql(m_connection,
                QStringLiteral("insert into Trenirovka (User_ID, Plan_Nagruzka) values (?, ?) "
                               "on conflict (User_ID) do update set Plan_Nagruzka = excluded.Plan_Nagruzka"),
                {user, load > 0 ? QVariant(load) : QVariant(QMetaType::fromType<int>())});
    });
}

void TrainingStore::fixPlan(int user, const QDate &day, const QString &plan)
{
    m_writes.forUser(user, [&] {
        // Day and questions go in with one statement, so neither is stored without the other.
        // read() parses the same ISO form, such as 2024-03-05.
        execSql(m_connection,
                QStringLiteral("insert into Trenirovka (User_ID, Plan_Den, Plan_Voprosy) values (?, ?, ?) "
                               "on conflict (User_ID) do update set Plan_Den = excluded.Plan_Den, "
                               "Plan_Voprosy = excluded.Plan_Voprosy"),
                {user, day.toString(Qt::ISODate), plan});
    });
}

QHash<int, int> TrainingStore::dailyLoads()
{
    QHash<int, int> loads;
    // A select naming a missing column would fail, so such a file answers as if nobody had set a
    // load.
    if (!dialect::hasColumn(QSqlDatabase::database(m_connection, false), QStringLiteral("Trenirovka"),
                            QStringLiteral("Plan_Nagruzka")))
        return loads;
    for (const QVariantList &row :
         selectRows(m_connection, QStringLiteral("select User_ID, Plan_Nagruzka from Trenirovka "
                                                 "where Plan_Nagruzka is not null")))
        loads.insert(row.value(0).toInt(), row.value(1).toInt());
    return loads;
}
