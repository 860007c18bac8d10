#include "app/startup.h"

#include "app/application.h"
#include "data/errors.h"
#include "kit/messages.h"
#include "app/splash.h"
#include "data/dmmain.h"
#include "users/login.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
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

namespace {
QString installedBank()
{
    const QString bank = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../%1/ruvex/A_B/ruvex.mdb").arg(QStringLiteral(RUVEX_DATADIR)));
    return QFileInfo(bank).isFile() ? QFileInfo(bank).canonicalFilePath() : QString();
}
} // namespace

QString ChooseWorkingFolder()
{
    if (QFileInfo::exists(QStringLiteral("ruvex.mdb")))
        return {};
    const QString installed = installedBank();
    if (installed.isEmpty())
        return {}; // as always: the current folder, and the box when it has no bank
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw Error(QStringLiteral("Не удаётся создать папку %1.").arg(QDir::toNativeSeparators(dir)));
    const QString bank = QDir(dir).filePath(QStringLiteral("ruvex.mdb"));
    // A copy there already, damaged or not, is never replaced: its own box names it.
    if (!QFileInfo::exists(bank)) {
        QFile source(installed);
        QSaveFile copy(bank);
        if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            throw Error(QStringLiteral("Не удаётся скопировать банк вопросов в %1: %2")
                            .arg(QDir::toNativeSeparators(bank), copy.errorString()));
        }
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                break;
            if (copy.write(chunk) != chunk.size())
                throw Error(QStringLiteral("Не удаётся скопировать банк вопросов в %1: %2")
                                .arg(QDir::toNativeSeparators(bank), copy.errorString()));
        }
        if (source.error() != QFileDevice::NoError || !copy.commit())
            throw Error(QStringLiteral("Не удаётся скопировать банк вопросов в %1: %2")
                            .arg(QDir::toNativeSeparators(bank), copy.errorString()));
    }
    QDir::setCurrent(dir);
    return dir;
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
    QString perUser;
    try {
        perUser = ChooseWorkingFolder();
    } catch (const Error &e) {
        app.setExceptionHandler({});
        showErrorBox(e.message(), QString::fromUtf8(startupFailureCaption));
        return 0;
    }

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
        // In the per-user folder the box names the file, which is left as it is.
        const QString where = perUser.isEmpty() ? QString()
                                                : QLatin1Char('\n') + QDir::toNativeSeparators(QDir(perUser).filePath(QStringLiteral("ruvex.mdb")));
        showErrorBox(QString::fromUtf8(startupFailureText) + where, QString::fromUtf8(startupFailureCaption));
        return 0;
    }
    app.setExceptionHandler({});
    {
        TdlgLogin login;
        login.exec();
    }
    return 0;
}
