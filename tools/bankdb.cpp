#include "tools/bankdb.h"

#include "data/errors.h"
#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTemporaryFile>
#include <QUuid>
#include <QVariant>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace bank {

Connection::Connection(const QString &databaseName, const QString &options)
    : m_name(QStringLiteral("ruvex-bank-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(databaseName);
    m_db.setConnectOptions(options);
    if (!m_db.open()) {
        const QString message = m_db.lastError().text();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw Error(message);
    }
}

Connection::~Connection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

PendingFile::PendingFile(const QString &target, bool force) : m_target(target)
{
    const QFileInfo info(target);
    if (info.exists() || info.isSymLink()) {
        if (!force)
            throw Error(QStringLiteral("%1 already exists (use --force to replace it)").arg(target));
        if (info.isDir())
            throw Error(QStringLiteral("%1 is a folder").arg(target));
    }
    const QDir dir = info.absoluteDir();
    if (!dir.exists())
        throw Error(QStringLiteral("%1: folder %2 does not exist").arg(target, dir.path()));
    QTemporaryFile temp(dir.filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(info.fileName())));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw Error(QStringLiteral("%1: cannot create a temporary file: %2").arg(target, temp.errorString()));
    m_temp = temp.fileName();
    // QTemporaryFile makes the file private; the bank is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(m_temp).constData(), 0666 & ~mask);
}

PendingFile::~PendingFile()
{
    if (m_done)
        return;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(m_temp + QLatin1String(suffix));
}

void PendingFile::commit()
{
    // std::filesystem::rename replaces an existing target in one step.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(m_temp).toStdString(),
                            QFile::encodeName(m_target).toStdString(), ec);
    if (ec)
        throw Error(QStringLiteral("%1: cannot rename %2 into place: %3")
                        .arg(m_target, m_temp, QString::fromLocal8Bit(ec.message().c_str())));
    m_done = true;
}

static void fail(const QSqlQuery &q, const QString &what)
{
    throw Error(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
}

BankWriter::BankWriter(const QString &path)
    : m_conn(path), m_topic(m_conn.db()), m_question(m_conn.db())
{
    QSqlDatabase &db = m_conn.db();
    if (!db.transaction())
        throw Error(db.lastError().text());
    createSchema(db);
    if (!m_topic.prepare(QStringLiteral("INSERT INTO TEMY_NAMES (ID, Name) VALUES (?, ?)")))
        fail(m_topic, QStringLiteral("TEMY_NAMES"));
    if (!m_question.prepare(QStringLiteral(
            "INSERT INTO AB (ID, BILET, NomerPP, TEMA, vopros, variant1, variant2, variant3,"
            " variant4, variant5, Otvet, Comment, kartinka)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        fail(m_question, QStringLiteral("AB"));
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

void BankWriter::addQuestion(const Question &q)
{
    const int id = (q.ticket - 1) * 20 + q.position;
    int i = 0;
    m_question.bindValue(i++, id);
    m_question.bindValue(i++, q.ticket);
    m_question.bindValue(i++, q.position);
    m_question.bindValue(i++, q.topic);
    m_question.bindValue(i++, text(q.text));
    for (int v = 0; v < 5; ++v)
        m_question.bindValue(i++, v < q.variants.size() ? text(q.variants.at(v)) : QStringLiteral(""));
    m_question.bindValue(i++, q.answer);
    m_question.bindValue(i++, text(q.comment));
    // A null QByteArray would bind as an empty blob; no picture is NULL.
    m_question.bindValue(i++, q.picture.isNull() ? QVariant(QMetaType::fromType<QByteArray>())
                                                 : QVariant(q.picture));
    if (!m_question.exec())
        fail(m_question, QStringLiteral("question %1").arg(id));
}

void BankWriter::commit()
{
    m_topic.finish();
    m_question.finish();
    if (!m_conn.db().commit())
        throw Error(m_conn.db().lastError().text());
}

} // namespace bank
