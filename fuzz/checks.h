/*
 * Feeds raw bytes to the parser, the picture decoder and the two importers, and answers with an
 * empty string when the rules hold or with a text naming a broken one. The parser and picture
 * checks are plain functions without state. The two harness classes are costly to set up, so they
 * are built once and run many times: the constructor prepares a database or a folder, and run()
 * writes the input to a file, imports it, compares the outcome and clears up. That clearing up is
 * what keeps one input from influencing the next.
 */
#pragma once

// What each fuzz target does with one input, and what must hold afterwards.
// The fuzz targets abort on a non-empty answer; tst_fuzzreplay runs the
// inputs kept under tests/data/fuzz/ through the same functions.

#include "kit/messages.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "data/picture.h"
#include "support/fixture.h"
#include "tools/bank.h"
#include "users/ruvexformat.h"
#include "users/userfile.h"
#include "helpers/dismiss.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>

namespace fuzzcheck {

// ---------------------------------------------------------------- the ".ruvex" parser

// Reading never throws; a file that reads whole writes back to the same data.
inline QString ruvexFormat(const QByteArray &bytes)
{
    using namespace RuvexFile;
    ParsedUserFile parsed;
    try {
        parsed = parseUserFile(bytes);
    } catch (const std::exception &e) {
        return QStringLiteral("parseUserFile threw: ") + QString::fromLocal8Bit(e.what());
    }
    const QStringList lines = userFileLines(parsed.data);
    if (lines.size() != 46)
        return QStringLiteral("%1 lines written instead of 46").arg(lines.size());
    // These hold for damaged input too, hence before the version test. A break inside a line would
    // read back as one more line and shift all that follow.
    for (const QString &line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || line.contains(QChar(0)))
            return QStringLiteral("a line break or NUL inside the line \"%1\"").arg(line);
    // Input that does not read whole is a normal outcome, but it promises no round trip, so the
    // check ends here without a problem.
    if (!parsed.hasKnownVersion() || !parsed.ticketsReadable())
        return {};
    // U+FFFD (from the undefined byte 0x98) is written as "?": no round trip then.
    const UserFileData &d = parsed.data;
    for (const QString *text : {&d.user, &d.topicFlags, &d.temySort})
        if (text->contains(QChar(0xFFFD)))
            return {};
    const ParsedUserFile again = parseUserFile(formatUserFile(d));
    if (!again.hasKnownVersion() || !again.ticketsReadable())
        return QStringLiteral("the written file does not read back");
    // The parsed data is compared, not the bytes, so an input that spells the same data in another
    // way still passes.
    if (!(again.data == d))
        return QStringLiteral("the written file reads back different data");
    return {};
}

// ---------------------------------------------------------------- the picture

// Whatever the bytes, a null image or a whole one of sane size.
inline QString jpeg(const QByteArray &input)
{
    QByteArray bytes = input;
    // Input that already begins with the JPEG signature stays as it is, so a real picture is
    // decoded unchanged.
    if (!bytes.startsWith("\xff\xd8\xff"))
        bytes.prepend("\xff\xd8\xff");
    const QImage image = decodeJpeg(bytes);
    // A null image is the proper answer to bytes that cannot be decoded, so only a decoded picture
    // is measured below.
    if (image.isNull())
        return {};
    // Both limits are inclusive: a side of 16384 passes, 16385 is reported.
    if (image.width() < 1 || image.height() < 1 || image.width() > 16384 || image.height() > 16384)
        return QStringLiteral("a picture of %1 x %2").arg(image.width()).arg(image.height());
    if (image.format() != QImage::Format_RGB32)
        return QStringLiteral("picture format %1").arg(int(image.format()));
    return {};
}

// ---------------------------------------------------------------- the ".ruvex" import

// A database from the schema without users, its data module, and boxes
// answered at once. The file's user never exists, so the name loop asks
// nothing; every import ends in one box, which tells commit from rollback.
class ImportHarness {
public:
    ImportHarness() : m_db(BankOptions{20, 4, 0})
    {
        m_dm = m_db.openDataModule();
        // The connection is open; the fuzzer's relative paths need the old folder again.
        QDir::setCurrent(m_cwd.path);
        // The driver hands out its handle as an untyped QVariant, so the type name is compared
        // before the cast. With another type m_handle stays null, and check() leaves out its test
        // for an open transaction.
        const QVariant v = m_dm->dbMain->database().driver()->handle();
        if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
            m_handle = *static_cast<sqlite3 *const *>(v.data());
        m_path = m_db.dir() + QStringLiteral("/input.ruvex");
        // The baseline for each later comparison. It is taken after the data module has opened, so
        // anything that opening writes belongs to it.
        m_empty = m_db.dumpAll();
    }

    QString run(const QByteArray &bytes)
    {
        {
            // The block closes the file before the import opens it; until then written bytes may
            // still sit in QFile's buffer.
            QFile f(m_path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
                return QStringLiteral("cannot write the input file");
        }
        // check() compares the whole list of boxes, so those of the previous input must be gone.
        m_boxes.texts.clear();
        bool refused = false;
        try {
            loadUserFile(*m_dm, m_path);
        } catch (const Error &e) {
            // Only a wrong version is refused before the transaction.
            if (e.message() != QStringLiteral("Неверный формат файла!"))
                return QStringLiteral("loadUserFile threw: ") + e.message();
            refused = true;
        } catch (const std::exception &e) {
            return QStringLiteral("loadUserFile threw: ") + QString::fromLocal8Bit(e.what());
        }
        // Must come before the delete below, since it reads the rows the import stored.
        QString problem = check(bytes, refused);
        // Back to a database without users for the next input.
        m_db.exec(QStringLiteral("DELETE FROM Users"));
        // The delete went past the dataset, which would otherwise still hold the removed user.
        m_dm->qUsers->refresh();
        // An earlier problem is kept, as it is nearer to the cause. Only Users is emptied above,
        // so an equal dump also shows that the user's rows in other tables went with it.
        if (problem.isEmpty() && m_db.dumpAll() != m_empty)
            problem = QStringLiteral("the database does not return to its first state");
        return problem;
    }

private:
    // Tests first what must hold after any outcome, then the boxes, then the rows. Of the three
    // outcomes, a refused file shows no box, a failed import shows the error box and a stored one
    // the success box. The first two must leave the database as it was.
    QString check(const QByteArray &bytes, bool refused)
    {
        using namespace RuvexFile;
        // SQLite turns autocommit off between a BEGIN and its COMMIT or ROLLBACK, so zero here
        // means that one of these is still due.
        if (m_handle && !sqlite3_get_autocommit(m_handle))
            return QStringLiteral("a transaction was left open");
        const QString integrity = m_db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (integrity != QLatin1String("ok"))
            return QStringLiteral("integrity_check: ") + integrity;
        for (Dataset *ds : {m_dm->qUsers, m_dm->qBilety, m_dm->qOtvety})
            if (ds->state() != Dataset::State::Browse)
                return ds->objectName() + QStringLiteral(" left in edit mode");
        // Comparing whole lists also fixes the number of boxes: the success text shown twice does
        // not count as committed.
        const bool committed = m_boxes.texts == QStringList{QStringLiteral("Файл данных успешно считан.")};
        if (refused) {
            if (!m_boxes.texts.isEmpty())
                return QStringLiteral("boxes after a refused file: ") + m_boxes.texts.join(QStringLiteral(" | "));
        } else if (!committed && m_boxes.texts != QStringList{QStringLiteral("Ошибка считывания!")}) {
            return QStringLiteral("boxes: ") + m_boxes.texts.join(QStringLiteral(" | "));
        }
        if (!committed)
            return m_db.dumpAll() == m_empty ? QString() : QStringLiteral("a failed import left rows behind");

        // Stored: exactly what the file says.
        const ParsedUserFile parsed = parseUserFile(bytes);
        // The bytes are parsed again with the importer's format reader, so from here on the
        // storing is tested, not the parsing.
        const UserFileData &d = parsed.data;
        if (!parsed.hasKnownVersion() || !parsed.ticketsReadable())
            return QStringLiteral("an unreadable file was stored");
        if (m_db.scalar(QStringLiteral("SELECT count(*) FROM Users")).toInt() != 1)
            return QStringLiteral("not exactly one user after the import");
        QSqlQuery u(m_db.db());
        u.exec(QStringLiteral("SELECT ID, Name, Tema, Temy_Sort, Bilet FROM Users"));
        u.next();
        const int id = u.value(0).toInt();
        if (u.value(1).toString() != d.user)
            return QStringLiteral("stored name \"%1\", file \"%2\"").arg(u.value(1).toString(), d.user);
        // A number the file does not give is stored as 1.
        if (u.value(2).toInt() != d.tema.value_or(1) || u.value(4).toInt() != d.bilet.value_or(1))
            return QStringLiteral("stored Tema/Bilet differ");
        if (u.value(3).toString() != d.temySort)
            return QStringLiteral("stored Temy_Sort differs");
        QSqlQuery t(m_db.db());
        t.exec(QStringLiteral("SELECT TEMA_ID, CHECKED FROM TEMY WHERE USER_ID = %1").arg(id));
        int topics = 0;
        while (t.next()) {
            ++topics;
            const int topic = t.value(0).toInt();
            // Only a "." unticks a topic; another character, or a string too short to reach the
            // topic, leaves it ticked. With ".+" topic 1 is unticked and topics 2 to 4 are ticked.
            // The length is tested first so that at() is not called past the end.
            const bool unticked = topic <= d.topicFlags.size() && d.topicFlags.at(topic - 1) == QLatin1Char('.');
            if (t.value(1).toInt() != (unticked ? 0 : 1))
                return QStringLiteral("topic %1 ticked wrongly").arg(topic);
        }
        // The loop judges only rows that exist, so a missing topic shows up in this count alone.
        if (topics != 4)
            return QStringLiteral("%1 topic rows").arg(topics);
        // Expected and stored rows become "number|value" strings in sets, because the selects
        // below promise no order.
        QSet<QString> bilety, otvety;
        for (int n = 1; n <= ticketCount; ++n) {
            const TicketEntry &e = d.tickets[n - 1];
            // A negative Status stands for a ticket without a result, which must have no row in
            // Bilety.
            if (e.Status >= 0)
                bilety << QStringLiteral("%1|%2").arg(n).arg(e.Status);
            // Questions are numbered through all tickets: were ticketSize 20, question 3 of ticket
            // 2 would be 1 * 20 + 3 = 23. A wrong answer then gives "23|1" and any other mark
            // "23|0"; no mark means no row.
            for (int j = 1; j <= ticketSize; ++j)
                if (e.Marks[j - 1] != Mark::None)
                    otvety << QStringLiteral("%1|%2").arg((n - 1) * ticketSize + j).arg(e.Marks[j - 1] == Mark::Wrong);
        }
        QSet<QString> storedBilety, storedOtvety;
        QSqlQuery q(m_db.db());
        q.exec(QStringLiteral("SELECT Bilet, Status FROM Bilety WHERE User_ID = %1").arg(id));
        while (q.next())
            storedBilety << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        q.exec(QStringLiteral("SELECT Vopros_ID, Error FROM Otvety WHERE User_ID = %1").arg(id));
        while (q.next())
            storedOtvety << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        if (storedBilety != bilety)
            return QStringLiteral("stored ticket results differ from the file");
        if (storedOtvety != otvety)
            return QStringLiteral("stored answers differ from the file");
        return {};
    }

    // The path is taken when the member is initialised, and members are initialised in the order
    // they are declared. Placed after m_db, it would record the database's folder, and the
    // constructor would return to the wrong one.
    struct Folder {
        QString path = QDir::currentPath();
    } m_cwd; // before m_db, which moves into its own folder
    TestDatabase m_db;
    // Declared after m_db and so destroyed before it, while the database it works on still exists.
    std::unique_ptr<TdmMain> m_dm;
    // Borrowed from the Qt driver, which owns and closes it; null when the driver gave no SQLite
    // handle.
    sqlite3 *m_handle = nullptr;
    BoxDismisser m_boxes;
    QString m_path;
    QString m_empty;
};

// ---------------------------------------------------------------- the bank's ticket files

// One ticket file in the data set's layout: 20 questions, two answers each.
inline QByteArray ticketJson(int ticket)
{
    QJsonArray items;
    for (int j = 1; j <= 20; ++j) {
        QJsonObject o;
        o.insert(QStringLiteral("title"), QStringLiteral("Вопрос %1").arg(j));
        o.insert(QStringLiteral("ticket_number"), QStringLiteral("Билет %1").arg(ticket));
        o.insert(QStringLiteral("ticket_category"), QStringLiteral("A,B"));
        o.insert(QStringLiteral("image"), QStringLiteral("./images/no_image.jpg"));
        o.insert(QStringLiteral("question"), QStringLiteral("Вопрос %1 билета %2?").arg(j).arg(ticket));
        QJsonArray answers;
        for (int k = 1; k <= 2; ++k) {
            QJsonObject a;
            a.insert(QStringLiteral("answer_text"), QStringLiteral("Ответ %1").arg(k));
            // The right answer alternates: 1 + j % 2 is 2 for odd questions and 1 for even ones.
            // The "correct_answer" text below uses the same formula, so the two agree.
            a.insert(QStringLiteral("is_correct"), k == 1 + j % 2);
            answers.append(a);
        }
        o.insert(QStringLiteral("answers"), answers);
        o.insert(QStringLiteral("correct_answer"), QStringLiteral("Правильный ответ: %1").arg(1 + j % 2));
        o.insert(QStringLiteral("answer_tip"), QStringLiteral("Пояснение %1").arg(j));
        // Rotates through three topics: ticket 2, question 1 gives 1 + 3 % 3 = 1, and the next
        // question gives 2.
        o.insert(QStringLiteral("topic"), QJsonArray{QStringLiteral("Тема %1").arg(1 + (ticket + j) % 3)});
        items.append(o);
    }
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// A data set whose first ticket file is the input and whose other 39 are
// sound. An import either builds a bank that passes its check, or fails with
// an Error and leaves no file behind.
class TicketHarness {
public:
    TicketHarness()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("questions/A_B/tickets"));
        QDir(m_dir.path()).mkpath(QStringLiteral("images/A_B"));
        // Starts at 2 because run() writes ticket 1 anew for each input. These files are written
        // once and serve all runs.
        for (int t = 2; t <= 40; ++t) {
            QFile f(ticketPath(t));
            if (f.open(QIODevice::WriteOnly))
                f.write(ticketJson(t));
        }
        // The bank gets a folder apart from the sources, so a listing of it shows only what the
        // import left.
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
    }

    QString run(const QByteArray &bytes)
    {
        {
            // The block closes the file, and so flushes it, before importBank reads it.
            QFile f(ticketPath(1));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
                return QStringLiteral("cannot write the input file");
        }
        const QString out = m_dir.filePath(QStringLiteral("out/ruvex.mdb"));
        QString problem;
        try {
            const bank::ImportSummary s = bank::importBank(m_dir.path(), out, QStringLiteral("A_B"), true);
            const bank::CheckResult check = bank::checkBank(out);
            // 40 tickets of 20 questions make 800, so an import that drops or adds a question is
            // noticed even if the bank passes its own check.
            if (s.questions != 800)
                problem = QStringLiteral("%1 questions imported").arg(s.questions);
            else if (!check.ok())
                problem = QStringLiteral("the imported bank fails its check: ") + check.violations.value(0);
        } catch (const Error &) {
            // An Error with any text is a proper refusal here; what counts is that no bank
            // remains.
            if (QFile::exists(out))
                problem = QStringLiteral("a failed import left a bank file behind");
        } catch (const std::exception &e) {
            problem = QStringLiteral("importBank threw: ") + QString::fromLocal8Bit(e.what());
        }
        // Listed before the bank is removed. Hidden files are included, so a temporary file with a
        // leading dot is seen too.
        const QStringList left = QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
        if (problem.isEmpty() && !left.isEmpty() && left != QStringList{QStringLiteral("ruvex.mdb")})
            problem = QStringLiteral("files left beside the bank: ") + left.join(QLatin1Char(' '));
        // A bank left here would make the next input's failed import look as if it had written
        // one.
        QFile::remove(out);
        return problem;
    }

private:
    QString ticketPath(int t) const
    {
        return m_dir.filePath(QStringLiteral("questions/A_B/tickets/Билет %1.json").arg(t));
    }
    QTemporaryDir m_dir;
};

} // namespace fuzzcheck
