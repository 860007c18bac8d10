#include "app/application.h"
#include "kit/messages.h"
#include "app/startup.h"
#include "data/errors.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvex")); // the per-user folder: ~/.local/share/ruvex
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
