#include "app/startup.h"

#include "app/application.h"
#include "app/messages.h"
#include "app/splash.h"
#include "data/dmmain.h"
#include "users/login.h"

#include <memory>

bool DatabaseFailed = false;

void EF::HandleStartupException(QObject *, const std::exception &)
{
    DatabaseFailed = true;
}

int RunProgram(TApplication &app)
{
    setApplicationTitle(QStringLiteral("Kestrov - Ruvex"));
    app.setWindowIcon(TwSplash::programIcon());
    app.setExceptionHandler(&EF::HandleStartupException);

    std::unique_ptr<TdmMain> dm;
    {
        auto splash = std::make_unique<TwSplash>();
        splash->show();
        QCoreApplication::processEvents();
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
