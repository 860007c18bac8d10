/*
 * Reads and writes single values of ruvex.ini in a given folder. Both directions get the path from
 * iniPath, which checks what stands there and throws before QSettings opens it. Each call builds
 * its own QSettings, so no state is kept here between calls.
 */
#include "data/settings.h"

#include "data/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace settings {

namespace {
constexpr qint64 fileCap = 4096;

// The program writes this file: never through a link, into what it points
// at; one is refused before anything is read or done.
QString iniPath(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("ruvex.ini"));
    if (QFileInfo(path).isSymLink())
        throw Error(QStringLiteral("На месте файла %1 символическая ссылка: через ссылку программа не пишет.")
                        .arg(QDir::toNativeSeparators(path)));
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
    // exists() follows links, so a dangling link counts as absent; the isSymLink() test keeps it
    // from passing as a missing file, and isFile() then refuses it.
    if (!info.exists() && !info.isSymLink())
        return;
    if (!info.isFile())
        throw Error(QStringLiteral("Файл %1 не является обычным файлом.").arg(shown));
    if (info.size() > fileCap)
        throw Error(QStringLiteral("Файл %1 слишком велик: больше %2 КиБ.").arg(shown).arg(fileCap / 1024));
}

QString value(const QString &key, const QString &dir)
{
    return QSettings(iniPath(dir), QSettings::IniFormat).value(key).toString();
}

void setValue(const QString &key, const QString &value, const QString &dir)
{
    const QString path = iniPath(dir);
    // Comes after iniPath, so a refused file throws before any folder is made.
    QDir().mkpath(dir);
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(key, value);
    // Writes now, so that status() below reports a failed write; left to the destructor, the
    // failure would go unnoticed.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("Не удаётся записать настройки в файл %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace settings
