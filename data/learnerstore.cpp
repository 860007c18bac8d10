/*
 * Stores finished exercises and reads learners' figures over one database connection. storeAnswers
 * and storeExam both go through storeFinished, which writes the answers, their log rows and the
 * exercise's own result in one transaction under a token; stored() then brings the memory up to
 * date. readGroup instead spreads its larger reads over connections of their own and merges the
 * results.
 */
#include "data/learnerstore.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dialect.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QThread>
#include <QUuid>
#include <algorithm>

QString LearnerStore::newToken()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

size_t wordsDigest(const QStringList &words)
{
    // The same in every process: a session kept between requests, or across
    // a restart of the web service, compares its answers' digests with the
    // bank's as they are read now (qHash is seeded anew in each process).
    const QByteArray sum =
        QCryptographicHash::hash(words.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256).left(sizeof(size_t));
    // Takes the leading bytes highest first: 01 then 02 give 0x0102. Without the cast a byte above
    // 127 could be sign-extended and overwrite the bits already gathered.
    size_t digest = 0;
    for (const char c : sum)
        digest = digest << 8 | static_cast<unsigned char>(c);
    return digest ? digest : 1; // 0 is "none"
}

// Members are built in the order the class declares them, so the two owning pointers must stay
// ahead of the references bound to their objects and of the stores that take m_writes.
ConnectionStore::ConnectionStore(Connection &connection)
    : m_connection(connection), m_ownWrites(std::make_unique<WriteRunner>(connection)),
      m_ownMemories(std::make_unique<MemoryStore>(connection.connectionName(), *m_ownWrites)), m_writes(*m_ownWrites),
      m_memories(*m_ownMemories), m_log(connection.connectionName()), m_exams(connection.connectionName()),
      m_training(connection.connectionName(), m_writes), m_favourites(connection.connectionName(), m_writes)
{
}

// The owning pointers stay empty here, so the caller's runner and memory store must outlive this
// object.
ConnectionStore::ConnectionStore(Connection &connection, WriteRunner &writes, MemoryStore &memories)
    : m_connection(connection), m_writes(writes), m_memories(memories), m_log(connection.connectionName()),
      m_exams(connection.connectionName()), m_training(connection.connectionName(), writes),
      m_favourites(connection.connectionName(), writes)
{
}

ConnectionStore::~ConnectionStore() = default;

QVector<int> ConnectionStore::bankQuestionIds()
{
    QVector<int> ids;
    for (const QVariantList &row :
         selectRows(m_connection.connectionName(), QStringLiteral("select ID from AB order by ID")))
        ids << row.value(0).toInt();
    return ids;
}

QHash<int, int> ConnectionStore::bankVariants()
{
    QHash<int, int> variants;
    for (const QVariantList &row :
         selectRows(m_connection.connectionName(),
                    QStringLiteral("select ID, variant1, variant2, variant3, variant4, variant5 from AB"))) {
        // Column 0 is the ID and 1 to 5 are the variants; text of spaces alone counts as empty.
        // With variant1 to variant3 filled, n is 3.
        int n = 0;
        for (int v = 1; v <= 5; ++v)
            n += !row.value(v).toString().trimmed().isEmpty();
        variants.insert(row.value(0).toInt(), n);
    }
    return variants;
}

size_t ConnectionStore::questionWords(int question)
{
    QStringList columns;
    for (const char *name : wordColumns)
        columns << QLatin1String(name);
    const QList<QVariantList> rows =
        selectRows(m_connection.connectionName(),
                   QStringLiteral("select %1 from AB where ID = ?").arg(columns.join(u", ")), {question});
    // wordsDigest never returns 0, so a missing question cannot be taken for one with words.
    if (rows.isEmpty())
        return 0;
    QStringList words;
    for (const QVariant &v : rows.first())
        words << v.toString();
    return wordsDigest(words);
}

int ConnectionStore::storeAnswers(int user, const Finished &done, ExerciseKind kind, int ticket)
{
    // A ticket's result goes with its answers: a program stopped between two
    // stores left the answers without the result.
    const int left = storeFinished(user, done, kind, AnswerLog::nowText(),
                                   [&](const QList<std::pair<int, int>> &answers, const QString &) {
                                       if (ticket <= 0)
                                           return;
                                       // Sums over the answers storeFinished kept, so one left out
                                       // adds no error: flags 0, 1, 1 give 2.
                                       int errors = 0;
                                       for (const auto &answer : answers)
                                           errors += answer.second;
                                       m_log.writeTicketResult(user, ticket, errors);
                                   });
    stored(user, ticket > 0);
    return left;
}

int ConnectionStore::storeExam(int user, const Finished &done, const ExamStore::Exam &result)
{
    // The exam's date also stamps its log rows. The exam row is stored as judged, whatever answers
    // are left out.
    const int left = storeFinished(
        user, done, ExerciseKind::Exam, result.date,
        [&](const QList<std::pair<int, int>> &, const QString &token) { m_exams.write(user, result, token); });
    stored(user, false);
    return left;
}

int ConnectionStore::storeFinished(int user, const Finished &done, ExerciseKind kind, const QString &when,
                                   const std::function<void(const QList<std::pair<int, int>> &, const QString &)> &rest)
{
    // Fixed before the transaction, not inside it: a repeated run must look for the token the
    // first one wrote, or it would store everything twice.
    const QString own = done.token.isEmpty() ? newToken() : done.token;
    qsizetype kept = 0;
    m_writes.forUser(
        user,
        [&] {
            // Set anew in each run, as the runner may repeat this lambda. The early return below
            // leaves this value, so a store that had already landed reports 0 left out.
            kept = done.answers.size();
            if (m_log.landed(user, own))
                return; // an earlier run landed, its commit unanswered
            // The bank another program updated meanwhile is read again, and
            // an answer to words that changed is no verdict on the new ones.
            followBank();
            QList<std::pair<int, int>> answers;
            // An answer without a digest is taken unchecked. If three answers have digests and the
            // second no longer matches the bank, two are written and the function returns 1. A
            // question gone from the bank gives 0, which matches no digest made by wordsDigest.
            for (qsizetype i = 0; i < done.answers.size(); ++i)
                if (i >= done.words.size() || done.words.at(i) == questionWords(done.answers.at(i).first))
                    answers << done.answers.at(i);
            kept = answers.size();
            for (const auto &[question, error] : answers) {
                m_log.writeAnswer(user, question, error);
                m_log.writeLog(user, question, error, logName(kind), when, own);
            }
            // Still inside the transaction, so a failure here takes the answers back with it.
            rest(answers, own);
        },
        WriteRunner::Again::Checked);
    return int(done.answers.size() - kept);
}

void ConnectionStore::stored(int user, bool)
{
    m_memories.store(user);
}

bool ConnectionStore::hasColumn(const QString &table, const QString &column)
{
    return dialect::hasColumn(m_connection.database(), table, column);
}

QDate ConnectionStore::examDate(int user)
{
    if (!hasColumn(QStringLiteral("Users"), QStringLiteral("Data_ekzamena")))
        return {};
    // A NULL column becomes an empty string and that an invalid QDate, the same answer as for a
    // file without the column.
    return QDate::fromString(
        execSql(m_connection.connectionName(), QStringLiteral("select Data_ekzamena from Users where ID = ?"), {user})
            .toString(),
        Qt::ISODate);
}

void ConnectionStore::setExamDate(int user, const QDate &day)
{
    m_writes.forUser(user, [&] {
        // An invalid day is bound as a typed NULL, which clears the stored date.
        execSql(m_connection.connectionName(), QStringLiteral("update Users set Data_ekzamena = ? where ID = ?"),
                {day.isValid() ? QVariant(day.toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>()), user});
    });
}

QList<LearnerStore::Learner> ConnectionStore::learners()
{
    const bool days = hasColumn(QStringLiteral("Users"), QStringLiteral("Data_ekzamena"));
    QList<Learner> all;
    // Without the date column a row has two values; value(2) then gives an empty QVariant instead
    // of failing, and the exam day is null.
    for (const QVariantList &row :
         selectRows(m_connection.connectionName(),
                    days ? QStringLiteral("select ID, Name, Data_ekzamena from Users order by ID")
                         : QStringLiteral("select ID, Name from Users order by ID")))
        all.append(
            {row.value(0).toInt(), row.value(1).toString(), QDate::fromString(row.value(2).toString(), Qt::ISODate)});
    return all;
}

LearnerStore::Group ConnectionStore::readGroup()
{
    Group g;
    g.learners = learners();
    const QString connection = m_connection.connectionName();
    // Each read fills a member of g that no other touches, so they can run at once without a lock.
    QList<std::function<void(const QString &)>> reads{
        [&](const QString &own) { g.counts = AnswerLog(own).lastVerdictCounts(); },
        [&](const QString &own) { g.notKnown = MemoryStore(own, m_writes).verdictsNotKnown(); },
        [&](const QString &own) { g.exams = ExamStore(own).listAll(); },
    };
    std::vector<QHash<int, MemoryStore::Learner>> read;
    if (m_memories.stored()) {
        m_memories.takeInNeverRead();
        // The memories, 800 rows a learner, in parts of about as many
        // learners by ID, beside the three other reads (a core each).
        QList<int> ids;
        for (const Learner &l : std::as_const(g.learners))
            ids << l.id;
        // Three threads are set aside for the other reads: an ideal count of 8 gives 5 parts, 2
        // gives 1, and 11 or more give 8. There are never more parts than learners, so no part is
        // empty.
        const qsizetype parts = std::min<qsizetype>(std::clamp(QThread::idealThreadCount() - 3, 1, 8), ids.size());
        // Sized before the reads run: each writes its own read[k], and growing the vector
        // meanwhile would move the elements under them.
        read.resize(parts);
        for (qsizetype k = 0; k < parts; ++k) {
            // Needs the IDs ascending, as learners() orders them. For IDs 1, 2, 5, 8, 9 in 2
            // parts, k = 0 spans 1 to 2 and k = 1 spans 5 to 9; to is the part's own last ID, not
            // the next one's first.
            const int from = ids[k * ids.size() / parts], to = ids[(k + 1) * ids.size() / parts - 1];
            // k, from and to are captured by value, since they are gone by the time the read runs.
            reads << [&read, k, from, to](const QString &own) { read[k] = MemoryStore::readStored(own, from, to); };
        }
    } else {
        // An older file opened read-only: each learner's log, one by one.
        for (const QVariantList &row : selectRows(connection, QStringLiteral("select distinct User_ID from Istoriya")))
            g.memories.insert(row.value(0).toInt(), m_memories.read(row.value(0).toInt()));
    }
    readAtOnce(connection, reads);
    for (const QHash<int, MemoryStore::Learner> &part : read)
        g.memories.insert(part); // learners apart, each his questions shared
    return g;
}
