#include "data/settings.h"

#include "data/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace settings {

namespace {
constexpr qint64 fileCap = 4096;

QString iniPath()
{
    const QString path = QDir(folder()).filePath(QStringLiteral("ruvex.ini"));
    requireSmallPlainFile(path, QDir::toNativeSeparators(path));
    return path;
}
} // namespace

QString folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("ruvex"));
}

void requireSmallPlainFile(const QString &path, const QString &shown)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!info.isFile())
        throw Error(QStringLiteral("Файл %1 не является обычным файлом.").arg(shown));
    if (info.size() > fileCap)
        throw Error(QStringLiteral("Файл %1 слишком велик: больше %2 КиБ.").arg(shown).arg(fileCap / 1024));
}

QString value(const QString &key)
{
    return QSettings(iniPath(), QSettings::IniFormat).value(key).toString();
}

void setValue(const QString &key, const QString &value)
{
    const QString path = iniPath();
    QDir().mkpath(folder());
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("Не удаётся записать настройки в файл %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace settings
