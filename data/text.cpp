/*
 * Cuts stored text into lines, reads whole numbers strictly and finds words at word starts, in
 * functions that share no state and do not call one another.
 */
#include "data/text.h"

#include <QRegularExpression>

#include <climits>

namespace text {

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype end = text.indexOf(QChar(0));
    if (end < 0)
        end = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF is one break: "a\r\nb" gives "a" and "b". Without the skip the LF would add an
        // empty line between them.
        if (c == QLatin1Char('\r') && i + 1 < end && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < end)
        lines << text.mid(start, end - start);
    return lines;
}

std::optional<int> parseInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
        // Checked after each digit, so n stays far from the 64-bit limit however long the text is.
        // 2147483648 passes here because "-2147483648" is valid; without the minus the last range
        // check refuses it.
        if (n > qint64(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        n = -n;
    if (n < INT_MIN || n > INT_MAX)
        return std::nullopt;
    return int(n);
}

bool hasWordStart(const QString &text, const QString &wanted)
{
    const auto folded = [](const QString &t) { return t.toLower().replace(u'ё', u'е'); };
    const QString words = folded(wanted.trimmed());
    if (words.isEmpty())
        return true;
    // The lookbehind refuses a match right after a letter or digit: "рог" is found in "у рога" but
    // not in "дорога".
    const QRegularExpression start(QStringLiteral("(?<![\\p{L}\\d])") + QRegularExpression::escape(words),
                                   QRegularExpression::UseUnicodePropertiesOption);
    return folded(text).contains(start);
}

} // namespace text
