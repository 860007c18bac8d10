/*
 * Reads and stores a window's corner by user and window name; the write is an upsert, so a pair's
 * existing row is updated in place.
 */
#include "data/windowplaces.h"

#include "data/dataset.h"
#include "data/writes.h"

// stored must point to a bool, as it is set on each call. It alone tells a window left at 0, 0
// from one never stored.
QPoint WindowPlaces::read(int user, const QString &window, bool *stored)
{
    QList<QVariantList> rows = selectRows(
        m_connection, QStringLiteral("select \"left\", Top from Okna where User_ID = ? and Okno = ?"), {user, window});
    // The statistics window's place, stored in Trenirovka by an earlier
    // version, is read until the window stores it here.
    if (rows.isEmpty() && window == QLatin1String("statistika"))
        rows = selectRows(m_connection,
                          QStringLiteral("select Statistika_Left, Statistika_Top from Trenirovka "
                                         "where User_ID = ? and Statistika_Top is not null"),
                          {user});
    *stored = !rows.isEmpty();
    return *stored ? QPoint(rows[0].value(0).toInt(), rows[0].value(1).toInt()) : QPoint();
}

// Top comes before left here, while read() returns left as x and top as y: a point p goes back as
// p.y(), p.x().
void WindowPlaces::write(int user, const QString &window, int top, int left)
{
    m_writes.forUser(user, [&] {
        execSql(m_connection,
                QStringLiteral(
                    "insert into Okna (User_ID, Okno, Top, \"left\") values (?, ?, ?, ?) "
                    "on conflict (User_ID, Okno) do update set Top = excluded.Top, \"left\" = excluded.\"left\""),
                {user, window, top, left});
    });
}
