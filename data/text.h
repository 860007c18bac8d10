#pragma once

// The two rules for stored text lines, shared by the user data file and the
// topic sort text, so that both read a line and a number alike; and the one
// rule of a search by words (the signs' reference, the questions').

#include <QString>
#include <QStringList>
#include <optional>

namespace text {

// Lines end at CR LF, at a CR alone or at an LF alone; a NUL ends the text.
// A line break at the very end starts no further line.
QStringList splitLines(const QString &text);
// A whole number as the program writes it: optional sign, decimal digits,
// 32 bits; nothing else, not even a space.
std::optional<int> parseInteger(const QString &text);

// Whether text holds the wanted words (spaces at the ends aside) at a word's
// start, case and ё aside; empty words are found in any text.
bool hasWordStart(const QString &text, const QString &wanted);

} // namespace text
