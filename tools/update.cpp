#include "tools/bank.h"
#include "tools/bankdb.h"
#include "tools/release.h"

#include "data/bankupdate.h"

#include "data/dialect.h"
#include "data/errors.h"
#include "data/server.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace bank {

// ---------------------------------------------------------------- update

namespace {

const char *const updatedTables[] = {"AB",        "TEMY_NAMES", "TEMY",      "Users", "Otvety",  "Izmeneniya",
                                     "Istochnik", "Kartinki",   "Opisaniya", "Znaki", "Shtrafy", "Bank"};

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

} // namespace

UpdateResult updateBank(const QString &datasetDir, const QString &file, const QString &category, bool dryRun,
                        bool force, QTextStream *progress, bool allowReset, const BankContent *given)
{
    const bool onServer = server::isConnectionString(file);
    const QFileInfo info(file);
    if (!onServer && !info.isFile())
        throw Error(QStringLiteral("%1: no such file").arg(file));
    const auto original =
        connectTo(onServer ? file : info.absoluteFilePath(), QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    QSqlDatabase db = original->database();
    QString bankCategory;
    try {
        for (const char *table : {"AB", "TEMY_NAMES", "TEMY", "Users", "Otvety"})
            if (!hasTable(db, QLatin1String(table)))
                throw Error(QStringLiteral("no table %1: not a bank of this program").arg(QLatin1String(table)));
        // The tables the update reads or writes are checked; the answer log,
        // the memory and the exams, which grow with every learner's practice,
        // are not touched by it (a server keeps its own files whole).
        if (!onServer)
            for (const char *table : updatedTables)
                if (hasTable(db, QLatin1String(table))) {
                    QSqlQuery check =
                        server::run(db, QStringLiteral("PRAGMA quick_check(%1)").arg(QLatin1String(table)));
                    if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
                        throw Error(check.value(0).toString());
                }
        bankCategory = identityOf(db).first;
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: damaged or not a bank: %2").arg(file, e.message()));
    }
    if (!category.isEmpty() && !bankCategory.isEmpty() && category != bankCategory)
        throw Error(QStringLiteral("%1 is a bank of category %2, not %3").arg(file, bankCategory, category));
    // A bank made before the record says nothing of its category: taking one
    // on a guess would rewrite it with the other category's questions.
    if (bankCategory.isEmpty() && category.isEmpty())
        throw Error(QStringLiteral("%1 records no category (a bank made before the record): name it with "
                                   "--category A_B or --category C_D")
                        .arg(file));
    const QString wanted = !bankCategory.isEmpty() ? bankCategory : category;
    // The source: a data set, or an installed bank file in its place.
    BankContent source;
    if (given) {
        source = *given;
    } else if (QFileInfo(datasetDir).isFile()) {
        const auto installed =
            connectTo(QFileInfo(datasetDir).absoluteFilePath(), QStringLiteral("QSQLITE_OPEN_READONLY"));
        try {
            QSqlDatabase bank = installed->database();
            source = readBankContent(bank);
        } catch (const Error &e) {
            throw Error(QStringLiteral("%1: not a bank to update from: %2").arg(datasetDir, e.message()));
        }
        if (source.category != wanted)
            throw Error(QStringLiteral("%1 is a bank of category %2; %3 is of %4")
                            .arg(file, wanted, datasetDir,
                                 source.category.isEmpty() ? QStringLiteral("none") : source.category));
    } else {
        const QStringList held = categoriesOf(datasetDir);
        if (!held.isEmpty() && !held.contains(wanted))
            throw Error(QStringLiteral("%1 is a bank of category %2; the data set %3 holds %4 only")
                            .arg(file, wanted, datasetDir, held.join(QStringLiteral(", "))));
        source = readRelease(datasetDir, wanted, progress);
    }

    // From here on no learner's answer may land in the file unseen.
    try {
        server::run(db, dialect::beginWrite(db));
        // On a server, the bank's tables and the learners' answers are held
        // for the one transaction the update is written in.
        if (onServer)
            server::run(db,
                        QStringLiteral("LOCK TABLE AB, TEMY_NAMES, TEMY, Users, Otvety IN SHARE ROW EXCLUSIVE MODE"));
    } catch (const Error &e) {
        throw Error(
            QStringLiteral("%1: cannot lock the database (is the program writing to it?): %2").arg(file, e.message()));
    }
    UpdateResult result;
    try {
        result = updateInTransaction(db, source, dryRun, force, allowReset);
        if (result.written)
            server::run(db, QStringLiteral("COMMIT"));
        else
            server::run(db, QStringLiteral("ROLLBACK"));
    } catch (const Error &e) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw Error(QStringLiteral("%1: %2").arg(file, e.message()));
    }
    return result;
}

} // namespace bank
