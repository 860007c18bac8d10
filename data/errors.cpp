/*
 * Turns a failure reported by SQLite or PostgreSQL into an Error holding a Russian message and a
 * kind. A QSqlError comes in through the second databaseError, which first offers its native code
 * to serverError as a SQLSTATE. When that returns nothing, the code is read as a number and passed
 * to the first databaseError, which knows SQLite's result codes. Where a broken rule has a Russian
 * name in the schema, that name becomes the message; most other messages put the engine's own text
 * on a second line.
 */
#include "data/errors.h"

#include "data/schema.h"

#include <QHash>

#include <QRegularExpression>
#include <QSqlError>
#include <optional>
#include <algorithm>
#include <sqlite3.h>

Error databaseError(int code, const QString &engineText)
{
    const QString engine = engineText.trimmed();
    // The engine's text follows on a second line only when there is one, so an empty text leaves
    // no trailing line break.
    auto make = [&](const char *text, Error::Kind kind) {
        const QString russian = QString::fromUtf8(text);
        return Error(engine.isEmpty() ? russian : russian + QLatin1Char('\n') + engine, kind);
    };
    // Words of the schema's own triggers are Russian already.
    const bool russian = !engine.isEmpty() && std::none_of(engine.begin(), engine.end(), [](QChar c) {
        // A single Latin letter marks the text as the engine's own; an empty text doesn't count as
        // Russian either.
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
    // For example, 2067 (a UNIQUE violation) is 0x813, and its low byte 0x13 is 19,
    // SQLITE_CONSTRAINT.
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
        // Cyrillic starts at U+0400, so this picks out rules named in Russian. The size test comes
        // first because at() must not read past the end when no name follows the prefix.
        if (engine.startsWith(check) && engine.size() > check.size() && engine.at(check.size()).unicode() >= 0x400)
            return Error(title + engine.mid(check.size()), Error::Kind::Constraint);
        // The mask has dropped which constraint failed, so the start of the engine's text decides;
        // a foreign key failure, for one, keeps these general words.
        QString why = QStringLiteral("изменения не записаны.");
        if (engine.startsWith(QLatin1String("UNIQUE")))
            why = QStringLiteral("такая запись уже есть.");
        else if (engine.startsWith(QLatin1String("NOT NULL")))
            why = QStringLiteral("не заполнено обязательное поле.");
        return Error(title + why + QLatin1Char('\n') + engine, Error::Kind::Constraint);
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

namespace {
// PostgreSQL keeps the first 63 bytes of a name, so a rule's Russian name
// comes back cut; the schema's own text has it whole.
QString wholeRuleName(const QString &cut)
{
    // Built once, on the first call, then only looked up.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> byCut;
        static const QRegularExpression named(QStringLiteral("CONSTRAINT \"([^\"]+)\""));
        for (const QRegularExpressionMatch &m : named.globalMatch(schemaSql() + upgradeSql())) {
            const QString whole = m.captured(1);
            QString shortened;
            for (const QChar c : whole) {
                // The limit counts UTF-8 bytes, not letters: a Cyrillic letter takes two, so 31 of
                // them make 62 bytes and a 32nd would make 64. A letter that doesn't fit is
                // dropped whole.
                if ((shortened + c).toUtf8().size() > 63)
                    break;
                shortened += c;
            }
            byCut.insert(shortened, whole);
        }
        return byCut;
    }();
    // A name the schema text doesn't contain comes back as it was given.
    return names.value(cut, cut);
}

// A PostgreSQL server says what went wrong by its SQLSTATE: five characters,
// the first two the class (SQLite's codes have four digits at most).
std::optional<Error> serverError(const QString &state, const QString &engine)
{
    static const QRegularExpression sqlstate(QStringLiteral("^[0-9A-Z]{5}$"));
    if (!sqlstate.match(state).hasMatch())
        return std::nullopt;
    const QString title = QStringLiteral("База данных не принимает эти данные: ");
    auto with = [&](const QString &russian, Error::Kind kind) {
        return Error(russian + QLatin1Char('\n') + engine, kind);
    };
    // Serialization failure and deadlock: the server gave up this transaction in favour of
    // another, so the same work can succeed when run again.
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return with(QStringLiteral("Другая программа меняла те же данные. Повторите попытку."), Error::Kind::Busy);
    if (state.startsWith(QLatin1String("23"))) {
        // The schema names its own rules in Russian; those names say it best.
        static const QRegularExpression named(QStringLiteral("constraint \"([^\"]+)\""));
        const auto m = named.match(engine);
        // The pattern needs at least one character between the quotes, so front() has one to read.
        // A check whose name isn't Russian, or whose text doesn't match, gets the general words
        // below.
        if (state == QLatin1String("23514") && m.hasMatch() && m.captured(1).front().unicode() >= 0x400)
            return Error(title + wholeRuleName(m.captured(1)), Error::Kind::Constraint);
        return with(title + (state == QLatin1String("23505") ? QStringLiteral("такая запись уже есть.")
                             : state == QLatin1String("23502") ? QStringLiteral("не заполнено обязательное поле.")
                                                               : QStringLiteral("изменения не записаны.")),
                    Error::Kind::Constraint);
    }
    if (state == QLatin1String("22001"))
        return with(title + QStringLiteral("текст длиннее, чем поле вмещает."), Error::Kind::Constraint);
    // The program's own limits: a lock another session held too long, a
    // statement that ran too long. Both waited already.
    if (state == QLatin1String("55P03"))
        return with(QStringLiteral("Данные заняты другой программой: изменения не записаны. Повторите попытку позже."),
                    Error::Kind::Timeout);
    if (state == QLatin1String("57014"))
        return with(QStringLiteral("Сервер базы данных не ответил вовремя: изменения не записаны."),
                    Error::Kind::Timeout);
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return with(QStringLiteral("Связь с сервером базы данных потеряна: изменения не записаны."), Error::Kind::Lost);
    if (state == QLatin1String("53100"))
        return with(QStringLiteral("На сервере нет места: изменения не записаны."), Error::Kind::Full);
    if (state == QLatin1String("42501")) // a role without the right
        return with(QStringLiteral("На сервере для этого нет прав: изменения не записаны."), Error::Kind::NotPermitted);
    if (state == QLatin1String("25006"))
        return with(QStringLiteral("База данных открыта только для чтения: изменения не записаны."),
                    Error::Kind::ReadOnly);
    // An empty result leaves the choice of message to the caller.
    return std::nullopt;
}
} // namespace

Error databaseError(const QSqlError &error)
{
    const QString engine = error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText();
    // Tried before the numeric reading, because a state made of digits only, such as 23505, would
    // convert to an int as well.
    if (auto server = serverError(error.nativeErrorCode(), engine.trimmed()))
        return *server;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // A native code that isn't a number is passed as 0, which matches no case and so yields the
    // engine's text alone, or a general message if that is empty.
    return databaseError(ok ? code : 0, engine);
}
