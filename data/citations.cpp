/*
 * Finds the sign, marking and fine-article numbers that Russian text cites and turns them into
 * links, then reads such links back. Sign and marking numbers count only when they directly follow
 * their noun, alone or as a list, while articles are matched as whole phrases. linked() merges
 * both searches in text order, asks its callback which numbers to link and escapes the rest;
 * target() accepts the three href forms that linked() writes. Article keys have one spelling,
 * built by keyOf(), so a key from running text can be compared as a string with one from
 * articleKeys().
 */
#include "data/citations.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace citations {

namespace {

// The forms of the two nouns; a letter may not stand on either side.
const QRegularExpression &nounRe()
{
    // Group 1 matches for a sign and group 2 for a marking, which is how find() tells the kinds
    // apart. The lookarounds keep out longer words such as "знакомый".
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
    // \G pins the match to the offset given; without it the search would run on to an unrelated
    // number later in the text.
    static const QRegularExpression re(QStringLiteral("\\G\\s+(" NUMBER ")" NUMBER_END),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &nextNumberRe()
{
    // A dash joins like a comma, so "3.27–3.30" yields its two ends and nothing between them.
    static const QRegularExpression re(
        QStringLiteral("\\G(?:\\s*,\\s*|\\s+(?:и|или)\\s+|\\s*[-–—]\\s*)(" NUMBER ")" NUMBER_END),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// An article's number ("12.27", "12.21.1", "264.1") and a part's ("2", "1.1").
#define ARTICLE "[0-9]{1,3}(?:\\.[0-9]{1,2}){1,2}"
#define PART "[0-9]{1,2}(?:\\.[0-9]{1,2})?"

const QRegularExpression &articleRe()
{
    // Group 3 sits inside a lookahead: "УК" marks the article as criminal but stays outside the
    // match, and so outside the link text. A part that does not fit is dropped and the article
    // still matches.
    static const QRegularExpression re(
        QStringLiteral("(?<!\\p{L})(?:ст\\.|стать(?:я|и|е|ю|ей|ёй|ям|ями|ях))\\s*(" ARTICLE ")(?![0-9]|\\.[0-9])"
                       "(?:\\.?\\s*(?:ч\\.|част(?:ь|и|ью|ям|ями|ях))\\s*(" PART ")(?![0-9]|\\.[0-9]))?"
                       "(?=(\\s+УК(?!\\p{L}))?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// "12.9" with part "2" gives "12.9 ч. 2"; "264.1" with no part, criminal, gives "264.1 УК".
QString keyOf(const QString &article, const QString &part, bool criminal)
{
    return article + (part.isEmpty() ? QString() : QStringLiteral(" ч. ") + part) +
           (criminal ? QStringLiteral(" УК") : QString());
}

} // namespace

QList<Citation> findArticles(const QString &text)
{
    QList<Citation> found;
    for (auto it = articleRe().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.append({m.capturedStart(0), m.capturedLength(0), Kind::Fine,
                      keyOf(m.captured(1), m.captured(2), m.capturedLength(3) > 0)});
    }
    return found;
}

// The bare article comes first, then one key per part: "12.9 ч. 2, 3" gives "12.9", "12.9 ч. 2",
// "12.9 ч. 3". Text that does not fit as a whole gives an empty list, which target() relies on to
// refuse a key.
QStringList articleKeys(const QString &articlePart)
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*(" ARTICLE ")(?:\\s*ч\\.\\s*(" PART
                                                           "(?:\\s*(?:,|и)\\s*" PART ")*))?\\s*(УК(?:\\s+РФ)?)?\\s*")),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = re.match(articlePart);
    if (!m.hasMatch())
        return {};
    const bool criminal = m.capturedLength(3) > 0;
    QStringList keys{keyOf(m.captured(1), QString(), criminal)};
    // A repeated group would keep just its last repetition, so the whole list of parts is captured
    // and scanned again here.
    static const QRegularExpression part(QStringLiteral(PART));
    for (auto it = part.globalMatch(m.captured(2)); it.hasNext();)
        keys << keyOf(m.captured(1), it.next().captured(0), criminal);
    return keys;
}

QList<Citation> find(const QString &text)
{
    QList<Citation> found;
    for (auto nouns = nounRe().globalMatch(text); nouns.hasNext();) {
        const QRegularExpressionMatch noun = nouns.next();
        const Kind kind = noun.capturedLength(1) > 0 ? Kind::Sign : Kind::Marking;
        QRegularExpressionMatch m = firstNumberRe().match(text, noun.capturedEnd());
        while (m.hasMatch()) {
            found.append({m.capturedStart(1), m.capturedLength(1), kind, m.captured(1)});
            // Each search starts where the last number ended, so the noun's kind holds until the
            // chain of joiners breaks. In "знаки 3.27, 3.28 и разметка 1.4" the first two are
            // signs, and the next noun starts a new chain.
            m = nextNumberRe().match(text, m.capturedEnd());
        }
    }
    return found;
}

QString linked(const QString &text, const std::function<bool(Kind, const QString &)> &held)
{
    QString html;
    qsizetype at = 0;
    // Escaping comes first, or the inserted <br> would itself be escaped.
    auto plain = [&html](const QString &part) { html += part.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); };
    QList<Citation> all = find(text) + findArticles(text);
    // The articles were appended after all the signs and markings, but the loop copies text from
    // left to right and needs ascending starts.
    std::stable_sort(all.begin(), all.end(), [](const Citation &a, const Citation &b) { return a.start < b.start; });
    for (const Citation &c : std::as_const(all)) {
        // A citation passed over leaves `at` unmoved, so its words go out as plain text with the
        // next piece.
        if (c.start < at || !held(c.kind, c.number))
            continue;
        plain(text.mid(at, c.start - at));
        // The key has spaces and Cyrillic, hence the percent-encoding. The visible text is joined
        // with + because a further arg() would take "%20" in the encoded key for a place marker.
        if (c.kind == Kind::Fine)
            html +=
                QStringLiteral("<a href=\"shtraf:%1\">").arg(QString::fromLatin1(QUrl::toPercentEncoding(c.number))) +
                text.mid(c.start, c.length).toHtmlEscaped() + QStringLiteral("</a>");
        else
            html += QStringLiteral("<a href=\"%1:%2\">%2</a>")
                        .arg(c.kind == Kind::Sign ? QStringLiteral("znak") : QStringLiteral("razmetka"), c.number);
        at = c.start + c.length;
    }
    plain(text.mid(at));
    return html;
}

std::optional<std::pair<Kind, QString>> target(const QString &link)
{
    if (link.startsWith(QLatin1String("shtraf:"))) {
        // As the link has it, or as a browser decoded it.
        const QString key = QUrl::fromPercentEncoding(link.mid(7).toUtf8());
        // The key is only checked here; it is returned as decoded, not respelled by keyOf().
        if (articleKeys(key).value(0).isEmpty())
            return std::nullopt;
        return std::pair{Kind::Fine, key};
    }
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"(znak|razmetka):(" NUMBER ")"));
    const auto m = re.match(link);
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair{m.captured(1) == QLatin1String("znak") ? Kind::Sign : Kind::Marking, m.captured(2)};
}

// At least one dotted part is required: "3.27" passes, "3" does not.
bool isNumber(const QString &number)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"" NUMBER));
    return re.match(number).hasMatch();
}

} // namespace citations
