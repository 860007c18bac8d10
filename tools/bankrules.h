#pragma once

// What import and check share: the bank's shape, the caps on texts and
// files, and the reading of an outside file within them.

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSet>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/bankshape.h"

namespace bank {

// Far beyond the real data set (401, 393 and 983 characters at most).
constexpr int maxQuestionText = 4000; // a question and each answer
constexpr int maxCommentText = 16000; // an explanation
constexpr qint64 maxTicketFileBytes = 8 << 20;
// The reference of signs and markings: the real one has 357.
constexpr int maxSigns = 2000;
// The words for one picture, and the file of them.
constexpr int maxPictureWords = 4000;
constexpr qint64 maxWordsFileBytes = 8 << 20;
constexpr qint64 maxFinesBytes = 4 * 1024 * 1024; // the list of fines

// A plain file's bytes, refused (Error, the file named) when it is missing, a
// pipe, a device or a link to one, larger than cap, or, with insideDir,
// outside that folder once links are followed. Nothing past the cap is read.
QByteArray readBoundedFile(const QString &path, qint64 cap, const QString &insideDir = {});
// Nothing but spaces, NULs and zero-width characters.
bool isBlankText(const QString &text);

// The words for the pictures from a file of lines "NAME<TAB>WORDS" (UTF-8;
// empty lines, lines starting with '#', and a name with no words yet are
// passed over), for pictures named in names. A name the bank has no picture
// of, one given twice, a line without a tab, words past the cap or a file
// that is not UTF-8 is an Error naming the file and the line.
QHash<QString, QString> readPictureWords(const QString &file, const QSet<QString> &names);

// A bank's pictures as their words see them: each name with the questions
// that show it, in the order of its first question, and the words of those
// that have them; questions whose picture has no name (a bank imported
// before the names were kept).
struct PictureWords {
    QList<std::pair<QString, QList<int>>> names;
    QHash<QString, QString> words;
    QList<int> unnamed;
    // "NAME: 12, 405" for each picture without words, then the unnamed ones.
    QStringList withoutWords() const;
};
PictureWords readPictureList(QSqlDatabase &db);

// A question's text, an answer's and an explanation's, judged alike wherever
// a bank's questions come from (the data set's files, a bank's rows).
enum class TextVerdict { Fine, Blank, TooLong };
TextVerdict judgeText(const QString &text, int cap);
// A question's variants, five slots with the empty ones last, and the right
// one: what is wrong, nothing when all is well.
QStringList variantsProblems(const QStringList &variants, const QVariant &answer);

} // namespace bank
