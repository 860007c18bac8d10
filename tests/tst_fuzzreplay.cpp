// The fuzz targets' checks, run over their seed corpora (fuzz/corpus/) and
// over every input that a fuzzing run found failing (tests/data/fuzz/), so
// that a fault once found stays mended. The checks live in fuzz/checks.h.

#include "app/application.h"
#include "fuzz/checks.h"
#include "support/runner.h"

#include <QDirIterator>
#include <QTest>

// Replays stored fuzz inputs through the fuzz targets' checks as a data-driven test. replay_data()
// makes one row per file, carrying its target and path, and replay() reads the file and picks the
// check by target. Two checks are plain functions; the other two run on harness objects that the
// rows share until cleanupTestCase() drops them.
class TestFuzzReplay : public QObject {
    Q_OBJECT

    std::unique_ptr<fuzzcheck::ImportHarness> m_import;
    std::unique_ptr<fuzzcheck::TicketHarness> m_tickets;

private slots:
    void cleanupTestCase()
    {
        m_import.reset();
        m_tickets.reset();
    }

    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        int rows = 0;
        for (const char *root : {RUVEX_SOURCE_DIR "/fuzz/corpus", RUVEX_SOURCE_DIR "/tests/data/fuzz"}) {
            for (const char *target : {"ruvexformat", "userfile", "jpeg", "ticketfile"}) {
                // The folder under each root names the target, so a file at jpeg/a/b.jpg gives the
                // row "jpeg jpeg/a/b.jpg". A folder that does not exist adds no rows.
                const QString dir = QString::fromUtf8(root) + QLatin1Char('/') + QLatin1String(target);
                QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString path = it.next();
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(
                        QLatin1String(target), QDir(QString::fromUtf8(root)).relativeFilePath(path))))
                        << QString::fromLatin1(target) << path;
                    ++rows;
                }
            }
        }
        // The empty target of this row makes replay() skip.
        if (rows == 0)
            QTest::newRow("none") << QString() << QString();
    }

    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        if (target.isEmpty())
            QSKIP("no fuzz inputs found");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QString problem;
        if (target == QLatin1String("ruvexformat")) {
            problem = fuzzcheck::ruvexFormat(bytes);
        } else if (target == QLatin1String("jpeg")) {
            problem = fuzzcheck::jpeg(bytes);
        } else if (target == QLatin1String("userfile")) {
            // Built by the first row that needs it, then reused, so later inputs meet whatever
            // state earlier ones left in it.
            if (!m_import)
                m_import = std::make_unique<fuzzcheck::ImportHarness>();
            problem = m_import->run(bytes);
        } else {
            // Any target not named above lands here, so one added to replay_data() needs its own
            // branch.
            if (!m_tickets)
                m_tickets = std::make_unique<fuzzcheck::TicketHarness>();
            problem = m_tickets->run(bytes);
        }
        // An empty string means the check passed; otherwise its text becomes the failure message.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

int main(int argc, char **argv)
{
    // Declared before the test, so it is destroyed after it.
    TApplication app(argc, argv);
    TestFuzzReplay test;
    return runTests(&test, argc, argv);
}

#include "tst_fuzzreplay.moc"
