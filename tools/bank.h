#pragma once

// ruvex-bank: builds and checks question-bank databases ("ruvex.mdb").
// Every failure is thrown as Error; runBank() turns them into messages and
// exit codes for the command line.

#include <QString>
#include <QStringList>

#include "data/bankupdate.h"
#include "data/signin.h"

class QTextStream;

namespace bank {

struct ImportSummary {
    int questions = 0;
    int topics = 0;
    int picturesKept = 0;      // JPEG files stored byte for byte
    int picturesConverted = 0; // other formats re-encoded as JPEG
    int withoutPicture = 0;
    int signs = 0, markings = 0, signsWithoutPicture = 0; // of the reference, when the data set has it
    int signsConverted = 0;                               // raster sign pictures embedded in an SVG
    int picturesDescribed = 0;                            // pictures given words (import --descriptions)
    int fines = 0;                                        // of the list of fines, when the data set has it
    // An existing bank brought to the release in place, its learners kept:
    // how many, and the update's one line. Empty for a new file.
    int learnersKept = 0;
    QString inPlace;
};

struct CheckResult {
    QStringList violations; // one line each, naming the question ID where there is one
    int questions = 0;
    int topics = 0;
    int pictures = 0;
    // What the bank says it is; empty for a bank older than the record.
    QString category, release, imported;
    int sourceIds = 0; // questions with the data set's id
    int signs = 0, markings = 0;
    // The pictures' words: how many pictures have them, and one line for
    // each picture without ("NAME: 12, 405"); not a violation.
    int described = 0;
    QStringList withoutWords;
    bool ok() const { return violations.isEmpty(); }
};

// Writes the demonstration bank into file. Refuses an existing file unless force.
void createDemoBank(const QString &file, bool force);

// Builds the bank from the public ticket data set rooted at datasetDir
// (questions/<category>/tickets/, images/<category>/). progress, when given,
// receives one "ticket N/40" line per ticket.
// With force over an existing bank file of this program, the bank is brought
// to the release in place, as update does (any release, any number of
// questions reset), its learners kept with the verdicts of the unchanged
// questions, so a program that has it open goes on storing; a bank of
// another category is refused, unless discardLearners, which replaces the
// file whole as for any other file.
// wordsFile, when given: the words for the pictures (readPictureWords), stored
// with the bank.
ImportSummary importBank(const QString &datasetDir, const QString &file, const QString &category, bool force,
                         QTextStream *progress = nullptr, bool discardLearners = false,
                         const QString &wordsFile = QString());

// The words for the pictures of a bank: a file of every picture's name and
// its words where the bank has them (empty after the tab where not), the
// questions that show it in a comment above; written to wordsFile, which is
// replaced only with force. Returns the names without words, each with its
// questions ("NAME: 12, 405").
QStringList describePictures(const QString &bankFile, const QString &wordsFile, bool force);

// Opens file read-only and tests every rule on the bank's contents.
// Throws only when the file cannot be read as a database at all.
CheckResult checkBank(const QString &file);

// Brings the bank of file (with its users) to the release of the data set at
// datasetDir, or of an installed bank file named there: an unchanged
// question keeps every learner's answers, a reworded one loses them. Written
// in place in one transaction; dryRun only tells what would change. Refuses
// a source of another category, a bank that records none unless category
// names it, a release older than the bank's or one that cannot be compared
// unless force, and a plan that resets more than a quarter of the questions
// unless allowReset.
// source, when given, is the release already read from datasetDir.
UpdateResult updateBank(const QString &datasetDir, const QString &file, const QString &category, bool dryRun,
                        bool force, QTextStream *progress = nullptr, bool allowReset = false,
                        const BankContent *source = nullptr);

// On a server: grants the learners' role what the program does at a
// learner's PC and the instructors' role that and deleting learners, in one
// transaction; returns what was granted. Both roles must exist already.
QStringList grantRoles(const QString &conninfo, const QString &learners, const QString &instructors);

// On a server, as the tables' owner: a person who signs in as a role of her
// own (signin::roleOf her user's ID), made with her user row, or a lobby's
// login role (named so); returns the role. An empty password leaves her
// without one: she cannot sign in until one is set. The first one sets up
// the groups, the rights and the row rules.
QString addPerson(const QString &conninfo, const QString &name, signin::Kind kind, const QString &password);
void setPassword(const QString &conninfo, const QString &name, signin::Kind kind, const QString &password);
// Her user row, her rows and her role go.
void removePerson(const QString &conninfo, const QString &name, signin::Kind kind);
// A learner's one-time sign-in code for the web service, valid for a day;
// returned to be shown once, stored as its hash.
QString signInCode(const QString &conninfo, const QString &name);
// The web service's role (ruvex_web): it signs in with this password (an
// empty one: none, for another way of the server's) and inherits nothing;
// every learner's role is granted to it, as "learner add" does.
void makeWebRole(const QString &conninfo, const QString &password);

// The command line without the program name. Returns the exit code:
// 0 success, 1 failure or violations, 2 wrong usage.
// in, when given, is where a password is read from (one line).
int runBank(const QStringList &args, QTextStream &out, QTextStream &err, QTextStream *in = nullptr);

// The picture as JPEG bytes the question window shows: a JPEG that already
// meets the window's rule is kept as it is; anything else Qt decodes is
// scaled into the limits and re-encoded. The format is told by content only.
// Throws Error when the bytes cannot be brought within the rule. converted
// is set when re-encoded.
QByteArray pictureAsJpeg(const QByteArray &bytes, bool *converted = nullptr);

} // namespace bank
