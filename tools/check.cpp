/*
 * Judges a bank without changing it and gathers what is wrong as lines of text, with counts beside
 * them. checkBank() opens the bank read-only, then checkSchema() compares its objects with those
 * of a schema freshly created in memory. That step has to come first: its two results, the objects
 * present and the tables complete enough to query, decide which of the row checks run. Topics are
 * read before questions, which refer to them. Faults in the content become violations and the
 * check goes on; a bank that cannot be opened or listed at all ends it with an Error.
 */
#include "tools/bank.h"
#include "tools/bankdb.h"
#include "tools/bankrules.h"

#include "data/bankshape.h"
#include "data/citations.h"
#include "data/dialect.h"
#include "data/errors.h"
#include "data/server.h"
#include "data/picture.h"
#include "data/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QUrl>

namespace bank {

// ---------------------------------------------------------------- check

namespace {

// One entry of a database's catalogue. For an index or a trigger, columns stays empty; when error
// is set, columns cannot be relied on.
struct SchemaObject {
    QString type;
    QString name;
    QStringList columns; // tables and views
    QString error;       // a view over a missing table cannot even list its columns
};

// Works in two passes with one query: first the names, then the columns of each table and view.
// Names keep their spelling and callers fold them, while columns are lowered here so that they
// compare without regard to case.
QList<SchemaObject> schemaObjects(QSqlDatabase &db)
{
    QList<SchemaObject> objects;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")))
        throw Error(q.lastError().text());
    while (q.next())
        objects.append({q.value(0).toString(), q.value(1).toString(), {}, {}});
    q.finish();
    for (SchemaObject &o : objects) {
        if (o.type != QLatin1String("table") && o.type != QLatin1String("view"))
            continue;
        // A name from the database itself, quoted as an identifier.
        QString quoted = o.name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        // A failure is kept with its object and does not stop the listing. next() then returns
        // false at once, and the columns stay empty.
        if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
            o.error = q.lastError().text();
        while (q.next())
            o.columns << q.value(1).toString().toLower();
    }
    return objects;
}

// The same for a server's database: its tables, views, indexes and triggers.
QList<SchemaObject> serverSchemaObjects(QSqlDatabase &db)
{
    QList<SchemaObject> objects;
    QSqlQuery q(db);
    // Every table_type but VIEW counts as a table. DISTINCT is needed because
    // information_schema.triggers has a row for each event of a trigger, so one firing on INSERT
    // and UPDATE would be listed twice.
    if (!q.exec(
            QStringLiteral("SELECT CASE table_type WHEN 'VIEW' THEN 'view' ELSE 'table' END, table_name "
                           "FROM information_schema.tables WHERE table_schema = current_schema() "
                           "UNION ALL SELECT 'index', indexname FROM pg_indexes WHERE schemaname = current_schema() "
                           "UNION ALL SELECT DISTINCT 'trigger', trigger_name FROM information_schema.triggers "
                           "WHERE trigger_schema = current_schema()")))
        throw Error(q.lastError().text());
    while (q.next())
        objects.append({q.value(0).toString(), q.value(1).toString().toLower(), {}, {}});
    for (SchemaObject &o : objects) {
        if (o.type != QLatin1String("table") && o.type != QLatin1String("view"))
            continue;
        QSqlQuery c(db);
        c.prepare(QStringLiteral("SELECT lower(column_name) FROM information_schema.columns "
                                 "WHERE table_schema = current_schema() AND table_name = ?"));
        c.addBindValue(o.name);
        if (!c.exec())
            o.error = c.lastError().text();
        while (c.next())
            o.columns << c.value(0).toString();
    }
    return objects;
}

// Takes the expected schema from createSchema() itself, so no second list of tables has to be kept
// in step. The result holds plain copies and outlives the database in memory, which goes with its
// connection on return.
QList<SchemaObject> referenceSchema(SchemaPart part)
{
    // A file: the first release's schema, as the program upgrades an older
    // bank itself. A server: the whole, as a learner's role may not.
    const auto memory = connectTo(QStringLiteral(":memory:"));
    QSqlDatabase db = memory->database();
    createSchema(db, part);
    return schemaObjects(db);
}

// The schema against the reference, and the file's own integrity. Fills
// byName with what is there; returns the tables whose rows can be checked.
QSet<QString> checkSchema(QSqlDatabase &db, bool onServer, const QString &file, QHash<QString, SchemaObject> &byName,
                          QStringList &v)
{
    // Without this listing nothing else can be judged, so a failure here ends the check, with the
    // bank's name put in front.
    QList<SchemaObject> present;
    try {
        present = onServer ? serverSchemaObjects(db) : schemaObjects(db);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: %2").arg(file, e.message()));
    }
    // Keyed by the lowered name, whereas usable below keeps the reference's spelling. That is why
    // later lookups ask byName for "znaki" but usable for "AB".
    for (const SchemaObject &o : present)
        byName.insert(o.name.toLower(), o);
    QSet<QString> usable; // tables whose rules can be checked
    // The loop runs over the reference, so further objects in the bank are not reported.
    for (const SchemaObject &want : referenceSchema(onServer ? SchemaPart::Whole : SchemaPart::FirstRelease)) {
        const auto found = byName.constFind(want.name.toLower());
        // A name held by another kind of object, such as a view where a table belongs, counts as
        // missing.
        if (found == byName.constEnd() || found->type != want.type) {
            v << QStringLiteral("schema: %1 %2 missing").arg(want.type, want.name);
            continue;
        }
        if (!found->error.isEmpty()) {
            v << QStringLiteral("schema: %1 %2 cannot be read: %3").arg(want.type, want.name, found->error);
            continue;
        }
        // Each missing column gets its own line, and one is enough to keep the table out of
        // usable, since the row checks name their columns and would fail on it.
        bool complete = true;
        for (const QString &column : want.columns)
            if (!found->columns.contains(column)) {
                v << QStringLiteral("schema: %1 %2 has no column %3").arg(want.type, want.name, column);
                complete = false;
            }
        if (complete)
            usable << want.name;
    }

    {
        // quick_check answers with the single row "ok" or with a row for each problem; the first
        // of these is the one reported.
        QSqlQuery q(db);
        // A server keeps its own files whole; the file's are looked at.
        if (!onServer && q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() &&
            q.value(0).toString() != QLatin1String("ok"))
            v << QStringLiteral("database: damaged (%1)").arg(q.value(0).toString());
    }

    return usable;
}

// Returns the titles by number for the checks that follow, including topics that were themselves
// found wrong.
QMap<int, QString> checkTopics(QSqlDatabase &db, QStringList &v)
{
    QMap<int, QString> topics;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT ID, Name FROM TEMY_NAMES ORDER BY ID")))
        v << QStringLiteral("TEMY_NAMES cannot be read: %1").arg(q.lastError().text());
    while (q.next()) {
        // Text that is no number, or NULL, turns into 0 and is caught by the test for id < 1; the
        // message shows the value as stored.
        const int id = q.value(0).toInt();
        topics.insert(id, q.value(1).toString());
        if (id < 1)
            v << QStringLiteral("topic %1: topic numbers start at 1").arg(q.value(0).toString());
        else if (q.value(1).toString().trimmed().isEmpty())
            v << QStringLiteral("topic %1: no title").arg(id);
    }
    if (topics.isEmpty())
        v << QStringLiteral("TEMY_NAMES holds no topics");
    // The map is sorted, so its last key is the highest number. With topics 1, 2 and 4, last is 4
    // and topic 3 is reported; a topic missing after the highest one cannot be noticed here.
    const int last = topics.isEmpty() ? 0 : topics.lastKey();
    for (int id = 1; id < last; ++id)
        if (!topics.contains(id))
            v << QStringLiteral("topic %1 missing: topics are numbered 1..N without gaps").arg(id);
    return topics;
}

// Reads AB once, judging each row by itself and noting its slot and topic, then uses those notes
// for what only the whole table can show: the total, empty or doubled slots, and topics without
// questions.
void checkQuestions(QSqlDatabase &db, const QSet<QString> &usable, const QMap<int, QString> &topics, CheckResult &r)
{
    QStringList &v = r.violations;
    QHash<int, int> perTopic;
    // Positions stay far below 100, so each slot has its own key: ticket 3, position 5 is 305.
    QMap<int, QList<int>> places; // ticket * 100 + position -> IDs
    QSqlQuery q(db);
    // Rows are read once, in order; forward-only keeps the query from caching them, pictures and
    // all.
    q.setForwardOnly(true);
    // Texts are read only up to one character past their cap.
    const QString text = QStringLiteral("substr(%1, 1, %2)");
    // One character more is enough to tell an overlong text: with the cap of 4000, 4001 characters
    // arrive and the rest is left unread.
    QStringList texts{text.arg(QStringLiteral("vopros")).arg(maxQuestionText + 1)};
    for (int i = 1; i <= 5; ++i)
        texts << text.arg(QStringLiteral("variant%1").arg(i)).arg(maxQuestionText + 1);
    texts << text.arg(QStringLiteral("Comment")).arg(maxCommentText + 1);
    // The columns are read by number below: 0 to 3 are ID, ticket, position and topic, 4 the
    // question, 5 to 9 the variants, 10 the explanation, 11 the answer, 12 the picture, 13 whether
    // it is NULL and 14 its length in bytes. A picture past the limit comes back as NULL in 12, so
    // only 13 tells it from no picture.
    if (!q.exec(QStringLiteral("SELECT ID, BILET, NomerPP, TEMA, %1, Otvet, "
                               "CASE WHEN %3 <= %2 THEN kartinka END, "
                               "CASE WHEN kartinka IS NULL THEN 'null' ELSE 'blob' END, %3 FROM AB ORDER BY ID")
                    .arg(texts.join(QStringLiteral(", ")))
                    .arg(picture::maxStoredBytes)
                    .arg(dialect::byteLength(db, QStringLiteral("kartinka")))))
        v << QStringLiteral("AB cannot be read: %1").arg(q.lastError().text());
    while (q.next()) {
        ++r.questions;
        const QString idText = q.value(0).toString();
        const QString who = QStringLiteral("question %1").arg(idText);
        bool okId, okTicket, okPosition;
        const int id = q.value(0).toInt(&okId);
        const int ticket = q.value(1).toInt(&okTicket);
        const int position = q.value(2).toInt(&okPosition);
        // The ID is judged only once ticket and position are in range, as it is computed from
        // them: ticket 40, position 20 gives 39 * 20 + 20 = 800. A row that fails the range tests
        // fills no slot, so the slot it was meant for is reported as missing too.
        if (!okTicket || ticket < 1 || ticket > kTickets)
            v << QStringLiteral("%1: ticket (BILET) %2 is not in 1..40").arg(who, q.value(1).toString());
        else if (!okPosition || position < 1 || position > kPositions)
            v << QStringLiteral("%1: position (NomerPP) %2 is not in 1..20").arg(who, q.value(2).toString());
        else {
            if (!okId || id != questionId(ticket, position))
                v << QStringLiteral("%1: ID is not (BILET - 1) * 20 + NomerPP = %2")
                         .arg(who)
                         .arg(questionId(ticket, position));
            // Noted even if the ID is wrong, because the slot is taken all the same.
            places[ticket * 100 + position] << id;
        }

        bool okTopic;
        const int topic = q.value(3).toInt(&okTopic);
        // Without a usable TEMY_NAMES a topic number cannot be looked up, so it is merely counted.
        if (q.value(3).isNull() || !okTopic)
            v << QStringLiteral("%1: no topic (TEMA)").arg(who);
        else if (usable.contains(QStringLiteral("TEMY_NAMES")) && !topics.contains(topic))
            v << QStringLiteral("%1: topic %2 is not in TEMY_NAMES").arg(who).arg(topic);
        else
            ++perTopic[topic];

        const TextVerdict question = judgeText(q.value(4).toString(), maxQuestionText);
        if (question == TextVerdict::Blank)
            v << QStringLiteral("%1: empty question text (vopros)").arg(who);
        else if (question == TextVerdict::TooLong)
            v << QStringLiteral("%1: question text (vopros) longer than %2 characters").arg(who).arg(maxQuestionText);
        // A blank explanation is allowed; only its length is judged.
        if (judgeText(q.value(10).toString(), maxCommentText) == TextVerdict::TooLong)
            v << QStringLiteral("%1: explanation (Comment) longer than %2 characters").arg(who).arg(maxCommentText);

        QStringList variants;
        for (int i = 1; i <= 5; ++i) {
            // Variant 1 is in column 5, hence 4 + i. The five are collected because the answer in
            // column 11 can only be judged against the whole set.
            variants << q.value(4 + i).toString();
            if (judgeText(variants.last(), maxQuestionText) == TextVerdict::TooLong)
                v << QStringLiteral("%1: variant %2 longer than %3 characters").arg(who).arg(i).arg(maxQuestionText);
        }
        for (const QString &problem : variantsProblems(variants, q.value(11)))
            v << QStringLiteral("%1: %2").arg(who, problem);

        // NULL is no picture; anything else is judged by the window's own rule.
        if (q.value(13).toString() != QLatin1String("null")) {
            ++r.pictures;
            // The length is tested first: for a picture past the limit column 12 is NULL, and
            // judging it would give the wrong reason. The shift by 20 turns bytes into MiB.
            const QString problem = q.value(14).toLongLong() > picture::maxStoredBytes
                                        ? QStringLiteral("is larger than %1 MiB").arg(picture::maxStoredBytes >> 20)
                                        : picture::storedProblem(q.value(12).toByteArray());
            if (!problem.isEmpty())
                v << QStringLiteral("%1: picture (kartinka) %2").arg(who, problem);
        }
    }
    if (r.questions != kQuestions)
        v << QStringLiteral("AB holds %1 questions instead of 800").arg(r.questions);
    // The total alone is not enough: 800 rows with two of them in one slot pass it, yet leave one
    // slot doubled and another empty.
    for (int ticket = 1; ticket <= kTickets; ++ticket)
        for (int position = 1; position <= kPositions; ++position) {
            const QList<int> ids = places.value(ticket * 100 + position);
            const QString slot = QStringLiteral("ticket %1 position %2").arg(ticket).arg(position);
            if (ids.isEmpty())
                v << QStringLiteral("question %1: missing (%2)").arg(questionId(ticket, position)).arg(slot);
            else if (ids.size() > 1) {
                QStringList list;
                for (int id : ids)
                    list << QString::number(id);
                v << QStringLiteral("%1: held by %2 questions (%3)").arg(slot).arg(ids.size()).arg(list.join(u", "));
            }
        }
    // Numbers below 1 are passed over, as checkTopics() has reported them already.
    for (auto it = topics.constBegin(); it != topics.constEnd(); ++it)
        if (it.key() >= 1 && !perTopic.contains(it.key()))
            v << QStringLiteral("topic %1 (\"%2\"): no questions").arg(it.key()).arg(it.value());
}

// Looks tables up in byName, not in usable: a table that is absent is passed over in silence,
// while one that is there but lacks a column makes its query fail and is reported.
void checkIdentity(QSqlDatabase &db, const QHash<QString, SchemaObject> &byName, CheckResult &r)
{
    QStringList &v = r.violations;
    // What the bank says it is (tables an older bank has not got yet).
    if (byName.contains(QStringLiteral("bank"))) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT Kategoriya, Reliz, Data FROM Bank WHERE ID = 1")))
            v << QStringLiteral("Bank cannot be read: %1").arg(q.lastError().text());
        else if (q.next()) {
            r.category = q.value(0).toString();
            r.release = q.value(1).toString();
            r.imported = q.value(2).toString();
        }
    }
    if (byName.contains(QStringLiteral("istochnik"))) {
        QSqlQuery q(db);
        // count(*) takes in every row of Istochnik, count(q.ID) only those whose question exists.
        // With 800 and 797, sourceIds becomes 797 and 3 ids are reported as belonging to no
        // question.
        if (!q.exec(
                QStringLiteral("SELECT count(*), count(q.ID) FROM Istochnik s LEFT JOIN AB q ON q.ID = s.Vopros_ID")) ||
            !q.next())
            v << QStringLiteral("Istochnik cannot be read: %1").arg(q.lastError().text());
        else {
            r.sourceIds = q.value(1).toInt();
            if (q.value(0).toInt() != q.value(1).toInt())
                v << QStringLiteral("Istochnik: %1 id(s) of questions the bank does not hold")
                         .arg(q.value(0).toInt() - q.value(1).toInt());
        }
    }
}

void checkSigns(QSqlDatabase &db, CheckResult &r)
{
    QStringList &v = r.violations;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QSet<QString> seen;
    // As with the questions, a picture past the limit is not fetched, and column 4 tells it from
    // none; column 5 is its length.
    if (!q.exec(QStringLiteral("SELECT Vid, Nomer, Nazvanie, CASE WHEN %2 <= %1 THEN Kartinka END, "
                               "CASE WHEN Kartinka IS NULL THEN 'null' ELSE 'blob' END, %2 FROM Znaki ORDER BY ID")
                    .arg(picture::maxSvgBytes)
                    .arg(dialect::byteLength(db, QStringLiteral("Kartinka")))))
        v << QStringLiteral("Znaki cannot be read: %1").arg(q.lastError().text());
    while (q.next()) {
        const QString kind = q.value(0).toString(), number = q.value(1).toString();
        // Whatever is not "znak" is named and counted as a marking.
        const QString who = QStringLiteral("%1 %2").arg(
            kind == QLatin1String("znak") ? QStringLiteral("sign") : QStringLiteral("marking"), number);
        ++(kind == QLatin1String("znak") ? r.signs : r.markings);
        if (!citations::isNumber(number))
            v << QStringLiteral("%1: the number is not like 1.2, 8.4.3.1 or 8.25д").arg(who);
        // The kind is part of the key, so a sign and a marking may share the number 1.2.
        if (seen.contains(kind + u' ' + number))
            v << QStringLiteral("%1: the number appears twice").arg(who);
        seen.insert(kind + u' ' + number);
        // Only signs need a title; a marking may have an empty one.
        if (kind == QLatin1String("znak") && isBlankText(q.value(2).toString()))
            v << QStringLiteral("%1: no title").arg(who);
        if (q.value(4).toString() != QLatin1String("null")) {
            const QString problem = q.value(5).toLongLong() > picture::maxSvgBytes
                                        ? QStringLiteral("is larger than %1 MiB").arg(picture::maxSvgBytes >> 20)
                                        : picture::svgProblem(q.value(3).toByteArray());
            if (!problem.isEmpty())
                v << QStringLiteral("%1: picture %2").arg(who, problem);
        }
    }
}

// Exactly one row is right: none and several are each reported in their own words.
void checkLastUser(QSqlDatabase &db, QStringList &v)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM INI WHERE Item = 'Last_User'")) || !q.next())
        v << QStringLiteral("INI cannot be read: %1").arg(q.lastError().text());
    else if (q.value(0).toInt() == 0)
        v << QStringLiteral("INI: no \"Last_User\" row");
    else if (q.value(0).toInt() > 1)
        v << QStringLiteral("INI: %1 \"Last_User\" rows; the program reads one").arg(q.value(0).toInt());
}

} // namespace

// Runs the checks in the order they depend on each other and returns the counts together with the
// violations. An Error means the bank could not be examined, not that it is a bad one.
CheckResult checkBank(const QString &file)
{
    const bool onServer = server::isConnectionString(file);
    QString uri = file;
    if (!onServer) {
        const QFileInfo info(file);
        if (!info.isFile())
            throw Error(QStringLiteral("%1: no such file").arg(file));
        // Read-only, so that checking never creates or changes a file.
        uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
    }
    const auto conn = connectTo(uri, QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    QSqlDatabase db = conn->database();
    // A write killed half-way left its journal: the file is whole only once
    // it is rolled back, which takes a writer; a read-only reader is refused.
    const QString journal = file + QStringLiteral("-journal");
    if (!onServer && QFileInfo(journal).size() > 0 &&
        !QSqlQuery(db).exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        throw Error(QStringLiteral("%1: a write to it was interrupted and its journal %2 is left: the file is whole "
                                   "again once the journal is rolled back, as the program or an update does when it "
                                   "opens the file; check changes nothing and reads it only then")
                        .arg(file, journal));
    // On a server, a read-only transaction: checking changes nothing there either.
    if (onServer && !QSqlQuery(db).exec(QStringLiteral("BEGIN TRANSACTION READ ONLY")))
        throw Error(QStringLiteral("%1: %2").arg(file, db.lastError().text()));

    CheckResult r;
    QStringList &v = r.violations;

    QHash<QString, SchemaObject> byName;
    const QSet<QString> usable = checkSchema(db, onServer, file, byName, v);
    // Left empty when the table is not usable; checkQuestions() then looks up no topics and
    // reports none as unused.
    const QMap<int, QString> topics =
        usable.contains(QStringLiteral("TEMY_NAMES")) ? checkTopics(db, v) : QMap<int, QString>();
    r.topics = int(topics.size());
    if (usable.contains(QStringLiteral("AB")))
        checkQuestions(db, usable, topics, r);
    checkIdentity(db, byName, r);
    if (usable.contains(QStringLiteral("AB"))) {
        try {
            // Reads the questions' pictures, so AB has to be usable. A failure costs only these
            // two results and is noted as a violation, and the checks below still run.
            const PictureWords words = readPictureList(db);
            r.withoutWords = words.withoutWords();
            r.described = int(words.words.size());
        } catch (const Error &e) {
            v << QStringLiteral("the pictures' words cannot be read: %1").arg(e.message());
        }
    }
    // Asked of byName, so a bank without this table simply has no signs to check.
    if (byName.contains(QStringLiteral("znaki")))
        checkSigns(db, r);
    if (usable.contains(QStringLiteral("INI")))
        checkLastUser(db, v);
    return r;
}

} // namespace bank
