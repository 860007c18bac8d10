/*
 * Turns a user's data into the bytes of a key=value file and back. Writing runs from
 * formatUserFile through userFileLines, which builds each line with lineText or ticketLine, to
 * encodeWindows1251. Reading runs the other way: parseUserFile decodes the bytes, splits them into
 * lines, looks up each key with valueOf and hands ticket values to parseTicketValue. The helpers
 * between them turn topic flags and stored results into the forms that the file holds. Nothing is
 * shared between calls except constant tables, so the functions can be called in any order.
 */
#include "users/ruvexformat.h"

#include "data/errors.h"

#include <QHash>
#include <algorithm>
#include <climits>

namespace RuvexFile {

namespace {

// Code points of the bytes 0x80..0xFF; below 0x80 the code page is ASCII.
constexpr char16_t upperHalf[128] = {
    0x0402,
    0x0403,
    0x201A,
    0x0453,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x20AC,
    0x2030,
    0x0409,
    0x2039,
    0x040A,
    0x040C,
    0x040B,
    0x040F,
    0x0452,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0xFFFD,
    0x2122,
    0x0459,
    0x203A,
    0x045A,
    0x045C,
    0x045B,
    0x045F,
    0x00A0,
    0x040E,
    0x045E,
    0x0408,
    0x00A4,
    0x0490,
    0x00A6,
    0x00A7,
    0x0401,
    0x00A9,
    0x0404,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x0407,
    0x00B0,
    0x00B1,
    0x0406,
    0x0456,
    0x0491,
    0x00B5,
    0x00B6,
    0x00B7,
    0x0451,
    0x2116,
    0x0454,
    0x00BB,
    0x0458,
    0x0405,
    0x0455,
    0x0457,
    // 0xC0..0xFF: А..я in order
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
};
// Its place in upperHalf holds U+FFFD for decoding, but encoding leaves it out. A 0x98 that was
// read is therefore written back as "?", not as 0x98.
constexpr unsigned char undefinedByte = 0x98;

// The inverse of upperHalf, built from it so that the two directions cannot drift apart. At i = 64
// it maps U+0410 to the byte 0xC0.
const QHash<char16_t, char> &encodeTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 128; ++i)
            if (i + 0x80 != undefinedByte)
                t.insert(upperHalf[i], char(i + 0x80));
        return t;
    }();
    return table;
}

QString lineText(const QString &key, const QString &value)
{
    QString v = value;
    for (QChar &c : v)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char('?');
    return key + QLatin1Char('=') + v;
}

QString optionalNumber(const std::optional<int> &n)
{
    return n ? QString::number(*n) : QString();
}

} // namespace

QString versionText()
{
    return QStringLiteral("Kestrov Ruvex 1");
}

QString extension()
{
    return QStringLiteral("ruvex");
}

// Works in UTF-16 units: ASCII goes straight through, the rest through the table.
QByteArray encodeWindows1251(const QString &text)
{
    const auto &table = encodeTable();
    QByteArray out;
    // Each unit gives at most one byte, so this is enough for the whole text.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        // Steps over the low half; the high half in c is not in the table and gives the single
        // "?". A lone surrogate gives one as well.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i; // one character, one "?"
        out.append(table.value(c, '?'));
    }
    return out;
}

// Each byte becomes exactly one UTF-16 unit, so the size is known beforehand and positions match
// those in the bytes.
QString decodeWindows1251(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // char may be signed: without the cast 0xC0 would be negative, pass for ASCII and never
        // reach the table.
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        d[i] = b < 0x80 ? QChar(char16_t(b)) : QChar(upperHalf[b - 0x80]);
    }
    return out;
}

// The whole text before "=" is compared, so "Bilet" does not match "Bilet7=...". Lines without "="
// are skipped.
QString valueOf(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

QString SafeFileName(const QString &name)
{
    static const QString unsafe = QStringLiteral("\"*/:<>?\\|");
    QString s = name;
    for (QChar &c : s)
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    return s;
}

// ".X?." gives 1 and 4.
QList<int> uncheckedTopics(const QString &flags)
{
    QList<int> topics;
    for (qsizetype i = 0; i < flags.size(); ++i)
        if (flags.at(i) == QLatin1Char('.'))
            topics << int(i + 1);
    return topics;
}

QString UncheckedTopicList(const QString &flags)
{
    // The leading 0 keeps the list from being empty, and no topic has that number: ".X?." gives
    // "0,1,4", "XX" gives "0".
    QString list = QStringLiteral("0");
    for (int t : uncheckedTopics(flags))
        list += QLatin1Char(',') + QString::number(t);
    return list;
}

QString topicFlags(int count, const QList<std::pair<int, bool>> &topicChecked)
{
    // A negative count gives an empty string. With count 4, the pairs (2, true), (4, false) and
    // (9, true) give "?X?."; of two pairs for one topic the later wins.
    QString flags(qMax(count, 0), QLatin1Char('?'));
    for (const auto &[topic, checked] : topicChecked)
        if (topic >= 1 && topic <= flags.size())
            flags[topic - 1] = checked ? QLatin1Char('X') : QLatin1Char('.');
    return flags;
}

TicketTable ticketTable(const QList<std::pair<int, int>> &ticketStatus,
                        const QList<std::pair<int, bool>> &questionWrong)
{
    TicketTable table;
    for (int n = 1; n <= ticketCount; ++n) {
        TicketEntry &e = table[n - 1];
        // Stands unless a result is found below, which keeps "no result" apart from a result with
        // 0 errors.
        e.Status = -1;
        for (const auto &[ticket, status] : ticketStatus) {
            if (ticket == n) {
                e.Status = status;
                break;
            }
        }
    }
    for (const auto &[id, wrong] : questionWrong) {
        // Must come before the indexing below, which has no bounds check of its own.
        if (id < 1 || id > questionCount)
            continue;
        // IDs run through the tickets in order: 20 is ticket 1, position 20; 21 gives indexes 1
        // and 0, so ticket 2, position 1.
        table[(id - 1) / ticketSize].Marks[(id - 1) % ticketSize] = wrong ? Mark::Wrong : Mark::Right;
    }
    return table;
}

QString ticketLine(int ticket, const TicketEntry &entry)
{
    QString answers(ticketSize, QLatin1Char(noAnswer));
    for (int j = 0; j < ticketSize; ++j) {
        if (entry.Marks[j] == Mark::Right)
            answers[j] = QLatin1Char('+');
        else if (entry.Marks[j] == Mark::Wrong)
            answers[j] = QLatin1Char('-');
    }
    return QStringLiteral("Bilet%1=%2,%3").arg(ticket).arg(entry.Status).arg(answers);
}

// An absent ticket line arrives here as an empty value and fails at the comma check.
TicketEntry parseTicketValue(const QString &value)
{
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma < 0)
        throw Error(QStringLiteral("нет запятой после числа ошибок"));
    const std::optional<int> status = parseInteger(value.left(comma));
    if (!status)
        throw Error(QStringLiteral("число ошибок не целое: \"%1\"").arg(value.left(comma)));
    // A view into value, not a copy. Only the first comma separates, so a second one counts as an
    // answer character.
    const QStringView answers = QStringView(value).mid(comma + 1);
    // A field of another length is not of this format: refused rather than guessed at.
    if (answers.size() != ticketSize)
        throw Error(QStringLiteral("поле ответов не из %1 знаков").arg(ticketSize));
    TicketEntry e;
    e.Status = *status;
    for (int j = 0; j < ticketSize; ++j) {
        if (answers[j] == QLatin1Char('+'))
            e.Marks[j] = Mark::Right;
        else if (answers[j] == QLatin1Char('-'))
            e.Marks[j] = Mark::Wrong;
    }
    return e;
}

QStringList userFileLines(const UserFileData &data)
{
    QStringList lines;
    lines << lineText(QStringLiteral("Version"), versionText()) << lineText(QStringLiteral("User"), data.user)
          << lineText(QStringLiteral("Tema"), optionalNumber(data.tema))
          << lineText(QStringLiteral("Temy_Sort"),
                      QString(data.temySort).replace(QStringLiteral("\r\n"), QStringLiteral(",")))
          << lineText(QStringLiteral("Temy"), data.topicFlags)
          << lineText(QStringLiteral("Bilet"), optionalNumber(data.bilet));
    for (int n = 1; n <= ticketCount; ++n)
        lines << ticketLine(n, data.tickets[n - 1]);
    return lines;
}

QByteArray formatUserFile(const UserFileData &data)
{
    // The line end is added after encoding, when the values can no longer contain one.
    QByteArray bytes;
    for (const QString &line : userFileLines(data))
        bytes += encodeWindows1251(line) + "\r\n";
    return bytes;
}

bool ParsedUserFile::ticketsReadable() const
{
    for (const QString &e : ticketErrors)
        if (!e.isEmpty())
            return false;
    return true;
}

ParsedUserFile parseUserFile(const QByteArray &bytes)
{
    const QStringList lines = splitLines(decodeWindows1251(bytes));
    ParsedUserFile file;
    file.version = valueOf(lines, QStringLiteral("Version"));
    // Bytes that merely happen to be valid UTF-8 prove nothing: the writer's
    // own Windows-1251 can form it ("В№3"). Only the mark does.
    file.utf8 = bytes.startsWith("\xEF\xBB\xBF");
    UserFileData &d = file.data;
    d.user = valueOf(lines, QStringLiteral("User"));
    d.tema = parseInteger(valueOf(lines, QStringLiteral("Tema")));
    // Undoes the writer's replacement, so "a,b," again has a CR LF after each column.
    d.temySort = valueOf(lines, QStringLiteral("Temy_Sort")).replace(QLatin1Char(','), QStringLiteral("\r\n"));
    d.topicFlags = valueOf(lines, QStringLiteral("Temy"));
    d.bilet = parseInteger(valueOf(lines, QStringLiteral("Bilet")));
    // Each ticket is tried on its own, so one bad line neither stops the reading nor hides the
    // errors of the others.
    for (int n = 1; n <= ticketCount; ++n) {
        const QString key = QStringLiteral("Bilet%1").arg(n);
        try {
            d.tickets[n - 1] = parseTicketValue(valueOf(lines, key));
        } catch (const Error &e) {
            // A default entry has Status 0, like a ticket without errors; only ticketErrors tells
            // the two apart, so check ticketsReadable before using the tickets.
            d.tickets[n - 1] = TicketEntry{};
            file.ticketErrors[n - 1] = key + QStringLiteral(": ") + e.message();
        }
    }
    return file;
}

} // namespace RuvexFile
