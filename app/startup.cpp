#include "app/startup.h"

#include "app/application.h"
#include "data/bankshape.h"
#include "data/bankupdate.h"
#include "data/errors.h"
#include "data/settings.h"
#include "kit/look.h"
#include "kit/messages.h"
#include "app/splash.h"
#include "data/dmmain.h"
#include "users/kategoriya.h"
#include "users/login.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QLibraryInfo>
#include <QWindow>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

TdmMain *dmMain = nullptr;
bool DatabaseFailed = false;
QString StartupFailure;

void EF::HandleStartupException(QObject *, const std::exception &error)
{
    if (!DatabaseFailed) { // the first one says why
        const auto *e = dynamic_cast<const Error *>(&error);
        StartupFailure = e ? e->message() : QString::fromLocal8Bit(error.what());
    }
    DatabaseFailed = true;
}

namespace {
using settings::requireSmallPlainFile;
} // namespace

QCommandLineOption serverOption()
{
    return QCommandLineOption(QStringLiteral("server"),
                              QStringLiteral("Работать с базой на сервере PostgreSQL: строка подключения libpq "
                                             "(\"host=... dbname=...\" или postgresql://...), без пароля."),
                              QStringLiteral("CONNINFO"));
}

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Ruvex: тренажёр теоретического экзамена по ПДД."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(serverOption());
    parser.addPositionalArgument(QStringLiteral("файл"),
                                 QStringLiteral("Файл ученика (.ruvex): загрузить его, как по Ctrl+O."),
                                 QStringLiteral("[файл]"));
}

QString fileToLoad(const QStringList &arguments, const QString &folder)
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.parse(arguments);
    const QStringList files = parser.positionalArguments();
    return files.isEmpty() ? QString() : QFileInfo(QDir(folder), files.first()).absoluteFilePath();
}

void installQtTexts(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

QString ChooseServer(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(serverOption());
    parser.parse(arguments); // what else is there was settled by the program's own parser
    if (parser.isSet(QStringLiteral("server")))
        return parser.value(QStringLiteral("server"));
    // The current folder's, else the computer's own for this user.
    QFile file(QStringLiteral("ruvex.server"));
    if (!file.exists())
        file.setFileName(QDir(settings::folder()).filePath(QStringLiteral("ruvex.server")));
    if (!file.exists())
        return {};
    // One line; nothing a real connection string needs comes near the cap.
    requireSmallPlainFile(file.fileName(), file.fileName());
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удаётся прочитать файл ruvex.server: %1").arg(file.errorString()));
    const QString line = QString::fromUtf8(file.read(4096)).section(u'\n', 0, 0).trimmed();
    if (line.isEmpty())
        throw Error(QStringLiteral("В файле ruvex.server нет строки подключения к серверу."));
    return line;
}

namespace {
const QString bankName = QStringLiteral("ruvex.mdb");

QString copyFailed(const QString &bank, const QString &why)
{
    return QStringLiteral("Не удаётся скопировать банк вопросов в %1: %2").arg(QDir::toNativeSeparators(bank), why);
}

// The installed bank copied into folder, all or nothing: a temporary file
// renamed when complete; on failure a folder made for it goes again.
void copyBank(const QString &installed, const QString &folder)
{
    // The folders this copy makes, innermost first, to go again on failure.
    QStringList made;
    for (QString dir = QDir::cleanPath(folder); !QFileInfo::exists(dir) && !QDir(dir).isRoot();
         dir = QFileInfo(dir).path())
        made << dir;
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удаётся создать папку %1.").arg(QDir::toNativeSeparators(folder)));
    const QString bank = QDir(folder).filePath(bankName);
    try {
        // Nothing is written through a link: its target may be anywhere.
        if (QFileInfo(bank).isSymLink())
            throw Error(copyFailed(bank, QStringLiteral("на месте файла символическая ссылка")));
        QFile source(installed);
        QSaveFile copy(bank);
        if (!source.open(QIODevice::ReadOnly))
            throw Error(copyFailed(bank, source.errorString()));
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw Error(copyFailed(bank, copy.errorString()));
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                break;
            if (copy.write(chunk) != chunk.size())
                throw Error(copyFailed(bank, copy.errorString()));
        }
        if (source.error() != QFileDevice::NoError)
            throw Error(copyFailed(bank, source.errorString()));
        if (!copy.commit())
            throw Error(copyFailed(bank, copy.errorString()));
    } catch (...) {
        for (const QString &dir : std::as_const(made))
            QDir().rmdir(dir);
        throw;
    }
}
} // namespace

Installation Installation::ofThisProgram()
{
    Installation i;
    i.shareDir = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                     .filePath(QStringLiteral("../%1/ruvex").arg(QStringLiteral(RUVEX_DATADIR))));
    i.perUserDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    i.settingsDir = settings::folder();
    i.askCategory = [](const QStringList &categories, const QString &current) {
        return TdlgKategoriya::ask(nullptr, categories, current);
    };
    i.allowReset = [](int questions, const QString &release) {
        return askYesNo(QStringLiteral("В установленном выпуске %1 банка вопросов изменены %2 из %3 вопросов: "
                                       "ответы на них будут сброшены. Обновить банк вопросов?")
                            .arg(release)
                            .arg(questions)
                            .arg(bank::kQuestions));
    };
    return i;
}

QStringList Installation::categories() const
{
    QStringList found;
    const QDir share(shareDir);
    for (const QString &name : share.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(share.filePath(name + u'/' + bankName)).isFile())
            found << name;
    std::stable_sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        auto rank = [](const QString &c) { return c == QLatin1String("A_B") ? 0 : c == QLatin1String("C_D") ? 1 : 2; };
        return rank(a) < rank(b);
    });
    return found;
}

QString Installation::chosenCategory() const
{
    const QString chosen = settings::value(QStringLiteral("Kategoriya"), settingsDir);
    // The settings' old place, beside the copies, is read until the choice
    // is written to the new one (the start does it at once).
    if (chosen.isEmpty() && QDir(settingsDir) != QDir(perUserDir))
        return settings::value(QStringLiteral("Kategoriya"), perUserDir);
    return chosen;
}

void Installation::setChosenCategory(const QString &category) const
{
    settings::setValue(QStringLiteral("Kategoriya"), category, settingsDir);
}

WorkingFolder ChooseWorkingFolder(const Installation &where)
{
    WorkingFolder result;
    if (QFileInfo::exists(bankName))
        return result;
    if (!QFileInfo(where.shareDir).isDir())
        return result; // not installed: the current folder, and the box when it has no bank
    result.categories = where.categories();
    if (result.categories.isEmpty())
        throw Error(
            QStringLiteral("Банк вопросов не установлен: в папке %1 нет ни одного файла %2. Переустановите программу.")
                .arg(QDir::toNativeSeparators(where.shareDir), bankName));
    QString category = where.chosenCategory();
    if (!result.categories.contains(category)) {
        if (result.categories.size() == 1) {
            category = result.categories.first();
        } else {
            const std::optional<QString> asked = where.askCategory(result.categories, category);
            if (!asked || !result.categories.contains(*asked))
                throw Abort();
            category = *asked;
        }
    }
    // The first per-user copy had no category folder: it stays category A_B's.
    const QDir perUser(where.perUserDir);
    QString folder = perUser.filePath(category);
    if (category == QLatin1String("A_B") && QFileInfo(perUser.filePath(bankName)).isFile() &&
        !QFileInfo(QDir(folder).filePath(bankName)).exists())
        folder = where.perUserDir;
    // A copy there already, damaged or not, is never replaced: its own box
    // names it. A newer installed bank reaches it by the update's rules.
    const QString installed = QDir(where.shareDir).filePath(category + u'/' + bankName);
    if (!QFileInfo::exists(QDir(folder).filePath(bankName))) {
        copyBank(installed, folder);
    } else {
        try {
            const bank::InstalledUpdate u =
                bank::updateFromInstalled(QDir(folder).filePath(bankName), installed, where.allowReset);
            if (u.result)
                result.updated = QStringLiteral("Банк вопросов обновлён до выпуска %1: %2.")
                                     .arg(u.installed, bank::countsOf(*u.result));
            else if (u.installed != u.copy)
                result.installedRelease = u.installed;
        } catch (const Error &e) {
            result.updateFailure = e.message();
        }
    }
    // Written to the settings folder also when the old place said it.
    if (settings::value(QStringLiteral("Kategoriya"), where.settingsDir) != category)
        where.setChosenCategory(category);
    if (!QDir::setCurrent(folder))
        throw Error(QStringLiteral("Не удаётся открыть папку %1.").arg(QDir::toNativeSeparators(folder)));
    result.dir = folder;
    result.category = category;
    return result;
}

double scaleForDesktopFont(int argc, char **argv)
{
    if (!followsDesktopFont() || qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return 1;
    int desktopPixels = 0;
    QSize screen;
    {
        // The look takes the window system's options off its own copy of the command line.
        std::vector<char *> copy(argv, argv + argc + 1);
        int count = argc;
        const QGuiApplication look(count, copy.data());
        desktopPixels = QFontInfo(QGuiApplication::font()).pixelSize();
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            screen = primary->availableGeometry().size();
    }
    const double scale = desktopFontScale(desktopPixels, screen);
    if (scale > 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    return scale;
}

void keepDesktopFontSize(double scale)
{
    if (scale <= 1)
        return;
    QFont font = QGuiApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() / scale);
    else
        font.setPixelSize(std::max(1, qRound(font.pixelSize() / scale)));
    QGuiApplication::setFont(font);
}

int RunProgram(TApplication &app)
{
    setApplicationTitle(QStringLiteral("Kestrov - Ruvex"));
    installQtTexts(app);
    app.setWindowIcon(TwSplash::programIcon());
    const QString started = QDir::currentPath();
    // Named relative to where the program was started, before it moves to its folder.
    QString file = fileToLoad(QCoreApplication::arguments(), started);
    const Installation where = Installation::ofThisProgram();
    // Once round, or again when the learner changes the category in the user list.
    for (;;) {
        app.setExceptionHandler(&EF::HandleStartupException);
        DatabaseFailed = false;
        StartupFailure.clear();
        WorkingFolder folder;
        QString server;
        try {
            // A server named on the command line or in "ruvex.server" takes the file's place.
            server = ChooseServer(QCoreApplication::arguments());
            Connection::setServer(server);
            if (server.isEmpty())
                folder = ChooseWorkingFolder(where);
        } catch (const Abort &) {
            app.setExceptionHandler({});
            return 0;
        } catch (const Error &e) {
            app.setExceptionHandler({});
            showErrorBox(e.message(), QString::fromUtf8(startupFailureCaption));
            return 0;
        }
        if (!folder.updated.isEmpty())
            showMessage(folder.updated);
        if (!folder.updateFailure.isEmpty()) // the program starts on the copy as it is
            showErrorBox(folder.updateFailure);

        std::unique_ptr<TdmMain> dm;
        // Cleared on every way out, before the module goes.
        const auto unset = qScopeGuard([] { dmMain = nullptr; });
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
            if (!server.isEmpty()) { // the reason, in Russian, is the box's text
                showErrorBox(StartupFailure, QString::fromUtf8(startupFailureCaption));
                return 0;
            }
            // In the per-user folder the box names the file, which is left as it is.
            const QString named =
                folder.dir.isEmpty()
                    ? QString()
                    : QLatin1Char('\n') + QDir::toNativeSeparators(QDir(folder.dir).filePath(bankName));
            showErrorBox(QString::fromUtf8(startupFailureText) + named, QString::fromUtf8(startupFailureCaption));
            return 0;
        }
        app.setExceptionHandler({});
        std::optional<QString> next;
        {
            TdlgLogin login(dm.get());
            if (!folder.dir.isEmpty())
                login.setCategoryChoice(folder.categories, folder.category);
            login.setInstalledRelease(folder.installedRelease);
            login.loadWhenShown(std::exchange(file, QString())); // once, not again in another category
            login.exec();
            next = login.chosenCategory();
        }
        if (!next)
            return 0;
        try {
            where.setChosenCategory(*next);
        } catch (const Error &e) {
            showErrorBox(e.message());
            return 0;
        }
        QDir::setCurrent(started);
    }
}
