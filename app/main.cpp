#include "app/application.h"
#include "kit/messages.h"
#include "app/startup.h"
#include "data/errors.h"

#include <QCommandLineParser>
#include <QGuiApplication>

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvex")); // the per-user folder: ~/.local/share/ruvex
    QCoreApplication::setApplicationVersion(QStringLiteral(RUVEX_VERSION));
    // The running window matches its menu entry (its icon, its group in a dock).
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.kestrov.ruvex"));
    // --help and --version answer and end before any window.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ruvex: тренажёр теоретического экзамена по ПДД."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(serverOption());
    parser.process(app);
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
