#pragma once

// A bank brought to another release where it stands, learners and all: the
// rules `ruvex-bank update` applies, shared with the program's start, which
// brings a learner's copy up to a newer installed bank by the same rules.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace bank {

struct Question {
    int ticket = 0;
    int position = 0;
    int topic = 0;
    QString text;
    QStringList variants; // 2..5, stored in variant1.. with the rest empty
    int answer = 0;       // 1-based
    QString comment;
    QByteArray picture;  // JPEG bytes; null for no picture
    QString sourceId;    // the data set's id of the question; empty when it has none
    QString pictureName; // the data set's name of the picture (its MD5); empty for none or unknown
};

// A road sign or a marking of the reference.
struct Sign {
    QString kind;     // "znak" or "razmetka", as stored
    QString number;   // "3.27"
    QString category; // its category's title
    QString title;    // empty for a marking
    QString description;
    QByteArray svg; // null when the data set does not ship its picture
    bool operator==(const Sign &) const = default;
};

// A fine of the data set's list: the article and parts as it writes them
// (its spaces made single), the offence, the penalty.
struct Fine {
    QString article, text, penalty;
    bool operator==(const Fine &) const = default;
};

// What a bank is made of: a release of the data set, or another bank.
struct BankContent {
    QString category;                     // "A_B"
    QString name;                         // the release
    QStringList topics;                   // titles; topic N of a question is topics[N - 1]
    QList<Question> questions;            // 800, tickets 1..40, positions 1..20
    QList<Sign> signs;                    // in the data set's order, signs first
    bool hasSigns = false;                // the source has a reference of signs at all
    QList<Fine> fines;                    // in the data set's order
    bool hasFines = false;                // the source has the list of fines at all
    bool hasPictureNames = false;         // the source names its pictures (a bank of an earlier release does not)
    QHash<QString, QString> pictureWords; // picture name -> its words; empty: the bank's words stay
};

struct UpdateResult {
    QStringList changes; // "Билет 3, вопрос 17: изменён вопрос", then the topics
    QString summary;     // one line
    QString release;     // the source's
    int questions = 0, comments = 0, pictures = 0, topicsAdded = 0, topicsRemoved = 0;
    int answersRemoved = 0; // Otvety rows of reworded questions
    bool written = false;   // false: a dry run, or nothing to change
};

// Every kind of change an update made, and the learners' answers it reset:
// "изменено вопросов: 1, пояснений: 5, ...; удалено ответов учеников: 3".
QString countsOf(const UpdateResult &r);

// Release names as the data set tags them, "v2026.Q2.0": a leading v
// dropped, the numbers compared in turn, a missing one as 0 ("2026_q2" is
// "v2026.Q2.0"). Null when either cannot be compared: a day (what a copy
// without git is named by), or a name that is not such numbers.
std::optional<int> compareReleases(const QString &a, const QString &b);

// Now, as a bank records when it was made.
QString importTime();

// The pictures' names of content, in place of the bank's, when it has them;
// its words for the pictures, in place of the bank's, when it has any.
void writePictureNames(QSqlDatabase &db, const BankContent &content);

// Whether the database has the table (on the file or a server).
bool hasTable(QSqlDatabase &db, const QString &name);
// The bank's category and release; empty ones for a bank older than the record.
std::pair<QString, QString> identityOf(QSqlDatabase &db);

// A bank file's questions, topics and signs, as the source of an update.
BankContent readBankContent(QSqlDatabase &db);

// Inside the write transaction the caller holds: compares the bank with
// `to` and, unless dryRun, writes the difference (a file's schema brought up
// to date first). Refuses (Error) a source older than the bank, and one whose
// release cannot be compared with the bank's, unless force; and a write that
// resets the answers of more than a quarter of the questions, unless allowReset.
UpdateResult updateInTransaction(QSqlDatabase &db, const BankContent &to, bool dryRun, bool force,
                                 bool allowReset = true);

// The program's start: a learner's copy of the installed bank brought to the
// installed one's release when that is of the same category and newer, in
// one transaction. Error (the reason in Russian) when the copy cannot be
// updated: it is then left as it was.
// A plan that resets the answers of more than a quarter of the questions
// is written only when allowReset, asked with their number and the
// installed release and no lock held, says so.
struct InstalledUpdate {
    std::optional<UpdateResult> result; // none: nothing done
    QString installed, copy;            // the two releases
    int refused = 0;                    // the questions a refused plan would have reset
};
InstalledUpdate updateFromInstalled(const QString &copy, const QString &installed,
                                    const std::function<bool(int questions, const QString &release)> &allowReset = {});

} // namespace bank
