/*
 * Reads one category of a data set folder, checks it and writes it out as a question bank.
 * importBank picks the target: a server's database, an existing bank that keeps its learners, or a
 * file written under a temporary path first. In each case readRelease first builds the whole
 * release in memory, so a faulty data set is reported before any question is written. Within it
 * TicketReader turns ticket files into questions, and PictureStore resolves and converts the
 * pictures they refer to. Topic numbers are given out while the questions are walked in ticket
 * order, so that order must stay fixed.
 */
#include "tools/bank.h"
#include "tools/bankdb.h"
#include "tools/bankrules.h"
#include "tools/release.h"

#include "data/errors.h"
#include "data/picture.h"
#include "data/server.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextStream>
#include <QtConcurrent>

namespace bank {

// ---------------------------------------------------------------- import

namespace {

// A question as one ticket file gives it. Topic and picture stay as text here because the topic's
// number and the JPEG can only be settled with the other tickets at hand; readRelease fills them
// into q.
struct Source {
    Question q;
    QString topicTitle;
    QString image; // as written in the file
};

// Reads and checks one ticket file. The first fault found throws an Error naming the file and the
// entry or question, so read returns either a full ticket or nothing.
class TicketReader {
public:
    // A ticket file is read only where it lies inside the data set, as pictures are.
    TicketReader(const QString &path, int ticket, const QString &root) : m_path(path), m_root(root), m_ticket(ticket) {}
    QList<Source> read();

private:
    // Being noreturn, it lets the checks below carry on after a failed condition without a return
    // or an else branch.
    [[noreturn]] void fail(const QString &where, const QString &what) const
    {
        throw Error(QStringLiteral("%1: %2: %3").arg(m_path, where, what));
    }
    // Guarantees only that the field is there and is text. An empty string passes, so callers that
    // need content must judge it themselves.
    QString string(const QJsonObject &o, const char *key, const QString &where) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            fail(where, QStringLiteral("\"%1\" missing or not text").arg(QLatin1String(key)));
        return v.toString();
    }
    Source parse(const QJsonObject &o, const QString &where, int position) const;

    QString m_path;
    QString m_root;
    int m_ticket;
};

QList<Source> TicketReader::read()
{
    if (!QFileInfo::exists(m_path))
        throw Error(QStringLiteral("%1: ticket file missing").arg(m_path));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readBoundedFile(m_path, maxTicketFileBytes, m_root), &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("%1: malformed JSON at offset %2: %3")
                        .arg(m_path)
                        .arg(error.offset)
                        .arg(error.errorString()));
    if (!doc.isArray())
        throw Error(QStringLiteral("%1: not a JSON array of questions").arg(m_path));

    // The pattern takes up to three digits and leaves the range to the check below, so "Вопрос 21"
    // is refused with the same message as a title of another form.
    static const QRegularExpression title(QStringLiteral("^\\s*Вопрос\\s+(\\d{1,3})\\s*$"));
    const QJsonArray items = doc.array();
    // The map sorts by position, so entries may stand in the file in any order. entryOf remembers
    // the entry number, counted from 1, that first took a position, for the message about
    // duplicates.
    QMap<int, Source> byPosition;
    QHash<int, int> entryOf;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString entry = QStringLiteral("entry %1").arg(i + 1);
        if (!items.at(i).isObject())
            fail(entry, QStringLiteral("not a JSON object"));
        const QJsonObject o = items.at(i).toObject();
        const QString t = string(o, "title", entry);
        const auto m = title.match(t);
        // A title that does not match becomes position 0, which the range check then refuses.
        const int position = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (position < 1 || position > kPositions)
            fail(entry, QStringLiteral("title \"%1\" is not \"Вопрос N\" with N in 1..20").arg(t));
        const QString where = QStringLiteral("Вопрос %1").arg(position);
        // Must come before the insert, which would silently replace the earlier question.
        if (byPosition.contains(position))
            fail(where, QStringLiteral("appears twice (entries %1 and %2)").arg(entryOf[position]).arg(i + 1));
        byPosition.insert(position, parse(o, where, position));
        entryOf.insert(position, int(i + 1));
    }
    // Positions are within range and distinct by now, so the count alone shows whether one is
    // missing. With 3 and 17 absent the size is 18 and the message lists those two.
    if (byPosition.size() != kPositions) {
        QStringList missing;
        for (int p = 1; p <= kPositions; ++p)
            if (!byPosition.contains(p))
                missing << QStringLiteral("Вопрос %1").arg(p);
        throw Error(QStringLiteral("%1: %2 questions instead of 20; missing %3")
                        .arg(m_path)
                        .arg(byPosition.size())
                        .arg(missing.join(QStringLiteral(", "))));
    }
    return byPosition.values(); // in position order
}

// Turns one JSON object into a question. The ticket and position come from the caller, and what
// the object says about them is only checked against that.
Source TicketReader::parse(const QJsonObject &o, const QString &where, int position) const
{
    static const QRegularExpression ticketRe(QStringLiteral("^\\s*Билет\\s+(\\d{1,3})\\s*$"));
    static const QRegularExpression correctRe(QStringLiteral("^\\s*Правильный ответ:\\s*(\\d{1,3})\\s*$"));
    Source s;
    s.q.ticket = m_ticket;
    s.q.position = position;

    // Catches a ticket file saved under another ticket's name: one holding "Билет 5" but read as
    // ticket 6 stops here.
    const QString ticket = string(o, "ticket_number", where);
    const auto tm = ticketRe.match(ticket);
    if (!tm.hasMatch() || tm.captured(1).toInt() != m_ticket)
        fail(where,
             QStringLiteral("ticket_number \"%1\" does not match the file name (Билет %2)").arg(ticket).arg(m_ticket));

    s.q.text = string(o, "question", where);
    if (const TextVerdict t = judgeText(s.q.text, maxQuestionText); t != TextVerdict::Fine)
        fail(where, t == TextVerdict::Blank
                        ? QStringLiteral("empty question text")
                        : QStringLiteral("question text longer than %1 characters").arg(maxQuestionText));

    const QJsonValue answers = o.value(QLatin1String("answers"));
    if (!answers.isArray())
        fail(where, QStringLiteral("\"answers\" missing or not a list"));
    const QJsonArray list = answers.toArray();
    if (list.size() < 2 || list.size() > 5)
        fail(where, QStringLiteral("%1 answers instead of 2 to 5").arg(list.size()));
    // Collects the numbers of the answers marked correct, counted from 1. With the marks false,
    // true, false the list is just 2, and 2 becomes q.answer.
    QList<int> correct;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString answer = QStringLiteral("answer %1").arg(i + 1);
        // An entry that is not an object converts to an empty one, so it is refused as an answer
        // without text.
        const QJsonObject a = list.at(i).toObject();
        const QJsonValue text = a.value(QLatin1String("answer_text"));
        const QJsonValue right = a.value(QLatin1String("is_correct"));
        const TextVerdict t = judgeText(text.toString(), maxQuestionText);
        if (!text.isString() || t == TextVerdict::Blank)
            fail(where, QStringLiteral("%1 has no text").arg(answer));
        if (t == TextVerdict::TooLong)
            fail(where, QStringLiteral("%1 longer than %2 characters").arg(answer).arg(maxQuestionText));
        // The mark must be a JSON boolean. A text "true" or a number 1 is refused, since toBool
        // would quietly read it as false.
        if (!right.isBool())
            fail(where, QStringLiteral("%1: \"is_correct\" missing or not true/false").arg(answer));
        s.q.variants << text.toString();
        if (right.toBool())
            correct << int(i + 1);
    }
    // None and several are told apart so that the message can list the numbers in conflict.
    if (correct.isEmpty())
        fail(where, QStringLiteral("no answer is marked correct"));
    if (correct.size() > 1) {
        QStringList numbers;
        for (int c : correct)
            numbers << QString::number(c);
        fail(where, QStringLiteral("%1 answers are marked correct (%2); exactly one must be")
                        .arg(correct.size())
                        .arg(numbers.join(QStringLiteral(", "))));
    }
    s.q.answer = correct.first();
    // The field is optional, but when present it must be text and agree with the marks:
    // "Правильный ответ: 2" passes only if the second answer is the one marked.
    if (o.contains(QLatin1String("correct_answer"))) {
        const QString stated = string(o, "correct_answer", where);
        const auto cm = correctRe.match(stated);
        if (!cm.hasMatch() || cm.captured(1).toInt() != s.q.answer)
            fail(where, QStringLiteral("correct_answer \"%1\" disagrees with answer %2 marked correct")
                            .arg(stated)
                            .arg(s.q.answer));
    }

    // The field has to be there, but a blank tip is accepted; only its length is limited.
    s.q.comment = string(o, "answer_tip", where);
    if (judgeText(s.q.comment, maxCommentText) == TextVerdict::TooLong)
        fail(where, QStringLiteral("answer_tip longer than %1 characters").arg(maxCommentText));
    // What check will ask of the bank's row, asked of the file's question.
    if (const QStringList problems = variantsProblems(s.q.variants, s.q.answer); !problems.isEmpty())
        fail(where, problems.first());

    const QJsonValue topic = o.value(QLatin1String("topic"));
    const QJsonArray titles = topic.toArray(); // empty unless a list
    const QJsonValue first = titles.isEmpty() ? QJsonValue() : titles.at(0);
    // Only the first title in the list counts; further ones are ignored.
    if (!first.isString() || isBlankText(first.toString()))
        fail(where, QStringLiteral("\"topic\" missing or without a title"));
    s.topicTitle = first.toString().trimmed(); // a trailing space makes no topic of its own
    if (s.topicTitle.size() > 255)
        fail(where, QStringLiteral("topic title longer than 255 characters"));

    // An empty text is accepted and means no picture. Whether the path can be used is found out
    // later, by PictureStore.
    s.image = string(o, "image", where);

    // The data set's own id; older releases may not carry it.
    const QJsonValue id = o.value(QLatin1String("id"));
    // Without the field sourceId stays unset, and readRelease then skips its test for shared ids.
    // The length is measured before trimming, so surrounding spaces count towards the 64.
    if (!id.isUndefined()) {
        if (!id.isString() || isBlankText(id.toString()) || id.toString().size() > 64)
            fail(where, QStringLiteral("\"id\" is not a text of 1 to 64 characters"));
        s.q.sourceId = id.toString().trimmed();
    }
    return s;
}

// Finds, converts and remembers the pictures of one category. prepare fills the cache in parallel,
// then jpegFor and nameFor answer for each question in turn. jpegFor converts on the spot what the
// cache lacks, so prepare affects speed but not the result.
class PictureStore {
public:
    PictureStore(const QString &imagesDir, const QString &category) : m_dir(imagesDir)
    {
        // The two spellings a reference may have. The order matters to the error message in
        // jpegFor, which names index 1 first.
        m_prefixes << QStringLiteral("./tmp/images/%1/").arg(category) << QStringLiteral("./images/%1/").arg(category);
    }

    // The JPEG bytes for an image reference, or a null array for none.
    // Throws a message without the file and question; the caller adds them.
    QByteArray jpegFor(const QString &ref, ImportSummary &summary)
    {
        if (isNone(ref)) {
            ++summary.withoutPicture;
            return QByteArray();
        }
        const QString name = nameOf(ref);
        if (name.isEmpty())
            throw Error(QStringLiteral("picture path \"%1\" is not under %2 or %3")
                            .arg(ref, m_prefixes.at(1), m_prefixes.at(0)));
        // Failed conversions are cached too, so a broken picture used by several questions is read
        // once.
        auto cached = m_cache.constFind(name);
        if (cached == m_cache.constEnd())
            cached = m_cache.insert(name, convert(name));
        // For a missing file the error field holds just the path, and the sentence is built here,
        // where the reference is known. In other cases it is already a finished message.
        if (!cached->error.isEmpty())
            throw Error(cached->missing ? QStringLiteral("picture \"%1\" missing (no file %2)").arg(ref, cached->error)
                                        : cached->error);
        // Counts uses, not files: one converted picture shown by three questions adds three to
        // picturesConverted.
        ++(cached->converted ? summary.picturesConverted : summary.picturesKept);
        return cached->jpeg;
    }

    // The picture's name in the data set: its file's name without the
    // extension (the data set names them by their MD5); empty for none.
    QString nameFor(const QString &ref) const
    {
        // Only the last extension is dropped, so "abc.def.jpg" gives "abc.def". A reference
        // outside the folder also gives an empty name, which is why readRelease calls jpegFor
        // first and lets it throw.
        return isNone(ref) ? QString() : QFileInfo(nameOf(ref)).completeBaseName();
    }

    // Converts the pictures of these references at once, on every core; the
    // database is still written by one thread, in the tickets' order, and a
    // failure is reported there, at its question, as if met in turn.
    void prepare(const QStringList &refs)
    {
        // Each name is listed once, however many questions share it. References outside the folder
        // are left out here and refused by jpegFor at their question.
        QStringList names;
        for (const QString &ref : refs) {
            const QString name = isNone(ref) ? QString() : nameOf(ref);
            if (!name.isEmpty() && !m_cache.contains(name) && !names.contains(name))
                names << name;
        }
        // blockingMapped returns the results in the order of its input, which lets the loop below
        // pair them by index. The worker threads only call convert; the cache is filled afterwards
        // on the calling thread, so it needs no lock.
        const QList<Picture> done =
            QtConcurrent::blockingMapped(names, [this](const QString &name) { return convert(name); });
        for (qsizetype i = 0; i < names.size(); ++i)
            m_cache.insert(names.at(i), done.at(i));
    }

private:
    struct Picture {
        QByteArray jpeg;
        bool converted = false;
        QString error;        // why it cannot be stored; empty when it can
        bool missing = false; // error holds the path that does not exist
    };

    static bool isNone(const QString &ref) { return ref.isEmpty() || ref == QLatin1String("./images/no_image.jpg"); }

    // The file name in the images folder; empty for a path outside it.
    QString nameOf(const QString &ref) const
    {
        // For category A_B, "./images/A_B/x.jpg" gives "x.jpg". A reference with neither prefix
        // leaves the name empty.
        QString name;
        for (const QString &prefix : m_prefixes)
            if (ref.startsWith(prefix))
                name = ref.mid(prefix.size());
        // Leaves only plain names directly in the images folder; anything with a separator or a
        // dot entry counts as outside it.
        if (name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..") || name == QLatin1String("."))
            return {};
        return name;
    }

    // Safe on any thread: reads one file and converts it.
    Picture convert(const QString &name) const
    {
        // Errors travel inside the Picture instead of being thrown, because an exception from a
        // worker would end prepare before the question concerned is known.
        Picture picture;
        const QString path = QDir(m_dir).filePath(name);
        if (!QFileInfo::exists(path)) {
            picture.error = path;
            picture.missing = true;
            return picture;
        }
        try {
            // The size limit and the images folder are passed along, so both are applied before
            // any decoding.
            const QByteArray bytes = readBoundedFile(path, picture::maxSourceBytes, m_dir); // names the file itself
            try {
                picture.jpeg = pictureAsJpeg(bytes, &picture.converted);
            } catch (const Error &e) {
                // A conversion error does not name the file, so the path is added here; the outer
                // handler takes the reader's message as it is.
                picture.error = QStringLiteral("picture %1: %2").arg(path, e.message());
            }
        } catch (const Error &e) {
            picture.error = e.message();
        }
        return picture;
    }

    QString m_dir;
    QStringList m_prefixes;
    QHash<QString, Picture> m_cache; // a picture may serve several questions
};

QString ticketFile(const QString &ticketsDir, int ticket)
{
    return QDir(ticketsDir).filePath(QStringLiteral("Билет %1.json").arg(ticket));
}

} // namespace

// Tries the README files, then git, then falls back to today's date, so a name always comes back
// unless reading a README throws. The first source that gives one wins.
QString releaseOf(const QString &datasetDir)
{
    // "release 2026_q2.0" in the data set's README, as its copies state it.
    static const QRegularExpression stated(
        QStringLiteral("\\b(?:release|релиз|выпуск)\\s+([vV]?[0-9][0-9A-Za-z_.\\-]{0,63})"),
        QRegularExpression::CaseInsensitiveOption);
    for (const char *name : {"README.md", "README"}) {
        const QString path = QDir(datasetDir).filePath(QLatin1String(name));
        if (!QFileInfo(path).isFile())
            continue;
        const auto m = stated.match(QString::fromUtf8(readBoundedFile(path, 1 << 20, datasetDir)));
        if (m.hasMatch()) {
            // The pattern allows dots and hyphens inside a name, so a name ending a sentence
            // brings its full stop along: "2026_q2.0." is cut back to "2026_q2.0".
            QString release = m.captured(1);
            while (release.endsWith(u'.') || release.endsWith(u'-')) // the end of its sentence
                release.chop(1);
            return release;
        }
    }
    // A git checkout names its release by its tag. One another user owns
    // (a shared copy) git refuses unless told it is safe: it is named so, by
    // its real path, and its own config may start no monitor program.
    if (QFileInfo(QDir(datasetDir).filePath(QStringLiteral(".git"))).exists()) {
        QProcess git;
        git.start(QStringLiteral("git"),
                  {QStringLiteral("-c"), QStringLiteral("safe.directory=") + QFileInfo(datasetDir).canonicalFilePath(),
                   QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false"), QStringLiteral("-C"), datasetDir,
                   QStringLiteral("describe"), QStringLiteral("--tags"), QStringLiteral("--always")});
        // Git is given ten seconds. If it is not installed, fails or takes longer, the date below
        // is used instead. Because of --always, a checkout without tags gives an abbreviated
        // commit id.
        if (git.waitForFinished(10000) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0) {
            const QString tag = QString::fromUtf8(git.readAllStandardOutput()).trimmed();
            // Holds the tag to the same 64 characters the README pattern allows, and to one line.
            if (!tag.isEmpty() && tag.size() <= 64 && !tag.contains(u'\n'))
                return tag;
        }
    }
    return QDate::currentDate().toString(Qt::ISODate);
}

// Checks that the category is a plain folder name and that its ticket files exist, without opening
// them. The name check comes first because the category becomes part of the paths for tickets and
// pictures; letters, digits and underscores leave no room for a separator.
void requireTickets(const QString &datasetDir, const QString &category)
{
    static const QRegularExpression categoryRe(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!categoryRe.match(category).hasMatch())
        throw Error(QStringLiteral("category \"%1\" is not a folder name like A_B").arg(category));
    const QString ticketsDir = QDir(datasetDir).filePath(QStringLiteral("questions/%1/tickets").arg(category));
    if (!QFileInfo(ticketsDir).isDir())
        throw Error(QStringLiteral("%1: no such folder (is %2 the root of the data set?)").arg(ticketsDir, datasetDir));
    for (int t = 1; t <= kTickets; ++t)
        if (!QFileInfo::exists(ticketFile(ticketsDir, t)))
            throw Error(QStringLiteral("%1: ticket file missing").arg(ticketFile(ticketsDir, t)));
}

// Works in two passes over the tickets. The first reads them all and collects the picture
// references, so that the slow conversion can run in parallel. The second walks them in order to
// number topics, compare ids and attach pictures, and it is there that errors surface.
Release readRelease(const QString &datasetDir, const QString &category, QTextStream *progress)
{
    // Fail on a missing ticket before any picture is converted.
    requireTickets(datasetDir, category);
    const QDir root(datasetDir);
    const QString ticketsDir = root.filePath(QStringLiteral("questions/%1/tickets").arg(category));
    const QString imagesDir = root.filePath(QStringLiteral("images/%1").arg(category));

    Release release;
    release.category = category;
    release.name = releaseOf(datasetDir);
    PictureStore pictures(imagesDir, category);
    // Every ticket read first; a broken one fails in its turn below.
    QList<QList<Source>> tickets(kTickets + 1);
    // One element more than there are tickets, so that the index is the ticket number itself;
    // element 0 stays unused.
    QList<QString> ticketErrors(kTickets + 1);
    QStringList refs;
    for (int t = 1; t <= kTickets; ++t) {
        try {
            tickets[t] = TicketReader(ticketFile(ticketsDir, t), t, datasetDir).read();
            for (const Source &s : std::as_const(tickets[t]))
                refs << s.image;
        } catch (const Error &e) {
            // Kept back instead of thrown, so that a picture fault in an earlier ticket is
            // reported first. Tickets after this one stay empty, but the second pass throws here
            // before it reaches them.
            ticketErrors[t] = e.message();
            break; // the reading ends there
        }
    }
    pictures.prepare(refs);
    QHash<QString, int> topicIds;
    // A data set's id is a digest of a question's text and answers: the same
    // question in two slots shares it, two different ones may not.
    QHash<QString, std::pair<QString, QStringList>> idPlace;
    for (int t = 1; t <= kTickets; ++t) {
        if (progress)
            *progress << QStringLiteral("ticket %1/%2").arg(t).arg(kTickets) << Qt::endl;
        const QString path = ticketFile(ticketsDir, t);
        if (!ticketErrors[t].isEmpty())
            throw Error(ticketErrors[t]);
        for (Source s : std::as_const(tickets[t])) {
            // Topics are numbered by first appearance, tickets 1..40, positions 1..20.
            int &id = topicIds[s.topicTitle];
            // The lookup creates a 0 for a title not seen before, so 0 means not yet numbered. The
            // title is appended first and the new size becomes its number: the first topic gets 1,
            // and topic n stands at index n - 1 of release.topics.
            if (id == 0) {
                release.topics << s.topicTitle;
                id = int(release.topics.size());
            }
            s.q.topic = id;
            if (!s.q.sourceId.isEmpty()) {
                const QString here = QStringLiteral("%1: Вопрос %2").arg(path).arg(s.q.position);
                // What must agree for two questions to share an id: the text, the correct answer's
                // number and the variants in their order. Comment, topic and picture may differ.
                const QStringList content = QStringList{s.q.text, QString::number(s.q.answer)} + s.q.variants;
                if (const auto seen = idPlace.constFind(s.q.sourceId); seen != idPlace.constEnd()) {
                    if (seen->second != content)
                        throw Error(QStringLiteral("%1: \"id\" %2 is also the id of another question, %3")
                                        .arg(here, s.q.sourceId, seen->first));
                } else {
                    idPlace.insert(s.q.sourceId, {here, content});
                }
            }
            try {
                s.q.picture = pictures.jpegFor(s.image, release.summary);
                s.q.pictureName = pictures.nameFor(s.image);
            } catch (const Error &e) {
                // PictureStore does not know which question it is serving, so the file and
                // position are added here.
                throw Error(QStringLiteral("%1: Вопрос %2: %3").arg(path).arg(s.q.position).arg(e.message()));
            }
            release.questions << s.q;
        }
    }
    if (progress)
        *progress << QStringLiteral("signs and markings") << Qt::endl;
    readSigns(datasetDir, release);
    release.hasPictureNames = true;
    readFines(datasetDir, release);
    release.summary.questions = int(release.questions.size());
    release.summary.topics = int(release.topics.size());
    return release;
}

namespace {

// What an existing file is, as far as import needs to know.
struct Existing {
    bool bank = false; // a bank of this program, with its learners
    QString category;  // empty for a bank older than the record
    int learners = 0;
};

// Opens the file read-only and decides whether import may update it in place. Every table listed
// must be present; otherwise the result stays the default, not a bank.
Existing existingBank(const QString &file)
{
    Existing e;
    try {
        const auto connection = connectTo(QFileInfo(file).absoluteFilePath(), QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlDatabase db = connection->database();
        for (const char *table : {"AB", "TEMY_NAMES", "TEMY", "Users", "Otvety"})
            if (!hasTable(db, QLatin1String(table)))
                return e;
        e.category = identityOf(db).first;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM Users")) && q.next())
            e.learners = q.value(0).toInt();
        // Set last, so that an Error on the way leaves it false and the file is treated as any
        // other.
        e.bank = true;
    } catch (const Error &) {
        // not a database of this program: replaced as any other file
    }
    return e;
}

} // namespace

// Returns the release's summary, which on the in-place path also carries the number of learners
// kept and what the update did.
ImportSummary importBank(const QString &datasetDir, const QString &file, const QString &category, bool force,
                         QTextStream *progress, bool discardLearners, const QString &wordsFile)
{
    // readRelease asks this again, but here it comes before an existing bank is opened or a
    // pending file is set up.
    requireTickets(datasetDir, category);
    // The words for the pictures read with the release, before anything is written.
    auto readWithWords = [&] {
        Release release = readRelease(datasetDir, category, progress);
        if (!wordsFile.isEmpty()) {
            // The names this release's pictures carry, gathered so that the words file can be read
            // against them.
            QSet<QString> names;
            for (const Question &q : std::as_const(release.questions))
                if (!q.pictureName.isEmpty())
                    names.insert(q.pictureName);
            release.pictureWords = readPictureWords(wordsFile, names);
            release.summary.picturesDescribed = int(release.pictureWords.size());
        }
        return release;
    };
    // Shared by both paths that go through a BankWriter. Topics are written as i + 1, which
    // matches the numbers readRelease put into the questions; changing one means changing the
    // other. commit has to stay last, after the identity and the picture names.
    auto write = [](BankWriter &writer, const Release &release) {
        for (const Question &q : release.questions)
            writer.addQuestion(q);
        for (qsizetype i = 0; i < release.topics.size(); ++i)
            writer.addTopic(int(i + 1), release.topics.at(i));
        for (const Sign &sign : release.signs)
            writer.addSign(sign);
        for (const Fine &fine : release.fines)
            writer.addFine(fine);
        writer.setIdentity(release.category, release.name);
        writer.addPictureNames(release);
        writer.commit();
    };
    if (server::isConnectionString(file)) {
        // Read before the writer is made, so a faulty data set never gets as far as the server's
        // database.
        const Release release = readWithWords();
        BankWriter writer(file, force);
        write(writer, release);
        return release.summary;
    }
    // An existing bank keeps its learners: written in place by the update's
    // plan, so that a program that has the file open goes on storing into it.
    if (force && !discardLearners && QFileInfo(file).isFile()) {
        if (const Existing e = existingBank(file); e.bank) {
            // An empty category comes from a bank older than that record and is let through. A
            // different one is refused, because the learners' stored answers belong to the other
            // category's questions.
            if (!e.category.isEmpty() && e.category != category)
                throw Error(
                    QStringLiteral("%1 is a bank of category %2 with %3 learners: a bank of %4 cannot keep their "
                                   "answers (use --discard-learners to replace it whole, with every program "
                                   "that has it open closed first)")
                        .arg(file, e.category)
                        .arg(e.learners)
                        .arg(category));
            Release release = readWithWords();
            // The release is handed over already read and with its words attached, and the
            // learners' count was taken before the update began.
            const UpdateResult update = updateBank(datasetDir, file, category, false, true, progress, true, &release);
            release.summary.learnersKept = e.learners;
            release.summary.inPlace = update.summary;
            return release.summary;
        }
    }
    PendingFile pending(file, force);
    const Release release = readWithWords();
    {
        // The inner block ends the writer's life before pending.commit(), so the file is no longer
        // being written when it is put in place.
        BankWriter writer(pending.tempPath());
        write(writer, release);
    }
    pending.commit();
    return release.summary;
}

} // namespace bank
