#include "tools/bank.h"
#include "tools/bankdb.h"
#include "tools/bankrules.h"
#include "tools/release.h"

#include "data/dialect.h"
#include "data/errors.h"
#include "data/server.h"
#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <optional>

namespace bank {

// ---------------------------------------------------------------- update

namespace {

struct Slot {
    int topic = 0;
    QString text;
    QStringList variants; // as stored: five, the unused ones empty
    int answer = 0;
    QString comment;
    QByteArray picture;
    QString sourceId;
};

struct Stored {
    QString category, release;
    QList<Sign> signs;
    QMap<int, QString> topics;
    QVector<Slot> places = QVector<Slot>(kQuestions + 1);
    bool hasSourceIds = false;
};

QSqlQuery exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw Error(q.lastError().text());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw Error(q.lastError().text());
    return q;
}

// A statement that PostgreSQL does not prepare: BEGIN, LOCK, COMMIT, ROLLBACK.
void control(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Error(q.lastError().text());
}

bool hasTable(QSqlDatabase &db, const QString &name)
{
    QSqlQuery q = exec(db, dialect::columnsQuery(db), {name});
    return q.next(); // a table has a column
}

// The bank's category and release, or empty ones for a bank older than the record.
std::pair<QString, QString> identityOf(QSqlDatabase &db)
{
    if (!hasTable(db, QStringLiteral("Bank")))
        return {};
    QSqlQuery q = exec(db, QStringLiteral("SELECT Kategoriya, Reliz FROM Bank WHERE ID = 1"));
    return q.next() ? std::pair{q.value(0).toString(), q.value(1).toString()} : std::pair<QString, QString>{};
}

Stored readStored(QSqlDatabase &db)
{
    Stored s;
    std::tie(s.category, s.release) = identityOf(db);
    QSqlQuery t = exec(db, QStringLiteral("SELECT ID, Name FROM TEMY_NAMES"));
    while (t.next())
        s.topics.insert(t.value(0).toInt(), t.value(1).toString());
    QSqlQuery q = exec(db, QStringLiteral("SELECT ID, TEMA, vopros, variant1, variant2, variant3, variant4, variant5, "
                                          "Otvet, Comment, kartinka FROM AB"));
    while (q.next()) {
        const int id = q.value(0).toInt();
        if (id < 1 || id > kQuestions)
            continue;
        Slot &slot = s.places[id];
        slot.topic = q.value(1).toInt();
        slot.text = q.value(2).toString();
        for (int v = 3; v <= 7; ++v)
            slot.variants << q.value(v).toString();
        slot.answer = q.value(8).toInt();
        slot.comment = q.value(9).toString();
        slot.picture = q.value(10).toByteArray();
    }
    if (hasTable(db, QStringLiteral("Znaki"))) {
        QSqlQuery z = exec(db, QStringLiteral("SELECT Vid, Nomer, Kategoriya, Nazvanie, Opisanie, Kartinka FROM Znaki ORDER BY ID"));
        while (z.next())
            s.signs.append({z.value(0).toString(), z.value(1).toString(), z.value(2).toString(), z.value(3).toString(),
                            z.value(4).toString(), z.value(5).toByteArray()});
    }
    if (hasTable(db, QStringLiteral("Istochnik"))) {
        QSqlQuery i = exec(db, QStringLiteral("SELECT Vopros_ID, Kod FROM Istochnik"));
        while (i.next()) {
            const int id = i.value(0).toInt();
            if (id >= 1 && id <= kQuestions) {
                s.places[id].sourceId = i.value(1).toString();
                s.hasSourceIds = true;
            }
        }
    }
    return s;
}

QStringList storedVariants(const Question &q)
{
    QStringList v = q.variants;
    while (v.size() < 5)
        v << QString();
    return v;
}

// Releases compare as their digits read ("2026_q10" after "2026_q9"); names
// that do not start with a digit (the demonstration bank's) never compare.
std::optional<int> compareReleases(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty() || !a.front().isDigit() || !b.front().isDigit())
        return std::nullopt;
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const QString na = a.mid(i, ei - i).remove(QRegularExpression(QStringLiteral("^0+")));
            const QString nb = b.mid(j, ej - j).remove(QRegularExpression(QStringLiteral("^0+")));
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb))
                return c < 0 ? -1 : 1;
            i = ei, j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j] ? -1 : 1;
            ++i, ++j;
        }
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

QString slotName(int id)
{
    return QStringLiteral("Билет %1, вопрос %2").arg((id - 1) / kPositions + 1).arg((id - 1) % kPositions + 1);
}

// The categories a data set holds: folders of questions/ with tickets.
QStringList categoriesOf(const QString &datasetDir)
{
    QStringList found;
    const QDir questions(QDir(datasetDir).filePath(QStringLiteral("questions")));
    for (const QString &name : questions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(questions.filePath(name + QStringLiteral("/tickets"))).isDir())
            found << name;
    return found;
}

struct Plan {
    UpdateResult result;
    bool renumber = false;
    QHash<QString, int> topicId;  // title -> its number in the updated bank
    QMap<int, int> movedTopic;    // old number -> new one, when renumbered
    QList<int> newTopics;         // numbers of topics the bank did not have
    QList<int> reworded, commentOnly, pictureOnly, topicOnly;
    bool signs = false; // the reference of signs and markings is replaced
};

Plan planUpdate(const Stored &old, const Release &release)
{
    Plan p;
    p.result.release = release.name;
    QSet<QString> oldNames;
    for (const QString &name : old.topics)
        oldNames.insert(name);
    const QSet<QString> newNames(release.topics.cbegin(), release.topics.cend());
    p.renumber = oldNames != newNames || oldNames.size() != old.topics.size();
    if (p.renumber) {
        for (qsizetype i = 0; i < release.topics.size(); ++i)
            p.topicId.insert(release.topics.at(i), int(i + 1));
        for (auto it = old.topics.cbegin(); it != old.topics.cend(); ++it)
            if (p.topicId.contains(it.value()))
                p.movedTopic.insert(it.key(), p.topicId.value(it.value()));
            else {
                p.result.changes << QStringLiteral("Тема убрана: «%1»").arg(it.value());
                ++p.result.topicsRemoved;
            }
        for (qsizetype i = 0; i < release.topics.size(); ++i)
            if (!oldNames.contains(release.topics.at(i))) {
                p.newTopics << int(i + 1);
                p.result.changes << QStringLiteral("Новая тема: «%1»").arg(release.topics.at(i));
                ++p.result.topicsAdded;
            }
    } else {
        for (auto it = old.topics.cbegin(); it != old.topics.cend(); ++it)
            p.topicId.insert(it.value(), it.key());
    }

    QStringList slotLines;
    for (const Question &q : release.questions) {
        const int id = (q.ticket - 1) * kPositions + q.position;
        const Slot &was = old.places.at(id);
        const QString title = release.topics.at(q.topic - 1);
        // The same question: the data set's id where both have one, and in
        // any case the same text, variants and right answer.
        const bool sameId = was.sourceId.isEmpty() || q.sourceId.isEmpty() || was.sourceId == q.sourceId;
        const bool same = sameId && was.text == q.text && was.variants == storedVariants(q) && was.answer == q.answer;
        if (!same) {
            p.reworded << id;
            slotLines << slotName(id) + QStringLiteral(": изменён вопрос");
            continue;
        }
        if (was.comment != q.comment) {
            p.commentOnly << id;
            slotLines << slotName(id) + QStringLiteral(": изменено пояснение");
        }
        if (was.picture != q.picture) {
            p.pictureOnly << id;
            slotLines << slotName(id) + QStringLiteral(": изменён рисунок");
        }
        const QString wasTitle = old.topics.value(was.topic);
        if (wasTitle != title) {
            p.topicOnly << id;
            // A renamed topic is told once, above; a question moved between
            // topics both releases have is told here.
            if (oldNames.contains(title) && newNames.contains(wasTitle))
                slotLines << slotName(id) + QStringLiteral(": изменена тема");
        }
    }
    p.result.changes = slotLines + p.result.changes;
    // Nothing refers to a sign by its row: the reference is replaced whole.
    if (release.hasSigns && old.signs != release.signs) {
        p.signs = true;
        p.result.changes << QStringLiteral("Знаки и разметка: обновлены (%1)").arg(release.signs.size());
    }
    p.result.questions = int(p.reworded.size());
    p.result.comments = int(p.commentOnly.size());
    p.result.pictures = int(p.pictureOnly.size());
    return p;
}

QVariant pictureValue(const QByteArray &picture)
{
    return picture.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(picture);
}

// Returns the number of learners' answers removed.
int applyPlan(QSqlDatabase &db, const Plan &p, const Release &release)
{
    int removed = 0;
    if (p.renumber) {
        // Negative numbers first, so that no two rows meet on the way.
        exec(db, QStringLiteral("UPDATE TEMY SET TEMA_ID = -TEMA_ID WHERE TEMA_ID > 0"));
        exec(db, QStringLiteral("UPDATE Users SET Tema = -Tema WHERE Tema > 0"));
        for (auto it = p.movedTopic.cbegin(); it != p.movedTopic.cend(); ++it) {
            exec(db, QStringLiteral("UPDATE TEMY SET TEMA_ID = ? WHERE TEMA_ID = ?"), {it.value(), -it.key()});
            exec(db, QStringLiteral("UPDATE Users SET Tema = ? WHERE Tema = ?"), {it.value(), -it.key()});
        }
        exec(db, QStringLiteral("DELETE FROM TEMY WHERE TEMA_ID <= 0"));
        exec(db, QStringLiteral("UPDATE Users SET Tema = 1 WHERE Tema <= 0"));
        // A new topic is ticked for everyone, as for a new user.
        for (int topic : p.newTopics)
            exec(db, QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT ID, ?, 1 FROM Users "
                                    "WHERE true ON CONFLICT DO NOTHING"),
                 {topic});
        exec(db, QStringLiteral("DELETE FROM TEMY_NAMES"));
        for (qsizetype i = 0; i < release.topics.size(); ++i)
            exec(db, QStringLiteral("INSERT INTO TEMY_NAMES (ID, Name) VALUES (?, ?)"), {int(i + 1), release.topics.at(i)});
    }
    auto question = [&](int id) -> const Question & { return release.questions.at(id - 1); };
    auto topicOf = [&](int id) { return p.topicId.value(release.topics.at(question(id).topic - 1)); };
    for (int id : p.reworded) {
        const Question &q = question(id);
        const QStringList v = storedVariants(q);
        exec(db, QStringLiteral("UPDATE AB SET TEMA = ?, vopros = ?, variant1 = ?, variant2 = ?, variant3 = ?, "
                                "variant4 = ?, variant5 = ?, Otvet = ?, Comment = ?, kartinka = ? WHERE ID = ?"),
             {topicOf(id), q.text, v[0], v[1], v[2], v[3], v[4], q.answer, q.comment, pictureValue(q.picture), id});
        // The verdicts were on another question.
        QSqlQuery d = exec(db, QStringLiteral("DELETE FROM Otvety WHERE Vopros_ID = ?"), {id});
        removed += d.numRowsAffected();
    }
    for (int id : p.commentOnly)
        exec(db, QStringLiteral("UPDATE AB SET Comment = ? WHERE ID = ?"), {question(id).comment, id});
    for (int id : p.pictureOnly)
        exec(db, QStringLiteral("UPDATE AB SET kartinka = ? WHERE ID = ?"), {pictureValue(question(id).picture), id});
    // Every other question follows its topic's number.
    if (p.renumber || !p.topicOnly.isEmpty())
        for (const Question &q : release.questions) {
            const int id = (q.ticket - 1) * kPositions + q.position;
            exec(db, QStringLiteral("UPDATE AB SET TEMA = ? WHERE ID = ? AND TEMA <> ?"), {topicOf(id), id, topicOf(id)});
        }
    if (p.signs) {
        exec(db, QStringLiteral("DELETE FROM Znaki"));
        int row = 0;
        for (const Sign &z : release.signs)
            exec(db, QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie, Kartinka) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {++row, z.kind, z.number, z.category, z.title.isNull() ? QStringLiteral("") : z.title,
                  z.description.isNull() ? QStringLiteral("") : z.description, pictureValue(z.svg)});
    }
    exec(db, QStringLiteral("DELETE FROM Istochnik"));
    for (const Question &q : release.questions)
        if (!q.sourceId.isEmpty())
            exec(db, QStringLiteral("INSERT INTO Istochnik (Vopros_ID, Kod) VALUES (?, ?)"),
                 {(q.ticket - 1) * kPositions + q.position, q.sourceId});
    exec(db, QStringLiteral("INSERT INTO Bank (ID, Kategoriya, Reliz, Data) VALUES (1, ?, ?, ?) "
                            "ON CONFLICT (ID) DO UPDATE SET Kategoriya = excluded.Kategoriya, Reliz = excluded.Reliz, "
                            "Data = excluded.Data"),
         {release.category, release.name, importTime()});
    return removed;
}

QString summaryOf(const UpdateResult &r)
{
    if (r.changes.isEmpty())
        return QStringLiteral("Итого: изменений нет.");
    return QStringLiteral("Итого: изменено вопросов: %1, пояснений: %2, рисунков: %3; тем добавлено: %4, убрано: %5; "
                          "удалено ответов учеников: %6.")
        .arg(r.questions)
        .arg(r.comments)
        .arg(r.pictures)
        .arg(r.topicsAdded)
        .arg(r.topicsRemoved)
        .arg(r.answersRemoved);
}

} // namespace

UpdateResult updateBank(const QString &datasetDir, const QString &file, const QString &category, bool dryRun,
                        bool force, QTextStream *progress)
{
    const bool onServer = server::isConnectionString(file);
    const QFileInfo info(file);
    if (!onServer && !info.isFile())
        throw Error(QStringLiteral("%1: no such file").arg(file));
    Connection original(onServer ? file : info.absoluteFilePath(), onServer ? QString() : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    QSqlDatabase &db = original.db();
    QString bankCategory;
    try {
        if (!onServer) { // a server keeps its own files whole
            QSqlQuery check = exec(db, QStringLiteral("PRAGMA quick_check"));
            if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
                throw Error(check.value(0).toString());
        }
        for (const char *table : {"AB", "TEMY_NAMES", "TEMY", "Users", "Otvety"})
            if (!hasTable(db, QLatin1String(table)))
                throw Error(QStringLiteral("no table %1: not a bank of this program").arg(QLatin1String(table)));
        bankCategory = identityOf(db).first;
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: damaged or not a bank: %2").arg(file, e.message()));
    }
    if (!category.isEmpty() && !bankCategory.isEmpty() && category != bankCategory)
        throw Error(QStringLiteral("%1 is a bank of category %2, not %3").arg(file, bankCategory, category));
    const QString wanted = !bankCategory.isEmpty() ? bankCategory : !category.isEmpty() ? category : QStringLiteral("A_B");
    const QStringList held = categoriesOf(datasetDir);
    if (!held.isEmpty() && !held.contains(wanted))
        throw Error(QStringLiteral("%1 is a bank of category %2; the data set %3 holds %4 only")
                        .arg(file, wanted, datasetDir, held.join(QStringLiteral(", "))));
    const Release release = readRelease(datasetDir, wanted, progress);

    // From here on no learner's answer may land in the file unseen.
    try {
        control(db, dialect::beginWrite(db));
        // On a server, the bank's tables and the learners' answers are held
        // for the one transaction the update is written in.
        if (onServer)
            control(db, QStringLiteral("LOCK TABLE AB, TEMY_NAMES, TEMY, Users, Otvety IN SHARE ROW EXCLUSIVE MODE"));
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: cannot lock the database (is the program writing to it?): %2").arg(file, e.message()));
    }
    const Stored old = readStored(db);
    if (const auto order = compareReleases(release.name, old.release); order && *order < 0 && !force)
        throw Error(QStringLiteral("the data set's release %1 is older than the bank's %2 (use --force to update anyway)")
                        .arg(release.name, old.release));
    Plan plan = planUpdate(old, release);
    const bool unchanged = plan.result.changes.isEmpty() && release.name == old.release && old.hasSourceIds;
    // In place, in the one transaction that holds the lock: SQLite's journal
    // (or the server) gives all or nothing, and a program that has the file
    // open waits for the lock and then goes on with the new bank.
    if (!dryRun && !unchanged) {
        try {
            if (!onServer)
                upgradeSchema(db);
            plan.result.answersRemoved = applyPlan(db, plan, release);
            control(db, QStringLiteral("COMMIT"));
        } catch (const Error &e) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw Error(QStringLiteral("%1: %2").arg(file, e.message()));
        }
        plan.result.summary = summaryOf(plan.result);
        return plan.result;
    }
    if (dryRun)
        for (int id : plan.reworded) {
            QSqlQuery c = exec(db, QStringLiteral("SELECT count(*) FROM Otvety WHERE Vopros_ID = ?"), {id});
            if (c.next())
                plan.result.answersRemoved += c.value(0).toInt();
        }
    control(db, QStringLiteral("ROLLBACK"));
    plan.result.summary = summaryOf(plan.result);
    return plan.result;
}

} // namespace bank
