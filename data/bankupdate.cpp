/*
 * Brings a stored question bank to the content of another release while keeping the learners'
 * answers to questions that stayed the same. readStored loads the bank into memory, planUpdate
 * compares it with the release without writing, and applyPlan carries the plan out.
 * updateInTransaction runs these three steps behind checks on release order and on the number of
 * resets, and relies on its caller for the transaction. updateFromInstalled is such a caller: it
 * reads the content from one SQLite file and updates another. Questions are matched by their
 * place, the ID made from ticket and position, and topics by their title.
 */
#include "data/bankupdate.h"

#include "data/bankshape.h"
#include "data/dialect.h"
#include "data/errors.h"
#include "data/schema.h"
#include "data/server.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace bank {

namespace {

// One question place as the database has it. A place that AB has no row for keeps these defaults:
// topic 0 and an empty list of variants.
struct Slot {
    int topic = 0;
    QString text;
    QStringList variants; // as stored: five, the unused ones empty
    int answer = 0;
    QString comment;
    QByteArray picture;
    QString sourceId;
    QString pictureName;
};

// The whole bank in memory, the "old" side of the comparison.
struct Stored {
    QString category, release;
    QList<Sign> signs;
    QList<Fine> fines;
    // Sorted by stored number, which readBankContent needs to number the topics in ID order.
    QMap<int, QString> topics;
    // One more than the 800 questions, so that a question's ID is its index; index 0 stays unused.
    QVector<Slot> places = QVector<Slot>(kQuestions + 1);
    // Set once a single usable row is found, so an existing but empty table counts as having none.
    bool hasSourceIds = false;
    bool hasPictureNames = false;
    QHash<QString, QString> pictureWords;
};

// Tables that an older file may lack are looked for first; without them the lists stay empty and
// the flags false, and the bank can still be compared.
Stored readStored(QSqlDatabase &db)
{
    Stored s;
    std::tie(s.category, s.release) = identityOf(db);
    QSqlQuery t = server::run(db, QStringLiteral("SELECT ID, Name FROM TEMY_NAMES"));
    while (t.next())
        s.topics.insert(t.value(0).toInt(), t.value(1).toString());
    QSqlQuery q =
        server::run(db, QStringLiteral("SELECT ID, TEMA, vopros, variant1, variant2, variant3, variant4, variant5, "
                                       "Otvet, Comment, kartinka FROM AB"));
    while (q.next()) {
        const int id = q.value(0).toInt();
        // The ID becomes an index into places, so a row outside 1 to 800 is passed over.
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
        // The order matters: planUpdate compares the lists as wholes, and the same signs in
        // another order would count as a change.
        QSqlQuery z = server::run(
            db, QStringLiteral("SELECT Vid, Nomer, Kategoriya, Nazvanie, Opisanie, Kartinka FROM Znaki ORDER BY ID"));
        while (z.next())
            s.signs.append({z.value(0).toString(), z.value(1).toString(), z.value(2).toString(), z.value(3).toString(),
                            z.value(4).toString(), z.value(5).toByteArray()});
    }
    if (hasTable(db, QStringLiteral("Kartinki"))) {
        QSqlQuery k = server::run(db, QStringLiteral("SELECT Vopros_ID, Kod FROM Kartinki"));
        while (k.next())
            if (const int id = k.value(0).toInt(); id >= 1 && id <= kQuestions) {
                s.places[id].pictureName = k.value(1).toString();
                s.hasPictureNames = true;
            }
        QSqlQuery o = server::run(db, QStringLiteral("SELECT Kod, Tekst FROM Opisaniya"));
        while (o.next())
            s.pictureWords.insert(o.value(0).toString(), o.value(1).toString());
    }
    if (hasTable(db, QStringLiteral("Shtrafy"))) {
        QSqlQuery f = server::run(db, QStringLiteral("SELECT Statya, Tekst, Nakazanie FROM Shtrafy ORDER BY ID"));
        while (f.next())
            s.fines.append({f.value(0).toString(), f.value(1).toString(), f.value(2).toString()});
    }
    if (hasTable(db, QStringLiteral("Istochnik"))) {
        QSqlQuery i = server::run(db, QStringLiteral("SELECT Vopros_ID, Kod FROM Istochnik"));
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

// AB has five variant columns, and applyPlan reads v[0] to v[4]. Two variants "да", "нет" become
// "да", "нет" and three empty strings.
QStringList storedVariants(const Question &q)
{
    QStringList v = q.variants;
    while (v.size() < 5)
        v << QString();
    return v;
}

// A text without its spaces: an edit of spaces alone (doubled, at an end, a
// line break, a no-break space) leaves the question what it was.
QString spaceless(const QString &text)
{
    QString letters;
    letters.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            letters += c;
    return letters;
}

// Each text is stripped on its own, so a word that moves from one variant to the next still shows:
// "a b", "c" gives "ab", "c", while "a", "b c" gives "a", "bc".
QStringList spaceless(const QStringList &texts)
{
    QStringList letters;
    for (const QString &text : texts)
        letters << spaceless(text);
    return letters;
}

// ID 21 is (21 - 1) / 20 + 1 = ticket 2 and (21 - 1) % 20 + 1 = question 1.
QString slotName(int id)
{
    return QStringLiteral("Билет %1, вопрос %2").arg(ticketOf(id)).arg(positionOf(id));
}

// All that is decided before the first write, so that a dry run and a real update report the same
// changes.
struct Plan {
    UpdateResult result;
    bool renumber = false;
    QHash<QString, int> topicId; // title -> its number in the updated bank
    QMap<int, int> movedTopic;   // old number -> new one, when renumbered
    QList<int> newTopics;        // numbers of topics the bank did not have
    // Question IDs. One in reworded is in none of the other four, as its whole row is rewritten;
    // those four may share an ID.
    QList<int> reworded, respaced, commentOnly, pictureOnly, topicOnly;
    bool signs = false; // the reference of signs and markings is replaced
    bool fines = false; // so is the list of fines
};

// Topics come first, because the lines about questions depend on which titles are old and which
// are new.
Plan planUpdate(const Stored &old, const BankContent &release)
{
    Plan p;
    p.result.release = release.name;
    QSet<QString> oldNames;
    for (const QString &name : old.topics)
        oldNames.insert(name);
    const QSet<QString> newNames(release.topics.cbegin(), release.topics.cend());
    // Numbers are given afresh when the titles differ, or when two stored topics share one title
    // (four rows, three names). The same titles in another order keep the stored numbers, and with
    // them the learners' ticks.
    p.renumber = oldNames != newNames || oldNames.size() != old.topics.size();
    if (p.renumber) {
        // A topic's number is its place in the release, from 1. Stored 1 A, 2 B, 3 C against the
        // release A, C, D gives the moves 1 to 1 and 3 to 2, B removed, and D new as 3.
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
        // The stored numbers stay in force, whatever order the release lists its topics in.
        for (auto it = old.topics.cbegin(); it != old.topics.cend(); ++it)
            p.topicId.insert(it.value(), it.key());
    }

    QStringList slotLines;
    for (const Question &q : release.questions) {
        const int id = questionId(q.ticket, q.position);
        const Slot &was = old.places.at(id);
        // Topic numbers in a release start at 1, so 0 would be out of range here.
        const QString title = release.topics.at(q.topic - 1);
        // The same question: the data set's id where both have one, and in
        // any case the same text, variants and right answer.
        const bool sameId = was.sourceId.isEmpty() || q.sourceId.isEmpty() || was.sourceId == q.sourceId;
        // Comment, picture and topic are left out: a change in those does not alter what the
        // learner answered, and the verdict stands. An id missing on either side does not make the
        // questions differ.
        const bool same = sameId && spaceless(was.text) == spaceless(q.text) &&
                          spaceless(was.variants) == spaceless(storedVariants(q)) && was.answer == q.answer;
        // The full row will be written, so the finer differences are not looked for and the
        // question gets one line.
        if (!same) {
            p.reworded << id;
            slotLines << slotName(id) + QStringLiteral(": изменён вопрос");
            continue;
        }
        // The texts matched without their spaces, so a difference found here lies in the spaces.
        if (was.text != q.text || was.variants != storedVariants(q)) {
            p.respaced << id;
            slotLines << slotName(id) + QStringLiteral(": изменены только пробелы");
        }
        if (was.comment != q.comment) {
            p.commentOnly << id;
            slotLines << slotName(id) + QStringLiteral(": изменено пояснение");
        }
        // A null and an empty picture compare as equal.
        if (was.picture != q.picture) {
            p.pictureOnly << id;
            slotLines << slotName(id) + QStringLiteral(": изменён рисунок");
        }
        // A stored topic number with no name gives an empty title, which differs from a named one.
        const QString wasTitle = old.topics.value(was.topic);
        if (wasTitle != title) {
            p.topicOnly << id;
            // A renamed topic is told once, above; a question moved between
            // topics both releases have is told here.
            if (oldNames.contains(title) && newNames.contains(wasTitle))
                slotLines << slotName(id) + QStringLiteral(": изменена тема");
        }
    }
    // Question lines go before the topic lines gathered earlier; signs and fines are added after
    // both.
    p.result.changes = slotLines + p.result.changes;
    // Nothing refers to a sign by its row: the reference is replaced whole.
    if (release.hasSigns && old.signs != release.signs) {
        p.signs = true;
        p.result.changes << QStringLiteral("Знаки и разметка: обновлены (%1)").arg(release.signs.size());
    }
    if (release.hasFines && old.fines != release.fines) {
        p.fines = true;
        p.result.changes << QStringLiteral("Штрафы: обновлены (%1)").arg(release.fines.size());
    }
    // Respaced questions and moved topics have lines in the changes but no count of their own.
    p.result.questions = int(p.reworded.size());
    p.result.comments = int(p.commentOnly.size());
    p.result.pictures = int(p.pictureOnly.size());
    return p;
}

// Question IDs for an IN list: integers only.
QString idList(const QList<int> &ids)
{
    // An empty list gives an empty string, and "IN ()" is not valid everywhere, so callers check
    // for that before.
    QStringList list;
    for (int id : ids)
        list << QString::number(id);
    return list.join(u',');
}

// The learners' answers to these questions.
int answersOf(QSqlDatabase &db, const QList<int> &ids)
{
    if (ids.isEmpty())
        return 0;
    QSqlQuery c =
        server::run(db, QStringLiteral("SELECT count(*) FROM Otvety WHERE Vopros_ID IN (%1)").arg(idList(ids)));
    return c.next() ? c.value(0).toInt() : 0;
}

// A question without a picture gets a typed SQL null, which reads back as a null byte array; the
// isNull checks on pictures depend on this.
QVariant pictureValue(const QByteArray &picture)
{
    return picture.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(picture);
}

// Returns the number of learners' answers removed.
int applyPlan(QSqlDatabase &db, const Plan &p, const BankContent &release)
{
    // Must run inside a transaction: between the steps the tables do not agree with each other.
    int removed = 0;
    if (p.renumber) {
        // Negative numbers first, so that no two rows meet on the way.
        server::run(db, QStringLiteral("UPDATE TEMY SET TEMA_ID = -TEMA_ID WHERE TEMA_ID > 0"));
        server::run(db, QStringLiteral("UPDATE Users SET Tema = -Tema WHERE Tema > 0"));
        // With the moves 1 to 1 and 3 to 2, rows 1, 2 and 3 are now -1, -2 and -3; -1 becomes 1
        // and -3 becomes 2. Without the negative step, 3 would become 2 while the removed topic's
        // row 2 was still there.
        for (auto it = p.movedTopic.cbegin(); it != p.movedTopic.cend(); ++it) {
            server::run(db, QStringLiteral("UPDATE TEMY SET TEMA_ID = ? WHERE TEMA_ID = ?"), {it.value(), -it.key()});
            server::run(db, QStringLiteral("UPDATE Users SET Tema = ? WHERE Tema = ?"), {it.value(), -it.key()});
        }
        // What is still negative belongs to a removed topic (-2 in that example), so its ticks go.
        server::run(db, QStringLiteral("DELETE FROM TEMY WHERE TEMA_ID <= 0"));
        // A learner whose topic was removed falls back to topic 1.
        server::run(db, QStringLiteral("UPDATE Users SET Tema = 1 WHERE Tema <= 0"));
        // A new topic is ticked for everyone, as for a new user.
        for (int topic : p.newTopics)
            server::run(db,
                        QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT ID, ?, 1 FROM Users "
                                       "WHERE true ON CONFLICT DO NOTHING"),
                        {topic});
        // Names are replaced only now, in release order, which gives the same numbers as in
        // topicId.
        server::run(db, QStringLiteral("DELETE FROM TEMY_NAMES"));
        for (qsizetype i = 0; i < release.topics.size(); ++i)
            server::run(db, QStringLiteral("INSERT INTO TEMY_NAMES (ID, Name) VALUES (?, ?)"),
                        {int(i + 1), release.topics.at(i)});
    }
    // Needs the release to hold its questions in ID order with no gaps: ID 21 is taken from index
    // 20.
    auto question = [&](int id) -> const Question & { return release.questions.at(id - 1); };
    // Goes by title through topicId, so it gives the right number whether the topics were
    // renumbered or kept theirs.
    auto topicOf = [&](int id) { return p.topicId.value(release.topics.at(question(id).topic - 1)); };
    for (int id : p.reworded) {
        const Question &q = question(id);
        const QStringList v = storedVariants(q);
        server::run(
            db,
            QStringLiteral("UPDATE AB SET TEMA = ?, vopros = ?, variant1 = ?, variant2 = ?, variant3 = ?, "
                           "variant4 = ?, variant5 = ?, Otvet = ?, Comment = ?, kartinka = ? WHERE ID = ?"),
            {topicOf(id), q.text, v[0], v[1], v[2], v[3], v[4], q.answer, q.comment, pictureValue(q.picture), id});
    }
    // The verdicts were on other questions: one statement for them all.
    if (!p.reworded.isEmpty()) {
        // The log in Istoriya is left alone. Its highest ID becomes the mark in Izmeneniya, and
        // changesNotAnswered looks for answers logged after it; a question reworded again gets a
        // later mark.
        QSqlQuery d =
            server::run(db, QStringLiteral("DELETE FROM Otvety WHERE Vopros_ID IN (%1)").arg(idList(p.reworded)));
        // The number of deleted verdicts, the same thing that answersOf counts for a dry run.
        removed = d.numRowsAffected();
        // Offered to every learner until he has answered each once since.
        for (int id : p.reworded)
            server::run(
                db,
                QStringLiteral("INSERT INTO Izmeneniya (Vopros_ID, Reliz, Istoriya_ID) "
                               "VALUES (?, ?, (SELECT coalesce(max(ID), 0) FROM Istoriya)) ON CONFLICT (Vopros_ID) "
                               "DO UPDATE SET Reliz = excluded.Reliz, Istoriya_ID = excluded.Istoriya_ID"),
                {id, release.name});
    }
    // The verdicts stand: only the spacing is new.
    for (int id : p.respaced) {
        // Comment, picture and topic are not written here: if they changed as well, the ID is also
        // in their lists.
        const QStringList v = storedVariants(question(id));
        server::run(db,
                    QStringLiteral("UPDATE AB SET vopros = ?, variant1 = ?, variant2 = ?, variant3 = ?, variant4 = ?, "
                                   "variant5 = ? WHERE ID = ?"),
                    {question(id).text, v[0], v[1], v[2], v[3], v[4], id});
    }
    for (int id : p.commentOnly)
        server::run(db, QStringLiteral("UPDATE AB SET Comment = ? WHERE ID = ?"), {question(id).comment, id});
    for (int id : p.pictureOnly)
        server::run(db, QStringLiteral("UPDATE AB SET kartinka = ? WHERE ID = ?"),
                    {pictureValue(question(id).picture), id});
    // Every other question follows its topic's number.
    if (p.renumber || !p.topicOnly.isEmpty())
        for (const Question &q : release.questions) {
            // After a renumbering even an unchanged question may need this: one in topic C still
            // says 3 when C is now 2. The condition on TEMA leaves rows that are already right
            // untouched, such as those of reworded questions.
            const int id = questionId(q.ticket, q.position);
            server::run(db, QStringLiteral("UPDATE AB SET TEMA = ? WHERE ID = ? AND TEMA <> ?"),
                        {topicOf(id), id, topicOf(id)});
        }
    if (p.signs) {
        server::run(db, QStringLiteral("DELETE FROM Znaki"));
        // IDs run from 1 in release order, so ORDER BY ID gives the same list at the next
        // comparison. Null texts are stored as empty strings, since a null QString would be bound
        // as an SQL null.
        int row = 0;
        for (const Sign &z : release.signs)
            server::run(db,
                        QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie, Kartinka) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {++row, z.kind, z.number, z.category, z.title.isNull() ? QStringLiteral("") : z.title,
                         z.description.isNull() ? QStringLiteral("") : z.description, pictureValue(z.svg)});
    }
    // Called whatever the plan says, because picture names and descriptions are not compared in
    // planUpdate.
    writePictureNames(db, release);
    if (p.fines) {
        server::run(db, QStringLiteral("DELETE FROM Shtrafy"));
        int row = 0;
        for (const Fine &f : release.fines)
            server::run(db, QStringLiteral("INSERT INTO Shtrafy (ID, Statya, Tekst, Nakazanie) VALUES (?, ?, ?, ?)"),
                        {++row, f.article, f.text.isNull() ? QStringLiteral("") : f.text,
                         f.penalty.isNull() ? QStringLiteral("") : f.penalty});
    }
    // Rewritten at each update, so a bank that had no source ids gets them and the next comparison
    // can use them.
    server::run(db, QStringLiteral("DELETE FROM Istochnik"));
    for (const Question &q : release.questions)
        if (!q.sourceId.isEmpty())
            server::run(db, QStringLiteral("INSERT INTO Istochnik (Vopros_ID, Kod) VALUES (?, ?)"),
                        {questionId(q.ticket, q.position), q.sourceId});
    // The bank has a single identity row, ID 1, the one identityOf reads; the upsert also serves a
    // bank that has none yet.
    server::run(
        db,
        QStringLiteral("INSERT INTO Bank (ID, Kategoriya, Reliz, Data) VALUES (1, ?, ?, ?) "
                       "ON CONFLICT (ID) DO UPDATE SET Kategoriya = excluded.Kategoriya, Reliz = excluded.Reliz, "
                       "Data = excluded.Data"),
        {release.category, release.name, importTime()});
    return removed;
}

// Every question's picture has the same name in both (none for no picture).
bool picturesNamedAlike(const Stored &old, const BankContent &to)
{
    // writePictureNames stores no name for a question without a picture, so such a name is taken
    // as empty here; otherwise the bank would seem changed at every run.
    for (const Question &q : to.questions)
        if (old.places.at(questionId(q.ticket, q.position)).pictureName !=
            (q.picture.isNull() ? QString() : q.pictureName))
            return false;
    return true;
}

QString summaryOf(const UpdateResult &r)
{
    // Goes by the lines, not the counts: an update of spacing alone has lines and so gets a
    // summary with zeros.
    if (r.changes.isEmpty())
        return QStringLiteral("Итого: изменений нет.");
    return QStringLiteral("Итого: %1.").arg(countsOf(r));
}

} // namespace

// Names and descriptions are replaced independently, each as a whole and only if the content
// brings them; otherwise the stored ones stay.
void writePictureNames(QSqlDatabase &db, const BankContent &content)
{
    if (!hasTable(db, QStringLiteral("Kartinki")))
        return; // a file the upgrade has not reached: nothing to keep them in
    if (content.hasPictureNames) {
        server::run(db, QStringLiteral("DELETE FROM Kartinki"));
        for (const Question &q : content.questions)
            if (!q.pictureName.isEmpty() && !q.picture.isNull())
                server::run(db, QStringLiteral("INSERT INTO Kartinki (Vopros_ID, Kod) VALUES (?, ?)"),
                            {questionId(q.ticket, q.position), q.pictureName});
    }
    if (!content.pictureWords.isEmpty()) {
        server::run(db, QStringLiteral("DELETE FROM Opisaniya"));
        for (auto it = content.pictureWords.cbegin(); it != content.pictureWords.cend(); ++it)
            server::run(db, QStringLiteral("INSERT INTO Opisaniya (Kod, Tekst) VALUES (?, ?)"), {it.key(), it.value()});
    }
}

// To be called after answersRemoved is filled in, as planUpdate does not set it.
QString countsOf(const UpdateResult &r)
{
    return QStringLiteral("изменено вопросов: %1, пояснений: %2, рисунков: %3; тем добавлено: %4, убрано: %5; "
                          "удалено ответов учеников: %6")
        .arg(r.questions)
        .arg(r.comments)
        .arg(r.pictures)
        .arg(r.topicsAdded)
        .arg(r.topicsRemoved)
        .arg(r.answersRemoved);
}

// Gives -1, 0 or 1 for a older than, equal to or newer than b, and no value if a name cannot be
// ordered.
std::optional<int> compareReleases(const QString &a, const QString &b)
{
    // Equal names need not be tags. Two empty names do not count as equal: they go on to the
    // pattern, fail it and give no value.
    if (a == b && !a.isEmpty())
        return 0;
    // Numbers joined by dots or underscores, a Q before the quarter.
    static const QRegularExpression tag(QStringLiteral("^[vV]?(\\d+(?:[._-]?[qQ]?\\d+)*)$"));
    // A date such as "2026-03-01" fits the tag pattern too, so it has to be ruled out separately.
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression number(QStringLiteral("\\d+"));
    auto parts = [&](const QString &name) -> std::optional<QList<qlonglong>> {
        const auto m = tag.match(name);
        if (!m.hasMatch() || day.match(name).hasMatch())
            return std::nullopt;
        QList<qlonglong> n;
        // "v2025.Q4" gives 2025 and 4. At most 15 digits of a number are used, which fits into 64
        // bits.
        for (const QRegularExpressionMatch &d : number.globalMatch(m.captured(1)))
            n << d.captured(0).left(15).toLongLong();
        return n;
    };
    const auto x = parts(a), y = parts(b);
    if (!x || !y)
        return std::nullopt;
    // Parts are compared as numbers, so 10 is above 9, and a missing part counts as 0: "v2025.Q4"
    // against "v2025.Q4.1" is 2025 = 2025, 4 = 4, 0 < 1, giving -1.
    for (qsizetype i = 0; i < std::max(x->size(), y->size()); ++i) {
        const qlonglong p = x->value(i, 0), q = y->value(i, 0);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

bool hasTable(QSqlDatabase &db, const QString &name)
{
    return !dialect::columnsOf(db, name).isEmpty(); // a table has a column
}

// Category and release, both empty if the table or its row is absent; an empty release means that
// the bank's release is unknown.
std::pair<QString, QString> identityOf(QSqlDatabase &db)
{
    if (!hasTable(db, QStringLiteral("Bank")))
        return {};
    QSqlQuery q = server::run(db, QStringLiteral("SELECT Kategoriya, Reliz FROM Bank WHERE ID = 1"));
    return q.next() ? std::pair{q.value(0).toString(), q.value(1).toString()} : std::pair<QString, QString>{};
}

QString importTime()
{
    // A reproducible build says when its sources were made (in UTC): two
    // builds of one data set then give the same bank byte for byte.
    bool given = false;
    // `given` stays false if the variable is unset or not a whole number, and the local time is
    // used then.
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&given);
    const QDateTime when = given ? QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC) : QDateTime::currentDateTime();
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The reverse of storing: a bank in a database becomes content that can be applied to another one.
BankContent readBankContent(QSqlDatabase &db)
{
    BankContent c;
    std::tie(c.category, c.name) = identityOf(db);
    const Stored s = readStored(db);
    // Closes gaps in the stored numbers, because Question::topic is a place in the list: stored
    // IDs 2, 5 and 9 become 1, 2 and 3.
    QHash<int, int> topicNumber; // stored ID -> 1..N in ID order
    for (auto it = s.topics.cbegin(); it != s.topics.cend(); ++it) {
        c.topics << it.value();
        topicNumber.insert(it.key(), int(c.topics.size()));
    }
    // Adds all 800 in ID order, as applyPlan expects when it looks a question up by its ID.
    for (int id = 1; id <= kQuestions; ++id) {
        const Slot &slot = s.places.at(id);
        Question q;
        q.ticket = ticketOf(id);
        q.position = positionOf(id);
        q.topic = topicNumber.value(slot.topic, 0);
        // Real numbers start at 1, so 0 means that the question's topic has no name; reading stops
        // rather than passing on a question without a topic.
        if (q.topic == 0)
            throw Error(QStringLiteral("%1: no topic %2").arg(slotName(id)).arg(slot.topic));
        q.text = slot.text;
        q.variants = slot.variants;
        // Takes off the padding that storedVariants adds. An empty variant between filled ones
        // stays, so the later ones keep their places.
        while (!q.variants.isEmpty() && q.variants.last().isEmpty())
            q.variants.removeLast();
        q.answer = slot.answer;
        q.comment = slot.comment;
        q.picture = slot.picture;
        q.sourceId = slot.sourceId;
        q.pictureName = slot.pictureName;
        c.questions << q;
    }
    c.hasPictureNames = s.hasPictureNames;
    c.pictureWords = s.pictureWords;
    c.signs = s.signs;
    // An empty list counts as not brought, so planUpdate leaves the target's signs alone; the
    // fines work the same way.
    c.hasSigns = !s.signs.isEmpty();
    c.fines = s.fines;
    c.hasFines = !s.fines.isEmpty();
    return c;
}

// The caller begins and ends the transaction. The refusals below are thrown before anything is
// written. A dry run is held to the release order too, but not to the limit on resets.
UpdateResult updateInTransaction(QSqlDatabase &db, const BankContent &to, bool dryRun, bool force, bool allowReset)
{
    const Stored old = readStored(db);
    // The same release name goes through uncompared, so changed content under one name can still
    // be applied.
    if (!force && to.name != old.release) {
        // From "v2025.Q4" to "v2025.Q3" the order is -1 and the update is refused.
        const auto order = compareReleases(to.name, old.release);
        if (order && *order < 0)
            throw Error(QStringLiteral("the release %1 is older than the bank's %2 (use --force to update anyway)")
                            .arg(to.name, old.release));
        // A bank with no recorded release has nothing to compare with and may be updated.
        if (!order && !old.release.isEmpty())
            throw Error(QStringLiteral("the release %1 cannot be compared with the bank's %2: a release is named "
                                       "vYYYY.Qn[.m]; a copy of the data set without git is named by the day it was "
                                       "read (use --force to update anyway)")
                            .arg(to.name, old.release));
    }
    // The limit below is 800 / 4 = 200 reworded questions: 200 pass, 201 need allowReset.
    Plan plan = planUpdate(old, to);
    // A plan that would take a quarter of the bank's statistics is said
    // first: an id-only change of the data set looks like that.
    if (!dryRun && !allowReset && plan.result.questions > kQuestions / 4)
        throw Error(QStringLiteral("the update would reset the answers of %1 of the bank's %2 questions (more than a "
                                   "quarter); see them with --dry-run, and use --allow-reset to update anyway")
                        .arg(plan.result.questions)
                        .arg(kQuestions));
    // No lines of change is not enough: source ids, picture names and picture descriptions produce
    // none, and a bank lacking them must still be written once.
    const bool unchanged = plan.result.changes.isEmpty() && to.name == old.release && old.hasSourceIds &&
                           (!to.hasPictureNames || picturesNamedAlike(old, to)) &&
                           (to.pictureWords.isEmpty() || to.pictureWords == old.pictureWords);
    if (!dryRun && !unchanged) {
        // Comes before applyPlan, which writes to tables that readStored treats as optional. A
        // server's schema is not upgraded here.
        if (!dialect::onServer(db))
            upgradeSchema(db);
        plan.result.answersRemoved = applyPlan(db, plan, to);
        plan.result.written = true;
    } else if (dryRun) {
        // Nothing is deleted in a dry run; the verdicts that would go are counted instead.
        plan.result.answersRemoved = answersOf(db, plan.reworded);
    }
    // Made last, because the text includes answersRemoved.
    plan.result.summary = summaryOf(plan.result);
    return plan.result;
}

// Updates the file `copy` from the file `installed` if that has a newer release of the same
// category. Otherwise just the two release names come back. A refusal is reported in `refused`, a
// failure is thrown as an Error.
InstalledUpdate updateFromInstalled(const QString &copy, const QString &installed,
                                    const std::function<bool(int questions, const QString &release)> &allowReset)
{
    // Connection names are global in Qt, so a fresh one keeps two calls from taking over each
    // other's connections.
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    auto open = [&](const QString &suffix, const QString &path, bool readOnly) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name + suffix);
        // Mode "rw" opens an existing file but does not create a missing one, so a wrong path
        // fails instead of leaving an empty bank.
        db.setDatabaseName(
            QStringLiteral("file:%1?mode=%2").arg(path, readOnly ? QStringLiteral("ro") : QStringLiteral("rw")));
        // Waits up to two seconds for a lock held by another connection before giving up.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000") +
                             (readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        if (!db.open())
            throw databaseError(db.lastError());
        return db;
    };
    InstalledUpdate done;
    // The message is kept until the connections are removed, and thrown after that.
    QString failure;
    {
        try {
            QSqlDatabase source = open(QStringLiteral("-installed"), installed, true);
            QSqlDatabase target = open(QStringLiteral("-copy"), copy, false);
            const auto [category, release] = identityOf(source);
            const auto [copyCategory, copyRelease] = identityOf(target);
            done.installed = release;
            done.copy = copyRelease;
            const auto order = compareReleases(release, copyRelease);
            // No order, as with an unknown release, means no update; so does an equal or older
            // installed one.
            if (category == copyCategory && !category.isEmpty() && order && *order > 0) {
                // Read once, before the target is locked, and used for both rounds of the loop.
                const BankContent content = readBankContent(source);
                // The tool's guard: a plan that resets more than a quarter of
                // the questions is asked first, with no lock held.
                for (bool allowed = false;;) {
                    // IMMEDIATE takes the write lock at the start, so no other writer can change
                    // the file between the trial run and the update in the same transaction.
                    QSqlQuery begin(target);
                    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
                        throw databaseError(begin.lastError());
                    int resets = 0;
                    try {
                        // The first round only counts. With up to 200 resets the update follows at
                        // once; with more, nothing is written and the commit just frees the lock
                        // before the question is asked.
                        if (!allowed)
                            resets = updateInTransaction(target, content, true, false).questions;
                        // The limit was checked here or the caller agreed, so allowReset is passed
                        // as true; the release order is still checked.
                        if (allowed || resets <= kQuestions / 4)
                            done.result = updateInTransaction(target, content, false, false, true);
                        if (!target.commit())
                            throw databaseError(target.lastError());
                    } catch (...) {
                        // Undoes a half-applied plan and frees the lock; the outer handler then
                        // takes the message.
                        QSqlQuery(target).exec(QStringLiteral("ROLLBACK"));
                        throw;
                    }
                    // A result is there only if the update ran and was committed.
                    if (done.result)
                        break;
                    // Without a callback there is nobody to ask, which counts as a refusal.
                    if (!allowReset || !allowReset(resets, release)) {
                        done.refused = resets;
                        break;
                    }
                    // The second round skips the trial run and plans anew from what the file holds
                    // by then.
                    allowed = true;
                }
            }
        } catch (const std::exception &e) {
            const auto *error = dynamic_cast<const Error *>(&e);
            // An Error has its message as a QString; the text of other exceptions is read in the
            // local encoding.
            failure = error ? error->message() : QString::fromLocal8Bit(e.what());
        }
    }
    // Qt wants no QSqlDatabase object or query left on a connection that is removed, which is why
    // source and target live in the inner block.
    QSqlDatabase::removeDatabase(name + QStringLiteral("-installed"));
    QSqlDatabase::removeDatabase(name + QStringLiteral("-copy"));
    if (!failure.isEmpty())
        throw Error(QStringLiteral("Банк вопросов не обновлён до установленного выпуска: %1").arg(failure));
    return done;
}

} // namespace bank
