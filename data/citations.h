#pragma once

// Signs and markings cited in a question's text or explanation: "знака 3.27",
// "разметки 1.14.1", "знаки 1.1 и 1.2"; and the articles of the codes whose
// fines the bank holds: "ст. 12.27 ч.2", "статьи 12.10 часть 1". Pure
// functions of the text.

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace citations {

enum class Kind { Sign, Marking, Fine };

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

// Every article cited by "ст." or a form of "статья", with its part after
// "ч." or a form of "часть" when there is one; spacing aside, its key as
// articleKeys() makes them: "ст.12.7 ч. 2" and "ст. 12.7 ч.2" are both
// "12.7 ч. 2", "Статья 12.8" is "12.8", "статьи 264.1 УК РФ" is "264.1 УК".
// A citation covers the words from "ст." to its last number (the code's name
// after it aside). Kind is Fine, number the key.
QList<Citation> findArticles(const QString &text);
// The keys a row of the fines' list names by its article and parts:
// "12.19 ч. 1 и 5" names "12.19 ч. 1" and "12.19 ч. 5"; "264.1 УК РФ" names
// "264.1 УК"; each names its article alone too ("12.19"), which a citation
// without a part names. Empty for words that name no article.
QStringList articleKeys(const QString &articlePart);

// The text as HTML for a label or a text browser: escaped, line breaks kept,
// and each cited number that held() says the bank has as a link
// "znak:3.27" or "razmetka:1.1", each cited article "shtraf:" and its key.
QString linked(const QString &text, const std::function<bool(Kind, const QString &)> &held);

// The kind and number of a link made by linked(); nullopt for any other.
std::optional<std::pair<Kind, QString>> target(const QString &link);

} // namespace citations
