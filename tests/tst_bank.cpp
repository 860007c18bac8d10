// ruvex-bank: the demonstration bank, the import of the ticket data set, and
// the check of a bank's rules.

#include "tools/bank.h"
#include "tools/bankdb.h"
#include "tools/release.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "data/picture.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace bank;

namespace {

// What one run of the tool gave: its exit code and the text of its two streams. rc starts at -1,
// and executable() stores the same value for a process that did not end normally, so such a run
// cannot match the expected codes 0, 1 and 2.
struct Run {
    int rc = -1;
    QString out;
    QString err;
};

// Calls the tool's entry function inside the test process, so the run shares the test's working
// folder and environment; usageErrors() and aCheckoutsTagNamesTheRelease() rely on that. The
// streams write into r's own strings and are flushed before r is returned, because their
// destructors run only after the return value has been formed. Tests that must kill the tool, or
// let it wait for a lock, start the built program with QProcess instead.
Run run(const QStringList &args)
{
    Run r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = runBank(args, out, err);
    out.flush();
    err.flush();
    return r;
}

// Hidden is needed because the tool's temporary files have names that begin with a dot, and System
// because pipes and dangling links are otherwise left out. The names come sorted by QDir's default
// order, which ignores case, so an expected list must be written in that order. A folder that does
// not exist gives an empty list too.
QStringList folderContents(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// An unreadable or absent file gives an empty array, not a failure. updateRefusesBadInput() uses
// that: with the bank removed, the contents before and after the run are both empty and compare
// equal.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders and replaces a file already there. QVERIFY2 returns only from this
// helper: a failed open is recorded against the running test, yet the caller goes on with its next
// statement.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Draws one plain 40 x 30 picture and encodes it in the named format; importFixture() looks for
// that size again after a conversion. If Qt has no writer for the format the result is empty
// bytes, which matters for WEBP, whose support comes from a separate image plugin.
QByteArray encode(const char *format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// JPEG data begins with the bytes FF D8. The casts to quint8 matter where char is signed: there
// the byte FF reads as -1 and would not equal 0xFF.
bool startsAsJpeg(const QByteArray &b)
{
    return b.size() > 2 && quint8(b[0]) == 0xFF && quint8(b[1]) == 0xD8;
}

// A small stand-in of the public data set: 40 tickets of 20, pictures in
// three formats (all named .jpg), both picture path forms, topics whose
// titles do not sort in their order of first appearance.
struct DataSet {
    QList<QJsonArray> tickets; // ticket t at t - 1, in the order written to the file

    // Builds one question from its ticket and position alone, so a test can work out what the bank
    // must hold. For t = 1, p = 1: count = 2 + 2 % 4 = 4 answers, right = 1 + (3 + 1) % 4 = 1, and
    // the topic is number 2 of the list, "Я-тема". The identifier "id-1-1" contains both numbers
    // and is therefore unique in the set.
    static QJsonObject question(int t, int p)
    {
        // The index is (t + p) % 4. Ticket 1 therefore meets indexes 2, 3, 0, 1 at positions 1 to
        // 4, which gives the bank's numbering 1 Я, 2 А, 3 Ж, 4 Б. Changing this list or the
        // formula breaks the topic numbers written into importFirst() and the expectations of the
        // update tests.
        static const QStringList topics = {QStringLiteral("Ж-тема"), QStringLiteral("Б-тема"), QStringLiteral("Я-тема"),
                                           QStringLiteral("А-тема")};
        // The remainder runs from 0 to 3, so the count stays within the 2 to 5 answers that the
        // import accepts; right is then taken modulo that count, so it is in 1..count and exactly
        // one answer is marked.
        const int count = 2 + (t + p) % 4;
        const int right = 1 + (t * 3 + p) % count;
        QJsonArray answers;
        for (int a = 1; a <= count; ++a)
            answers.append(QJsonObject{{"answer_text", QStringLiteral("Ответ %1 на %2/%3").arg(a).arg(t).arg(p)},
                                       {"is_correct", a == right}});
        // Positions 2, 3 and 4 have a picture, the others name no_image.jpg: 40 x 3 = 120
        // questions with a picture and 680 without. Both prefixes, ./tmp/images and ./images,
        // stand for the same folder images/A_B that write() fills.
        QString image = QStringLiteral("./images/no_image.jpg");
        if (p == 2)
            image = QStringLiteral("./tmp/images/A_B/photo.jpg");
        else if (p == 3)
            image = QStringLiteral("./images/A_B/camera.jpg");
        else if (p == 4)
            image = QStringLiteral("./tmp/images/A_B/drawing.jpg");
        // Position 7 gets a second title that occurs nowhere as a first one. If the import took
        // more than the first title, the bank would have five topics where importFixture() expects
        // four.
        QJsonArray topic{topics.at((t + p) % 4)};
        if (p == 7)
            topic.append(QStringLiteral("Только вторая тема"));
        // The answer is stated twice, by is_correct on an answer and by the number at the end of
        // correct_answer. The two must agree; importBrokenFixture() makes them differ on purpose.
        return QJsonObject{{"title", QStringLiteral("Вопрос %1").arg(p)},
                           {"ticket_number", QStringLiteral("Билет %1").arg(t)},
                           {"ticket_category", "A,B"},
                           {"image", image},
                           {"question", QStringLiteral("Вопрос %1 билета %2?").arg(p).arg(t)},
                           {"answers", answers},
                           {"correct_answer", QStringLiteral("Правильный ответ: %1").arg(right)},
                           {"answer_tip", QStringLiteral("Пояснение %1/%2").arg(t).arg(p)},
                           {"topic", topic},
                           {"id", QStringLiteral("id-%1-%2").arg(t).arg(p)}};
    }

    // Builds the complete set in memory, 40 tickets of 20 questions. Tests change it with edit()
    // and put it on disk with write(), so two calls give equal sets that differ afterwards just by
    // the edits made to them.
    static DataSet generate()
    {
        DataSet d;
        for (int t = 1; t <= 40; ++t) {
            QJsonArray ticket;
            for (int p = 1; p <= 20; ++p)
                ticket.append(question(t, p));
            d.tickets << ticket;
        }
        // Ticket 1 is written last position first: positions, not the order
        // in the file, decide the numbering of topics.
        QJsonArray reversed;
        // With the file's order, position 20 would come first, and (1 + 20) % 4 = 1 would make
        // "Б-тема" topic 1. By position it is "Я-тема", which is what the tests expect.
        for (qsizetype i = d.tickets[0].size() - 1; i >= 0; --i)
            reversed.append(d.tickets[0].at(i));
        d.tickets[0] = reversed;
        return d;
    }

    // Changes the question at position p of ticket t (as written, not reversed).
    void edit(int t, int p, const std::function<void(QJsonObject &)> &change)
    {
        // The question is looked up by its title, not by its index, since ticket 1 is stored
        // backwards. A test that changes a title must remember that a later edit() searches by the
        // new one and stops at the first match.
        QJsonArray &ticket = tickets[t - 1];
        for (qsizetype i = 0; i < ticket.size(); ++i) {
            QJsonObject o = ticket.at(i).toObject();
            if (o.value("title").toString() == QStringLiteral("Вопрос %1").arg(p)) {
                change(o);
                // toObject() gave a copy, so without this assignment the change would be lost.
                ticket[i] = o;
                return;
            }
        }
        QFAIL("no such question");
    }

    // Lays the set out under root as the import reads it. It states no release name: a test that
    // needs one writes README.md itself, and aCheckoutsTagNamesTheRelease() depends on there being
    // none.
    void write(const QString &root) const
    {
        for (int t = 1; t <= 40; ++t)
            writeFile(QStringLiteral("%1/questions/A_B/tickets/Билет %2.json").arg(root).arg(t),
                      QJsonDocument(tickets.at(t - 1)).toJson());
        // The three pictures used by the generated questions are in three formats, though the
        // names all end in .jpg. The import therefore has to go by the bytes to tell the JPEG,
        // which it keeps, from the two it converts.
        writeFile(root + "/images/A_B/photo.jpg", encode("WEBP"));
        writeFile(root + "/images/A_B/camera.jpg", encode("JPG"));
        writeFile(root + "/images/A_B/drawing.jpg", encode("PNG"));
        // No generated question refers to garbage.jpg or cut.jpg, so a plain set still imports.
        // cut.jpg keeps 20 bytes of a real JPEG: it starts like one but cannot be decoded. Tests
        // point a question at one of them to make the import fail.
        writeFile(root + "/images/A_B/garbage.jpg", QByteArray("this is no picture at all"));
        writeFile(root + "/images/A_B/cut.jpg", encode("JPG").left(20));
    }
};

// A plain read-write connection for looking at or damaging a bank.
struct Db {
    explicit Db(const QString &path) : conn(bank::connectTo(path)) {}
    // Returns the first column of the first row. A failed query and a query without rows both give
    // an invalid QVariant and a warning; toInt() reads that as 0, so where the difference matters
    // the caller asks isValid(), as checkSaysAWriteWasInterrupted() does.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(conn->database());
        if (!q.exec(sql) || !q.next()) {
            qWarning() << sql << q.lastError().text();
            return QVariant();
        }
        return q.value(0);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(conn->database());
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }
    // Owned here, so the connection closes with the Db. Tests put a Db in its own block where the
    // file must be closed before the tool runs on it, and keep one alive where it plays a program
    // that has the bank open.
    std::unique_ptr<Connection> conn;
};

// The environment variable wins over the folder compiled in. An empty string means that the
// tickets folder is absent, and the callers then skip their test instead of failing it.
QString realDataSet()
{
    const QString dir = qEnvironmentVariable("RUVEX_REAL_BANK", QStringLiteral(RUVEX_REAL_BANK));
    return QFileInfo::exists(dir + "/questions/A_B/tickets") ? dir : QString();
}

// Two releases of the fixture: the second rewords ticket 3 question 17 (a new
// id), changes the explanation of 5/9 and the picture of 6/2, and renames
// "Б-тема".
struct Releases {
    // first and second are the folders of the two releases; file is the bank. The bank does not
    // exist until importFirst() has run; the constructor makes only its folder, which holds
    // nothing else, so a stray temporary file shows up in folderContents().
    QString dir, first, second, file;

    // Both releases start from the same generated set, so whatever an update reports comes from
    // the edits below. In the bank a question's ID is (ticket - 1) * 20 + position: 3/17 is 57,
    // 5/9 is 89 and 6/2 is 102, the numbers used throughout the update tests.
    explicit Releases(const QString &root)
        : dir(root), first(root + "/r1"), second(root + "/r2"), file(root + "/bank/ruvex.mdb")
    {
        DataSet a = DataSet::generate();
        a.write(first);
        writeFile(first + "/README.md", "Copy of the tickets, release 2026_q1.\n");
        DataSet b = DataSet::generate();
        // Text and id change together, which is the case where the learners' verdicts on the
        // question have to go. The other two edits leave the question's text, answers and id
        // alone, so their verdicts have to stay.
        b.edit(3, 17, [](QJsonObject &o) {
            o["question"] = QStringLiteral("Вопрос 17 билета 3, сказанный иначе?");
            o["id"] = QStringLiteral("id-3-17-b");
        });
        b.edit(5, 9, [](QJsonObject &o) { o["answer_tip"] = QStringLiteral("Новое пояснение 5/9"); });
        // Question 6/2 showed photo.jpg, the WebP file that the import converts. camera.jpg is the
        // JPEG, so after an update the stored picture can be compared with the file byte for byte.
        b.edit(6, 2, [](QJsonObject &o) { o["image"] = QStringLiteral("./images/A_B/camera.jpg"); });
        for (int t = 1; t <= 40; ++t)
            for (int p = 1; p <= 20; ++p)
                b.edit(t, p, [](QJsonObject &o) {
                    // Arrays and objects come out of QJsonObject as copies: the title is changed
                    // in the copy and the array then put back. Questions of the other topics pass
                    // through unchanged.
                    QJsonArray topic = o["topic"].toArray();
                    if (topic.at(0).toString() == QStringLiteral("Б-тема"))
                        topic[0] = QStringLiteral("Б-тема (новая)");
                    o["topic"] = topic;
                });
        b.write(second);
        writeFile(second + "/README.md", "Copy of the tickets, release 2026_q2.\n");
        QDir().mkpath(root + "/bank");
    }

    // The first release imported, with two learners' statistics: answers on
    // the reworded, the two edited, an unchanged question and one of the
    // renamed topic; ticks that differ per topic; a ticket result; log rows.
    void importFirst() const
    {
        // QVERIFY returns from this method alone, so a test that calls it continues after a
        // failure here, which is still counted against that test.
        const Run r = run({"import", first, file});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        Db db(file);
        // Two learners with fixed IDs, so that the rows below can refer to them and the tests can
        // tell whose statistics were kept.
        QVERIFY(db.exec("INSERT INTO Users (ID, Name) VALUES (1, 'Вера'), (2, 'Антон')"));
        // Makes ten rows, two learners by five questions. The verdict is (learner + question) % 2:
        // learner 1 has 0, 1, 0, 0, 1 on questions 1, 4, 57, 89, 102 and learner 2 the opposite.
        // Question 4 is the one of the renamed topic, since (1 + 4) % 4 = 1 selects "Б-тема".
        QVERIFY(
            db.exec("INSERT INTO Otvety (User_ID, Vopros_ID, Error) SELECT u.ID, q.ID, (u.ID + q.ID) % 2 FROM Users u, "
                    "AB q WHERE q.ID IN (1, 4, 57, 89, 102)"));
        // Topics: 1 Я, 2 А, 3 Ж, 4 Б (first appearance).
        QVERIFY(
            db.exec("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) VALUES (1, 1, 1), (1, 2, 0), (1, 3, 1), (1, 4, 0), "
                    "(2, 1, 0), (2, 2, 1), (2, 3, 0), (2, 4, 0)"));
        // Learner 1 has selected topic 4, which the second release renames, and learner 2 topic 3,
        // which stays. After the update the first selection falls back to 1 and the second is
        // still 3.
        QVERIFY(db.exec("UPDATE Users SET Tema = 4 WHERE ID = 1"));
        QVERIFY(db.exec("UPDATE Users SET Tema = 3 WHERE ID = 2"));
        QVERIFY(db.exec("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (1, 3, 2), (2, 5, 0)"));
        // The first log row is about question 57, the one to be reworded. The log must survive an
        // update unchanged, even where the verdict on that question does not.
        QVERIFY(db.exec("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES "
                        "(1, 57, 1, '2026-12-01T10:00:00', 'bilet'), (2, 1, 0, '2026-12-02T10:00:00', 'tema')"));
    }
};

// Turns a query's result into one string, cells joined by commas and rows by spaces, so that a
// test compares a table with a literal. NULL and empty text look alike in it. The order of rows is
// that of the query, hence the ORDER BY in queries that give several rows.
QString dumpOf(const QString &file, const QString &sql)
{
    Db db(file);
    QSqlQuery q(db.conn->database());
    // The error's text is returned in place of rows, so a comparison fails and shows the reason.
    if (!q.exec(sql))
        return q.lastError().text();
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        rows << cells.join(',');
    }
    return rows.join(' ');
}

// A small reference of signs and markings beside the fixture's tickets:
// categories not in alphabetical order, numbers not in natural order, one
// picture not shipped, one shared by two signs.
const QByteArray svgPicture = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                              "<circle cx=\"10\" cy=\"10\" r=\"8\" fill=\"red\"/></svg>";

// Gives three signs in two categories and one marking, four entries in all. Sign 3.27 names
// gone.svg, which is not written, so it is the one entry without a picture; the marking has no
// title. importSigns() expects just this order and these counts, and importBrokenSigns() edits the
// JSON by searching for parts of this text.
void writeSigns(const QString &root)
{
    writeFile(root + "/signs/signs.json", R"({
 "Предупреждающие знаки": {
  "1.2": {"number": "1.2", "title": "Переезд без шлагбаума", "image": "./images/signs/a.svg", "description": "Предупреждает."},
  "1.1": {"number": "1.1", "title": "Переезд со шлагбаумом", "image": "./images/signs/a.svg", "description": "Тоже."}
 },
 "Запрещающие знаки": {
  "3.27": {"number": "3.27", "title": "Остановка запрещена", "image": "./images/signs/gone.svg", "description": "Запрещает остановку."}
 }
})");
    writeFile(root + "/markup/markup.json", R"({
 "Горизонтальная разметка": {
  "1.14.1": {"number": "1.14.1", "image": "./images/markup/z.svg", "description": "Пешеходный переход."}
 }
})");
    writeFile(root + "/images/signs/a.svg", svgPicture);
    writeFile(root + "/images/markup/z.svg", svgPicture);
}

// A named pipe that tells whether anything opened it. A reader would wait for
// a writer for good: the watch opens the writing end whenever one waits and
// closes it at once, so a fault fails the test instead of hanging it.
class PipeWatch {
public:
    // The pipe is made before the thread starts, because the thread opens the path at once. The
    // flags it shares with the thread are declared before m_thread and so are initialised by then.
    explicit PipeWatch(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                // On a named pipe, opening the writing end with O_NONBLOCK fails while nobody has
                // the reading end open. A valid descriptor therefore proves that there is a
                // reader. Closing it gives that reader the end of the data, so it returns instead
                // of waiting.
                if (const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                // The loop tries again every 5 ms, which bounds how long a reader waits and keeps
                // the thread from taking a whole processor.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // The flag must be set before join(), or the thread would go on and join() would wait for
    // good. The join itself is needed because destroying a running std::thread ends the program,
    // and because the thread uses m_path.
    ~PipeWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    // When the pipe could not be made, opened() stays false and says nothing about the code under
    // test. A test that draws a conclusion from opened() can ask this first, as
    // svgReachingOutsideIsRefused() does.
    bool made() const { return m_made; }
    bool opened() const { return m_opened; }

private:
    QByteArray m_path;
    bool m_made = false;
    // Written by one thread and read by the other, like m_opened, hence atomic.
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_opened = false;
    std::thread m_thread;
};

// Compresses the bytes to one gzip stream. Adding 16 to the window bits makes zlib write a gzip
// header and trailer instead of its own. Two results put one after the other are still valid gzip
// data, which the "two streams" case uses.
QByteArray gzip(const QByteArray &bytes)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() must follow deflateInit2(), since the bound depends on the settings made
    // there. The buffer it gives is large enough for one deflate() call with Z_FINISH to write
    // everything; the array is then cut to total_out, the bytes really written.
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// An SVG of 10 x 10 that draws the picture at href.
QByteArray svgDrawing(const QByteArray &href)
{
    // href is inserted as it is, without escaping, so it must not contain a quotation mark or
    // other characters special in XML. File paths of the temporary folder, base64 and
    // percent-encoded text meet that.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"10\" height=\"10\"><image width=\"10\" height=\"10\" xlink:href=\"" +
           href + "\"/></svg>";
}

// The type is whatever the caller states and need not be true of the bytes. The tests use this to
// label an SVG as image/png.
QByteArray inlined(const QByteArray &type, const QByteArray &bytes)
{
    return "data:" + type + ";base64," + bytes.toBase64();
}

} // namespace

// Qt Test calls the private slots in the order of their declaration, initTestCase() first, and
// runs a slot once for each row of the slot of the same name with _data. The tests share just the
// demonstration bank; one that damages it works on a copy, so the order of the tests does not
// matter.
class TestBank : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void demoBankPassesCheck();
    void createRefusesExistingFile_data();
    void createRefusesExistingFile();
    void usageErrors_data();
    void usageErrors();

    void helpAndVersion();
    void importFixture();
    void importBrokenFixture_data();
    void importBrokenFixture();
    void failedImportKeepsReplacedFile();
    void importForceOverABank_data();
    void importForceOverABank();
    void importRealDataSet();

    void importHostileDataSet_data();
    void importHostileDataSet();
    void sigtermLeavesNoTemporaryFiles();
    void staleTemporaryFilesAreSwept();
    void windowAndCheckAgreeOnTheFuzzCorpus();

    void checkReportsViolations_data();
    void checkReportsViolations();
    void checkNeverCreatesOrChangesFile();
    void checkSaysAWriteWasInterrupted();

    void importSigns();
    void importBrokenSigns_data();
    void importBrokenSigns();
    void checkReportsBrokenSigns();
    void svgReachingOutsideIsRefused_data();
    void svgReachingOutsideIsRefused();
    void importRealSigns();
    void importFines();

    void updateKeepsWhatStillHolds();
    void updateDryRunChangesNothing();
    void updateRefusesBadInput_data();
    void updateRefusesBadInput();
    void updateKilledLeavesTheOldFileWhole();
    void updateWhileTheProgramHasTheFileOpen();
    void updateKeepsTheFileItsLinkAndOwner();
    void updateOnAFullDisk();
    void releaseNamesCompare_data();
    void releaseNamesCompare();
    void updateFromAnInstalledBank();
    void updateWaitsForAStoreUnderWay();
    void updateRealDataSetOntoItself();
    void aLetteredSignNumberComesIn();
    void spacesAloneKeepTheVerdicts_data();
    void spacesAloneKeepTheVerdicts();
    void aCheckoutsTagNamesTheRelease_data();
    void aCheckoutsTagNamesTheRelease();

    void picturesWords();
    void badPictureWords_data();
    void badPictureWords();

    void executable();

private:
    // Lives as long as the test object and holds the demonstration bank. Tests that look at a
    // folder's contents use a QTemporaryDir of their own.
    QTemporaryDir m_tmp;
    QString m_demo; // a demonstration bank, made once
};

// A failure here makes Qt Test skip the remaining tests, which is right, since several of them
// copy the bank made here.
void TestBank::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_demo = m_tmp.filePath("demo.mdb");
    const Run r = run({"create", "--demo", m_demo});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
}

// Checks the generated bank against the tool's own rules first and then against what only a
// demonstration bank has: no learners, sample wording, a spread of answer counts. 800 is 40
// tickets of 20, and 400 to 560 pictures is 50 to 70 per cent of the questions.
void TestBank::demoBankPassesCheck()
{
    const CheckResult check = checkBank(m_demo);
    QVERIFY2(check.ok(), qPrintable(check.violations.join('\n')));
    QCOMPARE(check.questions, 800);
    QVERIFY(check.topics >= 8);
    QVERIFY2(check.pictures >= 400 && check.pictures <= 560, qPrintable(QString::number(check.pictures)));

    Db db(m_demo);
    QCOMPARE(db.value("SELECT count(*) FROM Users").toInt(), 0);
    QCOMPARE(db.value("SELECT count(*) FROM INI WHERE Item = 'Last_User'").toInt(), 1);
    // Every count of variants 2..5 and several right answers occur; absent variants are empty text.
    QCOMPARE(db.value("SELECT count(DISTINCT (variant3 <> '') + (variant4 <> '') + (variant5 <> '')) FROM AB").toInt(),
             4);
    QVERIFY(db.value("SELECT count(DISTINCT Otvet) FROM AB").toInt() >= 4);
    // An absent variant is empty text, not NULL. A NULL would also spoil the count of variants
    // above: the sum of the comparisons would become NULL, and count(DISTINCT ...) leaves NULL
    // out.
    QCOMPARE(db.value("SELECT count(*) FROM AB WHERE variant5 IS NULL OR variant4 IS NULL").toInt(), 0);
    QCOMPARE(db.value("SELECT count(*) FROM AB WHERE Comment IS NULL OR Comment = ''").toInt(), 0);
    // 123 = (7 - 1) * 20 + 3, so the text has to speak of question 3 of ticket 7. This ties the
    // wording to the numbering of IDs.
    QVERIFY(db.value("SELECT vopros FROM AB WHERE ID = 123")
                .toString()
                .startsWith(QStringLiteral("Демонстрационный вопрос 3 билета 7: ")));
    QCOMPARE(db.value("SELECT count(*) FROM AB WHERE vopros NOT LIKE 'Демонстрационный вопрос %'").toInt(), 0);

    // Deterministic: a second run draws the same pictures.
    const QString again = m_tmp.filePath("demo-again.mdb");
    QCOMPARE(run({"create", "--demo", again}).rc, 0);
    Db other(again);
    QCOMPARE(other.value("SELECT hex(kartinka) FROM AB WHERE ID = 2"),
             db.value("SELECT hex(kartinka) FROM AB WHERE ID = 2"));
    // Comparing one picture byte for byte and the total length of the others catches a difference
    // in drawing without comparing hundreds of pictures.
    QCOMPARE(other.value("SELECT sum(length(kartinka)) FROM AB"), db.value("SELECT sum(length(kartinka)) FROM AB"));
}

void TestBank::createRefusesExistingFile_data()
{
    QTest::addColumn<bool>("force");
    QTest::newRow("without --force") << false;
    QTest::newRow("with --force") << true;
}

// Without --force the file must stay as it was and the error must name both the file and the
// option. With it the file is replaced by a valid bank. In both cases nothing else may be left in
// the folder.
void TestBank::createRefusesExistingFile()
{
    QFETCH(bool, force);
    QTemporaryDir dir;
    const QString file = dir.filePath("ruvex.mdb");
    writeFile(file, "precious");
    QStringList args{"create", "--demo", file};
    if (force)
        args << "--force";
    const Run r = run(args);
    if (force) {
        QCOMPARE(r.rc, 0);
        QVERIFY(checkBank(file).ok());
        // The new bank must be readable by other users of the machine too, not just by the one who
        // made it.
        QVERIFY(QFileInfo(file).permissions() & QFileDevice::ReadOther);
    } else {
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(file) && r.err.contains("--force"), qPrintable(r.err));
        QCOMPARE(readAll(file), QByteArray("precious"));
    }
    QCOMPARE(folderContents(dir.path()), QStringList{"ruvex.mdb"});
}

// Each row is a command line that cannot be understood. Such a run ends with code 2 and the usage
// text, in contrast to code 1 for a run that was understood but failed.
void TestBank::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"make", "x.mdb"};
    QTest::newRow("create without --demo") << QStringList{"create", "x.mdb"};
    QTest::newRow("unknown option") << QStringList{"check", "--fast", "x.mdb"};
    QTest::newRow("import missing FILE") << QStringList{"import", "dir"};
    // The option comes last, so there is no argument left to serve as its value.
    QTest::newRow("category without value") << QStringList{"import", "dir", "x.mdb", "--category"};
    QTest::newRow("--force on check") << QStringList{"check", "x.mdb", "--force"};
    QTest::newRow("unknown short option") << QStringList{"check", "-x", "x.mdb"};
}

// The rows name files such as x.mdb without a folder. The test moves into an empty folder first,
// so that a file made by mistake would appear there and be seen.
void TestBank::usageErrors()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const Run r = run(args);
    // The old folder is restored before the first comparison, since a failed QCOMPARE returns at
    // once and would leave the following tests in a folder that is about to be deleted.
    QDir::setCurrent(cwd);
    QCOMPARE(r.rc, 2);
    QVERIFY(r.err.contains("Usage:"));
    QVERIFY(folderContents(dir.path()).isEmpty());
}

// The help and version texts go to the standard output with code 0, unlike the usage text after a
// mistake, which goes to the error stream with code 2.
void TestBank::helpAndVersion()
{
    Run r = run({"--help"});
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.out.contains("Usage:") && r.out.contains("--version"), qPrintable(r.out));
    r = run({"--version"});
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.out.startsWith("ruvex-bank 1."), qPrintable(r.out));
    // --category=NAME and --category NAME alike; "--" ends the options.
    QTemporaryDir dir;
    // The data set does not exist, so the run has to fail. The path in the message shows that Z_Z
    // was taken from the form with the equals sign and used to build the folder's name.
    r = run({"import", "--category=Z_Z", dir.filePath("set"), dir.filePath("a.mdb")});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains("questions/Z_Z/tickets"), qPrintable(r.err));
    // Code 1 with "no such file", and not code 2, shows that the argument after "--" was taken as
    // a file name though it begins with two dashes.
    r = run({"check", "--", "--odd-name.mdb"});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains("--odd-name.mdb: no such file"), qPrintable(r.err));
}

// Calls importBank() directly, not through run(), to get the summary with its counts and to hand
// over a progress stream of its own. The expected values follow from DataSet::question().
void TestBank::importFixture()
{
    QTemporaryDir dir;
    DataSet::generate().write(dir.filePath("set"));
    const QString file = dir.filePath("out/ruvex.mdb");
    QDir().mkpath(dir.filePath("out"));

    QString progressText;
    QTextStream progress(&progressText);
    const ImportSummary s = importBank(dir.filePath("set"), file, "A_B", false, &progress);
    progress.flush();
    QVERIFY(progressText.contains("ticket 1/40\n") && progressText.contains("ticket 40/40\n"));
    QCOMPARE(s.questions, 800);
    QCOMPARE(s.topics, 4);
    // Three pictures per ticket: 40 at position 3 are JPEG already, 80 at positions 2 and 4 need
    // converting, and 800 - 120 = 680 questions have none. The three counts must add up to the
    // number of questions.
    QCOMPARE(s.picturesKept, 40);      // position 3: JPEG
    QCOMPARE(s.picturesConverted, 80); // positions 2 and 4: WebP and PNG
    QCOMPARE(s.withoutPicture, 680);
    QCOMPARE(folderContents(dir.filePath("out")), QStringList{"ruvex.mdb"});

    const CheckResult check = checkBank(file);
    QVERIFY2(check.ok(), qPrintable(check.violations.join('\n')));

    Db db(file);
    // Topics by first appearance over positions of ticket 1 (written reversed); second titles unused.
    QCOMPARE(db.value("SELECT group_concat(Name, '|') FROM (SELECT Name FROM TEMY_NAMES ORDER BY ID)").toString(),
             QStringLiteral("Я-тема|А-тема|Ж-тема|Б-тема"));
    // Ticket 1 position 1 has topic index (1 + 1) % 4 = 2, "Я-тема", the first topic to appear and
    // therefore number 1.
    QCOMPARE(db.value("SELECT TEMA FROM AB WHERE ID = 1").toInt(), 1);
    // 7 * 20 + 5 = 145 is ticket 8, position 5. The ID counts full tickets before this one, so 7
    // and not 8 is multiplied.
    QCOMPARE(db.value("SELECT vopros FROM AB WHERE ID = 7 * 20 + 5").toString(), QStringLiteral("Вопрос 5 билета 8?"));
    QCOMPARE(db.value("SELECT Comment FROM AB WHERE ID = 7 * 20 + 5").toString(), QStringLiteral("Пояснение 8/5"));
    // Ticket 8 position 5: 3 answers, the right one 1 + (24 + 5) % 3 = 3.
    QCOMPARE(db.value("SELECT Otvet FROM AB WHERE ID = 145").toInt(), 3);
    QCOMPARE(db.value("SELECT variant3 FROM AB WHERE ID = 145").toString(), QStringLiteral("Ответ 3 на 8/5"));
    // quote() writes an empty text as two quotation marks and a NULL as the word NULL. Four marks
    // in a row therefore prove that both unused variants are empty texts.
    QCOMPARE(db.value("SELECT quote(variant4) || quote(variant5) FROM AB WHERE ID = 145").toString(),
             QStringLiteral("''''"));

    // A question without a picture holds NULL, in contrast to a missing variant, which is empty
    // text. A picture of zero length is a violation, as the "zero-length picture" case of the
    // check shows.
    QVERIFY(db.value("SELECT kartinka IS NULL FROM AB WHERE ID = 1").toBool());
    const QByteArray camera = readAll(dir.filePath("set/images/A_B/camera.jpg"));
    QCOMPARE(db.value("SELECT kartinka FROM AB WHERE ID = 3").toByteArray(), camera); // byte for byte
    // IDs 2 and 4 are positions 2 and 4 of ticket 1, WebP and PNG at the source. Their bytes must
    // change, so the test asks for a JPEG that decodes to the original size, not for equal bytes.
    for (int id : {2, 4}) {
        const QByteArray stored =
            db.value(QStringLiteral("SELECT kartinka FROM AB WHERE ID = %1").arg(id)).toByteArray();
        QVERIFY(startsAsJpeg(stored));
        QImage image;
        QVERIFY(image.loadFromData(stored, "JPG"));
        QCOMPARE(image.size(), QSize(40, 30));
    }
}

// Each value stands for one fault planted in ticket 7; the rest of the set stays valid, so an
// error must come from that fault. A new value needs a row in importBrokenFixture_data() and a
// case in importBrokenFixture().
enum Breakage {
    MissingTicket,
    MalformedJson,
    NineteenQuestions,
    DuplicatePosition,
    NoCorrect,
    TwoCorrect,
    OneVariant,
    SixVariants,
    MissingPicture,
    UndecodablePicture,
    CutJpeg,
    TicketMismatch,
    CorrectAnswerDisagrees,
    PathOutsideImages,
    NoQuestionText,
    DuplicateId
};

// The words are the part of the message that tells this fault from the others. The ticket's file
// name is required for every row by the test itself, so it is not repeated here.
void TestBank::importBrokenFixture_data()
{
    QTest::addColumn<int>("breakage");
    QTest::addColumn<QString>("question"); // empty where no question can be named
    QTest::addColumn<QString>("words");

    QTest::newRow("missing ticket file") << int(MissingTicket) << ""
                                         << "missing";
    QTest::newRow("malformed JSON") << int(MalformedJson) << ""
                                    << "malformed JSON";
    // Removing the last question of ticket 7 removes position 20, and the message has to name the
    // position that is missing, not the last one present.
    QTest::newRow("19 questions") << int(NineteenQuestions) << "Вопрос 20"
                                  << "19 questions";
    QTest::newRow("duplicate position") << int(DuplicatePosition) << "Вопрос 5"
                                        << "twice";
    QTest::newRow("no correct answer") << int(NoCorrect) << "Вопрос 5"
                                       << "no answer is marked correct";
    QTest::newRow("two correct answers") << int(TwoCorrect) << "Вопрос 5"
                                         << "2 answers are marked correct";
    QTest::newRow("1 variant") << int(OneVariant) << "Вопрос 5"
                               << "1 answers instead of 2 to 5";
    QTest::newRow("6 variants") << int(SixVariants) << "Вопрос 5"
                                << "6 answers instead of 2 to 5";
    QTest::newRow("missing picture") << int(MissingPicture) << "Вопрос 5"
                                     << "absent.jpg";
    QTest::newRow("undecodable picture") << int(UndecodablePicture) << "Вопрос 5"
                                         << "garbage.jpg";
    QTest::newRow("cut JPEG") << int(CutJpeg) << "Вопрос 5"
                              << "cut.jpg";
    QTest::newRow("ticket number not the file's") << int(TicketMismatch) << "Вопрос 5"
                                                  << "Билет 8";
    QTest::newRow("correct_answer disagrees") << int(CorrectAnswerDisagrees) << "Вопрос 5"
                                              << "correct_answer";
    QTest::newRow("picture outside images/") << int(PathOutsideImages) << "Вопрос 5"
                                             << "../secret.jpg";
    QTest::newRow("empty question") << int(NoQuestionText) << "Вопрос 5"
                                    << "empty question";
    QTest::newRow("an id of another question") << int(DuplicateId) << "Вопрос 5"
                                               << "is also the id of another question";
}

// Plants one fault, imports into an empty folder and expects code 1, a message that names file,
// question and reason, nothing on the standard output and an empty folder. Faults inside the
// questions are made before the set is written, faults of the file itself afterwards.
void TestBank::importBrokenFixture()
{
    QFETCH(int, breakage);
    QFETCH(QString, question);
    QFETCH(QString, words);

    QTemporaryDir dir;
    const QString set = dir.filePath("set");
    const QString ticket7 = set + "/questions/A_B/tickets/Билет 7.json";
    DataSet d = DataSet::generate();
    // The shortcuts below all act on question 5 of ticket 7. It normally has 2 + (7 + 5) % 4 = 2
    // answers, of which number 1 + (21 + 5) % 2 = 1 is right.
    auto q5 = [&](const std::function<void(QJsonObject &)> &change) { d.edit(7, 5, change); };
    auto setImage = [&](const QString &path) { q5([&](QJsonObject &o) { o["image"] = path; }); };
    // Makes count answers and marks the first correct of them: setAnswers(3, 0) marks none,
    // setAnswers(3, 2) marks two. correct_answer is removed as well, so that it cannot disagree
    // with the new marks and the number of answers or of marks remains the one fault.
    auto setAnswers = [&](int count, int correct) {
        q5([&](QJsonObject &o) {
            QJsonArray answers;
            for (int a = 1; a <= count; ++a)
                answers.append(
                    QJsonObject{{"answer_text", QStringLiteral("Ответ %1").arg(a)}, {"is_correct", a <= correct}});
            o["answers"] = answers;
            o.remove("correct_answer");
        });
    };
    switch (Breakage(breakage)) {
    case MissingTicket:
    case MalformedJson:
        break;
    case NineteenQuestions:
        // Index 6 is ticket 7. Only ticket 1 is stored backwards, so the last element here is
        // position 20.
        d.tickets[6].removeLast();
        break;
    case DuplicatePosition:
        // Position 6 takes the title of position 5. The ticket still has 20 entries, so the fault
        // is found as a repeated position and not as a wrong count.
        d.edit(7, 6, [](QJsonObject &o) { o["title"] = QStringLiteral("Вопрос 5"); });
        break;
    case NoCorrect:
        setAnswers(3, 0);
        break;
    case TwoCorrect:
        setAnswers(3, 2);
        break;
    case OneVariant:
        setAnswers(1, 1);
        break;
    case SixVariants:
        setAnswers(6, 1);
        break;
    case MissingPicture:
        setImage("./tmp/images/A_B/absent.jpg");
        break;
    case UndecodablePicture:
        setImage("./images/A_B/garbage.jpg");
        break;
    case CutJpeg:
        setImage("./images/A_B/cut.jpg");
        break;
    case TicketMismatch:
        q5([](QJsonObject &o) { o["ticket_number"] = QStringLiteral("Билет 8"); });
        break;
    case CorrectAnswerDisagrees:
        q5([](QJsonObject &o) {
            // right % 2 + 1 differs from right for each number from 1 to 5. Here the stated answer
            // 1 becomes 2, while is_correct still marks answer 1.
            const int right = o["correct_answer"].toString().right(1).toInt();
            o["correct_answer"] = QStringLiteral("Правильный ответ: %1").arg(right % 2 + 1);
        });
        break;
    case PathOutsideImages:
        setImage("./images/A_B/../secret.jpg");
        break;
    case NoQuestionText:
        q5([](QJsonObject &o) { o["question"] = QStringLiteral("  "); });
        break;
    case DuplicateId: {
        // The first edit changes nothing and only reads the id of question 4; the second gives it
        // to question 5. Both lie in ticket 7, so the error names that file.
        QString first;
        d.edit(7, 4, [&](QJsonObject &o) { first = o["id"].toString(); });
        q5([&](QJsonObject &o) { o["id"] = first; });
        break;
    }
    }
    d.write(set);
    // A good picture of that name lies in images/A_B. An import that dropped the folders from
    // "./images/A_B/../secret.jpg" and kept just the last part would find it and succeed, and the
    // test would show it.
    writeFile(set + "/images/A_B/secret.jpg", encode("JPG"));
    if (breakage == MissingTicket)
        QVERIFY(QFile::remove(ticket7));
    // The file can be removed or cut only after d.write(), which would otherwise put a whole one
    // back. The first 500 bytes leave the JSON array unclosed.
    if (breakage == MalformedJson)
        writeFile(ticket7, QJsonDocument(d.tickets[6]).toJson().left(500));

    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const Run r = run({"import", set, out + "/ruvex.mdb"});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains("Билет 7.json"), qPrintable(r.err));
    QVERIFY2(question.isEmpty() || r.err.contains(question), qPrintable(r.err));
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    // The target's folder was made beforehand, so an empty list means that the run left nothing in
    // it, not that the folder is absent.
    QCOMPARE(folderContents(out), QStringList()); // neither the bank nor a temporary file
}

// The fault is at the very last question, 40/20, so the new bank is almost complete when the run
// fails. The file to be replaced must still be the old one, byte for byte.
void TestBank::failedImportKeepsReplacedFile()
{
    QTemporaryDir dir;
    DataSet d = DataSet::generate();
    d.edit(40, 20, [](QJsonObject &o) { o["image"] = QStringLiteral("./images/A_B/garbage.jpg"); });
    d.write(dir.filePath("set"));
    const QString file = dir.filePath("out/ruvex.mdb");
    QDir().mkpath(dir.filePath("out"));
    QCOMPARE(run({"create", "--demo", file}).rc, 0);
    const QByteArray before = readAll(file);

    const Run r = run({"import", dir.filePath("set"), file, "--force"});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains("Билет 40.json") && r.err.contains("Вопрос 20"), qPrintable(r.err));
    QVERIFY(r.err.contains("ticket 40/40")); // progress went on until the failure
    QCOMPARE(readAll(file), before);
    QCOMPARE(folderContents(dir.filePath("out")), QStringList{"ruvex.mdb"});
}

// import --force over a bank: brought to the release in place by the
// update's plan, its learners and their other verdicts kept, and a program
// that has it open goes on storing into the same file; a bank of another
// category is refused; --discard-learners replaces it whole.
void TestBank::importForceOverABank_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("learners kept") << "keep";
    QTest::newRow("another category refused") << "category";
    QTest::newRow("--discard-learners") << "discard";
}

// The three rows share the first release with its learners and import the second over it. Whether
// the bank was changed in place or replaced is told by the inode number of the file, taken before
// and after.
void TestBank::importForceOverABank()
{
    QFETCH(QString, how);
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    QString set = r.second;
    QStringList args{"import", set, r.file, "--force"};
    if (how == "category") {
        // The tickets are copied as they are into a second category, so the bank and the new set
        // differ in their category and not in the form of the data. The refusal must name the
        // learners at stake and the option that gives them up.
        QVERIFY(QDir().mkpath(set + "/questions/C_D/tickets"));
        for (int t = 1; t <= 40; ++t)
            QVERIFY(QFile::copy(QStringLiteral("%1/questions/A_B/tickets/Билет %2.json").arg(set).arg(t),
                                QStringLiteral("%1/questions/C_D/tickets/Билет %2.json").arg(set).arg(t)));
        args << "--category"
             << "C_D";
    }
    if (how == "discard")
        args << "--discard-learners";
    const QByteArray before = readAll(r.file);
    // Taken before the run: an equal inode afterwards means the same file rewritten, a different
    // one means a new file put in its place.
    struct stat was {
    }, now{};
    QCOMPARE(::stat(QFile::encodeName(r.file).constData(), &was), 0);
    {
        // Plays the program that has the bank open during the import. The block ends before the
        // checks below, which closes the connection first.
        Db program(r.file);
        QCOMPARE(program.value("SELECT count(*) FROM Users").toInt(), 2);
        const Run u = run(args);
        if (how == "category") {
            QCOMPARE(u.rc, 1);
            QVERIFY2(u.err.contains("is a bank of category A_B with 2 learners") &&
                         u.err.contains("--discard-learners"),
                     qPrintable(u.err));
            // The refused run must not have written a byte, although --force was given.
            QCOMPARE(readAll(r.file), before);
            return;
        }
        QVERIFY2(u.rc == 0, qPrintable(u.err));
        QVERIFY2(u.out.contains("Imported 800 questions"), qPrintable(u.out));
        if (how == "keep") {
            QVERIFY2(u.out.contains("Updated in place, 2 learners kept: Итого: изменено вопросов: 1"),
                     qPrintable(u.out));
            // The program's connection stores into the bank it sees.
            QVERIFY(program.exec("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 57, 0)"));
        }
    }
    QCOMPARE(::stat(QFile::encodeName(r.file).constData(), &now), 0);
    const CheckResult check = checkBank(r.file);
    QVERIFY2(check.ok(), qPrintable(check.violations.join('\n')));
    QCOMPARE(check.release, QStringLiteral("2026_q2"));
    QCOMPARE(folderContents(tmp.filePath("bank")), QStringList{"ruvex.mdb"});
    if (how == "discard") {
        // Replaced as a whole: no learners remain, and the different inode shows that a new file
        // took the old one's name.
        QCOMPARE(dumpOf(r.file, "SELECT count(*) FROM Users"), QStringLiteral("0"));
        QVERIFY(now.st_ino != was.st_ino);
        return;
    }
    QCOMPARE(now.st_ino, was.st_ino);
    // Only the reworded question 57 lost its verdicts; the program's new one stands.
    QCOMPARE(dumpOf(r.file, "SELECT User_ID, Vopros_ID, Error FROM Otvety ORDER BY User_ID, Vopros_ID"),
             QStringLiteral("1,1,0 1,4,1 1,57,0 1,89,0 1,102,1 2,1,1 2,4,0 2,89,1 2,102,0"));
    QCOMPARE(dumpOf(r.file, "SELECT Name FROM Users ORDER BY ID"), QStringLiteral("Вера Антон"));
}

// Runs the import on the full public set where it is available and compares the bank with the
// source files. It covers what the small fixture cannot: real texts, real pictures and 26 topics.
void TestBank::importRealDataSet()
{
    const QString set = realDataSet();
    if (set.isEmpty())
        QSKIP("The real ticket data set (../shared/data/pdd-ab) is absent; set RUVEX_REAL_BANK to its folder");
    QTemporaryDir dir;
    const QString file = dir.filePath("ruvex.mdb");
    const Run r = run({"import", set, file});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // 3 pictures kept and 545 converted make the 548 questions with a picture that are counted in
    // the bank further down.
    QVERIFY2(r.out.contains("800 questions, 26 topics; pictures: 3 kept as JPEG, 545 converted to JPEG"),
             qPrintable(r.out));

    const CheckResult check = checkBank(file);
    QVERIFY2(check.ok(), qPrintable(check.violations.join('\n')));
    QCOMPARE(check.questions, 800);
    QCOMPARE(check.topics, 26);

    // Find, in the source, ticket 1 question 1 and pictures of each kind.
    QFile f(set + "/questions/A_B/tickets/Билет 1.json");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonArray ticket = QJsonDocument::fromJson(f.readAll()).array();
    QJsonObject first, webp;
    for (const QJsonValue &v : ticket) {
        const QJsonObject o = v.toObject();
        if (o["title"].toString() == QStringLiteral("Вопрос 1"))
            first = o;
        const QString image = o["image"].toString();
        const QByteArray bytes = readAll(set + "/images/A_B/" + image.section('/', -1));
        // WebP data lies in a RIFF container, so it begins with these four letters. The format is
        // read from the bytes, since the file names do not tell it.
        if (bytes.startsWith("RIFF") && webp.isEmpty())
            webp = o;
    }
    QVERIFY(!first.isEmpty() && !webp.isEmpty());
    // Takes the position from a title such as "Вопрос 12". In ticket 1 the position is also the
    // question's ID; for another ticket (t - 1) * 20 has to be added, as is done below.
    const auto id = [](const QJsonObject &o) { return o["title"].toString().section(' ', 1).toInt(); };

    Db db(file);
    QCOMPARE(db.value("SELECT vopros FROM AB WHERE ID = 1").toString(), first["question"].toString());
    QCOMPARE(db.value("SELECT Comment FROM AB WHERE ID = 1").toString(), first["answer_tip"].toString());
    QCOMPARE(db.value("SELECT Name FROM TEMY_NAMES WHERE ID = 1").toString(),
             first["topic"].toArray().first().toString());
    QCOMPARE(first["image"].toString(), QStringLiteral("./images/no_image.jpg"));
    QVERIFY(db.value("SELECT kartinka IS NULL FROM AB WHERE ID = 1").toBool());
    const QByteArray stored =
        db.value(QStringLiteral("SELECT kartinka FROM AB WHERE ID = %1").arg(id(webp))).toByteArray();
    QVERIFY(startsAsJpeg(stored));
    QImage image;
    QVERIFY(image.loadFromData(stored, "JPG"));
    QVERIFY(image.width() > 100);

    QCOMPARE(db.value("SELECT count(*) FROM AB WHERE kartinka IS NOT NULL").toInt(), 548);

    // The few JPEG files go in byte for byte.
    int jpegs = 0;
    for (int t = 1; t <= 40; ++t) {
        QFile tf(QStringLiteral("%1/questions/A_B/tickets/Билет %2.json").arg(set).arg(t));
        QVERIFY(tf.open(QIODevice::ReadOnly));
        for (const QJsonValue &v : QJsonDocument::fromJson(tf.readAll()).array()) {
            const QJsonObject o = v.toObject();
            const QByteArray bytes = readAll(set + "/images/A_B/" + o["image"].toString().section('/', -1));
            if (!startsAsJpeg(bytes))
                continue;
            ++jpegs;
            const int qid = (t - 1) * 20 + id(o);
            QCOMPARE(db.value(QStringLiteral("SELECT kartinka FROM AB WHERE ID = %1").arg(qid)).toByteArray(), bytes);
        }
    }
    // Guards the loop above: had it found no JPEG file, its comparison would not have run and the
    // test would have proved nothing.
    QCOMPARE(jpegs, 3);
}

// Data sets made to hang, exhaust or fool the tool: each refused at once
// with the file named, or brought within what the window shows.
void TestBank::importHostileDataSet_data()
{
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("words"); // in the error; empty for a success

    QTest::newRow("FIFO ticket") << "fifo ticket" << 1 << "Билет 7.json: not a regular file";
    QTest::newRow("FIFO picture") << "fifo picture" << 1 << "camera.jpg: not a regular file";
    QTest::newRow("/dev/zero ticket") << "zero ticket" << 1 << "Билет 7.json: not a regular file";
    QTest::newRow("/dev/zero picture") << "zero picture" << 1 << "camera.jpg: not a regular file";
    QTest::newRow("oversized picture bytes") << "big picture" << 1 << "camera.jpg: larger than 32 MiB";
    QTest::newRow("oversized ticket file") << "big ticket" << 1 << "Билет 7.json: larger than 8 MiB";
    QTest::newRow("picture linked from outside") << "outside link" << 1 << "lies outside";
    QTest::newRow("ticket linked from outside") << "outside ticket" << 1 << "Билет 7.json lies outside";
    QTest::newRow("SVG named .jpg that reads a pipe")
        << "svg picture" << 1 << "camera.jpg: an SVG picture that refers to something outside itself";
    QTest::newRow("huge question") << "huge question" << 1 << "question text longer than 4000";
    QTest::newRow("huge explanation") << "huge tip" << 1 << "answer_tip longer than 16000";
    QTest::newRow("blank-by-NUL answer") << "blank answer" << 1 << "answer 2 has no text";
    QTest::newRow("too-wide picture") << "wide picture" << 0 << "";
    QTest::newRow("trailing-space topic") << "trailing space" << 0 << "";
}

// Builds an ordinary set with one hostile part and imports it. Changes to the questions come
// before d.write(), changes to files after it. The pictures in question are those named
// camera.jpg, which each ticket uses at position 3.
void TestBank::importHostileDataSet()
{
    QFETCH(QString, hostile);
    QFETCH(int, rc);
    QFETCH(QString, words);

    QTemporaryDir dir;
    const QString set = dir.filePath("set");
    const QString ticket7 = set + "/questions/A_B/tickets/Билет 7.json";
    const QString camera = set + "/images/A_B/camera.jpg";
    DataSet d = DataSet::generate();
    auto q5 = [&](const std::function<void(QJsonObject &)> &change) { d.edit(7, 5, change); };
    // 4001 characters is one more than the longest question allowed, and 16001 below is one more
    // than the longest explanation, so the limits are tested at their edge.
    if (hostile == "huge question")
        q5([](QJsonObject &o) { o["question"] = QString(4001, QLatin1Char('x')); });
    if (hostile == "huge tip")
        q5([](QJsonObject &o) { o["answer_tip"] = QString(16001, QLatin1Char('x')); });
    if (hostile == "blank answer")
        q5([](QJsonObject &o) {
            QJsonArray answers = o["answers"].toArray();
            QJsonObject a = answers[1].toObject();
            a["answer_text"] = QString::fromUtf16(u"\u0000\u200B \uFEFF");
            answers[1] = a;
            o["answers"] = answers;
        });
    if (hostile == "wide picture")
        q5([](QJsonObject &o) { o["image"] = QStringLiteral("./images/A_B/wide.png"); });
    // The title differs from that of the other questions of its topic by one space at the end. If
    // the import did not trim it, a fifth topic would appear.
    if (hostile == "trailing space")
        d.edit(9, 9, [](QJsonObject &o) { o["topic"] = QJsonArray{o["topic"].toArray().at(0).toString() + " "}; });
    d.write(set);
    // mkfifo() and symlink() fail when the path exists, so the file written before has to be
    // removed first.
    const auto replaceBy = [](const QString &path, const std::function<bool(const char *)> &make) {
        QFile::remove(path);
        QVERIFY(make(QFile::encodeName(path).constData()));
    };
    if (hostile == "fifo ticket")
        replaceBy(ticket7, [](const char *p) { return mkfifo(p, 0600) == 0; });
    if (hostile == "fifo picture")
        replaceBy(camera, [](const char *p) { return mkfifo(p, 0600) == 0; });
    // Reading /dev/zero has no end, and a pipe without a writer blocks. The tool therefore has to
    // look at the kind of file before it reads, also behind a link.
    if (hostile == "zero ticket")
        replaceBy(ticket7, [](const char *p) { return symlink("/dev/zero", p) == 0; });
    if (hostile == "zero picture")
        replaceBy(camera, [](const char *p) { return symlink("/dev/zero", p) == 0; });
    if (hostile == "big picture") {
        QFile f(camera);
        // Append opens the file for writing without emptying it, so the picture's own bytes stay
        // in front and resize() only adds to them. (32 << 20) + 1 is one byte over 32 MiB.
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.resize((32 << 20) + 1)); // sparse: no 32 MiB written
    }
    if (hostile == "big ticket") {
        QFile f(ticket7);
        QVERIFY(f.open(QIODevice::Append));
        // One byte over 8 MiB, the limit for a ticket file.
        QVERIFY(f.resize((8 << 20) + 1));
    }
    std::optional<PipeWatch> pipe;
    if (hostile == "svg picture") {
        // Made only for this row, and before the picture that names the pipe. The optional stays
        // empty for the other rows, which is why the later check begins with !pipe.
        pipe.emplace(dir.filePath("pipe"));
        writeFile(camera, svgDrawing(QFile::encodeName(dir.filePath("pipe"))));
    }
    if (hostile == "outside ticket") {
        // The ticket's contents are good; the only fault is that the name in the set is a link to
        // a file outside it.
        QVERIFY(QFile::rename(ticket7, dir.filePath("elsewhere.json")));
        QVERIFY(QFile::link(dir.filePath("elsewhere.json"), ticket7));
    }
    if (hostile == "outside link") {
        writeFile(dir.filePath("elsewhere.jpg"), encode("JPG"));
        replaceBy(camera,
                  [&](const char *p) { return symlink(QFile::encodeName(dir.filePath("elsewhere.jpg")), p) == 0; });
    }
    if (hostile == "wide picture") {
        // 20000 x 64 points is far wider than the window shows, but small in bytes, so the limit
        // on the file's size does not come into play.
        QImage wide(20000, 64, QImage::Format_RGB32);
        wide.fill(Qt::darkGreen);
        QVERIFY(wide.save(set + "/images/A_B/wide.png", "PNG"));
    }

    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const QString file = out + "/ruvex.mdb";
    const Run r = run({"import", set, file});
    QCOMPARE(r.rc, rc);
    QVERIFY(!pipe || !pipe->opened());
    if (rc != 0) {
        QVERIFY2(r.err.contains(words), qPrintable(r.err));
        QCOMPARE(folderContents(out), QStringList()); // neither the bank nor a temporary file
        return;
    }
    const Run c = run({"check", file});
    QVERIFY2(c.rc == 0, qPrintable(c.out));
    Db db(file);
    // The picture belongs to ticket 7, question 5, so its ID is (7 - 1) * 20 + 5 = 125. The width
    // must come down to picture::maxSide, and the height in the same ratio, 64 * maxSide / 20000,
    // with one point allowed for rounding.
    if (hostile == "wide picture") {
        // Scaled down to the window's limits, the aspect ratio kept; shown by the window.
        const QImage shown = decodeJpeg(db.value("SELECT kartinka FROM AB WHERE ID = 125").toByteArray());
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.width(), picture::maxSide);
        QVERIFY2(qAbs(shown.height() - 64 * picture::maxSide / 20000) <= 1,
                 qPrintable(QString::number(shown.height())));
    }
    if (hostile == "trailing space") {
        QCOMPARE(db.value("SELECT count(*) FROM TEMY_NAMES").toInt(), 4);
        QCOMPARE(db.value("SELECT count(*) FROM TEMY_NAMES WHERE Name LIKE '% '").toInt(), 0);
    }
}

// The tool ends on SIGTERM as asked, and takes its temporary files with it.
void TestBank::sigtermLeavesNoTemporaryFiles()
{
    const QString exe = QStringLiteral(RUVEX_BINARY_DIR "/tools/ruvex-bank");
    if (!QFileInfo(exe).isExecutable())
        QSKIP("ruvex-bank is not built");
    QTemporaryDir dir;
    DataSet d = DataSet::generate();
    // Slow pictures, one per ticket from the second on, so that the signal comes mid-run.
    for (int t = 2; t <= 40; ++t)
        d.edit(t, 6, [t](QJsonObject &o) { o["image"] = QStringLiteral("./images/A_B/slow%1.png").arg(t); });
    d.write(dir.filePath("set"));
    QImage slow(1500, 1500, QImage::Format_RGB32);
    // A pattern that changes from point to point, so that decoding and encoding a picture takes
    // noticeable time. The file is encoded once and written under 39 names.
    for (int y = 0; y < slow.height(); ++y)
        for (int x = 0; x < slow.width(); ++x)
            slow.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        slow.save(&b, "PNG");
    }
    for (int t = 2; t <= 40; ++t)
        writeFile(dir.filePath(QStringLiteral("set/images/A_B/slow%1.png").arg(t)), png);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    QProcess p;
    p.setReadChannel(QProcess::StandardError); // where the progress goes
    p.start(exe, {"import", dir.filePath("set"), out + "/ruvex.mdb"});
    QVERIFY(p.waitForStarted());
    QByteArray progress;
    // Reads until ticket 2 is reported; from there on each ticket has a slow picture, so much work
    // is still ahead. The loop also ends when nothing comes for 30 seconds or the process has
    // ended, and the check after it then fails with the text read so far.
    while (!progress.contains("ticket 2/40") && p.waitForReadyRead(30000))
        progress += p.readAllStandardError();
    QVERIFY2(progress.contains("ticket 2/40"), progress.constData());
    QVERIFY(folderContents(out).size() >= 1); // the temporary file is there
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    // QProcess calls an end by a signal a crash. The tool must therefore clean up and still end by
    // the signal, not exit with a code of its own.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit); // ended by the signal, not by finishing
    QCOMPARE(folderContents(out).join(' '), QString());
}

// What a killed run left is swept by the next run of the same target; a
// temporary file that a live run holds, and every other file, stay.
void TestBank::staleTemporaryFilesAreSwept()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const QStringList stale{".ruvex.mdb.Ab12Cd.tmp", ".ruvex.mdb.Ab12Cd.tmp-journal", ".ruvex.mdb.Zz99zz.tmp-journal"};
    // Each of these differs from a stale file in one respect: another target's name, no .tmp
    // ending, a lock held on it, and an ordinary file.
    const QStringList kept{".other.mdb.Ab12Cd.tmp", ".ruvex.mdb.notmine", ".ruvex.mdb.Live00.tmp", "notes.txt"};
    for (const QString &name : stale + kept)
        writeFile(out + "/" + name, "left behind");
    // The lock marks the file as belonging to a live run. flock() locks belong to the open file
    // and not to the process, so the tool meets this lock even though run() works in the same
    // process. The descriptor must stay open until the run is over.
    const int live = ::open(QFile::encodeName(out + "/.ruvex.mdb.Live00.tmp").constData(), O_RDONLY);
    QVERIFY(live >= 0);
    QCOMPARE(::flock(live, LOCK_EX), 0);
    const Run r = run({"create", "--demo", out + "/ruvex.mdb"});
    ::close(live);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QStringList expected = kept;
    expected << "ruvex.mdb";
    // Both lists are sorted by the same function, since folderContents() orders names without
    // regard to case and would not match a plain sort.
    expected.sort();
    QStringList found = folderContents(out);
    found.sort();
    QCOMPARE(found, expected);
}

// One rule for a stored picture: what the window decodes is what check accepts.
void TestBank::windowAndCheckAgreeOnTheFuzzCorpus()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ruvex.mdb");
    QVERIFY(QFile::copy(m_demo, file));
    QStringList names = QDir(QStringLiteral(RUVEX_SOURCE_DIR "/fuzz/corpus/jpeg")).entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    QList<bool> shown;
    {
        Db db(file);
        // Removes the demonstration pictures, so that the pictures left in the bank are the corpus
        // files. File i goes to question i + 1, so the corpus may not hold more files than the
        // bank has questions.
        QVERIFY(db.exec("UPDATE AB SET kartinka = NULL"));
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray bytes = readAll(QStringLiteral(RUVEX_SOURCE_DIR "/fuzz/corpus/jpeg/") + names.at(i));
            shown << !decodeJpeg(bytes).isNull();
            QSqlQuery q(db.conn->database());
            q.prepare("UPDATE AB SET kartinka = ? WHERE ID = ?");
            q.addBindValue(bytes);
            q.addBindValue(i + 1);
            QVERIFY(q.exec());
        }
    }
    const CheckResult r = checkBank(file);
    for (int i = 0; i < names.size(); ++i) {
        const QString who = QStringLiteral("question %1: picture").arg(i + 1);
        // The colon in the searched beginning keeps question 1 apart from question 10, whose line
        // begins with the same characters up to the digit.
        const bool reported =
            std::any_of(r.violations.begin(), r.violations.end(), [&](const QString &v) { return v.startsWith(who); });
        // Exactly one of the two must hold: a picture is either shown or reported. Equal values
        // mean that the window and the check disagree on this file.
        QVERIFY2(reported != shown.at(i), qPrintable(names.at(i)));
    }
}

// A row holds one or more SQL statements, parted by "; ", and two texts that must stand on the
// same line of the output. The separator may therefore not occur inside a statement.
void TestBank::checkReportsViolations_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("who");  // the violation names it ...
    QTest::addColumn<QString>("what"); // ... and says this

    QTest::newRow("deleted row") << "DELETE FROM AB WHERE ID = 17"
                                 << "question 17"
                                 << "missing";
    // The same damage as in the row before: one deleted question has to be reported twice, once by
    // its number and once by the count of rows.
    QTest::newRow("row count") << "DELETE FROM AB WHERE ID = 17"
                               << "AB"
                               << "799 questions";
    // The data starts like a JPEG and stops after a few bytes, so the fault shows in decoding. The
    // PNG row below fails earlier, at the look at the first bytes.
    QTest::newRow("broken picture") << "UPDATE AB SET kartinka = X'FFD8FFE000104A46' WHERE ID = 2"
                                    << "question 2"
                                    << "does not decode";
    QTest::newRow("PNG picture") << "UPDATE AB SET kartinka = X'89504E470D0A1A0A' WHERE ID = 3"
                                 << "question 3"
                                 << "not JPEG";
    QTest::newRow("topic gap") << "UPDATE TEMY_NAMES SET ID = 20 WHERE ID = 5"
                               << "topic 5"
                               << "without gaps";
    QTest::newRow("topic unknown") << "UPDATE AB SET TEMA = 40 WHERE ID = 7"
                                   << "question 7"
                                   << "not in TEMY_NAMES";
    QTest::newRow("topic without questions") << "INSERT INTO TEMY_NAMES VALUES (13, 'Пустая')"
                                             << "topic 13"
                                             << "no questions";
    // The variants before the gap are in order; it is the number of the right answer that points
    // at an empty text.
    QTest::newRow("right variant empty") << "UPDATE AB SET variant4 = '', variant5 = '', Otvet = 4 WHERE ID = 8"
                                         << "question 8"
                                         << "right variant (Otvet) 4 is empty";
    QTest::newRow("Otvet missing") << "UPDATE AB SET Otvet = NULL WHERE ID = 11"
                                   << "question 11"
                                   << "not in 1..5";
    QTest::newRow("variant gap") << "UPDATE AB SET variant1 = '', variant3 = 'x', Otvet = 2 WHERE ID = 9"
                                 << "question 9"
                                 << "variant 1 is empty";
    QTest::newRow("one variant")
        << "UPDATE AB SET variant2 = '', variant3 = '', variant4 = '', variant5 = '', Otvet = 1 WHERE ID = 10"
        << "question 10"
        << "at least 2";
    QTest::newRow("no question text") << "UPDATE AB SET vopros = NULL WHERE ID = 12"
                                      << "question 12"
                                      << "empty question";
    QTest::newRow("ID off its ticket") << "PRAGMA ignore_check_constraints = ON; UPDATE AB SET ID = 900 WHERE ID = 20"
                                       << "question 900"
                                       << "(BILET - 1) * 20 + NomerPP";
    QTest::newRow("zero-length picture") << "UPDATE AB SET kartinka = X'' WHERE ID = 2"
                                         << "question 2"
                                         << "is empty";
    // 3145728 bytes is 3 MiB. The zeros are no JPEG either, but the size has to be what is
    // reported.
    QTest::newRow("picture over 2 MiB") << "UPDATE AB SET kartinka = zeroblob(3145728) WHERE ID = 3"
                                        << "question 3"
                                        << "larger than 2 MiB";
    // SQLite's printf() repeats the character as often as the precision says, which gives 4001
    // letters, one over the limit. The next row does the same for 16000.
    QTest::newRow("huge question") << "UPDATE AB SET vopros = printf('%.4001c', 'x') WHERE ID = 12"
                                   << "question 12"
                                   << "longer than 4000";
    QTest::newRow("huge explanation") << "UPDATE AB SET Comment = printf('%.16001c', 'x') WHERE ID = 12"
                                      << "question 12"
                                      << "longer than 16000";
    // Zero-width space, space and byte order mark: the text is not empty, yet nothing of it can be
    // seen, so it has to count as an empty question.
    QTest::newRow("blank by zero-width") << "UPDATE AB SET vopros = char(8203, 32, 65279) WHERE ID = 12"
                                         << "question 12"
                                         << "empty question";
    QTest::newRow("no Last_User") << "DELETE FROM INI"
                                  << "INI"
                                  << "Last_User";
    QTest::newRow("view dropped") << "DROP VIEW ANSWERS"
                                  << "ANSWERS"
                                  << "missing";
    QTest::newRow("table dropped") << "DROP TABLE Otvety"
                                   << "Otvety"
                                   << "missing";
}

void TestBank::checkReportsViolations()
{
    QFETCH(QString, damage);
    QFETCH(QString, who);
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString file = dir.filePath("ruvex.mdb");
    QVERIFY(QFile::copy(m_demo, file));
    {
        Db db(file);
        for (const QString &sql : damage.split("; "))
            QVERIFY(db.exec(sql));
    }
    const Run r = run({"check", file});
    QCOMPARE(r.rc, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    bool found = false;
    // Both texts must stand in one line, or the name from one violation could be matched with the
    // reason of another. Further violations are allowed, since one damage often breaks several
    // rules.
    for (const QString &line : lines)
        found = found || (line.contains(who) && line.contains(what));
    QVERIFY2(found, qPrintable(r.out));
    QVERIFY(lines.last().startsWith("FAILED: "));
    QVERIFY(!r.out.contains("OK:"));
}

// Runs the check on an absent file, on a file that is no database and on a good bank. SQLite by
// default creates a missing file on opening, so the empty folder after the first run is worth
// testing.
void TestBank::checkNeverCreatesOrChangesFile()
{
    QTemporaryDir dir;
    const QString absent = dir.filePath("ruvex.mdb");
    Run r = run({"check", absent});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(absent), qPrintable(r.err));
    QVERIFY(folderContents(dir.path()).isEmpty());

    const QString text = dir.filePath("text.mdb");
    writeFile(text, "not a database, only text that is long enough to look like a header.....");
    r = run({"check", text});
    QCOMPARE(r.rc, 1);
    QVERIFY(!r.out.contains("OK:"));

    const QString good = dir.filePath("good.mdb");
    QVERIFY(QFile::copy(m_demo, good));
    const QByteArray before = readAll(good);
    r = run({"check", good});
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.out.startsWith("OK: "), qPrintable(r.out));
    // The contents are the same to the byte, and the listing below shows that no journal or other
    // file was left beside the bank.
    QCOMPARE(readAll(good), before);
    QCOMPARE(folderContents(dir.path()), (QStringList{"good.mdb", "text.mdb"}));
}

// A write killed half-way leaves its journal beside the file: check, which
// changes nothing, says so instead of reading half a write; once the journal
// is rolled back (any opening that may write) the bank is whole again.
void TestBank::checkSaysAWriteWasInterrupted()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ruvex.mdb");
    QVERIFY(QFile::copy(m_demo, file));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    // The child process uses SQLite directly and dies in the middle of a transaction. That leaves
    // the same state on disk as a program killed while writing, without harm to the connections of
    // the test.
    const pid_t child = fork();
    if (child == 0) {
        // Pages spilled to the file before the end: the journal alone can mend it.
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // With a cache of one page, SQLite has to write changed pages into the file before the
        // transaction ends, after saving the old ones in the journal. BEGIN has no COMMIT, so the
        // journal is still needed when the process ends.
        const int rc = sqlite3_exec(db,
                                    "PRAGMA cache_size = 1; BEGIN; UPDATE AB SET vopros = vopros || ' (правка)', "
                                    "Comment = Comment || ' (правка)'",
                                    nullptr, nullptr, nullptr);
        // _exit() leaves without destructors or exit handlers, and the connection is not closed.
        // Closing it would roll the transaction back and remove the journal that this test needs.
        _exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Makes sure the scene is set: without a journal that has contents, the check would have
    // nothing to notice.
    QVERIFY(QFileInfo(file + "-journal").size() > 0);
    // Both files are kept for comparison, since a check that rolled the journal back would change
    // one and remove the other.
    const QByteArray file0 = readAll(file), journal0 = readAll(file + "-journal");

    const Run r = run({"check", file});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(file + ": a write to it was interrupted") && r.err.contains(file + "-journal"),
             qPrintable(r.err + r.out));
    QCOMPARE(readAll(file), file0);
    QCOMPARE(readAll(file + "-journal"), journal0);

    QVERIFY(Db(file).value("SELECT count(*) FROM AB").isValid()); // rolls the journal back
    const Run again = run({"check", file});
    QVERIFY2(again.rc == 0, qPrintable(again.out + again.err));
    // The rollback took back the whole interrupted change: no question carries the added word, not
    // even one whose page had already reached the file.
    QCOMPARE(Db(file).value("SELECT count(*) FROM AB WHERE vopros LIKE '%(правка)'").toInt(), 0);
}

// Imports the small reference three times: with SVG pictures, with raster pictures under the same
// names, and with the reference removed. The check must accept the banks made with signs, and its
// count must agree with that of the import.
void TestBank::importSigns()
{
    QTemporaryDir dir;
    DataSet::generate().write(dir.filePath("set"));
    writeSigns(dir.filePath("set"));
    const QString file = dir.filePath("ruvex.mdb");
    const Run r = run({"import", dir.filePath("set"), file});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("\nSigns: 3, markings: 1, 1 of them without a picture\n"), qPrintable(r.out));
    // The data set's order, signs before markings; no title for a marking.
    QCOMPARE(dumpOf(file, "SELECT ID, Vid, Nomer, Kategoriya, Nazvanie, Kartinka IS NULL FROM Znaki ORDER BY ID"),
             QStringLiteral("1,znak,1.2,Предупреждающие знаки,Переезд без шлагбаума,0 "
                            "2,znak,1.1,Предупреждающие знаки,Переезд со шлагбаумом,0 "
                            "3,znak,3.27,Запрещающие знаки,Остановка запрещена,1 "
                            "4,razmetka,1.14.1,Горизонтальная разметка,,0"));
    // An SVG goes into the bank as it is, byte for byte; a converted picture would not compare
    // equal to the source.
    QCOMPARE(Db(file).value("SELECT Kartinka FROM Znaki WHERE ID = 4").toByteArray(), svgPicture);
    const Run check = run({"check", file});
    QVERIFY2(check.rc == 0 && check.out.contains("\nSigns: 3, markings: 1\n"), qPrintable(check.out));
    // A raster picture, as some releases ship, goes in as an SVG that embeds it.
    {
        // One red pixel (Qt reads GIF but does not write it).
        const QByteArray gif = QByteArray::fromHex("474946383961010001008000003f0000000000"
                                                   "21f90401000000002c00000000010001000002024401003b");
        QVERIFY(!QImage::fromData(gif).isNull());
        // The files keep the ending .svg though they now hold GIF and PNG, so the import has to
        // recognise the format by the contents. Three entries are converted: signs 1.2 and 1.1
        // share a.svg, the marking has z.svg, and sign 3.27 has no picture.
        writeFile(dir.filePath("set/images/signs/a.svg"), gif);
        writeFile(dir.filePath("set/images/markup/z.svg"), encode("PNG"));
        const QString converted = dir.filePath("converted.mdb");
        const Run c = run({"import", dir.filePath("set"), converted});
        QVERIFY2(c.rc == 0, qPrintable(c.err));
        QVERIFY2(c.out.contains("\nSign pictures in GIF, PNG or JPEG embedded in SVG: 3\n"), qPrintable(c.out));
        const QByteArray svg = Db(converted).value("SELECT Kartinka FROM Znaki WHERE ID = 4").toByteArray();
        // The PNG is embedded under its own type inside an SVG, and the result must pass the same
        // rule that judges pictures which were SVG from the start.
        QVERIFY2(svg.startsWith("<svg") && svg.contains("xlink:href=\"data:image/png;base64,"),
                 svg.left(200).constData());
        QVERIFY(picture::svgProblem(svg).isEmpty());
        QCOMPARE(run({"check", converted}).rc, 0);
    }
    // Without the reference the bank has none, as before.
    const QString plain = dir.filePath("plain.mdb");
    // The pictures stay in images/; the two folders with the JSON are what makes a reference.
    // Without them the import succeeds, says nothing of signs and leaves the table empty.
    QDir(dir.filePath("set/signs")).removeRecursively();
    QDir(dir.filePath("set/markup")).removeRecursively();
    const Run without = run({"import", dir.filePath("set"), plain});
    QVERIFY2(without.rc == 0 && !without.out.contains("Signs:"), qPrintable(without.out + without.err));
    QCOMPARE(Db(plain).value("SELECT count(*) FROM Znaki").toInt(), 0);
}

// The fines come with the bank, in the list's order, the spaces of an
// article made single; a bank update brings a changed list; a broken line is
// refused with its number and leaves no file.
void TestBank::importFines()
{
    // Covers three runs on one data set: the first import, an update with another list, and
    // imports of broken lists.
    QTemporaryDir dir;
    const QString set = dir.filePath("set");
    DataSet::generate().write(set);
    writeFile(set + "/README.md", "release v2099.Q1\n");
    writeFile(set + "/penalties/penalties.json",
              "{\"article_part\":\"12.7  ч.\u00a02\",\"text\":\"Управление без прав\",\"penalty\":\"штраф 30 000 "
              "руб.\"}\n"
              "{\"article_part\":\"264.1 УК РФ\",\"text\":\"Повторно\",\"penalty\":\"лишение свободы\"}\n\n");
    const QString file = dir.filePath("ruvex.mdb");
    const Run r = run({"import", set, file});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("\nFines: 2\n"), qPrintable(r.out));
    QCOMPARE(
        dumpOf(file, "SELECT ID, Statya, Tekst, Nakazanie FROM Shtrafy ORDER BY ID"),
        QStringLiteral("1,12.7 ч. 2,Управление без прав,штраф 30 000 руб. 2,264.1 УК РФ,Повторно,лишение свободы"));

    // The new list has one line with a changed penalty. Afterwards the bank must hold this line
    // alone: the list is taken as a whole, and the article that is no longer in it goes.
    writeFile(set + "/penalties/penalties.json",
              "{\"article_part\":\"12.7 ч. 2\",\"text\":\"Управление без прав\",\"penalty\":\"штраф 50 000 руб.\"}\n");
    // The name moves on by a quarter, because an update to an older release is refused.
    writeFile(set + "/README.md", "release v2099.Q2\n");
    const Run u = run({"update", set, file});
    QVERIFY2(u.rc == 0 && u.out.contains("Штрафы: обновлены (1)"), qPrintable(u.out + u.err));
    QCOMPARE(dumpOf(file, "SELECT ID, Statya, Nakazanie FROM Shtrafy ORDER BY ID"),
             QStringLiteral("1,12.7 ч. 2,штраф 50 000 руб."));

    for (const QByteArray &line :
         {QByteArray("{\"article_part\":\"штраф\",\"text\":\"\",\"penalty\":\"\"}"),
          QByteArray("{\"article_part\":12.7,\"text\":\"\",\"penalty\":\"\"}"), QByteArray("not json")}) {
        writeFile(set + "/penalties/penalties.json", "\n" + line + "\n");
        const QString broken = dir.filePath("broken.mdb");
        const Run b = run({"import", set, broken});
        QVERIFY2(b.rc == 1 && b.err.contains("penalties.json: line 2: "), qPrintable(b.err));
        QVERIFY(!QFileInfo::exists(broken));
    }
}

// One fault per value in the reference of signs and markings. A new value needs a row in
// importBrokenSigns_data() and a case in the switch below.
enum SignFault {
    SignTwice,
    SignWithoutTitle,
    SvgThatDoesNotRender,
    SvgOutside,
    SignsMalformed,
    SvgTooLarge,
    SvgIsAFolder,
    SvgRefersToAFile,
    SvgRefersToAPipe,
    CompressedSvgNamedPng,
    DescriptionAnObject,
    PictureANumber,
    EscapeInANumber,
    TooManySigns
};

// A message names the sign, the file or the reference at fault. The texts are parts of the full
// message, chosen so that the row cannot pass on another fault.
void TestBank::importBrokenSigns_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("a number twice") << int(SignTwice) << "number 1.1 appears twice";
    QTest::newRow("a sign without a title") << int(SignWithoutTitle) << "3.27: a sign without a title";
    QTest::newRow("a picture that does not render")
        << int(SvgThatDoesNotRender) << "is not an SVG picture that renders";
    QTest::newRow("a picture outside its folder") << int(SvgOutside) << "is not under ./images/signs/";
    QTest::newRow("malformed JSON") << int(SignsMalformed) << "markup.json: malformed JSON";
    QTest::newRow("a picture too large") << int(SvgTooLarge) << "larger than 2 MiB";
    QTest::newRow("a folder for a picture") << int(SvgIsAFolder) << "not a regular file";
    QTest::newRow("a picture that draws a file")
        << int(SvgRefersToAFile) << "a.svg refers to something outside itself (href \"/etc/hostname\")";
    QTest::newRow("a picture that reads a pipe") << int(SvgRefersToAPipe) << "refers to something outside itself";
    QTest::newRow("a compressed picture named .png that reads a pipe")
        << int(CompressedSvgNamedPng) << "a.png refers to something outside itself";
    QTest::newRow("a description as an object") << int(DescriptionAnObject) << "1.1: \"description\" is not a text";
    QTest::newRow("a picture as a number") << int(PictureANumber) << "1.14.1: \"image\" is not a text";
    // The message must show the escape character as \x1b and not write it out, since on a terminal
    // it would begin a control sequence.
    QTest::newRow("an escape in a number") << int(EscapeInANumber) << "number \"3.\\x1b[2J27\" is not like 1.2";
    QTest::newRow("90,000 signs") << int(TooManySigns) << "signs.json: more than 2000 signs and markings";
}

void TestBank::importBrokenSigns()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString set = dir.filePath("set");
    DataSet::generate().write(set);
    writeSigns(set);
    // Replaces a piece of one of the files written by writeSigns(). It first demands that the
    // piece is there: otherwise nothing would be replaced and the test would import a sound set.
    auto edit = [&](const QString &file, const QString &from, const QString &to) {
        QByteArray bytes = readAll(set + file);
        QVERIFY(bytes.contains(from.toUtf8()));
        bytes.replace(from.toUtf8(), to.toUtf8());
        writeFile(set + file, bytes);
    };
    std::optional<PipeWatch> pipe;
    switch (SignFault(fault)) {
    case SignTwice:
        // Only the value of "number" changes, the key stays "3.27". The clash with sign 1.1 of the
        // other category must be found by the number stated inside the entry.
        edit("/signs/signs.json", "\"3.27\": {\"number\": \"3.27\"", "\"3.27\": {\"number\": \"1.1\"");
        break;
    case SignWithoutTitle:
        edit("/signs/signs.json", "Остановка запрещена", " ");
        break;
    case SvgThatDoesNotRender:
        writeFile(set + "/images/signs/a.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle");
        break;
    case SvgOutside:
        edit("/signs/signs.json", "./images/signs/a.svg", "./images/signs/../../../etc/passwd");
        break;
    case SignsMalformed:
        writeFile(set + "/markup/markup.json", "{\"Горизонтальная разметка\": {");
        break;
    case SvgTooLarge:
        // The SVG stays valid with 3 MiB of spaces after it, so size is the one fault.
        writeFile(set + "/images/markup/z.svg", svgPicture + QByteArray(3 << 20, ' '));
        break;
    case SvgIsAFolder:
        QVERIFY(QFile::remove(set + "/images/markup/z.svg"));
        QVERIFY(QDir().mkpath(set + "/images/markup/z.svg"));
        break;
    case SvgRefersToAFile:
    case SvgRefersToAPipe: {
        const QString target = fault == SvgRefersToAFile ? QStringLiteral("/etc/hostname") : dir.filePath("pipe");
        // Here no PipeWatch stands by, and a tool that opened the pipe would wait and not return.
        // The test passes only if the reference is judged without being opened.
        if (fault == SvgRefersToAPipe)
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        writeFile(
            set + "/images/signs/a.svg",
            QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                           "width=\"10\" height=\"10\"><image width=\"10\" height=\"10\" xlink:href=\"%1\"/></svg>")
                .arg(target)
                .toUtf8());
        break;
    }
    case CompressedSvgNamedPng:
        pipe.emplace(dir.filePath("pipe"));
        // The file has the ending .png and holds a compressed SVG. Neither the name nor the
        // compression may keep the rule for SVG pictures from being applied.
        edit("/signs/signs.json", "./images/signs/a.svg", "./images/signs/a.png");
        writeFile(set + "/images/signs/a.png", gzip(svgDrawing(QFile::encodeName(dir.filePath("pipe")))));
        break;
    case DescriptionAnObject:
        edit("/signs/signs.json", "\"description\": \"Тоже.\"", "\"description\": {\"text\": \"Тоже.\"}");
        break;
    case PictureANumber:
        edit("/markup/markup.json", "\"image\": \"./images/markup/z.svg\"", "\"image\": 5");
        break;
    case EscapeInANumber:
        edit("/signs/signs.json", "{\"number\": \"3.27\"", "{\"number\": \"3.\\u001b[2J27\"");
        break;
    case TooManySigns: {
        QByteArray many = "{\"Знаки\": {";
        // Builds 90000 different numbers of three parts: i = 0 gives 1.1.1, i = 99 gives 1.2.1, i
        // = 9801 gives 2.1.1. As they differ, the number of signs is what must be refused. The
        // entries have no "number", so the key serves for it.
        for (int i = 0; i < 90000; ++i)
            many += QStringLiteral("%1\"%2.%3.%4\": {\"title\": \"Знак\"}")
                        .arg(i ? "," : "")
                        .arg(i / (99 * 99) + 1)
                        .arg(i / 99 % 99 + 1)
                        .arg(i % 99 + 1)
                        .toUtf8();
        writeFile(set + "/signs/signs.json", many + "}}");
        break;
    }
    }
    const QString file = dir.filePath("out/ruvex.mdb");
    QDir().mkpath(dir.filePath("out"));
    const Run r = run({"import", set, file});
    QCOMPARE(r.rc, 1);
    // Holds for the rows without a watch too: the optional is then empty and the condition true.
    QVERIFY(!pipe || !pipe->opened());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(folderContents(dir.filePath("out")), QStringList());
}

// Stores three faults straight into a good bank, past the import, and expects exactly three
// violations. This shows that the check judges the stored pictures by itself and does not rely on
// the import.
void TestBank::checkReportsBrokenSigns()
{
    QTemporaryDir dir;
    DataSet::generate().write(dir.filePath("set"));
    writeSigns(dir.filePath("set"));
    const QString file = dir.filePath("ruvex.mdb");
    QCOMPARE(run({"import", dir.filePath("set"), file}).rc, 0);
    {
        Db db(file);
        QVERIFY(db.exec("UPDATE Znaki SET Nazvanie = '' WHERE Nomer = '1.1'"));
        QVERIFY(db.exec("UPDATE Znaki SET Kartinka = x'3c73766720' WHERE Nomer = '1.2'"));
        // A compressed SVG that names a pipe. The path is fixed here, while the pipe itself is
        // made only after the database is closed; it has to exist before the check runs, or an
        // attempt to open it would go unnoticed.
        const QByteArray reaching = gzip(svgDrawing(QFile::encodeName(dir.filePath("pipe"))));
        QVERIFY(db.exec(QStringLiteral("UPDATE Znaki SET Kartinka = x'%1' WHERE Nomer = '1.14.1'")
                            .arg(QString::fromLatin1(reaching.toHex()))));
    }
    const PipeWatch pipe(dir.filePath("pipe"));
    const Run r = run({"check", file});
    QCOMPARE(r.rc, 1);
    QVERIFY(!pipe.opened());
    QVERIFY2(r.out.contains("sign 1.1: no title\n"), qPrintable(r.out));
    QVERIFY2(r.out.contains("sign 1.2: picture is not an SVG picture that renders\n"), qPrintable(r.out));
    QVERIFY2(r.out.contains("1.14.1: picture refers to something outside itself"), qPrintable(r.out));
    // The exact count shows that a single entry is not reported twice and that the untouched sign
    // 3.27, which has no picture, is no violation.
    QVERIFY2(r.out.contains("FAILED: 3 violation(s)"), qPrintable(r.out));
}

// However an SVG comes (compressed, inline in another under any type, nested),
// the one rule judges what it decodes to, and never opens what it names.
void TestBank::svgReachingOutsideIsRefused_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("words"); // of the problem; empty for a picture drawn

    QTest::newRow("a file's name") << "plain"
                                   << "refers to something outside itself (href \"/";
    QTest::newRow("gzip-compressed") << "gzip"
                                     << "refers to something outside itself (href \"/";
    QTest::newRow("inline as SVG") << "inline svg"
                                   << "embeds an SVG picture that refers to something outside";
    QTest::newRow("inline as PNG") << "inline png type"
                                   << "embeds an SVG picture that refers to something outside";
    QTest::newRow("inline, compressed") << "inline gzip"
                                        << "embeds an SVG picture that refers to something outside";
    QTest::newRow("inline, percent-encoded") << "percent"
                                             << "embeds an SVG picture that refers to something outside";
    QTest::newRow("inline twice") << "inline twice"
                                  << "embeds an SVG picture that embeds an SVG picture that refers";
    QTest::newRow("upper-case DATA, a file's name to the renderer") << "DATA"
                                                                    << "refers to something outside itself";
    QTest::newRow("an image of a fragment, a file's name to the renderer")
        << "fragment"
        << "refers to something outside itself (href \"#x\")";
    QTest::newRow("two gzip streams") << "two streams"
                                      << "is not one whole gzip stream";
    QTest::newRow("a gzip bomb") << "bomb"
                                 << "is larger than 2 MiB uncompressed";
    QTest::newRow("nested too deep") << "deep"
                                     << "nests SVG pictures more than 4 deep";
    QTest::newRow("an inline PNG") << "png"
                                   << "";
    QTest::newRow("an inline SVG drawn alone") << "inline alone"
                                               << "";
    QTest::newRow("compressed, drawn alone") << "gzip alone"
                                             << "";
}

// Gives each form of picture straight to picture::svgProblem(), without a bank. The watched pipe
// is the thing named outside, so the test sees both the verdict and whether the pipe was opened on
// the way to it.
void TestBank::svgReachingOutsideIsRefused()
{
    QFETCH(QString, form);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const PipeWatch pipe(dir.filePath("pipe"));
    QVERIFY(pipe.made());
    const QByteArray reaching = svgDrawing(QFile::encodeName(dir.filePath("pipe")));
    QByteArray nested = svgPicture;
    // Wraps the plain picture six times in another SVG, more than the four levels allowed. The
    // innermost picture is a good one, so the depth alone is the fault.
    for (int i = 0; i < 6; ++i)
        nested = svgDrawing(inlined("image/svg+xml", nested));
    // Built for each row, though the row uses one entry. In "two streams" the first stream is a
    // good picture and the second reaches outside, so reading the first alone would miss it. In
    // "bomb" 3 MiB of spaces shrink to a few kilobytes, so the size has to be judged after
    // unpacking.
    const QHash<QString, QByteArray> pictures = {
        {"plain", reaching},
        {"gzip", gzip(reaching)},
        {"inline svg", svgDrawing(inlined("image/svg+xml", reaching))},
        {"inline png type", svgDrawing(inlined("image/png", reaching))},
        {"inline gzip", svgDrawing(inlined("image/svg+xml", gzip(reaching)))},
        {"percent", svgDrawing("data:image/svg+xml," + reaching.toPercentEncoding())},
        {"inline twice", svgDrawing(inlined("image/svg+xml", svgDrawing(inlined("image/svg+xml", reaching))))},
        {"DATA", svgDrawing("DATA:image/png;base64," + encode("PNG").toBase64())},
        {"fragment", svgDrawing("#x")},
        {"two streams", gzip(svgPicture) + gzip(reaching)},
        {"bomb", gzip(svgPicture + QByteArray(3 << 20, ' '))},
        {"deep", nested},
        {"png", svgDrawing(inlined("image/png", encode("PNG")))},
        {"inline alone", svgDrawing(inlined("image/svg+xml", svgPicture))},
        {"gzip alone", gzip(svgPicture)},
    };
    // A misspelt form in the table would otherwise give empty bytes without a word, and the
    // failure would point at the wrong place.
    QVERIFY(pictures.contains(form));
    const QByteArray bytes = pictures.value(form);
    QVERIFY(picture::isSvg(bytes));
    const QString problem = picture::svgProblem(bytes);
    // Asked before the verdict is compared: a rule that opened the pipe is wrong even if its
    // answer is right.
    QVERIFY2(!pipe.opened(), "the rule opened the pipe the picture names");
    if (words.isEmpty())
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY2(problem.contains(words), qPrintable(problem));
}

// The real signs, copied beside the real tickets as the public data set lays them out.
void TestBank::importRealSigns()
{
    const QString set = realDataSet();
    const QString signs = QFileInfo(set + "/../pdd-signs").absoluteFilePath();
    if (set.isEmpty() || !QFileInfo::exists(signs + "/signs/signs.json"))
        QSKIP("The real data sets (../shared/data/pdd-ab, pdd-signs) are absent");
    QTemporaryDir dir;
    const QString root = dir.filePath("set");
    const auto copyTree = [](const QString &from, const QString &to) {
        QProcess cp;
        cp.start("cp", {"-r", from, to});
        return cp.waitForFinished(60000) && cp.exitCode() == 0;
    };
    // The folder images has to exist before the copying: cp -r puts its source inside a folder
    // that is there, but gives the copy that name if it is not. The result must be images/A_B,
    // images/signs and images/markup.
    QVERIFY(QDir().mkpath(root + "/images"));
    QVERIFY(copyTree(set + "/questions", root));
    QVERIFY(copyTree(set + "/images/A_B", root + "/images"));
    for (const char *part : {"signs", "markup"}) {
        QVERIFY(copyTree(signs + "/" + part, root));
        QVERIFY(copyTree(signs + "/images/" + part, root + "/images"));
    }
    const QString file = dir.filePath("ruvex.mdb");
    const Run r = run({"import", root, file});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Signs: 310, markings: 47, 22 of them without a picture"), qPrintable(r.out));
    const CheckResult check = checkBank(file);
    QVERIFY2(check.ok(), qPrintable(check.violations.join('\n')));
    QCOMPARE(check.signs, 310);
    QCOMPARE(check.markings, 47);
    // Nine separators between the names mean ten different categories.
    QCOMPARE(
        dumpOf(file, "SELECT group_concat(Kategoriya, '|') FROM (SELECT DISTINCT Kategoriya FROM Znaki ORDER BY ID)")
            .count('|'),
        9);
}

// The central test of an update: it compares the full report with a literal and then looks at each
// table, both those that must change and those that must not.
void TestBank::updateKeepsWhatStillHolds()
{
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QString logBefore = dumpOf(r.file, "SELECT * FROM Istoriya ORDER BY ID");

    const Run u = run({"update", r.second, r.file});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    // The report ends with a line break, hence the empty string at the end of the list. The two
    // answers removed are those of both learners on question 57; the verdicts on 89 and 102 stay,
    // since only the explanation or the picture changed there.
    QCOMPARE(u.out.split('\n'),
             (QStringList{
                 "Билет 3, вопрос 17: изменён вопрос",
                 "Билет 5, вопрос 9: изменено пояснение",
                 "Билет 6, вопрос 2: изменён рисунок",
                 "Тема убрана: «Б-тема»",
                 "Новая тема: «Б-тема (новая)»",
                 "Итого: изменено вопросов: 1, пояснений: 1, рисунков: 1; тем добавлено: 1, убрано: 1; "
                 "удалено ответов учеников: 2.",
                 "Updated " + r.file + " to release 2026_q2",
                 "",
             }));
    QCOMPARE(folderContents(tmp.filePath("bank")), QStringList{"ruvex.mdb"});
    const CheckResult check = checkBank(r.file);
    QVERIFY2(check.ok(), qPrintable(check.violations.join('\n')));
    QCOMPARE(check.release, QStringLiteral("2026_q2"));
    QCOMPARE(check.category, QStringLiteral("A_B"));
    // Each of the 800 questions still carries an id of the data set, the reworded one its new id.
    QCOMPARE(check.sourceIds, 800);

    // The reworded question's verdicts go; the others stay, as they were.
    QCOMPARE(dumpOf(r.file, "SELECT User_ID, Vopros_ID, Error FROM Otvety ORDER BY User_ID, Vopros_ID"),
             QStringLiteral("1,1,0 1,4,1 1,89,0 1,102,1 2,1,1 2,4,0 2,89,1 2,102,0"));
    QCOMPARE(dumpOf(r.file, "SELECT User_ID, Bilet, Status FROM Bilety ORDER BY 1"), QStringLiteral("1,3,2 2,5,0"));
    // The log is history and keeps its rows, also the one on question 57.
    QCOMPARE(dumpOf(r.file, "SELECT * FROM Istoriya ORDER BY ID"), logBefore);
    // Ticks follow their topic by name; the renamed one is new, ticked for all.
    QCOMPARE(dumpOf(r.file, "SELECT ID, Name FROM TEMY_NAMES ORDER BY ID"),
             QStringLiteral("1,Я-тема 2,А-тема 3,Ж-тема 4,Б-тема (новая)"));
    QCOMPARE(dumpOf(r.file, "SELECT USER_ID, TEMA_ID, CHECKED FROM TEMY ORDER BY 1, 2"),
             QStringLiteral("1,1,1 1,2,0 1,3,1 1,4,1 2,1,0 2,2,1 2,3,0 2,4,1"));
    // Learner 1 had chosen the topic that was removed, so the choice falls back to topic 1;
    // learner 2 keeps topic 3.
    QCOMPARE(dumpOf(r.file, "SELECT Tema FROM Users ORDER BY ID"), QStringLiteral("1 3"));
    // The bank holds the second release.
    QCOMPARE(dumpOf(r.file, "SELECT vopros FROM AB WHERE ID = 57"),
             QStringLiteral("Вопрос 17 билета 3, сказанный иначе?"));
    QCOMPARE(dumpOf(r.file, "SELECT Comment FROM AB WHERE ID = 89"), QStringLiteral("Новое пояснение 5/9"));
    QCOMPARE(Db(r.file).value("SELECT kartinka FROM AB WHERE ID = 102").toByteArray(),
             readAll(r.second + "/images/A_B/camera.jpg"));
    // 57 is ticket 3 question 17 with its new id, 58 the question after it with the old one: the
    // ids moved for the changed question alone.
    QCOMPARE(dumpOf(r.file, "SELECT Kod FROM Istochnik WHERE Vopros_ID IN (57, 58) ORDER BY 1"),
             QStringLiteral("id-3-17-b id-3-18"));
    // The reworded question is offered to every learner, from the log's last row on.
    QCOMPARE(dumpOf(r.file, "SELECT Vopros_ID, Reliz, Istoriya_ID = (SELECT max(ID) FROM Istoriya) FROM Izmeneniya"),
             QStringLiteral("57,2026_q2,1"));

    // Once more: nothing left to do, and not a byte written.
    const QByteArray after = readAll(r.file);
    const Run again = run({"update", r.second, r.file});
    QVERIFY2(again.rc == 0, qPrintable(again.err));
    QVERIFY2(again.out.startsWith("Итого: изменений нет.\n"), qPrintable(again.out));
    QCOMPARE(readAll(r.file), after);
}

// A dry run reports the plan of the real one, down to the number of answers it would remove, and
// ends with a line that says it was dry. Neither the bank nor its folder may change.
void TestBank::updateDryRunChangesNothing()
{
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const Run check = run({"check", r.file});
    QVERIFY2(check.out.contains("\nBank: category A_B, release 2026_q1, imported 20"), qPrintable(check.out));
    QVERIFY2(check.out.contains("; 800 of 800 questions carry the data set's id\n"), qPrintable(check.out));
    const QByteArray before = readAll(r.file);
    const Run u = run({"update", "--dry-run", r.second, r.file});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    QVERIFY2(u.out.contains("Билет 3, вопрос 17: изменён вопрос\n"), qPrintable(u.out));
    QVERIFY2(u.out.contains("удалено ответов учеников: 2.\nDry run: "), qPrintable(u.out));
    QCOMPARE(readAll(r.file), before);
    QCOMPARE(folderContents(tmp.filePath("bank")), QStringList{"ruvex.mdb"});
}

// Each value is one reason to refuse an update: in the data set, in the bank or in how the two fit
// together.
enum UpdateFault {
    OtherCategory,
    OlderRelease,
    OlderTag,
    UnnamedRelease,
    NoCategoryRecorded,
    QuarterReworded,
    DamagedDatabase,
    DamagedVerdicts,
    NotADatabase,
    MissingTicketFile,
    NoFile
};

// Where the third column is empty, no option takes the input anyway. For the other rows the test
// runs the update again with the options given and expects it to succeed, so each option is also
// shown to lift the refusal it belongs to.
void TestBank::updateRefusesBadInput_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("overridden"); // the options that take it anyway
    QTest::newRow("another category") << int(OtherCategory) << "holds C_D only" << QStringList();
    QTest::newRow("an older release") << int(OlderRelease)
                                      << "release 2025_q4 is older than the bank's 2026_q1 (use --force"
                                      << QStringList{"--force"};
    QTest::newRow("an older tag") << int(OlderTag) << "release v2024.Q4.0 is older than the bank's 2026_q1 (use --force"
                                  << QStringList{"--force"};
    QTest::newRow("a copy named by its day")
        << int(UnnamedRelease) << "cannot be compared with the bank's 2026_q1" << QStringList{"--force"};
    QTest::newRow("no category recorded") << int(NoCategoryRecorded)
                                          << "records no category (a bank made before the "
                                             "record): name it with --category A_B"
                                          << QStringList{"--category", "A_B"};
    QTest::newRow("a quarter reworded") << int(QuarterReworded)
                                        << "reset the answers of 220 of the bank's 800 questions"
                                        << QStringList{"--allow-reset"};
    QTest::newRow("a damaged database") << int(DamagedDatabase) << "damaged or not a bank" << QStringList();
    QTest::newRow("damaged learners' verdicts") << int(DamagedVerdicts) << "damaged or not a bank" << QStringList();
    QTest::newRow("not a database") << int(NotADatabase) << "damaged or not a bank" << QStringList();
    QTest::newRow("a missing ticket") << int(MissingTicketFile) << "Билет 40.json: ticket file missing"
                                      << QStringList();
    QTest::newRow("no bank") << int(NoFile) << "no such file" << QStringList();
}

// Starts from a bank with learners and a good second release, brings in one fault, and expects
// code 1, the message, an unchanged bank and no leftover file.
void TestBank::updateRefusesBadInput()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    QFETCH(QStringList, overridden);
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    QString set = r.second;
    switch (UpdateFault(fault)) {
    case OlderTag:
        writeFile(set + "/README.md", "release v2024.Q4.0\n");
        break;
    case UnnamedRelease:
        // With no README.md and no tag there is no release name in the set, so the copy is named
        // by a day, which cannot be put in order with 2026_q1.
        QVERIFY(QFile::remove(set + "/README.md"));
        break;
    case NoCategoryRecorded:
        QVERIFY(Db(r.file).exec("DELETE FROM Bank"));
        break;
    case QuarterReworded: {
        DataSet d = DataSet::generate();
        // 11 tickets of 20 make 220 questions with new text and id, 27.5 per cent of 800 and so
        // more than a quarter. The set is built anew from the generator, so these are its only
        // differences from the first release.
        for (int t = 1; t <= 11; ++t)
            for (int p = 1; p <= 20; ++p)
                d.edit(t, p, [t, p](QJsonObject &o) {
                    o["question"] = QStringLiteral("Другой вопрос %1/%2?").arg(t).arg(p);
                    o["id"] = QStringLiteral("new-%1-%2").arg(t).arg(p);
                });
        set = tmp.filePath("r3");
        d.write(set);
        writeFile(set + "/README.md", "release 2026_q3\n");
        break;
    }
    case OtherCategory:
        // The tickets remain as they are and only the folder of the category gets another name, so
        // the set has nothing for a bank of A_B.
        QVERIFY(QDir(set + "/questions").rename("A_B", "C_D"));
        break;
    case OlderRelease:
        writeFile(set + "/README.md", "release 2025_q4\n");
        break;
    case DamagedDatabase: {
        QFile f(r.file);
        QVERIFY(f.resize(f.size() / 2));
        break;
    }
    case DamagedVerdicts: {
        // Only the page at the root of the verdicts' table: the rest reads well.
        qint64 root = 0, pageSize = 0;
        {
            Db db(r.file);
            // SQLite numbers its pages from 1, so the page starts at (root - 1) * page size. Page
            // 1 holds the file's header and the list of tables; the condition root > 1 below keeps
            // it intact, so that the bank still opens and the damage shows only on reading the
            // verdicts.
            root = db.value("SELECT rootpage FROM sqlite_master WHERE name = 'Otvety'").toLongLong();
            pageSize = db.value("PRAGMA page_size").toLongLong();
        }
        QFile f(r.file);
        QVERIFY(root > 1 && f.open(QIODevice::ReadWrite) && f.seek((root - 1) * pageSize));
        f.write(QByteArray(pageSize, char(0x7f)));
        break;
    }
    case NotADatabase:
        writeFile(r.file, QByteArray(8192, 'x'));
        break;
    case MissingTicketFile:
        QVERIFY(QFile::remove(set + "/questions/A_B/tickets/Билет 40.json"));
        break;
    case NoFile:
        QVERIFY(QFile::remove(r.file));
        break;
    }
    // Read after the fault was planted, so the comparison concerns what the update did. For the
    // removed bank it is empty.
    const QByteArray before = readAll(r.file);
    const Run u = run({"update", set, r.file});
    QCOMPARE(u.rc, 1);
    QVERIFY2(u.err.contains(message), qPrintable(u.err));
    QCOMPARE(readAll(r.file), before);
    QCOMPARE(folderContents(tmp.filePath("bank")), fault == NoFile ? QStringList() : QStringList{"ruvex.mdb"});
    if (!overridden.isEmpty()) {
        // The same set and the same bank once more, now with the options that accept the input.
        // The bank must then have changed and must pass the check.
        const Run forced = run(QStringList{"update"} + overridden + QStringList{set, r.file});
        QVERIFY2(forced.rc == 0, qPrintable(forced.err));
        QVERIFY(readAll(r.file) != before);
        QVERIFY(checkBank(r.file).ok());
    }
}

// Killed at any moment, the tool leaves the old bank or the whole new one.
void TestBank::updateKilledLeavesTheOldFileWhole()
{
    const QString exe = QStringLiteral(RUVEX_BINARY_DIR "/tools/ruvex-bank");
    if (!QFileInfo(exe).isExecutable())
        QSKIP("ruvex-bank is not built");
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QByteArray before = readAll(r.file);
    int killed = 0, finished = 0;
    for (int delay : {0, 30, 100, 200, 350, 500, 800, 1200}) {
        QProcess p;
        p.start(exe, {"update", r.second, r.file});
        QVERIFY(p.waitForStarted());
        QTest::qSleep(delay);
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));
        // Opened as the program opens it: a killed write's journal is rolled back.
        QVERIFY(Db(r.file).value("SELECT count(*) FROM AB").isValid());
        const QByteArray now = readAll(r.file);
        if (p.exitStatus() == QProcess::CrashExit)
            ++killed;
        else
            ++finished;
        // Different bytes are accepted only if they form a valid bank of the new release. The old
        // bank is then written back, so that the next kill meets an update with work to do.
        if (now != before) {
            const CheckResult check = checkBank(r.file);
            QVERIFY2(check.ok() && check.release == QStringLiteral("2026_q2"), qPrintable(check.violations.join('\n')));
            writeFile(r.file, before);
        }
    }
    // On a fast machine each run might be over before its signal, and the test would prove
    // nothing; this says so.
    QVERIFY2(killed > 0, "every run finished before its kill");
    Q_UNUSED(finished);
    // What the killed runs left beside it is swept by the next one.
    const Run u = run({"update", r.second, r.file});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    QCOMPARE(folderContents(tmp.filePath("bank")), QStringList{"ruvex.mdb"});
}

// In place: the file keeps its owner, group and mode, and a link to a shared
// bank stays a link, its target updated.
void TestBank::updateKeepsTheFileItsLinkAndOwner()
{
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QByteArray path = QFile::encodeName(r.file);
    QCOMPARE(::chmod(path.constData(), 0600), 0);
    // Giving a file to another user takes root rights. For an ordinary user the owner is neither
    // changed nor checked, and the rest of the test still runs.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    const QString link = tmp.filePath("link.mdb");
    QVERIFY(QFile::link(r.file, link));
    const Run u = run({"update", r.second, link});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    // A tool that renamed a new file over the path would have turned the link into a plain file
    // and left the bank behind it at the old release.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(checkBank(r.file).release, QStringLiteral("2026_q2"));
    struct stat st {};
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    if (root) {
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
    }
    QCOMPARE(folderContents(tmp.filePath("bank")), QStringList{"ruvex.mdb"});
}

// A disk that fills during the update: the file named, "no space left", and
// the bank as it was. A small file system of its own (root only).
void TestBank::updateOnAFullDisk()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QString disk = tmp.filePath("disk");
    QVERIFY(QDir().mkpath(disk));
    // The file system has room for the bank and 64 KiB more, of which the filler takes 48. At most
    // 16 KiB remain, so the write has to fail on the way.
    const QByteArray size = QByteArray::number(QFileInfo(r.file).size() + (64 << 10));
    if (QProcess::execute(QStringLiteral("mount"),
                          {"-t", "tmpfs", "-o", "size=" + QString::fromLatin1(size), "tmpfs", disk}) != 0)
        QSKIP("no tmpfs to mount here");
    const QString file = disk + "/ruvex.mdb";
    QVERIFY(QFile::copy(r.file, file));
    // What is left is less than the journal needs.
    QFile filler(disk + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    filler.write(QByteArray(48 << 10, 'x'));
    filler.close();
    const QByteArray before = readAll(file);
    const Run u = run({"update", r.second, file});
    // The result is collected and the file system unmounted before the first comparison. A failed
    // comparison returns at once, and the mount would otherwise stay behind.
    const QByteArray after = readAll(file);
    const QStringList left = folderContents(disk);
    QProcess::execute(QStringLiteral("umount"), {disk});
    QCOMPARE(u.rc, 1);
    QVERIFY2(u.err.contains(file + ": ") && u.err.contains("no space left on the disk"), qPrintable(u.err));
    QVERIFY(after == before);
    QCOMPARE(left, (QStringList{"filler", "ruvex.mdb"}));
}

// 9 marks a pair that cannot be put in order; it lies outside the values -1, 0 and 1 that a
// comparison can give.
void TestBank::releaseNamesCompare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1, 0, 1; 9: cannot be compared
    QTest::newRow("tags by year") << "v2024.Q4.0"
                                  << "v2026.Q2.0" << -1;
    QTest::newRow("tags by quarter") << "v2026.Q2"
                                     << "v2026.Q1.3" << 1;
    QTest::newRow("a missing part is 0") << "v2026.Q2"
                                         << "v2026.Q2.0" << 0;
    QTest::newRow("without v, underscored") << "2026_q2.0"
                                            << "v2026.Q2.0" << 0;
    // Parts are compared as numbers. As text, "10" would come before "9".
    QTest::newRow("ten after nine") << "v2026.Q1.10"
                                    << "v2026.Q1.9" << 1;
    QTest::newRow("a day") << "2026-12-30"
                           << "v2026.Q2.0" << 9;
    QTest::newRow("a word") << "demo"
                            << "v2026.Q2.0" << 9;
    // Equal names count as the same release even when they have no parts that could be compared.
    QTest::newRow("the same word") << "demo"
                                   << "demo" << 0;
}

void TestBank::releaseNamesCompare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const std::optional<int> got = compareReleases(a, b);
    QCOMPARE(got.value_or(9), order);
    // The same pair the other way round must give the opposite sign, and a pair without an order
    // must have none in either direction.
    QCOMPARE(compareReleases(b, a).value_or(9), order == 9 ? 9 : -order);
}

// An installed bank in place of the data set: the same changes, the same
// statistics kept.
void TestBank::updateFromAnInstalledBank()
{
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QString twin = tmp.filePath("twin.mdb"), installed = tmp.filePath("installed.mdb");
    QVERIFY(QFile::copy(r.file, twin));
    QCOMPARE(run({"import", r.second, installed}).rc, 0);
    const Run fromSet = run({"update", r.second, r.file});
    const Run fromBank = run({"update", installed, twin});
    QVERIFY2(fromBank.rc == 0, qPrintable(fromBank.err));
    QCOMPARE(fromBank.out.section('\n', 0, -3), fromSet.out.section('\n', 0, -3));
    // Of the table Bank only category and release are compared. The other tables are compared as a
    // whole, learners' verdicts and ticks included.
    for (const char *sql :
         {"SELECT * FROM Otvety ORDER BY ID", "SELECT * FROM AB ORDER BY ID", "SELECT * FROM TEMY ORDER BY 1, 2",
          "SELECT * FROM TEMY_NAMES ORDER BY ID", "SELECT Kategoriya, Reliz FROM Bank"})
        QCOMPARE(dumpOf(twin, sql), dumpOf(r.file, sql));
}

// A program that opened the bank before the update stores afterwards, into
// the updated bank: the update writes the file in place.
void TestBank::updateWhileTheProgramHasTheFileOpen()
{
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    Db program(r.file);
    QCOMPARE(program.value("SELECT count(*) FROM Users").toInt(), 2);
    struct stat before {
    }, after{};
    QCOMPARE(::stat(QFile::encodeName(r.file).constData(), &before), 0);
    const Run u = run({"update", r.second, r.file});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    // The update has just removed the verdicts on question 57, so the single row found below is
    // the one stored here.
    QVERIFY(program.exec("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 57, 0)"));
    QCOMPARE(program.value("SELECT Reliz FROM Bank").toString(), QStringLiteral("2026_q2"));
    QCOMPARE(dumpOf(r.file, "SELECT User_ID, Vopros_ID, Error FROM Otvety WHERE Vopros_ID = 57"),
             QStringLiteral("1,57,0"));
    QCOMPARE(::stat(QFile::encodeName(r.file).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(folderContents(tmp.filePath("bank")), QStringList{"ruvex.mdb"});
}

// A store under way holds the lock: the update waits for it, then runs, and
// the stored answers stay.
void TestBank::updateWaitsForAStoreUnderWay()
{
    const QString exe = QStringLiteral(RUVEX_BINARY_DIR "/tools/ruvex-bank");
    if (!QFileInfo(exe).isExecutable())
        QSKIP("ruvex-bank is not built");
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    Db program(r.file);
    // BEGIN IMMEDIATE takes the write lock at once, not with the first change, so the lock is held
    // for certain when the update starts.
    QVERIFY(program.exec("BEGIN IMMEDIATE"));
    QVERIFY(program.exec("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 2, 1)"));
    QProcess p;
    p.start(exe, {"update", r.second, r.file});
    QVERIFY(p.waitForStarted());
    // waitForFinished() returns false when the time runs out. That the process is still there
    // after 1.5 seconds means that it waits and does not give up; after the COMMIT it has to
    // finish with success.
    QVERIFY(!p.waitForFinished(1500));
    QVERIFY(program.exec("COMMIT"));
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(checkBank(r.file).release, QStringLiteral("2026_q2"));
    QCOMPARE(dumpOf(r.file, "SELECT Error FROM Otvety WHERE User_ID = 1 AND Vopros_ID = 2"), QStringLiteral("1"));
    QVERIFY(program.exec("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 3, 0)"));
}

// The same set over the bank it was made from: although each question has a verdict and each topic
// a tick, there is nothing to change and the file must keep every byte.
void TestBank::updateRealDataSetOntoItself()
{
    const QString set = realDataSet();
    if (set.isEmpty())
        QSKIP("The real ticket data set (../shared/data/pdd-ab) is absent; set RUVEX_REAL_BANK to its folder");
    QTemporaryDir dir;
    const QString file = dir.filePath("ruvex.mdb");
    Run r = run({"import", set, file});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    {
        Db db(file);
        QVERIFY(db.exec("INSERT INTO Users (ID, Name) VALUES (1, 'Вера')"));
        QVERIFY(db.exec("INSERT INTO Otvety (User_ID, Vopros_ID, Error) SELECT 1, ID, ID % 3 = 0 FROM AB"));
        QVERIFY(db.exec("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT 1, ID, ID % 2 FROM TEMY_NAMES"));
    }
    QCOMPARE(checkBank(file).release, QStringLiteral("2026_q2.0"));
    const QByteArray before = readAll(file);
    r = run({"update", set, file});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith("Итого: изменений нет.\n"), qPrintable(r.out));
    QCOMPARE(readAll(file), before);
}

// A release that numbers a sign with a letter after its last part imports,
// and updates a bank whose rule of the numbers the previous version wrote.
void TestBank::aLetteredSignNumberComesIn()
{
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    writeSigns(r.first);
    writeSigns(r.second);
    const QString signs = r.second + "/signs/signs.json";
    QByteArray json = readAll(signs);
    // The new sign goes into the second release alone and names no picture, so it is the one
    // difference between the two references.
    json.replace("\"Запрещающие знаки\": {",
                 "\"Запрещающие знаки\": {\n  \"8.25д\": {\"number\": \"8.25д\", "
                 "\"title\": \"Табличка\", \"description\": \"См. знак 8.25д и 8.4.3.1.\"},");
    writeFile(signs, json);
    r.importFirst();
    {
        Db db(r.file);
        // Raised by one further below. Connections compare this number to learn that the table
        // definitions changed and have to be read again, which SQLite cannot notice by itself when
        // sqlite_master is written directly.
        const int version = db.value("PRAGMA schema_version").toInt();
        QVERIFY(db.exec("PRAGMA writable_schema = ON"));
        QSqlQuery q(db.conn->database());
        // Cuts the definition of the table in two: the text up to the constraint's name and the
        // text from the line of Kategoriya on. The older constraint is put between them as a bound
        // value. If the wording in the table no longer matches, the check on the number of rows
        // and the one after it are there to show it.
        QVERIFY(q.prepare("UPDATE sqlite_master SET sql = substr(sql, 1, instr(sql, 'CONSTRAINT \"номер знака') - 1) "
                          "|| ? || substr(sql, instr(sql, ',' || char(10) || '    Kategoriya')) WHERE name = 'Znaki'"));
        q.addBindValue(QStringLiteral(R"(CONSTRAINT "номер знака не вида 1.2, 1.2.3 или 1.2.3.4"
               CHECK (Nomer GLOB '[0-9]*[0-9]' AND Nomer GLOB '*.*' AND Nomer NOT GLOB '*[^0-9.]*'
                      AND Nomer NOT GLOB '*..*' AND length(Nomer) <= 20))"));
        QVERIFY2(q.exec() && q.numRowsAffected() == 1, qPrintable(q.lastError().text()));
        QVERIFY(db.exec(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1)));
        QVERIFY(db.exec("PRAGMA writable_schema = OFF"));
    }
    // Proves that the old rule is really in force in the file: a number with a letter is still
    // refused, seen through a new connection.
    QVERIFY(!Db(r.file).exec("UPDATE Znaki SET Nomer = '1.1д' WHERE Nomer = '1.1'"));

    const Run u = run({"update", r.second, r.file});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    QCOMPARE(dumpOf(r.file, "SELECT Nomer FROM Znaki WHERE Nomer LIKE '8%'"), QStringLiteral("8.25д"));
    // The definition was changed underneath the stored rows, so SQLite is asked whether rows and
    // definition still fit together.
    QCOMPARE(dumpOf(r.file, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // The new rule allows one letter after the last part and no more. That this is refused shows
    // that the rule was replaced and not simply dropped.
    QVERIFY(!Db(r.file).exec("UPDATE Znaki SET Nomer = '1.1дд' WHERE Nomer = '1.1'"));
    const CheckResult check = checkBank(r.file);
    QVERIFY2(check.ok(), qPrintable(check.violations.join('\n')));

    // A bank made anew must accept the same set, so that an import and an update end with the same
    // rule.
    const QString fresh = tmp.filePath("bank/fresh.mdb");
    const Run i = run({"import", r.second, fresh});
    QVERIFY2(i.rc == 0, qPrintable(i.err));
    QVERIFY2(checkBank(fresh).ok(), qPrintable(checkBank(fresh).violations.join('\n')));
}

// An edit of spaces alone leaves the question what it was: the new text is
// written, every learner's verdict on it stays.
void TestBank::spacesAloneKeepTheVerdicts_data()
{
    QTest::addColumn<QString>("field"); // "question", or the index of an answer
    QTest::addColumn<QString>("text");  // written in place of the first release's
    QTest::addColumn<bool>("kept");

    // The first release has "Вопрос 1 билета 1?" here. The rows marked true differ from it in the
    // number, kind or place of spaces; the last two change a letter or add a word.
    QTest::newRow("a doubled space") << "question"
                                     << "Вопрос  1 билета 1?" << true;
    QTest::newRow("spaces at the ends") << "question"
                                        << " Вопрос 1 билета 1? " << true;
    QTest::newRow("a line break") << "question"
                                  << "Вопрос 1\nбилета 1?" << true;
    QTest::newRow("a no-break space") << "question" << QStringLiteral("Вопрос\u00a01 билета 1?") << true;
    QTest::newRow("a space added in an answer") << "1"
                                                << "Ответ 2 на 1/ 1" << true;
    QTest::newRow("a letter changed") << "question"
                                      << "Вопрос 1 билета 1!" << false;
    QTest::newRow("an answer reworded") << "1"
                                        << "Ответ 2 на 1/1 иначе" << false;
}

// Imports the first release, then updates from a set that differs in one text of question 1. field
// selects the question or, as an index from 0, an answer: "1" is the second answer, stored in
// variant2.
void TestBank::spacesAloneKeepTheVerdicts()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, kept);
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QString third = tmp.filePath("r3");
    // Built from the generator like the first release, so the one edit is the only change in the
    // questions, and it has to be the first line of the report.
    DataSet d = DataSet::generate();
    d.edit(1, 1, [&](QJsonObject &o) {
        if (field == QLatin1String("question")) {
            o["question"] = text;
            return;
        }
        QJsonArray answers = o["answers"].toArray();
        QJsonObject a = answers[field.toInt()].toObject();
        a["answer_text"] = text;
        answers[field.toInt()] = a;
        o["answers"] = answers;
    });
    d.write(third);
    writeFile(third + "/README.md", "Copy of the tickets, release 2026_q3.\n");
    const QString before = dumpOf(r.file, "SELECT User_ID, Error FROM Otvety WHERE Vopros_ID = 1 ORDER BY 1");
    // (1 + 1) % 2 = 0 for learner 1 and (2 + 1) % 2 = 1 for learner 2: both have a verdict, and
    // the two differ, so a mix-up would show.
    QCOMPARE(before, QStringLiteral("1,0 2,1"));

    const Run u = run({"update", third, r.file});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    QVERIFY2(
        u.out.startsWith(kept ? "Билет 1, вопрос 1: изменены только пробелы\n" : "Билет 1, вопрос 1: изменён вопрос\n"),
        qPrintable(u.out));
    // Where the wording changed, both verdicts go and the query has no rows, which gives an empty
    // string.
    QCOMPARE(dumpOf(r.file, "SELECT User_ID, Error FROM Otvety WHERE Vopros_ID = 1 ORDER BY 1"),
             kept ? before : QString());
    const QString stored =
        dumpOf(r.file, field == QLatin1String("question")
                           ? QStringLiteral("SELECT vopros FROM AB WHERE ID = 1")
                           : QStringLiteral("SELECT variant%1 FROM AB WHERE ID = 1").arg(field.toInt() + 1));
    // Holds for both outcomes: the bank takes the new text exactly, its spaces included, whether
    // or not the verdicts stay.
    QCOMPARE(stored, text);
}

// A git checkout without a stated release is named by its tag, also one that
// another user owns (git refuses to read such a one unless told it is safe).
void TestBank::aCheckoutsTagNamesTheRelease_data()
{
    QTest::addColumn<bool>("othersCheckout");
    QTest::newRow("one's own checkout") << false;
    QTest::newRow("another user's checkout") << true;
}

// The set has no README.md, so its release name can come only from the git tag.
void TestBank::aCheckoutsTagNamesTheRelease()
{
    QFETCH(bool, othersCheckout);
    QTemporaryDir tmp;
    const QString set = tmp.filePath("set");
    DataSet::generate().write(set);
    // Name and address for the commit are given on the command line, since git refuses to commit
    // without them and the machine may have none set. -C makes git work in the set's folder.
    const auto git = [&](const QStringList &args) {
        QProcess p;
        p.start("git", QStringList{"-c", "user.name=Ruvex", "-c", "user.email=ruvex@example.org", "-C", set} + args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!git({"init", "-q"}))
        QSKIP("no git");
    // The tag needs a commit to point to, hence this order; && stops at the first command that
    // fails.
    QVERIFY(git({"add", "."}) && git({"commit", "-q", "-m", "Билеты"}) && git({"tag", "v2024.Q1.0"}));
    // Set only now, because the git commands above would be refused with it as well. It reaches
    // the git that releaseOf() starts through the environment of this process.
    if (othersCheckout) // as git sees a folder of another owner
        qputenv("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
    const QString release = releaseOf(set);
    // Removed before the comparison, which returns on failure and would leave the variable to the
    // tests that follow.
    qunsetenv("GIT_TEST_ASSUME_DIFFERENT_OWNER");
    QCOMPARE(release, QStringLiteral("v2024.Q1.0"));
}

// The words for the pictures: describe writes a place for each picture, a
// person fills it in, import stores the words by the picture's name; check
// and describe list the pictures still without; an update from the data set
// keeps the words and moves the names with the release, one from an
// installed bank brings its words too.
void TestBank::picturesWords()
{
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QString words = tmp.filePath("words.tsv");
    Run d = run({"describe", r.file, words});
    QVERIFY2(d.rc == 0, qPrintable(d.err));
    // The set has three pictures, photo, camera and drawing, used in 40 tickets each. They are
    // listed once per picture, not once per question: photo with 2, 22, 42, its questions in the
    // first three tickets.
    QCOMPARE(d.out.count("without words: "), 3);
    QVERIFY(d.out.contains("without words: photo: 2, 22, 42"));
    QString skeleton = QString::fromUtf8(readAll(words));
    QVERIFY(skeleton.contains("\n# 3, 23, 43"));
    // A picture without words has its name, a tab and nothing after it. The replacements below
    // search for exactly this form, so a change of the format would make them do nothing.
    QVERIFY(skeleton.contains("\ncamera\t\n"));
    QCOMPARE(run({"describe", r.file, words}).rc, 1); // never replaced without --force

    skeleton.replace("\nphoto\t\n", QStringLiteral("\nphoto\tПерекрёсток, знак 2.4 «Уступите дорогу»\n"));
    // The spaces around the words and the carriage return, as a Windows editor leaves it, must not
    // get into the bank.
    skeleton.replace("\ncamera\t\n", QStringLiteral("\ncamera\t  Пешеходный переход  \r\n"));
    writeFile(words, skeleton.toUtf8());
    // The release is the one the bank already has, so the words are the only news. The ten
    // verdicts counted below must all still be there.
    const Run in = run({"import", r.first, r.file, "--force", "--descriptions", words});
    QVERIFY2(in.rc == 0, qPrintable(in.err));
    QVERIFY(in.out.contains("Pictures described: 2"));
    QVERIFY(in.out.contains("2 learners kept"));
    QCOMPARE(dumpOf(r.file, "SELECT Kod, Tekst FROM Opisaniya ORDER BY Kod"),
             QStringLiteral("camera,Пешеходный переход photo,Перекрёсток, знак 2.4 «Уступите дорогу»"));
    // One row for each of the 120 questions with a picture, and three different names. The words
    // hang on the name, so one text serves 40 questions.
    QCOMPARE(dumpOf(r.file, "SELECT count(*), count(DISTINCT Kod) FROM Kartinki"), QStringLiteral("120,3"));
    QCOMPARE(dumpOf(r.file, "SELECT count(*) FROM Otvety"), QStringLiteral("10"));
    const Run c = run({"check", r.file});
    QVERIFY2(c.rc == 0, qPrintable(c.out));
    QVERIFY(c.out.contains("Pictures with words: 2; without: 1"));
    QVERIFY(c.out.contains("without words: drawing: 4, 24, 44"));
    // Writing the file again needs --force, as it exists. The words now come out of the bank, so
    // the file can be edited further without losing what was entered.
    QCOMPARE(run({"describe", r.file, words, "--force"}).rc, 0);
    QVERIFY(readAll(words).contains(QStringLiteral("\nphoto\tПерекрёсток, знак 2.4 «Уступите дорогу»\n").toUtf8()));

    // The second release moves ticket 6's second picture: its name follows.
    const Run u = run({"update", r.second, r.file});
    QVERIFY2(u.rc == 0, qPrintable(u.err));
    // Question 102 is 6/2, which showed photo before. The texts themselves are not touched by the
    // move and remain two.
    QCOMPARE(dumpOf(r.file, "SELECT Kod FROM Kartinki WHERE Vopros_ID = 102"), QStringLiteral("camera"));
    QCOMPARE(dumpOf(r.file, "SELECT count(*) FROM Opisaniya"), QStringLiteral("2"));

    const QString installed = tmp.filePath("installed.mdb"), copy = tmp.filePath("copy.mdb");
    QVERIFY(QFile::copy(r.file, installed));
    // The copy starts from the first release without words, so the words found in it after the
    // update can come only from the installed bank.
    QCOMPARE(run({"import", r.first, copy}).rc, 0);
    QCOMPARE(dumpOf(copy, "SELECT count(*) FROM Opisaniya"), QStringLiteral("0"));
    QVERIFY(run({"update", installed, copy}).rc == 0);
    QCOMPARE(dumpOf(copy, "SELECT Kod, Tekst FROM Opisaniya ORDER BY Kod"),
             dumpOf(r.file, "SELECT Kod, Tekst FROM Opisaniya ORDER BY Kod"));
    QCOMPARE(dumpOf(copy, "SELECT Kod FROM Kartinki WHERE Vopros_ID = 102"), QStringLiteral("camera"));
}

void TestBank::badPictureWords_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("no tab") << QByteArray("photo Перекрёсток\n") << "line 1: no tab";
    QTest::newRow("a name the bank has no picture of")
        << QByteArray("# a comment\n\nphoto\tПерекрёсток\nnosuch\tслова\n")
        << "line 4: the bank has no picture named \"nosuch\"";
    QTest::newRow("a picture twice") << QByteArray("photo\tодно\ncamera\t\nphoto\tдругое\n")
                                     << "line 3: the picture \"photo\" is described on line 1 already";
    QTest::newRow("words past the cap") << "photo\t" + QByteArray(4001, 'a') + "\n"
                                        << "line 1: the words are longer";
    QTest::newRow("not UTF-8") << QByteArray("photo\t\xff\xfe\n") << "not UTF-8";
}

// A bad file of words ends the run and loses nothing: a new bank is not
// written, an existing one keeps its words.
void TestBank::badPictureWords()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QTemporaryDir tmp;
    const Releases r(tmp.path());
    r.importFirst();
    const QString good = tmp.filePath("good.tsv"), bad = tmp.filePath("bad.tsv");
    writeFile(good, "camera\tПереход\n");
    // Stores good words first, so that the comparison of bytes below would also show the loss of
    // words entered earlier.
    QCOMPARE(run({"import", r.first, r.file, "--force", "--descriptions", good}).rc, 0);
    writeFile(bad, file);
    const QByteArray before = readAll(r.file);
    const Run over = run({"import", r.first, r.file, "--force", "--descriptions", bad});
    QCOMPARE(over.rc, 1);
    QVERIFY2(over.err.contains(error), qPrintable(over.err));
    QCOMPARE(readAll(r.file), before);
    const QString fresh = tmp.filePath("fresh/ruvex.mdb");
    QDir().mkpath(tmp.filePath("fresh"));
    QCOMPARE(run({"import", r.first, fresh, "--descriptions", bad}).rc, 1);
    QCOMPARE(folderContents(tmp.filePath("fresh")), QStringList());
}

// A short course through the built program, to test what run() leaves out: starting as a program
// of its own, its streams and its exit codes.
void TestBank::executable()
{
    const QString exe = QStringLiteral(RUVEX_BINARY_DIR "/tools/ruvex-bank");
    if (!QFileInfo(exe).isExecutable())
        QSKIP("ruvex-bank is not built; build the target ruvex-bank first");
    QTemporaryDir dir;
    // The tool picks the offscreen platform itself when none is set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These three variables are taken out of a copy of the environment, so the program runs as on
    // a machine without a screen, whatever the test itself was started with.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Gives the same Run as run() does, with -1 for a program that crashed, since exitCode() has
    // no meaning then.
    const auto exec = [&](const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(exe, args);
        p.waitForFinished(120000);
        return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    };
    const QString file = dir.filePath("ruvex.mdb");
    Run r = exec({"create", "--demo", file});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    r = exec({"check", file});
    QVERIFY2(r.rc == 0 && r.out.startsWith("OK: "), qPrintable(r.out + r.err));
    // The source folder does not exist: the program must return 1, name the folder and not create
    // the bank.
    r = exec({"import", dir.filePath("nowhere"), dir.filePath("other.mdb")});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains("nowhere"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(dir.filePath("other.mdb")));
}

// Supplies main(), which creates the application object and runs the tests. The class with
// Q_OBJECT is defined in this .cpp, so the code moc makes for it has to be included after it.
QTEST_MAIN(TestBank)
#include "tst_bank.moc"
