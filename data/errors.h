#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the program travels as an Error; the application shows
// its message in the error box.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A cancel inside a multi-step operation: unwinds like a failure, shows nothing.
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "aborted"; }
};
