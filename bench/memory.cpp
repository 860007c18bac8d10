/*
 * Measures peak memory by running the executable again: peakMemory starts the children, main hands
 * them to runMemoryChild, and each prints its own peak for the parent to read. A process's
 * high-water mark does not fall again, so every sample needs a fresh process. The two sides share
 * just the arguments and the form of the VmHWM line.
 */
#include "memory.h"

#include "app/application.h"
#include "kit/messages.h"
#include "data/dmmain.h"
#include "practice/question.h"
#include "users/login.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads the number out of a line such as "VmHWM:   153600 kB", giving 153600; -1 means it could
// not be read.
long vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Several rounds, because handling events can post new ones, such as the painting after a show.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int runMemoryChild(int argc, char **argv)
{
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    if (mode == QLatin1String("bare")) {
        QWidget w;
        w.resize(643, 609);
        w.show();
        settle();
        printf("VmHWM %ld\n", vmHwmKb());
        return 0;
    }
    // The folder must be current before TdmMain is built, as its constructor is not told where to
    // look.
    if (mode != QLatin1String("program") || !QDir::setCurrent(folder)) {
        fprintf(stderr, "usage: %s %s bare | program FOLDER\n", argv[0], memoryChildOption);
        return 2;
    }
    setApplicationTitle(QStringLiteral("Kestrov - Ruvex"));
    bool failed = false;
    app.setExceptionHandler([&](QObject *, const std::exception &) { failed = true; });
    TdmMain dm;
    if (failed) {
        fprintf(stderr, "the data module did not open\n");
        return 1;
    }
    TdlgLogin login(&dm);
    login.show();
    settle();
    // The first question with a picture, as the ticket window would show it.
    int ticket = 1;
    for (int id = 1; id <= 800; ++id) {
        if (dm.qData->locate(QStringLiteral("ID"), id) && !dm.QuestionPicture(id).isEmpty()) {
            // Tickets hold 20 consecutive IDs: a picture at ID 45 gives 44 / 20 + 1 = ticket 3,
            // questions 41 to 60. Without any picture ticket 1 stays.
            ticket = (id - 1) / 20 + 1;
            break;
        }
    }
    TdlgMain question(&dm, &login);
    question.Exercise.Count = 20;
    for (int p = 1; p <= 20; ++p)
        question.Exercise.QuestionIds[p] = (ticket - 1) * 20 + p;
    question.PrepareButtons();
    question.ShowQuestion();
    question.show();
    settle();
    printf("VmHWM %ld\n", vmHwmKb());
    // _Exit does not flush stdio, so without this the figure would be lost in the pipe.
    fflush(stdout);
    // Closing the windows would store their positions; nothing is to be written.
    std::_Exit(0);
}

std::optional<double> peakMemory(const QString &mode, const QString &folder, int runs, QString *error)
{
    QList<double> values;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(memoryChildOption), mode, folder});
        // One failed child discards the whole series, so a median never rests on fewer runs than
        // asked for.
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            if (error)
                *error = QStringLiteral("the %1 child failed").arg(mode);
            return std::nullopt;
        }
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        // The pattern takes digits only, so a child that printed -1 counts as having no figure.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmHWM (\\d+)")).match(out);
        if (!m.hasMatch()) {
            if (error)
                *error = QStringLiteral("the %1 child printed no figure").arg(mode);
            return std::nullopt;
        }
        values.append(m.captured(1).toDouble());
    }
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? std::nullopt : std::optional<double>(values[values.size() / 2]);
}
