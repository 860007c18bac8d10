// The words for the pictures: what a bank has of them, and the file a
// person fills in to give them (describe), which import reads back.

#include "tools/bank.h"
#include "tools/bankdb.h"
#include "tools/bankrules.h"

#include "data/bankupdate.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/server.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace bank {

namespace {
// The numbers are joined in the order given, so 3, 7 and 12 come out as "3, 7, 12".
QString idList(const QList<int> &ids)
{
    QStringList said;
    for (int id : ids)
        said << QString::number(id);
    return said.join(QStringLiteral(", "));
}
} // namespace

// A name counts as described once words has an entry for it, even one with an empty text. Pictures
// without a name cannot be looked up, so they share a single closing line listing their questions.
QStringList PictureWords::withoutWords() const
{
    QStringList lines;
    for (const auto &[name, ids] : names)
        if (!words.contains(name))
            lines << QStringLiteral("%1: %2").arg(name, idList(ids));
    if (!unnamed.isEmpty())
        lines << QStringLiteral("pictures without a name (the bank was imported before names were kept; import it "
                                "again): %1")
                     .arg(idList(unnamed));
    return lines;
}

PictureWords readPictureList(QSqlDatabase &db)
{
    // With a Kartinki table the LEFT JOIN keeps pictures that have no row there. Without the table
    // the query supplies NULL as the name. Both read as an empty string and end up in unnamed.
    PictureWords p;
    const bool named = hasTable(db, QStringLiteral("Kartinki"));
    QSqlQuery q = server::run(
        db, named ? QStringLiteral("SELECT a.ID, k.Kod FROM AB a LEFT JOIN Kartinki k ON k.Vopros_ID = a.ID "
                                   "WHERE a.kartinka IS NOT NULL ORDER BY a.ID")
                  : QStringLiteral("SELECT ID, NULL FROM AB WHERE kartinka IS NOT NULL ORDER BY ID"));
    // Maps a name to its index in p.names, so names stay in the order of their first question. If
    // questions 3 and 7 show "a" and 5 shows "b", names holds a with 3, 7 and then b with 5.
    QHash<QString, qsizetype> at;
    while (q.next()) {
        const int id = q.value(0).toInt();
        const QString name = q.value(1).toString();
        if (name.isEmpty()) {
            p.unnamed << id;
            continue;
        }
        if (const auto seen = at.constFind(name); seen != at.constEnd()) {
            p.names[*seen].second << id;
        } else {
            at.insert(name, p.names.size());
            p.names.append({name, {id}});
        }
    }
    // Opisaniya is queried only when Kartinki exists: the words are keyed by picture name and mean
    // nothing in a bank without names.
    if (named) {
        q = server::run(db, QStringLiteral("SELECT Kod, Tekst FROM Opisaniya"));
        while (q.next())
            p.words.insert(q.value(0).toString(), q.value(1).toString());
    }
    return p;
}

QStringList describePictures(const QString &bankFile, const QString &wordsFile, bool force)
{
    if (QFileInfo::exists(wordsFile) && !force)
        throw Error(QStringLiteral("%1 exists (use --force to replace it)").arg(wordsFile));
    const QFileInfo info(bankFile);
    if (!info.isFile())
        throw Error(QStringLiteral("%1: no such file").arg(bankFile));
    // The path is passed as an encoded URL so that a "?" or "#" in a file name is not taken for
    // the start of the URI's options. Read-only is asked for both in the URI and in the driver's
    // options.
    const auto conn = connectTo(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                                    QStringLiteral("?mode=ro"),
                                QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    QSqlDatabase db = conn->database();
    const PictureWords p = readPictureList(db);
    // Refused only when no picture at all has a name. A bank without pictures still gets a file
    // with just the heading, and in a mixed bank the unnamed ones are reported through the
    // returned list.
    if (p.names.isEmpty() && !p.unnamed.isEmpty())
        throw Error(QStringLiteral("%1: its pictures carry no names (imported before names were kept): import it "
                                   "again from the data set")
                        .arg(bankFile));
    QString text = QStringLiteral(
        "# Words for the pictures: the picture's name, a tab, what a sighted learner sees (the road, the signs with\n"
        "# their numbers and names, the vehicles and their places, the signals), never the answer. One line each;\n"
        "# a name with nothing after its tab is not described yet. Above each, the questions that show it.\n");
    // Words the bank already holds are written back, so only the missing ones need filling in.
    // Text that stood only in a replaced file is not carried over. The three values go into one
    // arg call, so a "%1" inside someone's words is left as it is.
    for (const auto &[name, ids] : p.names)
        text += QStringLiteral("# %1\n%2\t%3\n").arg(idList(ids), name, p.words.value(name));
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier words file untouched.
    QSaveFile out(wordsFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        throw Error(QStringLiteral("%1: %2").arg(wordsFile, out.errorString()));
    return p.withoutWords();
}

} // namespace bank
