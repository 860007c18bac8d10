/*
 * Keeps the signs and fines of the bank in memory and answers lookups from there. The first query
 * that needs a list loads it with read or readFines, which also fill a hash from text keys to
 * positions in that list. Lists and hashes must therefore change together, as a position means
 * nothing against another list. Pictures are left out of the cache and fetched by ID on request.
 */
#include "data/signstore.h"

#include "data/dataset.h"
#include "data/dialect.h"

#include <QSqlQuery>

namespace {
// The prefix keeps a sign and a marking of the same number apart: "z1.1" and "r1.1".
QString signKey(citations::Kind kind, const QString &number)
{
    return (kind == citations::Kind::Sign ? QStringLiteral("z") : QStringLiteral("r")) + number;
}
} // namespace

void SignStore::read()
{
    // Engaged before the table check, so a bank without the table leaves an empty list, not an
    // unset one, and later calls do not probe again until forget().
    m_signs.emplace();
    m_index.clear();
    // A read-only bank older than the reference has not got the table.
    if (!dialect::hasColumn(QSqlDatabase::database(m_connection, false), QStringLiteral("Znaki"),
                            QStringLiteral("Nomer")))
        return;
    forEachRow(
        m_connection, QStringLiteral("select ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie from Znaki order by ID"),
        {}, [this](const QSqlQuery &q) {
            Sign s;
            s.id = q.value(0).toInt();
            s.kind = q.value(1).toString() == QLatin1String("znak") ? citations::Kind::Sign : citations::Kind::Marking;
            s.number = q.value(2).toString();
            s.category = q.value(3).toString();
            s.title = q.value(4).toString();
            s.description = q.value(5).toString();
            // The size before the append is the position this row will get. Should a number repeat
            // within a kind, find() gives the last row while all() keeps both.
            m_index.insert(signKey(s.kind, s.number), int(m_signs->size()));
            m_signs->append(s);
        });
}

void SignStore::readFines()
{
    m_fines.emplace();
    m_fineIndex.clear();
    // A bank older than the fines has not got the table.
    if (!dialect::hasColumn(QSqlDatabase::database(m_connection, false), QStringLiteral("Shtrafy"),
                            QStringLiteral("Statya")))
        return;
    forEachRow(m_connection, QStringLiteral("select Statya, Tekst, Nakazanie from Shtrafy order by ID"), {},
               [this](const QSqlQuery &q) {
                   const Fine f{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
                   // One fine can be filed under several keys; rows arrive in ID order, so each
                   // key's positions ascend and fines() keeps that order.
                   for (const QString &key : citations::articleKeys(f.article))
                       m_fineIndex[key] << int(m_fines->size());
                   m_fines->append(f);
               });
}

QList<SignStore::Fine> SignStore::fines(const QString &key)
{
    if (!m_fines)
        readFines();
    QList<Fine> found;
    // An unknown key yields an empty list, so the loop is skipped.
    for (int i : m_fineIndex.value(key))
        found << m_fines->at(i);
    return found;
}

bool SignStore::anyLinks()
{
    if (!m_fines)
        readFines();
    return any() || !m_fines->isEmpty();
}

bool SignStore::any()
{
    if (!m_signs)
        read();
    return !m_signs->isEmpty();
}

QList<SignStore::Sign> SignStore::all()
{
    // Called for its loading, not its answer: without it m_signs could be unset when dereferenced.
    any();
    return *m_signs;
}

std::optional<SignStore::Sign> SignStore::find(citations::Kind kind, const QString &number)
{
    if (!any())
        return std::nullopt;
    const auto it = m_index.constFind(signKey(kind, number));
    if (it == m_index.constEnd())
        return std::nullopt;
    return m_signs->at(*it);
}

QByteArray SignStore::picture(int id)
{
    return execSql(m_connection, QStringLiteral("select Kartinka from Znaki where ID = ?"), {id}).toByteArray();
}

QString SignStore::linked(const QString &text)
{
    // Decides for each citation whether the bank holds its target; fines go by article key, the
    // other kinds by number. The first citation asked about may trigger the load.
    return citations::linked(text, [this](citations::Kind kind, const QString &number) {
        return kind == citations::Kind::Fine ? !fines(number).isEmpty() : find(kind, number).has_value();
    });
}
