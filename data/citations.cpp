#include "data/citations.h"

#include <QRegularExpression>

namespace citations {

namespace {

// The forms of the two nouns; a letter may not stand on either side.
const QRegularExpression &nounRe()
{
    static const QRegularExpression re(QStringLiteral("(?<!\\p{L})(?:(знак(?:а|у|ом|е|и|ов|ам|ами|ах)?)|(разметк(?:а|и|"
                                                      "е|у|ой|ою|ам|ами|ах)|разметок))(?!\\p{L})"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A number; digits are ASCII ones, whatever the options of the expression.
#define NUMBER "[0-9]{1,2}(?:\\.[0-9]{1,2}){1,3}(?-i:[а-я])?"
// Where a number cited ends: no digit, letter or further part follows.
#define NUMBER_END "(?![0-9\\p{L}]|\\.[0-9])"

// A number right there (after spaces), or after a joiner of a list.
const QRegularExpression &firstNumberRe()
{
    static const QRegularExpression re(QStringLiteral("\\G\\s+(" NUMBER ")" NUMBER_END),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &nextNumberRe()
{
    static const QRegularExpression re(
        QStringLiteral("\\G(?:\\s*,\\s*|\\s+(?:и|или)\\s+|\\s*[-–—]\\s*)(" NUMBER ")" NUMBER_END),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

QList<Citation> find(const QString &text)
{
    QList<Citation> found;
    for (auto nouns = nounRe().globalMatch(text); nouns.hasNext();) {
        const QRegularExpressionMatch noun = nouns.next();
        const Kind kind = noun.capturedLength(1) > 0 ? Kind::Sign : Kind::Marking;
        QRegularExpressionMatch m = firstNumberRe().match(text, noun.capturedEnd());
        while (m.hasMatch()) {
            found.append({m.capturedStart(1), m.capturedLength(1), kind, m.captured(1)});
            m = nextNumberRe().match(text, m.capturedEnd());
        }
    }
    return found;
}

QString linked(const QString &text, const std::function<bool(Kind, const QString &)> &held)
{
    QString html;
    qsizetype at = 0;
    auto plain = [&html](const QString &part) { html += part.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); };
    for (const Citation &c : find(text)) {
        if (!held(c.kind, c.number))
            continue;
        plain(text.mid(at, c.start - at));
        html += QStringLiteral("<a href=\"%1:%2\">%2</a>")
                    .arg(c.kind == Kind::Sign ? QStringLiteral("znak") : QStringLiteral("razmetka"), c.number);
        at = c.start + c.length;
    }
    plain(text.mid(at));
    return html;
}

std::optional<std::pair<Kind, QString>> target(const QString &link)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"(znak|razmetka):(" NUMBER ")"));
    const auto m = re.match(link);
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair{m.captured(1) == QLatin1String("znak") ? Kind::Sign : Kind::Marking, m.captured(2)};
}

bool isNumber(const QString &number)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"" NUMBER));
    return re.match(number).hasMatch();
}

} // namespace citations
