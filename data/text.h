#pragma once

// The two rules for stored text lines, shared by the user data file and the
// topic sort text, so that both read a line and a number alike.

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

} // namespace text
