#include "data/memorystore.h"

#include "data/answerlog.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/errors.h"
#include "data/writes.h"

#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>

struct MemoryStore::Fresh {
    QSet<int> changed;                              // questions whose state moved
    QSet<QDate> days;                               // days that gained answers
    QList<std::pair<qint64, memory::Check>> checks; // by log row, oldest first
};

bool MemoryStore::stored()
{
    // An older file opened read-only has not got the tables, or has those of
    // an earlier model.
    return dialect::hasColumn(QSqlDatabase::database(m_connection, false), QStringLiteral("Pamyat_Uchet"),
                              QStringLiteral("Model"));
}

namespace {
// The model of memory::next, as Pamyat_Uchet.Model records it.
constexpr int memoryModel = 7;

const char questionColumns[] =
    "Vopros_ID, Stabilnost, Slozhnost, Den, Pervyj_Den, Pervyj_Verno, Oshibka, Otvetov, Oshibok";

// A Pamyat row's question, its columns from `first` on.
memory::Question questionOf(const QSqlQuery &q, int first)
{
    memory::Question m;
    m.state.stability = q.value(first + 1).toDouble();
    m.state.difficulty = q.value(first + 2).toDouble();
    m.state.last = AnswerLog::dayOf(q.value(first + 3).toString());
    m.firstDay = AnswerLog::dayOf(q.value(first + 4).toString());
    m.firstRight = q.value(first + 5).toInt() == 1;
    m.lastWrong = q.value(first + 6).toString();
    m.answers = q.value(first + 7).toInt();
    m.wrong = q.value(first + 8).toInt();
    return m;
}

// A day read as its Julian day number; none for a damaged one.
QDate dayNumbered(const QVariant &number)
{
    return number.isNull() ? QDate() : QDate::fromJulianDay(number.toLongLong());
}
} // namespace

qint64 MemoryStore::storedUpTo(int user)
{
    // None (null) before the first store: 0.
    return execSql(m_connection, QStringLiteral("select Istoriya_ID from Pamyat_Uchet where User_ID = ?"), {user})
        .toLongLong();
}

MemoryStore::Learner MemoryStore::load(int user)
{
    Learner l;
    if (!stored())
        return l;
    forEachRow(m_connection,
               QStringLiteral("select %1 from Pamyat where User_ID = ?").arg(QLatin1String(questionColumns)), {user},
               [&](const QSqlQuery &q) { l.questions.insert(q.value(0).toInt(), questionOf(q, 0)); });
    forEachRow(m_connection, QStringLiteral("select Den, Verno, Oshibki from Pamyat_Dni where User_ID = ?"), {user},
               [&](const QSqlQuery &q) {
                   if (const QDate day = AnswerLog::dayOf(q.value(0).toString()); day.isValid())
                       l.days.insert(day, {q.value(1).toInt(), q.value(2).toInt()});
               });
    const QList<QVariantList> rows = selectRows(
        m_connection, QStringLiteral("select Istoriya_ID, Masshtab, Stepen, Model from Pamyat_Uchet where User_ID = ?"),
        {user});
    // Those an earlier program stored since are worked out again from the log.
    if (!rows.isEmpty() && rows.first().value(3).toInt() != memoryModel)
        return Learner();
    if (!rows.isEmpty()) {
        l.upTo = rows.first().value(0).toLongLong();
        l.fit = {rows.first().value(1).toDouble(), rows.first().value(2).toDouble()};
    }
    return l;
}

QList<int> MemoryStore::neverRead()
{
    // By the indexes, without reading the log.
    QList<int> users;
    for (const QVariantList &row :
         selectRows(m_connection, QStringLiteral("select u.ID from Users u where not exists "
                                                 "(select 1 from Pamyat_Uchet p where p.User_ID = u.ID) and exists "
                                                 "(select 1 from Istoriya i where i.User_ID = u.ID)")))
        users << row.value(0).toInt();
    return users;
}

void MemoryStore::takeIn(const QList<int> &users)
{
    // Taken in at once, some learners on a connection of each core's own,
    // then stored those learners to a transaction: one each is a journal
    // written and synced a thousand times; the lock is held for the writes
    // alone. A few learners are shared out over the cores all the same.
    const qsizetype shares = std::max(1, QThread::idealThreadCount());
    const qsizetype perTransaction = std::clamp<qsizetype>((users.size() + shares - 1) / shares, 1, 25);
    struct Taken {
        qint64 from = 0;
        Learner learner;
        Fresh fresh;
    };
    for (qsizetype first = 0; first < users.size(); first += perTransaction * shares) {
        QList<QList<int>> batches;
        for (qsizetype b = first; b < std::min(users.size(), first + perTransaction * shares); b += perTransaction)
            batches << users.mid(b, perTransaction);
        std::vector<QHash<int, Taken>> taken(batches.size());
        QList<std::function<void(const QString &)>> reads;
        for (qsizetype b = 0; b < batches.size(); ++b)
            reads << [this, &batch = batches[b], &mine = taken[b]](const QString &own) {
                MemoryStore reader(own, m_writes);
                for (int user : batch) {
                    Taken &t = mine[user];
                    t.learner = reader.load(user);
                    t.from = t.learner.upTo;
                    t.fresh = reader.takeIn(user, t.learner);
                }
            };
        readAtOnce(m_connection, reads);
        for (qsizetype b = 0; b < batches.size(); ++b)
            try {
                m_writes.forUsers(batches[b], [&](int user) {
                    const Taken &t = taken[b][user];
                    if (t.learner.upTo != t.from)
                        storeTaken(user, t.from, t.learner, t.fresh);
                });
            } catch (const Error &) {
                // Not stored, as a learner's own reading may fail: the next reading takes them in.
            }
    }
}

QHash<int, MemoryStore::Learner> MemoryStore::readStored(const QString &connection, int fromUser, int toUser)
{
    QHash<int, Learner> all;
    // What the group's figures need of each question (the chance by the
    // plan reads the first day and the last mistake too), its days as
    // numbers: 800 rows a learner.
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    forEachRow(
        connection,
        QStringLiteral("select User_ID, Vopros_ID, Stabilnost, %1, Pervyj_Verno, Otvetov, Oshibok, Slozhnost, "
                       "%2, Oshibka from Pamyat where User_ID between ? and ?")
            .arg(dialect::julianDay(db, QStringLiteral("Den")), dialect::julianDay(db, QStringLiteral("Pervyj_Den"))),
        {fromUser, toUser}, [&](const QSqlQuery &q) {
            memory::Question m;
            m.state.stability = q.value(2).toDouble();
            m.state.last = dayNumbered(q.value(3));
            m.firstRight = q.value(4).toInt() == 1;
            m.answers = q.value(5).toInt();
            m.wrong = q.value(6).toInt();
            m.state.difficulty = q.value(7).toDouble();
            m.firstDay = dayNumbered(q.value(8));
            m.lastWrong = q.value(9).toString();
            all[q.value(0).toInt()].questions.insert(q.value(1).toInt(), m);
        });
    forEachRow(
        connection,
        QStringLiteral(
            "select User_ID, Istoriya_ID, Masshtab, Stepen, Model from Pamyat_Uchet where User_ID between ? and ?"),
        {fromUser, toUser}, [&](const QSqlQuery &q) {
            if (q.value(4).toInt() != memoryModel) {
                all.remove(q.value(0).toInt()); // of an earlier model: its log is read instead
                return;
            }
            Learner &l = all[q.value(0).toInt()];
            l.upTo = q.value(1).toLongLong();
            l.fit = {q.value(2).toDouble(), q.value(3).toDouble()};
        });
    return all;
}

MemoryStore::Fresh MemoryStore::takeIn(int user, Learner &l)
{
    Fresh f;
    // Only the rows after the last one taken in, by a seek of the index on
    // (User_ID, ID): the cost of what is new, not of the log.
    forEachRow(
        m_connection,
        QStringLiteral("select ID, Vopros_ID, Data, Error from Istoriya where User_ID = ? and ID > ? order by ID"),
        {user, l.upTo}, [&](const QSqlQuery &q) {
            const qint64 row = q.value(0).toLongLong();
            const int question = q.value(1).toInt();
            const QString when = q.value(2).toString();
            const QDate day = AnswerLog::dayOf(when);
            const bool wrong = q.value(3).toInt() == 1;
            l.upTo = std::max(l.upTo, row);
            if (!day.isValid())
                return; // a damaged row
            Day &d = l.days[day];
            (wrong ? d.wrong : d.right) += 1;
            f.days.insert(day);
            memory::Question m = l.questions.value(question);
            QList<memory::Check> checks;
            m.add({day, !wrong}, &checks, l.fit); // one dated before the last is skipped
            ++m.answers;
            if (wrong) {
                ++m.wrong;
                m.lastWrong = std::max(m.lastWrong, when);
            }
            l.questions.insert(question, m);
            f.changed.insert(question);
            for (const memory::Check &c : checks)
                f.checks.append({row, c});
        });
    if (f.checks.isEmpty())
        return f;
    // The fit learns from the latest checks: those kept, then the new ones.
    QList<memory::Check> checks;
    if (stored()) {
        const QList<QVariantList> rows =
            selectRows(m_connection,
                       QStringLiteral("select Den, Dney, Stabilnost, Verno, Bez_Oshibok from Pamyat_Proverki "
                                      "where User_ID = ? "
                                      "order by Den desc, Istoriya_ID desc limit %1")
                           .arg(memory::maxFitAnswers),
                       {user});
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            checks.append({AnswerLog::dayOf(it->value(0).toString()), it->value(1).toDouble(), it->value(2).toDouble(),
                           it->value(3).toInt() == 1, it->value(4).toInt() == 1});
    }
    for (const auto &[row, c] : std::as_const(f.checks))
        checks.append(c);
    int firstRight = 0;
    for (const memory::Question &q : std::as_const(l.questions))
        firstRight += q.firstRight;
    const double guess = bankGuess();
    l.fit = memory::fitForgetting(std::move(checks), guess,
                                  memory::Prior::of(firstRight, int(l.questions.size()), guess).known);
    // Of the new ones, only the latest can be kept.
    std::stable_sort(f.checks.begin(), f.checks.end(),
                     [](const auto &a, const auto &b) { return a.second.day < b.second.day; });
    if (f.checks.size() > memory::maxFitAnswers)
        f.checks = f.checks.mid(f.checks.size() - memory::maxFitAnswers);
    return f;
}

void MemoryStore::save(int user, const Learner &l, const Fresh &f)
{
    const auto day = [](const QDate &d) { return d.toString(Qt::ISODate); };
    QList<QVariantList> questions, checks, days;
    for (int question : f.changed) {
        const memory::Question &m = l.questions[question];
        if (!m.state.sound())
            throw Error(QStringLiteral("Память вопроса %1 не записана: её состояние не число (%2, %3).")
                            .arg(question)
                            .arg(m.state.stability)
                            .arg(m.state.difficulty));
        questions.append(
            {user, question, m.state.stability, m.state.difficulty, day(m.state.last), day(m.firstDay),
             m.firstRight ? 1 : 0,
             m.lastWrong.isNull() ? QStringLiteral("") : m.lastWrong, // a null string is NULL to the server
             m.answers, m.wrong});
    }
    for (const auto &[row, c] : f.checks)
        checks.append({row, user, day(c.day), c.days, c.stability, c.right ? 1 : 0, c.clean ? 1 : 0});
    for (const QDate &d : f.days) {
        const Day counts = l.days.value(d);
        days.append({user, day(d), counts.right, counts.wrong});
    }
    insertRows(
        m_connection,
        QStringLiteral("insert into Pamyat (User_ID, Vopros_ID, Stabilnost, Slozhnost, Den, Pervyj_Den, Pervyj_Verno, "
                       "Oshibka, Otvetov, Oshibok)"),
        questions,
        QStringLiteral("on conflict (User_ID, Vopros_ID) do update set "
                       "Stabilnost = excluded.Stabilnost, Slozhnost = excluded.Slozhnost, Den = excluded.Den, "
                       "Oshibka = excluded.Oshibka, Otvetov = excluded.Otvetov, Oshibok = excluded.Oshibok"));
    insertRows(
        m_connection, QStringLiteral("insert into Pamyat_Dni (User_ID, Den, Verno, Oshibki)"), days,
        QStringLiteral("on conflict (User_ID, Den) do update set Verno = excluded.Verno, Oshibki = excluded.Oshibki"));
    insertRows(
        m_connection,
        QStringLiteral("insert into Pamyat_Proverki (Istoriya_ID, User_ID, Den, Dney, Stabilnost, Verno, Bez_Oshibok)"),
        checks, QStringLiteral("on conflict do nothing"));
    if (!f.checks.isEmpty() && dialect::ownRole(QSqlDatabase::database(m_connection, false)))
        execSql(m_connection, QStringLiteral("select ruvex_trim_checks(?)"), {memory::maxFitAnswers});
    else if (!f.checks.isEmpty())
        execSql(m_connection,
                QStringLiteral("delete from Pamyat_Proverki where User_ID = ? and (Den, Istoriya_ID) < "
                               "(select Den, Istoriya_ID from Pamyat_Proverki where User_ID = ? "
                               "order by Den desc, Istoriya_ID desc limit 1 offset %1)")
                    .arg(memory::maxFitAnswers - 1),
                {user, user});
    execSql(m_connection,
            QStringLiteral("insert into Pamyat_Uchet (User_ID, Istoriya_ID, Masshtab, Stepen, Model) "
                           "values (?, ?, ?, ?, ?) on conflict (User_ID) do update set "
                           "Istoriya_ID = excluded.Istoriya_ID, Masshtab = excluded.Masshtab, "
                           "Stepen = excluded.Stepen, Model = excluded.Model"),
            {user, l.upTo, l.fit.scale, l.fit.power, memoryModel});
}

void MemoryStore::catchUp(int user)
{
    if (!stored())
        return;
    Learner l = load(user);
    const qint64 from = l.upTo;
    const Fresh f = takeIn(user, l);
    if (l.upTo != from)
        save(user, l, f);
}

void MemoryStore::storeQuietly(int user, const std::function<void()> &write)
{
    try {
        m_writes.forUser(user, write, WriteRunner::Again::Never);
    } catch (const Error &e) {
        // Not stored: the log has every answer, and the next reading takes
        // them in. A read-only file, the lock held elsewhere, a server role
        // without the right or a lost connection say so elsewhere; any other
        // refusal is a fault, said once.
        using Kind = Error::Kind;
        if (e.kind() == Kind::ReadOnly || e.kind() == Kind::Busy || e.kind() == Kind::NotPermitted ||
            e.kind() == Kind::Lost || m_reported || !m_report)
            return;
        m_reported = true;
        m_report(e);
    }
}

void MemoryStore::store(int user)
{
    if (stored())
        storeQuietly(user, [&] { catchUp(user); });
}

double MemoryStore::bankGuess()
{
    // The bank's mean chance of a guess, 1 / its variants.
    if (m_guess < 0) {
        QStringList counted;
        for (int v = 1; v <= 5; ++v)
            counted << QStringLiteral("case when coalesce(variant%1, '') <> '' then 1 else 0 end").arg(v);
        m_guess =
            execSql(m_connection, QStringLiteral("select avg(1.0 / nullif(%1, 0)) from AB").arg(counted.join(u'+')))
                .toDouble();
    }
    return m_guess;
}

MemoryStore::Learner MemoryStore::read(int user)
{
    Learner l = load(user);
    const qint64 from = l.upTo;
    const Fresh f = takeIn(user, l);
    if (l.upTo != from && stored())
        storeQuietly(user, [&] { storeTaken(user, from, l, f); });
    return l;
}

void MemoryStore::storeTaken(int user, qint64 from, const Learner &l, const Fresh &f)
{
    if (storedUpTo(user) == from)
        save(user, l, f);
    else
        catchUp(user);
}

QHash<int, QList<std::pair<int, bool>>> MemoryStore::verdictsNotKnown()
{
    QHash<int, QList<std::pair<int, bool>>> verdicts;
    // In the key's order the memories are looked up page after page, and a
    // verdict's own row is read only for one without a memory.
    const QString sql =
        stored() ? QStringLiteral("select o.User_ID, o.Vopros_ID, o.Error from Otvety o where not exists "
                                  "(select 1 from Pamyat p where p.User_ID = o.User_ID and p.Vopros_ID = o.Vopros_ID) "
                                  "order by o.User_ID, o.Vopros_ID")
                 : QStringLiteral("select User_ID, Vopros_ID, Error from Otvety");
    forEachRow(m_connection, sql, {}, [&](const QSqlQuery &q) {
        verdicts[q.value(0).toInt()].append({q.value(1).toInt(), q.value(2).toInt() == 1});
    });
    return verdicts;
}

QList<int> MemoryStore::Learner::byLastMistake(QList<int> wrong) const
{
    std::stable_sort(wrong.begin(), wrong.end(), [this](int a, int b) {
        return std::pair(questions.value(a).lastWrong, a) < std::pair(questions.value(b).lastWrong, b);
    });
    return wrong;
}
