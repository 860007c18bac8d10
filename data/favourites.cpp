/*
 * Keeps a learner's mark on a question as a row of Izbrannoe whose Otmechen is 1 or 0. Unmarking
 * leaves the row with 0, so both readers filter on 1; they also ask kept() first and answer none
 * where the table is absent.
 */
#include "data/favourites.h"

#include "data/dataset.h"
#include "data/dialect.h"
#include "data/writes.h"

#include <QSqlDatabase>

bool Favourites::kept() const
{
    // false: this look does not open a closed connection.
    return dialect::hasColumn(QSqlDatabase::database(m_connection, false), QStringLiteral("Izbrannoe"),
                              QStringLiteral("Vopros_ID"));
}

QList<int> Favourites::of(int user)
{
    QList<int> ids;
    if (!kept())
        return ids;
    for (const QVariantList &row : selectRows(
             m_connection,
             QStringLiteral("select Vopros_ID from Izbrannoe where User_ID = ? and Otmechen = 1 order by Vopros_ID"),
             {user}))
        ids << row.value(0).toInt();
    return ids;
}

bool Favourites::marked(int user, int question)
{
    return kept() &&
           !selectRows(m_connection,
                       QStringLiteral("select 1 from Izbrannoe where User_ID = ? and Vopros_ID = ? and Otmechen = 1"),
                       {user, question})
                .isEmpty();
}

void Favourites::mark(int user, int question, bool on)
{
    m_writes.forUser(user, [&] {
        // One statement serves both ways: a first mark inserts, a later one meets the (User_ID,
        // Vopros_ID) key and only overwrites Otmechen.
        execSql(m_connection,
                QStringLiteral("insert into Izbrannoe (User_ID, Vopros_ID, Otmechen) values (?, ?, ?) "
                               "on conflict (User_ID, Vopros_ID) do update set Otmechen = excluded.Otmechen"),
                {user, question, on ? 1 : 0});
    });
}
