#include "app/application.h"
#include "app/startup.h"
#include "data/errors.h"
#include "kit/messages.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("ruvex")); // the per-user folder: ~/.local/share/ruvex
    QCoreApplication::setApplicationVersion(QStringLiteral(RUVEX_VERSION));
    // The running window matches its menu entry (its icon, its group in a dock).
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.kestrov.ruvex"));
    {
        // --help and --version answer and end before the application object,
        // which needs a display; the window system's own options are its.
        QCoreApplication plain(argc, argv);
        installQtTexts(plain);
        QCommandLineParser parser;
        describeCommandLine(parser);
        parser.parse(plain.arguments());
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                        qPrintable(QCoreApplication::applicationVersion()));
            return 0;
        }
    }
    const double scale = scaleForDesktopFont(argc, argv);
    TApplication app(argc, argv);
    keepDesktopFontSize(scale);
    QCommandLineParser parser; // an unknown option is refused here
    describeCommandLine(parser);
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        std::fputs("ruvex: укажите не больше одного файла ученика.\n", stderr);
        return 1;
    }
    try {
        return RunProgram(app);
    } catch (const Error &e) {
        // The data module itself could not be built: nothing was opened.
        showErrorBox(e.message());
    } catch (const std::exception &e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
