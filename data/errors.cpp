#include "data/errors.h"

#include <QSqlError>
#include <algorithm>
#include <sqlite3.h>

Error databaseError(int code, const QString &engineText)
{
    const QString engine = engineText.trimmed();
    auto make = [&](const char *text, Error::Kind kind) {
        const QString russian = QString::fromUtf8(text);
        return Error(engine.isEmpty() ? russian : russian + QLatin1Char('\n') + engine, kind);
    };
    // Words of the schema's own triggers are Russian already.
    const bool russian = !engine.isEmpty() && std::none_of(engine.begin(), engine.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
    switch (code & 0xff) { // the primary code of an extended one
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return make("База данных занята другой программой. Повторите попытку позже.", Error::Kind::Busy);
    case SQLITE_FULL:
        return make("На диске нет места: изменения не записаны.", Error::Kind::Full);
    case SQLITE_READONLY:
        return make("База данных открыта только для чтения: изменения не записаны.", Error::Kind::ReadOnly);
    case SQLITE_CONSTRAINT: {
        if (russian)
            return Error(engine, Error::Kind::Constraint);
        // The schema names its own rules in Russian; those names say it best.
        static const QString check = QStringLiteral("CHECK constraint failed: ");
        const QString title = QStringLiteral("База данных не принимает эти данные: ");
        if (engine.startsWith(check) && engine.size() > check.size() && engine.at(check.size()).unicode() >= 0x400)
            return Error(title + engine.mid(check.size()), Error::Kind::Constraint);
        QString why = QStringLiteral("изменения не записаны.");
        if (engine.startsWith(QLatin1String("UNIQUE")))
            why = QStringLiteral("такая запись уже есть.");
        else if (engine.startsWith(QLatin1String("NOT NULL")))
            why = QStringLiteral("не заполнено обязательное поле.");
        return Error(title + why + QLatin1Char('\n') + engine,
                     Error::Kind::Constraint);
    }
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return make("Файл базы данных повреждён.", Error::Kind::Damaged);
    case SQLITE_IOERR:
        return make("Ошибка чтения или записи файла базы данных.", Error::Kind::Other);
    case SQLITE_CANTOPEN:
        return make("Файл базы данных не открывается.", Error::Kind::Other);
    default:
        return Error(engine.isEmpty() ? QStringLiteral("Ошибка базы данных") : engine);
    }
}

Error databaseError(const QSqlError &error)
{
    const QString engine = error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText();
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return databaseError(ok ? code : 0, engine);
}
