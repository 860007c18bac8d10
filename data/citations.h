#pragma once

// Signs and markings cited in a question's text or explanation: "знака 3.27",
// "разметки 1.14.1", "знаки 1.1 и 1.2". A pure function of the text.

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace citations {

enum class Kind { Sign, Marking };

struct Citation {
    qsizetype start = 0;  // of the number in the text
    qsizetype length = 0; // of the number
    Kind kind = Kind::Sign;
    QString number; // "3.27"
    bool operator==(const Citation &) const = default;
};

// Every number that follows a declined form of "знак" or "разметка" (any case,
// singular or plural), and each further number of a list after it joined by
// commas, "и", "или" or a dash. Numbers are as isNumber() says.
QList<Citation> find(const QString &text);

// A sign's or marking's number, the one rule of the data set's reading, the
// bank's check and the citations: two to four parts of one or two digits
// joined by dots, the last one may bear a small Russian letter: "1.2",
// "8.4.3.1", "8.25д". The schema's rule on Znaki.Nomer admits these too.
bool isNumber(const QString &number);

// The text as HTML for a label or a text browser: escaped, line breaks kept,
// and each cited number that held() says the bank has as a link
// "znak:3.27" or "razmetka:1.1".
QString linked(const QString &text, const std::function<bool(Kind, const QString &)> &held);

// The kind and number of a link made by linked(); nullopt for any other.
std::optional<std::pair<Kind, QString>> target(const QString &link);

} // namespace citations
