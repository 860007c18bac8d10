#pragma once

#include <QString>
#include <stdexcept>

class QSqlError;

// Every failure of the program travels as an Error; the application shows
// its message in the error box.
class Error : public std::runtime_error {
public:
    // What went wrong in the database, where the program reacts to it.
    // Busy: met another writer, worth running again at once; Timeout: a
    // server's limit on a wait ran out (it waited already); Lost: the
    // connection went, and what was under way with it.
    enum class Kind { Other, Busy, Full, ReadOnly, Constraint, Damaged, Lost, NotPermitted, Timeout };

    explicit Error(const QString &message, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
    {
    }
    QString message() const { return m_message; }
    Kind kind() const { return m_kind; }

private:
    QString m_message;
    Kind m_kind;
};

// The one place where the database's errors become the program's: a Russian
// text for what the user can act on, then the engine's own words for support.
Error databaseError(const QSqlError &error);
Error databaseError(int code, const QString &engineText);

// A cancel inside a multi-step operation: unwinds like a failure, shows nothing.
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "aborted"; }
};
