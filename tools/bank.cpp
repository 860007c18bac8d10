#include "tools/bank.h"

#include "tools/bankdb.h"

#include "data/errors.h"
#include "data/picture.h"
#include "data/schema.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QUrl>
#include <QVariant>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace bank {

constexpr int kTickets = 40;
constexpr int kPositions = 20;
constexpr int kQuestions = kTickets * kPositions;
// Far beyond the real data set (401, 393 and 983 characters at most).
constexpr int maxQuestionText = 4000;  // a question and each answer
constexpr int maxCommentText = 16000;  // an explanation
constexpr qint64 maxTicketFileBytes = 8 << 20;

// ---------------------------------------------------------------- outside files and texts

namespace {

// insideDir, when given: a link may lead anywhere, so the file is read only
// when it lies in that folder once links are followed.
QByteArray readBoundedFile(const QString &path, qint64 cap, const QString &insideDir = {})
{
    // A pipe or a device (or a link to one) could block or never end: only
    // plain files are opened, and nothing past the cap is read.
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("%1: missing").arg(path));
    if (!info.isFile())
        throw Error(QStringLiteral("%1: not a regular file").arg(path));
    if (!insideDir.isEmpty() && !info.canonicalFilePath().startsWith(QDir(insideDir).canonicalPath() + QLatin1Char('/')))
        throw Error(QStringLiteral("%1 lies outside %2").arg(path, insideDir));
    if (info.size() > cap)
        throw Error(QStringLiteral("%1: larger than %2 MiB").arg(path).arg(cap >> 20));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: cannot read: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.read(cap + 1);
    if (bytes.size() > cap)
        throw Error(QStringLiteral("%1: larger than %2 MiB").arg(path).arg(cap >> 20));
    return bytes;
}

bool isBlankText(const QString &text)
{
    // NULs and zero-width characters show as nothing.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0x200B || u == 0x200C || u == 0x200D || u == 0x2060 || u == 0xFEFF || c.isSpace())
            continue;
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- pictures

bool isDecodableJpeg(const QByteArray &bytes)
{
    return !decodeJpeg(bytes).isNull();
}

namespace {

// The largest size within the window's limits, keeping the aspect ratio.
QSize withinLimits(const QSize &size)
{
    const double w = size.width(), h = size.height();
    double f = std::min({1.0, picture::maxSide / w, picture::maxSide / h, std::sqrt(double(picture::maxPixels) / (w * h))});
    QSize fitted(std::max(1, int(w * f)), std::max(1, int(h * f)));
    while (qint64(fitted.width()) * fitted.height() > picture::maxPixels) // rounding
        fitted = QSize(std::max(1, fitted.width() - 1), std::max(1, fitted.height() - 1));
    return fitted;
}

QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPG", quality))
        throw Error(QStringLiteral("cannot encode the picture as JPEG"));
    return jpeg;
}

} // namespace

QByteArray pictureAsJpeg(const QByteArray &bytes, bool *converted)
{
    if (picture::storedProblem(bytes).isEmpty()) {
        if (converted)
            *converted = false;
        return bytes;
    }
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in); // no format given: told by the content alone
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(int((picture::maxPixels * 4 >> 20) + 64));
    const QSize size = reader.size();
    if (size.isValid() && withinLimits(size) != size)
        reader.setScaledSize(withinLimits(size));
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("not a picture that can be decoded (%1)").arg(reader.errorString()));
    if (withinLimits(image.size()) != image.size())
        image = image.scaled(withinLimits(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: lay the picture on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    // Judged by the window's own rule; a plainer encoding if it is too large.
    QString problem;
    for (int quality : {90, 75, 50}) {
        const QByteArray jpeg = encodeJpeg(flat, quality);
        problem = picture::storedProblem(jpeg);
        if (problem.isEmpty()) {
            if (converted)
                *converted = true;
            return jpeg;
        }
    }
    throw Error(QStringLiteral("cannot be brought within the limits: the converted picture %1").arg(problem));
}

// ---------------------------------------------------------------- create

void createDemoBank(const QString &file, bool force)
{
    PendingFile pending(file, force);
    {
        BankWriter writer(pending.tempPath());
        fillDemoBank(writer);
        writer.commit();
    }
    pending.commit();
}

// ---------------------------------------------------------------- import

namespace {

struct Source {
    Question q;
    QString topicTitle;
    QString image; // as written in the file
};

class TicketReader {
public:
    TicketReader(const QString &path, int ticket) : m_path(path), m_ticket(ticket) {}
    QList<Source> read();

private:
    [[noreturn]] void fail(const QString &where, const QString &what) const
    {
        throw Error(QStringLiteral("%1: %2: %3").arg(m_path, where, what));
    }
    QString string(const QJsonObject &o, const char *key, const QString &where) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            fail(where, QStringLiteral("\"%1\" missing or not text").arg(QLatin1String(key)));
        return v.toString();
    }
    Source parse(const QJsonObject &o, const QString &where, int position) const;

    QString m_path;
    int m_ticket;
};

QList<Source> TicketReader::read()
{
    if (!QFileInfo::exists(m_path))
        throw Error(QStringLiteral("%1: ticket file missing").arg(m_path));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readBoundedFile(m_path, maxTicketFileBytes), &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("%1: malformed JSON at offset %2: %3")
                        .arg(m_path).arg(error.offset).arg(error.errorString()));
    if (!doc.isArray())
        throw Error(QStringLiteral("%1: not a JSON array of questions").arg(m_path));

    static const QRegularExpression title(QStringLiteral("^\\s*Вопрос\\s+(\\d{1,3})\\s*$"));
    const QJsonArray items = doc.array();
    QMap<int, Source> byPosition;
    QHash<int, int> entryOf;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString entry = QStringLiteral("entry %1").arg(i + 1);
        if (!items.at(i).isObject())
            fail(entry, QStringLiteral("not a JSON object"));
        const QJsonObject o = items.at(i).toObject();
        const QString t = string(o, "title", entry);
        const auto m = title.match(t);
        const int position = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (position < 1 || position > kPositions)
            fail(entry, QStringLiteral("title \"%1\" is not \"Вопрос N\" with N in 1..20").arg(t));
        const QString where = QStringLiteral("Вопрос %1").arg(position);
        if (byPosition.contains(position))
            fail(where, QStringLiteral("appears twice (entries %1 and %2)").arg(entryOf[position]).arg(i + 1));
        byPosition.insert(position, parse(o, where, position));
        entryOf.insert(position, int(i + 1));
    }
    if (byPosition.size() != kPositions) {
        QStringList missing;
        for (int p = 1; p <= kPositions; ++p)
            if (!byPosition.contains(p))
                missing << QStringLiteral("Вопрос %1").arg(p);
        throw Error(QStringLiteral("%1: %2 questions instead of 20; missing %3")
                        .arg(m_path).arg(byPosition.size()).arg(missing.join(QStringLiteral(", "))));
    }
    return byPosition.values(); // in position order
}

Source TicketReader::parse(const QJsonObject &o, const QString &where, int position) const
{
    static const QRegularExpression ticketRe(QStringLiteral("^\\s*Билет\\s+(\\d{1,3})\\s*$"));
    static const QRegularExpression correctRe(QStringLiteral("^\\s*Правильный ответ:\\s*(\\d{1,3})\\s*$"));
    Source s;
    s.q.ticket = m_ticket;
    s.q.position = position;

    const QString ticket = string(o, "ticket_number", where);
    const auto tm = ticketRe.match(ticket);
    if (!tm.hasMatch() || tm.captured(1).toInt() != m_ticket)
        fail(where, QStringLiteral("ticket_number \"%1\" does not match the file name (Билет %2)")
                        .arg(ticket).arg(m_ticket));

    s.q.text = string(o, "question", where);
    if (isBlankText(s.q.text))
        fail(where, QStringLiteral("empty question text"));
    if (s.q.text.size() > maxQuestionText)
        fail(where, QStringLiteral("question text longer than %1 characters").arg(maxQuestionText));

    const QJsonValue answers = o.value(QLatin1String("answers"));
    if (!answers.isArray())
        fail(where, QStringLiteral("\"answers\" missing or not a list"));
    const QJsonArray list = answers.toArray();
    if (list.size() < 2 || list.size() > 5)
        fail(where, QStringLiteral("%1 answers instead of 2 to 5").arg(list.size()));
    QList<int> correct;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString answer = QStringLiteral("answer %1").arg(i + 1);
        const QJsonObject a = list.at(i).toObject();
        const QJsonValue text = a.value(QLatin1String("answer_text"));
        const QJsonValue right = a.value(QLatin1String("is_correct"));
        if (!text.isString() || isBlankText(text.toString()))
            fail(where, QStringLiteral("%1 has no text").arg(answer));
        if (text.toString().size() > maxQuestionText)
            fail(where, QStringLiteral("%1 longer than %2 characters").arg(answer).arg(maxQuestionText));
        if (!right.isBool())
            fail(where, QStringLiteral("%1: \"is_correct\" missing or not true/false").arg(answer));
        s.q.variants << text.toString();
        if (right.toBool())
            correct << int(i + 1);
    }
    if (correct.isEmpty())
        fail(where, QStringLiteral("no answer is marked correct"));
    if (correct.size() > 1) {
        QStringList numbers;
        for (int c : correct)
            numbers << QString::number(c);
        fail(where, QStringLiteral("%1 answers are marked correct (%2); exactly one must be")
                        .arg(correct.size()).arg(numbers.join(QStringLiteral(", "))));
    }
    s.q.answer = correct.first();
    if (o.contains(QLatin1String("correct_answer"))) {
        const QString stated = string(o, "correct_answer", where);
        const auto cm = correctRe.match(stated);
        if (!cm.hasMatch() || cm.captured(1).toInt() != s.q.answer)
            fail(where, QStringLiteral("correct_answer \"%1\" disagrees with answer %2 marked correct")
                            .arg(stated).arg(s.q.answer));
    }

    s.q.comment = string(o, "answer_tip", where);
    if (s.q.comment.size() > maxCommentText)
        fail(where, QStringLiteral("answer_tip longer than %1 characters").arg(maxCommentText));

    const QJsonValue topic = o.value(QLatin1String("topic"));
    const QJsonArray titles = topic.toArray(); // empty unless a list
    const QJsonValue first = titles.isEmpty() ? QJsonValue() : titles.at(0);
    if (!first.isString() || isBlankText(first.toString()))
        fail(where, QStringLiteral("\"topic\" missing or without a title"));
    s.topicTitle = first.toString().trimmed(); // a trailing space makes no topic of its own
    if (s.topicTitle.size() > 255)
        fail(where, QStringLiteral("topic title longer than 255 characters"));

    s.image = string(o, "image", where);
    return s;
}

class PictureStore {
public:
    PictureStore(const QString &imagesDir, const QString &category) : m_dir(imagesDir)
    {
        m_prefixes << QStringLiteral("./tmp/images/%1/").arg(category)
                   << QStringLiteral("./images/%1/").arg(category);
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
        auto cached = m_cache.constFind(name);
        if (cached == m_cache.constEnd())
            cached = m_cache.insert(name, convert(name));
        if (!cached->error.isEmpty())
            throw Error(cached->missing ? QStringLiteral("picture \"%1\" missing (no file %2)").arg(ref, cached->error)
                                        : cached->error);
        ++(cached->converted ? summary.picturesConverted : summary.picturesKept);
        return cached->jpeg;
    }

    // Converts the pictures of these references at once, on every core; the
    // database is still written by one thread, in the tickets' order, and a
    // failure is reported there, at its question, as if met in turn.
    void prepare(const QStringList &refs)
    {
        QStringList names;
        for (const QString &ref : refs) {
            const QString name = isNone(ref) ? QString() : nameOf(ref);
            if (!name.isEmpty() && !m_cache.contains(name) && !names.contains(name))
                names << name;
        }
        const QList<Picture> done = QtConcurrent::blockingMapped(names, [this](const QString &name) { return convert(name); });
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
        QString name;
        for (const QString &prefix : m_prefixes)
            if (ref.startsWith(prefix))
                name = ref.mid(prefix.size());
        if (name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..") || name == QLatin1String("."))
            return {};
        return name;
    }

    // Safe on any thread: reads one file and converts it.
    Picture convert(const QString &name) const
    {
        Picture picture;
        const QString path = QDir(m_dir).filePath(name);
        if (!QFileInfo::exists(path)) {
            picture.error = path;
            picture.missing = true;
            return picture;
        }
        try {
            const QByteArray bytes = readBoundedFile(path, picture::maxSourceBytes, m_dir); // names the file itself
            try {
                picture.jpeg = pictureAsJpeg(bytes, &picture.converted);
            } catch (const Error &e) {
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

ImportSummary importBank(const QString &datasetDir, const QString &file, const QString &category,
                         bool force, QTextStream *progress)
{
    static const QRegularExpression categoryRe(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!categoryRe.match(category).hasMatch())
        throw Error(QStringLiteral("category \"%1\" is not a folder name like A_B").arg(category));
    const QDir root(datasetDir);
    const QString ticketsDir = root.filePath(QStringLiteral("questions/%1/tickets").arg(category));
    const QString imagesDir = root.filePath(QStringLiteral("images/%1").arg(category));
    if (!QFileInfo(ticketsDir).isDir())
        throw Error(QStringLiteral("%1: no such folder (is %2 the root of the data set?)").arg(ticketsDir, datasetDir));
    // Fail on a missing ticket before any picture is converted.
    for (int t = 1; t <= kTickets; ++t)
        if (!QFileInfo::exists(ticketFile(ticketsDir, t)))
            throw Error(QStringLiteral("%1: ticket file missing").arg(ticketFile(ticketsDir, t)));

    ImportSummary summary;
    PendingFile pending(file, force);
    {
        BankWriter writer(pending.tempPath());
        PictureStore pictures(imagesDir, category);
        // Every ticket read first; a broken one fails in its turn below.
        QList<QList<Source>> tickets(kTickets + 1);
        QList<QString> ticketErrors(kTickets + 1);
        QStringList refs;
        for (int t = 1; t <= kTickets; ++t) {
            try {
                tickets[t] = TicketReader(ticketFile(ticketsDir, t), t).read();
                for (const Source &s : std::as_const(tickets[t]))
                    refs << s.image;
            } catch (const Error &e) {
                ticketErrors[t] = e.message();
                break; // the import ends there
            }
        }
        pictures.prepare(refs);
        QHash<QString, int> topicIds;
        QStringList topicTitles;
        for (int t = 1; t <= kTickets; ++t) {
            if (progress)
                *progress << QStringLiteral("ticket %1/%2").arg(t).arg(kTickets) << Qt::endl;
            const QString path = ticketFile(ticketsDir, t);
            if (!ticketErrors[t].isEmpty())
                throw Error(ticketErrors[t]);
            const QList<Source> &sources = tickets[t];
            for (Source s : sources) {
                // Topics are numbered by first appearance, tickets 1..40, positions 1..20.
                int &id = topicIds[s.topicTitle];
                if (id == 0) {
                    topicTitles << s.topicTitle;
                    id = int(topicTitles.size());
                }
                s.q.topic = id;
                try {
                    s.q.picture = pictures.jpegFor(s.image, summary);
                } catch (const Error &e) {
                    throw Error(QStringLiteral("%1: Вопрос %2: %3").arg(path).arg(s.q.position).arg(e.message()));
                }
                writer.addQuestion(s.q);
                ++summary.questions;
            }
        }
        for (qsizetype i = 0; i < topicTitles.size(); ++i)
            writer.addTopic(int(i + 1), topicTitles.at(i));
        summary.topics = int(topicTitles.size());
        writer.commit();
    }
    pending.commit();
    return summary;
}

// ---------------------------------------------------------------- check

namespace {

struct SchemaObject {
    QString type;
    QString name;
    QStringList columns; // tables and views
    QString error;       // a view over a missing table cannot even list its columns
};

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
        if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
            o.error = q.lastError().text();
        while (q.next())
            o.columns << q.value(1).toString().toLower();
    }
    return objects;
}

QList<SchemaObject> referenceSchema()
{
    // The first release's schema: the program upgrades an older bank itself.
    Connection memory(QStringLiteral(":memory:"));
    createSchema(memory.db(), SchemaPart::FirstRelease);
    return schemaObjects(memory.db());
}

} // namespace

CheckResult checkBank(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw Error(QStringLiteral("%1: no such file").arg(file));
    // Read-only, so that checking never creates or changes a file.
    QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    uri += QStringLiteral("?mode=ro");
    Connection conn(uri, QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    QSqlDatabase &db = conn.db();

    CheckResult r;
    QStringList &v = r.violations;

    QList<SchemaObject> present;
    try {
        present = schemaObjects(db);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: %2").arg(file, e.message()));
    }
    QHash<QString, SchemaObject> byName;
    for (const SchemaObject &o : present)
        byName.insert(o.name.toLower(), o);
    QSet<QString> usable; // tables whose rules can be checked
    for (const SchemaObject &want : referenceSchema()) {
        const auto found = byName.constFind(want.name.toLower());
        if (found == byName.constEnd() || found->type != want.type) {
            v << QStringLiteral("schema: %1 %2 missing").arg(want.type, want.name);
            continue;
        }
        if (!found->error.isEmpty()) {
            v << QStringLiteral("schema: %1 %2 cannot be read: %3").arg(want.type, want.name, found->error);
            continue;
        }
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
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next()
            && q.value(0).toString() != QLatin1String("ok"))
            v << QStringLiteral("database: damaged (%1)").arg(q.value(0).toString());
    }

    // Topics.
    QMap<int, QString> topics;
    if (usable.contains(QStringLiteral("TEMY_NAMES"))) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT ID, Name FROM TEMY_NAMES ORDER BY ID")))
            v << QStringLiteral("TEMY_NAMES cannot be read: %1").arg(q.lastError().text());
        while (q.next()) {
            const int id = q.value(0).toInt();
            topics.insert(id, q.value(1).toString());
            if (id < 1)
                v << QStringLiteral("topic %1: topic numbers start at 1").arg(q.value(0).toString());
            else if (q.value(1).toString().trimmed().isEmpty())
                v << QStringLiteral("topic %1: no title").arg(id);
        }
        if (topics.isEmpty())
            v << QStringLiteral("TEMY_NAMES holds no topics");
        const int last = topics.isEmpty() ? 0 : topics.lastKey();
        for (int id = 1; id < last; ++id)
            if (!topics.contains(id))
                v << QStringLiteral("topic %1 missing: topics are numbered 1..N without gaps").arg(id);
    }
    r.topics = int(topics.size());

    // Questions.
    if (usable.contains(QStringLiteral("AB"))) {
        QHash<int, int> perTopic;
        QMap<int, QList<int>> places; // ticket * 100 + position -> IDs
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Texts are read only up to one character past their cap.
        const QString text = QStringLiteral("substr(%1, 1, %2)");
        QStringList texts{text.arg(QStringLiteral("vopros")).arg(maxQuestionText + 1)};
        for (int i = 1; i <= 5; ++i)
            texts << text.arg(QStringLiteral("variant%1").arg(i)).arg(maxQuestionText + 1);
        texts << text.arg(QStringLiteral("Comment")).arg(maxCommentText + 1);
        if (!q.exec(QStringLiteral("SELECT ID, BILET, NomerPP, TEMA, %1, Otvet, "
                                   "CASE WHEN length(kartinka) <= %2 THEN kartinka END, typeof(kartinka), "
                                   "length(kartinka) FROM AB ORDER BY ID")
                        .arg(texts.join(QStringLiteral(", ")))
                        .arg(picture::maxStoredBytes)))
            v << QStringLiteral("AB cannot be read: %1").arg(q.lastError().text());
        while (q.next()) {
            ++r.questions;
            const QString idText = q.value(0).toString();
            const QString who = QStringLiteral("question %1").arg(idText);
            bool okId, okTicket, okPosition;
            const int id = q.value(0).toInt(&okId);
            const int ticket = q.value(1).toInt(&okTicket);
            const int position = q.value(2).toInt(&okPosition);
            if (!okTicket || ticket < 1 || ticket > kTickets)
                v << QStringLiteral("%1: ticket (BILET) %2 is not in 1..40").arg(who, q.value(1).toString());
            else if (!okPosition || position < 1 || position > kPositions)
                v << QStringLiteral("%1: position (NomerPP) %2 is not in 1..20").arg(who, q.value(2).toString());
            else {
                if (!okId || id != (ticket - 1) * 20 + position)
                    v << QStringLiteral("%1: ID is not (BILET - 1) * 20 + NomerPP = %2")
                             .arg(who).arg((ticket - 1) * 20 + position);
                places[ticket * 100 + position] << id;
            }

            bool okTopic;
            const int topic = q.value(3).toInt(&okTopic);
            if (q.value(3).isNull() || !okTopic)
                v << QStringLiteral("%1: no topic (TEMA)").arg(who);
            else if (usable.contains(QStringLiteral("TEMY_NAMES")) && !topics.contains(topic))
                v << QStringLiteral("%1: topic %2 is not in TEMY_NAMES").arg(who).arg(topic);
            else
                ++perTopic[topic];

            if (isBlankText(q.value(4).toString()))
                v << QStringLiteral("%1: empty question text (vopros)").arg(who);
            else if (q.value(4).toString().size() > maxQuestionText)
                v << QStringLiteral("%1: question text (vopros) longer than %2 characters").arg(who).arg(maxQuestionText);
            if (q.value(10).toString().size() > maxCommentText)
                v << QStringLiteral("%1: explanation (Comment) longer than %2 characters").arg(who).arg(maxCommentText);

            bool filled[6] = {};
            int count = 0, lastFilled = 0;
            for (int i = 1; i <= 5; ++i) {
                filled[i] = !isBlankText(q.value(4 + i).toString());
                if (filled[i])
                    ++count, lastFilled = i;
                if (q.value(4 + i).toString().size() > maxQuestionText)
                    v << QStringLiteral("%1: variant %2 longer than %3 characters").arg(who).arg(i).arg(maxQuestionText);
            }
            for (int i = 1; i < lastFilled; ++i)
                if (!filled[i]) {
                    v << QStringLiteral("%1: variant %2 is empty but variant %3 is not").arg(who).arg(i).arg(lastFilled);
                    break;
                }
            if (count < 2)
                v << QStringLiteral("%1: %2 answer variant(s); at least 2 are needed").arg(who).arg(count);

            bool okAnswer;
            const int answer = q.value(11).toInt(&okAnswer);
            if (q.value(11).isNull() || !okAnswer || answer < 1 || answer > 5)
                v << QStringLiteral("%1: right variant (Otvet) %2 is not in 1..5").arg(who, q.value(11).toString());
            else if (!filled[answer])
                v << QStringLiteral("%1: right variant (Otvet) %2 is empty").arg(who).arg(answer);

            // NULL is no picture; anything else is judged by the window's own rule.
            if (q.value(13).toString() != QLatin1String("null")) {
                ++r.pictures;
                const QString problem = q.value(14).toLongLong() > picture::maxStoredBytes
                                            ? QStringLiteral("is larger than %1 MiB").arg(picture::maxStoredBytes >> 20)
                                            : picture::storedProblem(q.value(12).toByteArray());
                if (!problem.isEmpty())
                    v << QStringLiteral("%1: picture (kartinka) %2").arg(who, problem);
            }
        }
        if (r.questions != kQuestions)
            v << QStringLiteral("AB holds %1 questions instead of 800").arg(r.questions);
        for (int ticket = 1; ticket <= kTickets; ++ticket)
            for (int position = 1; position <= kPositions; ++position) {
                const QList<int> ids = places.value(ticket * 100 + position);
                const QString slot = QStringLiteral("ticket %1 position %2").arg(ticket).arg(position);
                if (ids.isEmpty())
                    v << QStringLiteral("question %1: missing (%2)").arg((ticket - 1) * 20 + position).arg(slot);
                else if (ids.size() > 1) {
                    QStringList list;
                    for (int id : ids)
                        list << QString::number(id);
                    v << QStringLiteral("%1: held by %2 questions (%3)").arg(slot).arg(ids.size()).arg(list.join(u", "));
                }
            }
        for (auto it = topics.constBegin(); it != topics.constEnd(); ++it)
            if (it.key() >= 1 && !perTopic.contains(it.key()))
                v << QStringLiteral("topic %1 (\"%2\"): no questions").arg(it.key()).arg(it.value());
    }

    if (usable.contains(QStringLiteral("INI"))) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM INI WHERE Item = 'Last_User'")) || !q.next())
            v << QStringLiteral("INI cannot be read: %1").arg(q.lastError().text());
        else if (q.value(0).toInt() == 0)
            v << QStringLiteral("INI: no \"Last_User\" row");
        else if (q.value(0).toInt() > 1)
            v << QStringLiteral("INI: %1 \"Last_User\" rows; the program reads one").arg(q.value(0).toInt());
    }
    return r;
}

// ---------------------------------------------------------------- command line

namespace {

const char *const kUsage =
    "Usage:\n"
    "  ruvex-bank create --demo FILE [--force]\n"
    "      write a demonstration bank of generated questions and pictures\n"
    "  ruvex-bank import DATASET_DIR FILE [--category A_B] [--force]\n"
    "      build the bank from a checkout of the public ticket data set\n"
    "  ruvex-bank check FILE\n"
    "      test every rule on a bank's contents; opens FILE read-only\n"
    "FILE is never replaced unless --force is given; a failed run leaves no file.\n";

struct Args {
    QStringList positional;
    bool force = false;
    bool demo = false;
    QString category = QStringLiteral("A_B");
    bool categoryGiven = false;
};

struct UsageError {
    QString message;
};

Args parseArgs(const QStringList &args)
{
    Args a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &s = args.at(i);
        if (s == QLatin1String("--force"))
            a.force = true;
        else if (s == QLatin1String("--demo"))
            a.demo = true;
        else if (s == QLatin1String("--category")) {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("--category needs a value")};
            a.category = args.at(++i);
            a.categoryGiven = true;
        } else if (s.startsWith(QLatin1String("--category="))) {
            a.category = s.mid(11);
            a.categoryGiven = true;
        } else if (s == QLatin1String("--"))
            a.positional << args.mid(i + 1), i = args.size();
        else if (s.startsWith(QLatin1String("-")) && s.size() > 1)
            throw UsageError{QStringLiteral("unknown option %1").arg(s)};
        else
            a.positional << s;
    }
    return a;
}

int runCommand(const QString &command, const Args &a, QTextStream &out, QTextStream &err)
{
    auto expect = [&](int count, bool demo, bool force, bool category) {
        if (a.positional.size() != count + 1)
            throw UsageError{QStringLiteral("%1: wrong number of arguments").arg(command)};
        if ((a.demo && !demo) || (a.force && !force) || (a.categoryGiven && !category))
            throw UsageError{QStringLiteral("%1: option not allowed here").arg(command)};
    };
    if (command == QLatin1String("create")) {
        expect(1, true, true, false);
        if (!a.demo)
            throw UsageError{QStringLiteral("create: only --demo banks can be created; use import for the real one")};
        const QString file = a.positional.at(1);
        createDemoBank(file, a.force);
        out << QStringLiteral("Demonstration bank written to %1").arg(file) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("import")) {
        expect(2, false, true, true);
        const QString file = a.positional.at(2);
        const ImportSummary s = importBank(a.positional.at(1), file, a.category, a.force, &err);
        out << QStringLiteral("Imported %1 questions, %2 topics; pictures: %3 kept as JPEG, %4 converted to JPEG, "
                              "%5 questions without a picture; written to %6")
                   .arg(s.questions).arg(s.topics).arg(s.picturesKept).arg(s.picturesConverted)
                   .arg(s.withoutPicture).arg(file)
            << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("check")) {
        expect(1, false, false, false);
        const QString file = a.positional.at(1);
        const CheckResult r = checkBank(file);
        for (const QString &line : r.violations)
            out << line << Qt::endl;
        if (!r.ok()) {
            out << QStringLiteral("FAILED: %1 violation(s) in %2").arg(r.violations.size()).arg(file) << Qt::endl;
            return 1;
        }
        out << QStringLiteral("OK: %1: %2 questions in 40 tickets of 20, %3 topics, %4 pictures")
                   .arg(file).arg(r.questions).arg(r.topics).arg(r.pictures)
            << Qt::endl;
        return 0;
    }
    throw UsageError{QStringLiteral("unknown command %1").arg(command)};
}

} // namespace

int runBank(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty() || args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        (args.isEmpty() ? err : out) << kUsage;
        (args.isEmpty() ? err : out).flush();
        return args.isEmpty() ? 2 : 0;
    }
    try {
        const Args a = parseArgs(args);
        if (a.positional.isEmpty())
            throw UsageError{QStringLiteral("no command given")};
        const int rc = runCommand(a.positional.first(), a, out, err);
        out.flush();
        return rc;
    } catch (const UsageError &e) {
        err << QStringLiteral("ruvex-bank: %1\n").arg(e.message) << kUsage;
        err.flush();
        return 2;
    } catch (const Error &e) {
        out.flush();
        err << QStringLiteral("ruvex-bank: error: %1").arg(e.message()) << Qt::endl;
        return 1;
    }
}

} // namespace bank
