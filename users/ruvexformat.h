#pragma once

// The ".ruvex" user data file without a window or a database: Windows-1251
// text of key=value lines, the 46 lines that the writer produces, and the
// reading of them. Everything here is a plain function of its arguments.
//
// Where the format leaves a choice:
// - a question without an answer is "." in its ticket's answer field;
// - a character that Windows-1251 cannot hold is written as "?"; so is a CR,
//   LF or NUL inside a value, which would otherwise end its line early;
// - a position of the topic flags that no topic fills is "?" (left as is);
// - topic numbers outside 1..N and question IDs outside 1..800 are left out;
// - an answer field of other than 20 characters makes the line unreadable;
// - the bytes are always read as Windows-1251, also when they happen to be
//   UTF-8 (only so does every file the writer makes read back as written);
//   the byte 0x98, undefined there, reads as U+FFFD;
// - the Version line decides the format; only a file that begins with the
//   UTF-8 byte-order mark is refused as saved in the other encoding.

#include "data/text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include "data/bankshape.h"

#include <QStringList>
#include <array>
#include <optional>
#include <utility>

namespace RuvexFile {

inline constexpr int ticketCount = bank::kTickets;
inline constexpr int ticketSize = bank::kPositions;
inline constexpr int questionCount = bank::kQuestions;

// The value of the Version line; compared character for character.
QString versionText();
QString extension(); // "ruvex", without the dot

// ---------------------------------------------------------------- Windows-1251

// Characters that the code page cannot hold become "?", one per character
// (a surrogate pair counts as one).
QByteArray encodeWindows1251(const QString &text);
// Total: 0x98, which the code page leaves undefined, reads as U+FFFD.
QString decodeWindows1251(const QByteArray &bytes);

// ---------------------------------------------------------------- lines and keys

using text::splitLines;
// The value of the first line whose text before its first "=" equals key,
// letter case ignored; everything after that "=", untrimmed. Empty when no
// line carries the key.
QString valueOf(const QStringList &lines, const QString &key);
using text::parseInteger;

// ---------------------------------------------------------------- the parts

// The name with each of " * / : < > ? \ | replaced by "_".
QString SafeFileName(const QString &name);
// "0", then ",i" for each position i (from 1) that holds a ".".
QString UncheckedTopicList(const QString &flags);
// The same positions as integers, without the leading 0.
QList<int> uncheckedTopics(const QString &flags);

// One character per topic: "X" ticked, "." not; a position that no topic
// fills holds "?" (which reading ignores). Topics outside 1..count are left out.
QString topicFlags(int count, const QList<std::pair<int, bool>> &topicChecked);

enum class Mark { None, Right, Wrong };

struct TicketEntry {
    qint32 Status = 0;
    std::array<Mark, ticketSize> Marks{}; // position j at index j - 1
    bool operator==(const TicketEntry &) const = default;
};
using TicketTable = std::array<TicketEntry, ticketCount>; // ticket n at index n - 1

// Status from the first result of each ticket (-1 without one); marks from
// the answers by question ID. Tickets outside 1..40 and IDs outside 1..800
// are left out.
TicketTable ticketTable(const QList<std::pair<int, int>> &ticketStatus,
                        const QList<std::pair<int, bool>> &questionWrong);

// The answer field's character for a question without an answer.
inline constexpr char noAnswer = '.';
// "Bilet%d=%d,%s": "Bilet7=1,+++-++++++++++++++++".
QString ticketLine(int ticket, const TicketEntry &entry);
// The value of a ticket line: status before the first ",", then exactly 20
// answer characters ("+" right, "-" wrong, anything else none). Throws Error.
TicketEntry parseTicketValue(const QString &value);

// ---------------------------------------------------------------- the file

struct UserFileData {
    QString user;
    std::optional<int> tema; // none: written empty; read from an empty or non-integer value
    QString temySort;        // as stored: one CR LF-ended line per sort column
    QString topicFlags;      // the Temy value
    std::optional<int> bilet;
    TicketTable tickets;
    bool operator==(const UserFileData &) const = default;
};

// The 46 lines, in order, without line ends. A CR, LF or NUL left in a value
// becomes "?", so that every value stays on its line.
QStringList userFileLines(const UserFileData &data);
// The lines in Windows-1251, each ended by CR LF; no byte-order mark.
QByteArray formatUserFile(const UserFileData &data);

struct ParsedUserFile {
    QString version;
    // The bytes begin with the UTF-8 byte-order mark: a file some other
    // program wrote, not one of this Windows-1251 format.
    bool utf8 = false;
    UserFileData data;
    // Why ticket n's line cannot be read (index n - 1); empty when it can.
    std::array<QString, ticketCount> ticketErrors;
    bool hasKnownVersion() const { return version == versionText(); }
    // What the import demands before it touches the database.
    bool isOfThisFormat() const { return hasKnownVersion() && !utf8; }
    bool ticketsReadable() const;
};

// Everything that reading takes from the file's bytes; never throws.
ParsedUserFile parseUserFile(const QByteArray &bytes);

} // namespace RuvexFile
