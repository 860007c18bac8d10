/*
 * Builds a bank in one of two places: a new SQLite file or a database on a server. For a file,
 * PendingFile reserves a temporary name beside the target, BankWriter is opened on that name and
 * fills it, and the writer's commit() has to come before PendingFile's, which renames the finished
 * file into place. For a server, BankWriter's single transaction plays that part. The signal
 * handler and PendingFile share the path buffers and their flag, which have room for one pending
 * file at a time. Failures are thrown as Error, and what was not committed is dropped.
 */
#include "tools/bankdb.h"
#include "tools/release.h"

#include "data/bankshape.h"
#include "data/errors.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTemporaryFile>
#include <QUuid>
#include <QVariant>

#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace bank {

std::unique_ptr<::Connection> connectTo(const QString &bank, const QString &fileOptions)
{
    auto conn = std::make_unique<::Connection>(QString(), Target::of(bank, fileOptions));
    conn->open();
    return conn;
}

namespace {

// The empty suffix is the database itself; the others are the companions SQLite may put beside it.
// g_temp has one slot for each entry, so both sizes must change together.
const char *const tempSuffixes[] = {"", "-journal", "-wal", "-shm"};

// The temporary file of the run in progress, as plain bytes, so that a
// signal handler may remove it with nothing but async-signal-safe calls.
char g_temp[4][4096];
// Says whether g_temp holds complete paths. It has the type the language lets a signal handler
// read.
volatile sig_atomic_t g_tempArmed = 0;

// Restores the default action and raises the signal again, so the process still ends by that
// signal and its parent sees so, instead of an ordinary exit.
void removeTempAndDie(int sig)
{
    if (g_tempArmed)
        for (const char *path : g_temp)
            ::unlink(path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void armSignals(const QString &temp)
{
    for (int i = 0; i < 4; ++i) {
        const QByteArray path = QFile::encodeName(temp + QLatin1String(tempSuffixes[i]));
        qstrncpy(g_temp[i], path.constData(), sizeof g_temp[i]);
    }
    // Set only once the four paths are complete, so the handler cannot unlink a half-copied name.
    g_tempArmed = 1;
    struct sigaction action = {};
    action.sa_handler = removeTempAndDie;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM})
        ::sigaction(sig, &action, nullptr);
}

// Temporary files of this target that a killed run left: those that no live
// run holds its lock on. Nothing of another name or pattern is touched.
void sweepStaleTemps(const QDir &dir, const QString &target)
{
    // For the target bank.db this matches .bank.db.aB3xY9.tmp and .bank.db.aB3xY9.tmp-wal; group 1
    // is empty for the first and "-wal" for the second. The target's name is escaped because its
    // dots would otherwise match any character.
    const QRegularExpression pattern(
        QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}\\.tmp(-journal|-wal|-shm)?$").arg(QRegularExpression::escape(target)));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const auto m = pattern.match(name);
        // Companions are passed over here: they carry no lock of their own and go together with
        // their database.
        if (!m.hasMatch() || !m.captured(1).isEmpty())
            continue;
        const QString temp = dir.filePath(name);
        // O_NONBLOCK keeps the open from hanging if a pipe happens to bear a matching name.
        const int fd = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // The lock is only tried, not waited for: a live run keeps it for as long as it works, and
        // failing to get it means the file is in use.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            for (const char *suffix : tempSuffixes)
                QFile::remove(temp + QLatin1String(suffix));
        ::close(fd);
    }
    // A journal whose database is gone belongs to no live run.
    for (const QString &name : names) {
        // The names were listed before the first loop, so some may be gone by now. Chopping the
        // suffix gives the database's name: .bank.db.aB3xY9.tmp-wal leads to .bank.db.aB3xY9.tmp.
        const auto m = pattern.match(name);
        if (m.hasMatch() && !m.captured(1).isEmpty() &&
            !QFileInfo::exists(dir.filePath(name.chopped(m.captured(1).size()))))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

// Checks the target, sweeps old leftovers, then creates, locks and arms the new temporary file.
// The file's mode ends up as any new file's would: with a umask of 022, 0666 becomes 0644. The
// umask can only be read by setting it, hence the two calls.
PendingFile::PendingFile(const QString &target, bool force) : m_target(target)
{
    const QFileInfo info(target);
    // exists() follows links and is false for a dangling one, so the link itself is asked about
    // too.
    if (info.exists() || info.isSymLink()) {
        if (!force)
            throw Error(QStringLiteral("%1 already exists (use --force to replace it)").arg(target));
        if (info.isDir())
            throw Error(QStringLiteral("%1 is a folder").arg(target));
    }
    const QDir dir = info.absoluteDir();
    if (!dir.exists())
        throw Error(QStringLiteral("%1: folder %2 does not exist").arg(target, dir.path()));
    sweepStaleTemps(dir, info.fileName());
    // Made in the target's own folder, because a rename is a single step only within one file
    // system.
    QTemporaryFile temp(dir.filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(info.fileName())));
    // The QTemporaryFile object dies with this constructor, while the file must outlive it; from
    // here the destructor or the handler removes it.
    temp.setAutoRemove(false);
    if (!temp.open())
        throw Error(QStringLiteral("%1: cannot create a temporary file: %2").arg(target, temp.errorString()));
    m_temp = temp.fileName();
    // Held while this run lives: a later run sweeps the file only without it.
    m_lock = ::open(QFile::encodeName(m_temp).constData(), O_RDONLY | O_CLOEXEC);
    if (m_lock >= 0)
        ::flock(m_lock, LOCK_EX);
    armSignals(m_temp);
    // QTemporaryFile makes the file private; the bank is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(m_temp).constData(), 0666 & ~mask);
}

PendingFile::~PendingFile()
{
    // The handler stays installed; with the flag cleared it only ends the process.
    g_tempArmed = 0;
    if (!m_done)
        for (const char *suffix : tempSuffixes)
            QFile::remove(m_temp + QLatin1String(suffix));
    if (m_lock >= 0)
        ::close(m_lock);
}

void PendingFile::commit()
{
    // std::filesystem::rename replaces an existing target in one step.
    std::error_code ec;
    // Only the database is renamed, not its companions, so the writer must have committed first.
    // On failure m_done stays false: the target is as it was and the destructor removes the
    // temporary file.
    std::filesystem::rename(QFile::encodeName(m_temp).toStdString(), QFile::encodeName(m_target).toStdString(), ec);
    if (ec)
        throw Error(QStringLiteral("%1: cannot rename %2 into place: %3")
                        .arg(m_target, m_temp, QString::fromLocal8Bit(ec.message().c_str())));
    m_done = true;
}

// Always throws, so callers need no return after it. The query must still hold the error of its
// last call.
static void fail(const QSqlQuery &q, const QString &what)
{
    throw Error(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
}

// The queries are declared after the connection, so they are destroyed before it. They are
// prepared last, since the tables they name must exist by then. An exception from here leaves the
// transaction uncommitted.
BankWriter::BankWriter(const QString &path, bool force)
    : m_conn(connectTo(path)), m_db(m_conn->database()), m_topic(m_db), m_question(m_db), m_source(m_db), m_sign(m_db),
      m_fine(m_db)
{
    QSqlDatabase &db = m_db;
    if (!db.transaction())
        throw Error(db.lastError().text());
    if (dialect::onServer(db)) {
        // On a server the one transaction is the all-or-nothing: the schema
        // (idempotent), then the bank in place of any bank there before.
        for (const QString &statement : statementsOf(serverSchemaSql())) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                fail(q, QStringLiteral("schema"));
        }
        // Counted after the schema is in place, so that AB exists even in a fresh database.
        QSqlQuery held(db);
        if (!held.exec(QStringLiteral("SELECT count(*) FROM AB")) || !held.next())
            fail(held, QStringLiteral("AB"));
        if (held.value(0).toInt() > 0 && !force)
            throw Error(
                QStringLiteral("%1 already holds a bank (use --force to replace it; the users stay)").arg(path));
        for (const char *table : {"AB", "TEMY_NAMES", "Bank", "Istochnik", "Znaki"}) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
                fail(q, QLatin1String(table));
        }
    } else {
        createSchema(db);
    }
    if (!m_topic.prepare(QStringLiteral("INSERT INTO TEMY_NAMES (ID, Name) VALUES (?, ?)")))
        fail(m_topic, QStringLiteral("TEMY_NAMES"));
    // The order of these thirteen columns is the order in which addQuestion() binds its values.
    if (!m_question.prepare(
            QStringLiteral("INSERT INTO AB (ID, BILET, NomerPP, TEMA, vopros, variant1, variant2, variant3,"
                           " variant4, variant5, Otvet, Comment, kartinka)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        fail(m_question, QStringLiteral("AB"));
    if (!m_source.prepare(QStringLiteral("INSERT INTO Istochnik (Vopros_ID, Kod) VALUES (?, ?)")))
        fail(m_source, QStringLiteral("Istochnik"));
    if (!m_sign.prepare(QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie, Kartinka) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?)")))
        fail(m_sign, QStringLiteral("Znaki"));
    if (!m_fine.prepare(QStringLiteral("INSERT INTO Shtrafy (ID, Statya, Tekst, Nakazanie) VALUES (?, ?, ?, ?)")))
        fail(m_fine, QStringLiteral("Shtrafy"));
}

// IDs count up from 1 in the order of the calls. A null text or penalty is stored as empty text,
// not NULL.
void BankWriter::addFine(const Fine &fine)
{
    m_fine.bindValue(0, ++m_fines);
    m_fine.bindValue(1, fine.article);
    m_fine.bindValue(2, fine.text.isNull() ? QStringLiteral("") : fine.text);
    m_fine.bindValue(3, fine.penalty.isNull() ? QStringLiteral("") : fine.penalty);
    if (!m_fine.exec())
        fail(m_fine, QStringLiteral("fine %1").arg(fine.article));
}

void BankWriter::addSign(const Sign &sign)
{
    int i = 0;
    m_sign.bindValue(i++, ++m_signs);
    m_sign.bindValue(i++, sign.kind);
    m_sign.bindValue(i++, sign.number);
    m_sign.bindValue(i++, sign.category);
    // A null QString binds as NULL: a marking has no title, but not NULL.
    m_sign.bindValue(i++, sign.title.isNull() ? QStringLiteral("") : sign.title);
    m_sign.bindValue(i++, sign.description.isNull() ? QStringLiteral("") : sign.description);
    // The typed null QVariant stores SQL NULL, which the check reads as no picture.
    m_sign.bindValue(i++, sign.svg.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(sign.svg));
    if (!m_sign.exec())
        fail(m_sign, QStringLiteral("sign %1").arg(sign.number));
}

void BankWriter::addTopic(int id, const QString &name)
{
    m_topic.bindValue(0, id);
    m_topic.bindValue(1, name);
    if (!m_topic.exec())
        fail(m_topic, QStringLiteral("topic %1").arg(id));
}

// A null QString binds as NULL; an absent variant is empty text.
static QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// The ID is computed, not handed in: ticket 3, position 5 gives (3 - 1) * 20 + 5 = 45. The values
// are bound in the column order of the prepared statement.
void BankWriter::addQuestion(const Question &q)
{
    const int id = questionId(q.ticket, q.position);
    int i = 0;
    m_question.bindValue(i++, id);
    m_question.bindValue(i++, q.ticket);
    m_question.bindValue(i++, q.position);
    m_question.bindValue(i++, q.topic);
    m_question.bindValue(i++, text(q.text));
    // Fills five slots whatever the list's length: with three variants, slots 4 and 5 become empty
    // text.
    for (int v = 0; v < 5; ++v)
        m_question.bindValue(i++, v < q.variants.size() ? text(q.variants.at(v)) : QStringLiteral(""));
    m_question.bindValue(i++, q.answer);
    m_question.bindValue(i++, text(q.comment));
    // A null QByteArray would bind as an empty blob; no picture is NULL.
    m_question.bindValue(i++, q.picture.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(q.picture));
    if (!m_question.exec())
        fail(m_question, QStringLiteral("question %1").arg(id));
    // A question without a source id simply has no row in Istochnik.
    if (q.sourceId.isEmpty())
        return;
    m_source.bindValue(0, id);
    m_source.bindValue(1, q.sourceId);
    if (!m_source.exec())
        fail(m_source, QStringLiteral("question %1: id \"%2\"").arg(id).arg(q.sourceId));
}

void BankWriter::addPictureNames(const BankContent &content)
{
    try {
        writePictureNames(m_db, content);
    } catch (const Error &e) {
        // Thrown anew only to say which step failed.
        throw Error(QStringLiteral("pictures' names: %1").arg(e.message()));
    }
}

// The row's ID is fixed at 1, the one the check looks for.
void BankWriter::setIdentity(const QString &category, const QString &release)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO Bank (ID, Kategoriya, Reliz, Data) VALUES (1, ?, ?, ?)"));
    q.addBindValue(category);
    q.addBindValue(release);
    q.addBindValue(importTime());
    if (!q.exec())
        fail(q, QStringLiteral("Bank"));
}

void BankWriter::commit()
{
    // Resets the prepared statements first, so that none is still active when the transaction
    // ends. Without this commit the rows are rolled back as the connection closes.
    m_topic.finish();
    m_question.finish();
    m_source.finish();
    m_sign.finish();
    m_fine.finish();
    if (!m_db.commit())
        throw Error(m_db.lastError().text());
}

} // namespace bank
