/*
 * Wraps QTest so that a run's exit code comes from its own TAP record as well as from the failure
 * count, and prepares the offscreen screen through an environment variable, which must be set
 * before the application is constructed.
 */
#include "support/runner.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

int runTests(QObject *test, int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    const bool ownOutputs = std::any_of(args.begin(), args.end(), [](const char *a) { return qstrcmp(a, "-o") == 0; });
    QTemporaryDir dir;
    QByteArray o = "-o", text = "-,txt", log, tap;
    if (!ownOutputs && dir.isValid()) {
        // The usual text on the standard output, and a record of what ran beside it.
        log = QFile::encodeName(dir.filePath(QStringLiteral("run.tap")));
        tap = log + ",tap";
        // These pointers reach into the byte arrays above, which must outlive qExec and stay
        // unmodified.
        args.insert(args.end(), {o.data(), text.data(), o.data(), tap.data()});
    }
    const int result = QTest::qExec(test, int(args.size()), args.data());
    QFile f(QFile::decodeName(log));
    // With the caller's own -o the log name is empty, so an all-skipped run returns plain 0.
    if (result != 0 || log.isEmpty() || !f.open(QIODevice::ReadOnly))
        return result;
    // "ok 3 - name(row)", "ok 4 - name() # SKIP why"; the set-up and clean-up of the whole run do not count.
    static const QRegularExpression ran(QStringLiteral("^ok \\d+ - (?!initTestCase\\(|cleanupTestCase\\()(?!.*# SKIP)"),
                                        QRegularExpression::MultilineOption);
    return ran.match(QString::fromUtf8(f.readAll())).hasMatch() ? 0 : 77;
}

void offscreenSize(int width, int height)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    // Static, so the file still exists when the platform plugin reads it after this returns.
    static QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,"height":%2,"logicalDpi":96}]})")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
}
