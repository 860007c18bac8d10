/*
 * Stores learners' answers and reads them back as ID lists, verdicts and counts, each over the
 * connection named in m_connection. Otvety keeps one row per learner and question, overwritten by
 * the next answer, while Istoriya gains a row with every logged one. Reads about the present state
 * therefore go to Otvety, and reads of the kind "since then" compare row IDs in Istoriya. The
 * token that writeLog stores is what landed later looks for. No method here begins or commits a
 * transaction.
 */
#include "data/answerlog.h"

#include "data/dataset.h"
#include "data/dialect.h"
#include "data/exercisekind.h"

#include <QDateTime>
#include <QSqlQuery>

// A second answer to the question meets the first on (User_ID, Vopros_ID) and changes Error in
// place, so the row keeps its ID and the row range from verdictRows does not grow.
void AnswerLog::writeAnswer(int user, int question, int error)
{
    execSql(m_connection,
            QStringLiteral("insert into Otvety (User_ID, Vopros_ID, Error) values (?, ?, ?) "
                           "on conflict (User_ID, Vopros_ID) do update set Error = excluded.Error"),
            {user, question, error});
}

// Status takes the number of errors, not a passed flag, and the latest result replaces an earlier
// one even if that was better.
void AnswerLog::writeTicketResult(int user, int ticket, int errors)
{
    execSql(m_connection,
            QStringLiteral("insert into Bilety (User_ID, Bilet, Status) values (?, ?, ?) "
                           "on conflict (User_ID, Bilet) do update set Status = excluded.Status"),
            {user, ticket, errors});
}

void AnswerLog::writeLog(int user, int question, int error, const QString &mode, const QString &when,
                         const QString &token)
{
    // An empty token goes in as a typed null: "Metka = ?" is not true for a null, so landed cannot
    // match such a row.
    execSql(m_connection,
            QStringLiteral(
                "insert into Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim, Metka) values (?, ?, ?, ?, ?, ?)"),
            {user, question, error, when, mode, token.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : token});
}

bool AnswerLog::landed(int user, const QString &token)
{
    // Either table is enough, so the two counts are added: no log row and one exam row give 0 + 1,
    // which is true. User and token are bound twice, in the order of the placeholders.
    return execSql(m_connection,
                   QStringLiteral("select (select count(*) from Istoriya where User_ID = ? and Metka = ?) + "
                                  "(select count(*) from Ekzameny where User_ID = ? and Metka = ?)"),
                   {user, token, user, token})
               .toInt() > 0;
}

QString AnswerLog::nowText()
{
    // 19 characters are exactly "2026-02-28T23:59:59"; anything after the seconds is cut.
    return QDateTime::currentDateTime().toString(Qt::ISODate).left(19);
}

QDate AnswerLog::dayOf(const QString &storedTime)
{
    // The length is checked first, because at() must not be called past the end; the digits read
    // below end at index 9.
    if (storedTime.size() < 10 || storedTime.at(4) != QLatin1Char('-') || storedTime.at(7) != QLatin1Char('-'))
        return {};
    // Builds the number digit by digit: "02" gives 0, then 0 * 10 + 2 = 2.
    auto number = [&](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const int d = storedTime.at(i).digitValue();
            if (d < 0)
                return -1;
            n = n * 10 + d;
        }
        return n;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2)); // null when out of range
}

namespace {
// A user's ticked topics' questions, as a join.
const char tickedQuestions[] = "join AB q on q.ID = %1 "
                               "join TEMY t on t.TEMA_ID = q.TEMA and t.USER_ID = %2 and t.CHECKED = 1 ";
} // namespace

// The joins narrow the verdicts to questions that are in AB and whose topic this same learner has
// ticked.
QList<int> AnswerLog::wrongInTicked(int user)
{
    QList<int> ids;
    const QString sql =
        QStringLiteral("select o.Vopros_ID from Otvety o ") +
        QString::fromLatin1(tickedQuestions).arg(QStringLiteral("o.Vopros_ID"), QStringLiteral("o.User_ID")) +
        QStringLiteral("where o.User_ID = ? and o.Error = 1 order by o.Vopros_ID");
    for (const QVariantList &row : selectRows(m_connection, sql, {user}))
        ids << row.value(0).toInt();
    return ids;
}

// Neither AB nor the ticks are consulted here, and the order of the rows is not fixed.
QList<std::pair<int, bool>> AnswerLog::lastVerdicts(int user)
{
    QList<std::pair<int, bool>> verdicts;
    for (const QVariantList &row :
         selectRows(m_connection, QStringLiteral("select Vopros_ID, Error from Otvety where User_ID = ?"), {user}))
        verdicts.append({row.value(0).toInt(), row.value(1).toInt() == 1});
    return verdicts;
}

namespace {

// Errors of 0, 1 and 0 give answered 3 and right 1 + 0 + 1 = 2, which relies on Error being 0 or
// 1. The condition must end with a space, as "group by" follows it directly. A user with no
// counted verdict has no entry.
QHash<int, AnswerLog::Counts> countedWhere(const QString &connection, const QString &where, const QVariantList &values)
{
    QHash<int, AnswerLog::Counts> counts;
    // The whole group is counted over the table as it lies ("+" keeps the
    // grouping off the index): in the index's order each row would be a seek
    // into the table, the verdicts of many learners lying page by page.
    forEachRow(
        connection,
        QStringLiteral("select +o.User_ID, count(*), sum(1 - o.Error) from Otvety o join AB q on q.ID = o.Vopros_ID "
                       "%1group by +o.User_ID")
            .arg(where),
        values, [&](const QSqlQuery &q) {
            counts.insert(q.value(0).toInt(), {q.value(1).toInt(), q.value(2).toInt()});
        });
    return counts;
}

} // namespace

QHash<int, AnswerLog::Counts> AnswerLog::lastVerdictCounts(std::optional<int> user)
{
    return user ? countedWhere(m_connection, QStringLiteral("where o.User_ID = ? "), {*user})
                : countedWhere(m_connection, QString(), {});
}

QHash<int, AnswerLog::Counts> AnswerLog::lastVerdictCounts(qint64 fromRow, qint64 toRow)
{
    // "between" takes in both ends, so neighbouring parts must not share a row ID: 1 to 500, then
    // 501 to 1000.
    return countedWhere(m_connection, QStringLiteral("where o.ID between ? and ? "), {fromRow, toRow});
}

std::pair<qint64, qint64> AnswerLog::verdictRows()
{
    // With no verdicts min and max are null, which read as {0, 0}.
    const QVariantList row = selectRows(m_connection, QStringLiteral("select min(ID), max(ID) from Otvety")).value(0);
    return {row.value(0).toLongLong(), row.value(1).toLongLong()};
}

// Istoriya_ID is the log's highest ID when the change was made. With a mark of 120, an answer in
// row 118 leaves the question in the list and one in row 121 takes it out, right or wrong.
QList<int> AnswerLog::changesNotAnswered(int user)
{
    QList<int> ids;
    // An older file opened read-only has not got the table.
    if (!dialect::hasColumn(QSqlDatabase::database(m_connection, false), QStringLiteral("Izmeneniya"),
                            QStringLiteral("Vopros_ID")))
        return ids;
    for (const QVariantList &row : selectRows(
             m_connection,
             QStringLiteral("select z.Vopros_ID from Izmeneniya z join AB q on q.ID = z.Vopros_ID where not exists "
                            "(select 1 from Istoriya i where i.User_ID = ? and i.Vopros_ID = z.Vopros_ID "
                            "and i.ID > z.Istoriya_ID) order by z.Vopros_ID"),
             {user}))
        ids << row.value(0).toInt();
    return ids;
}

QSet<int> AnswerLog::marathonDone(int user, int since)
{
    // A wrong answer counts as done too, since Error is not looked at; with `since` 0 the whole
    // log is taken.
    QSet<int> done;
    for (const QVariantList &row : selectRows(
             m_connection,
             QStringLiteral("select distinct Vopros_ID from Istoriya where User_ID = ? and Rezhim = ? and ID > ?"),
             {user, logName(ExerciseKind::Marathon), since}))
        done.insert(row.value(0).toInt());
    return done;
}
