#include "app/startup.h"

#include "app/application.h"
#include "kit/messages.h"
#include "app/splash.h"
#include "data/dmmain.h"
#include "users/login.h"

#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QWindow>
#include <QLocale>
#include <QTranslator>
#include <memory>

bool DatabaseFailed = false;

void EF::HandleStartupException(QObject *, const std::exception &)
{
    DatabaseFailed = true;
}

int RunProgram(TApplication &app)
{
    setApplicationTitle(QStringLiteral("Kestrov - Ruvex"));
    // Qt's own texts (dialog buttons, file dialogs) in the program's language.
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    app.setWindowIcon(TwSplash::programIcon());
    app.setExceptionHandler(&EF::HandleStartupException);

    std::unique_ptr<TdmMain> dm;
    {
        auto splash = std::make_unique<TwSplash>();
        splash->show();
        // Painted before the long work begins: the window system may take a
        // moment to map it.
        QElapsedTimer mapping;
        mapping.start();
        do
            QCoreApplication::processEvents();
        while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) && mapping.elapsed() < 300);
        splash->repaint();
        dm = std::make_unique<TdmMain>();
        dmMain = dm.get();
    }

    if (DatabaseFailed) {
        app.setExceptionHandler({});
        showErrorBox(QString::fromUtf8(startupFailureText), QString::fromUtf8(startupFailureCaption));
        return 0;
    }
    app.setExceptionHandler({});
    {
        TdlgLogin login;
        login.exec();
    }
    return 0;
}
