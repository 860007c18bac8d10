/*
 * Reads the signs, road markings and fines of a data set into a Release, throwing Error at the
 * first fault. readSigns hands each reference file it finds to readReference, which takes the
 * order of entries from keysInOrder's scan of the raw bytes, their values from the parsed
 * document, and their pictures through asSvg and then the SVG rule. readFines goes through its own
 * file line by line. Both append to the caller's release and its summary as they go, so after a
 * throw the release may be partly filled and should be dropped.
 */
#include "tools/bankrules.h"
#include "tools/release.h"

#include "data/citations.h"
#include "data/errors.h"
#include "data/picture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

namespace bank {

namespace {

// The keys of a JSON object and of the objects inside it, in the order the
// file writes them (QJsonObject sorts its keys). The file is valid JSON.
QList<std::pair<QString, QStringList>> keysInOrder(const QByteArray &json)
{
    // In {"A": {"1.1": {"number": "1.1"}}} the key "A" is met at depth 1 and opens a group, "1.1"
    // at depth 2 joins that group, and "number" at depth 3 is left out.
    QList<std::pair<QString, QStringList>> order;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. The loop stops on the closing quote, which keeps braces inside strings out
            // of the depth count.
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            // Only a colon after the string, with or without spaces before it, tells a key from a
            // string value.
            qsizetype next = i + 1;
            while (next < json.size() && QChar(json[next]).isSpace())
                ++next;
            if (next >= json.size() || json[next] != ':' || depth < 1 || depth > 2)
                continue;
            // The key as JSON decodes it, escapes and all.
            const QString key =
                QJsonDocument::fromJson("[" + json.mid(start, i - start + 1) + "]").array().at(0).toString();
            if (depth == 1)
                order.append({key, {}});
            else if (!order.isEmpty())
                order.last().second.append(key);
        }
    }
    return order;
}

// A sign's picture as the one rule wants it, an SVG: a raster one (some
// releases ship GIF, PNG or JPEG) goes in as an SVG that embeds it as a PNG.
QByteArray asSvg(const QByteArray &bytes, ImportSummary *summary)
{
    if (bytes.trimmed().startsWith('<') || picture::isSvg(bytes))
        return bytes; // an SVG under any name: the rule judges it as it is
    const QImage image = QImage::fromData(bytes);
    // fromData gives a null image for bytes it cannot decode. The width is widened before the
    // multiplication so that the product is computed in 64 bits.
    if (image.isNull() || image.width() > picture::maxSide || image.height() > picture::maxSide ||
        qint64(image.width()) * image.height() > picture::maxPixels)
        return bytes; // refused by the rule, with its reason
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ++summary->signsConverted;
    // Each arg() fills every place of its marker: a picture of 40 by 30 gets width 40, height 30
    // and the viewBox "0 0 40 30", so it is drawn at its own size.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\"><image width=\"%1\" height=\"%2\" "
                          "xlink:href=\"data:image/png;base64,%3\"/></svg>")
        .arg(image.width())
        .arg(image.height())
        .arg(QString::fromLatin1(png.toBase64()))
        .toUtf8();
}

// Walks the categories and entries in file order but looks each value up in the parsed object. A
// key written twice in one category therefore yields the same value twice, and the check for
// repeated numbers refuses it.
void readReference(const QString &root, const QString &file, const QString &kind, const QString &imagesDir,
                   Release &release)
{
    const QString path = QDir(root).filePath(file);
    const QByteArray bytes = readBoundedFile(path, maxTicketFileBytes, root);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Must come before keysInOrder, which scans the bytes without checking them and relies on
    // valid JSON.
    if (error.error != QJsonParseError::NoError)
        throw Error(
            QStringLiteral("%1: malformed JSON at offset %2: %3").arg(path).arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        throw Error(QStringLiteral("%1: not a JSON object of categories").arg(path));
    const QString prefix = QStringLiteral("./images/%1/").arg(imagesDir);
    const QString pictures = QDir(root).filePath(QStringLiteral("images/") + imagesDir);
    // Numbers must be unique across all categories of one file. The set is new for each file, so a
    // marking may bear the same number as a sign.
    QSet<QString> numbers;
    const QJsonObject categories = doc.object();
    for (const auto &[category, keys] : keysInOrder(bytes)) {
        const QJsonValue group = categories.value(category);
        if (!group.isObject())
            throw Error(QStringLiteral("%1: category \"%2\" is not an object").arg(path, category));
        if (isBlankText(category) || category.size() > 255)
            throw Error(
                QStringLiteral("%1: a category without a title or with one longer than 255 characters").arg(path));
        for (const QString &key : keys) {
            const QJsonValue entry = group.toObject().value(key);
            const QString where = QStringLiteral("%1: %2 %3").arg(path, category, key);
            if (!entry.isObject())
                throw Error(QStringLiteral("%1: not an object").arg(where));
            const QJsonObject o = entry.toObject();
            // Each field a text where it is given: another type is no value to guess at.
            for (const char *field : {"number", "title", "description", "image"}) {
                // A missing field and a null one both pass here and are read below as not given.
                const QJsonValue v = o.value(QLatin1String(field));
                if (!v.isUndefined() && !v.isNull() && !v.isString())
                    throw Error(QStringLiteral("%1: \"%2\" is not a text").arg(where, QLatin1String(field)));
            }
            // The count runs over release.signs, so signs and markings share one limit; testing
            // before the append keeps the list from growing past it.
            if (release.signs.size() >= maxSigns)
                throw Error(QStringLiteral("%1: more than %2 signs and markings").arg(path).arg(maxSigns));
            Sign s;
            s.kind = kind;
            s.category = category;
            // The entry's key stands in when "number" is missing or null: an entry under "1.1"
            // without that field becomes number 1.1.
            s.number = o.value(QLatin1String("number")).toString(key);
            if (!citations::isNumber(s.number))
                throw Error(QStringLiteral("%1: number \"%2\" is not like 1.2, 8.4.3.1 or 8.25д").arg(where, s.number));
            if (numbers.contains(s.number))
                throw Error(QStringLiteral("%1: number %2 appears twice").arg(where, s.number));
            numbers.insert(s.number);
            s.title = o.value(QLatin1String("title")).toString().trimmed();
            // Only signs must have a title; a marking may go without.
            if (kind == QLatin1String("znak") && isBlankText(s.title))
                throw Error(QStringLiteral("%1: a sign without a title").arg(where));
            if (s.title.size() > 255)
                throw Error(QStringLiteral("%1: title longer than 255 characters").arg(where));
            s.description = o.value(QLatin1String("description")).toString().trimmed();
            if (s.description.size() > maxCommentText)
                throw Error(QStringLiteral("%1: description longer than %2 characters").arg(where).arg(maxCommentText));
            const QString image = o.value(QLatin1String("image")).toString();
            if (!image.isEmpty()) {
                // "./images/signs/1.1.png" gives "1.1.png". A path without the prefix gives an
                // empty name, and the next test refuses that along with subfolders and names
                // starting with a dot, so the picture is named directly in its folder.
                const QString name = image.startsWith(prefix) ? image.mid(prefix.size()) : QString();
                if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
                    throw Error(QStringLiteral("%1: picture path \"%2\" is not under %3").arg(where, image, prefix));
                // exists() follows links and is false for a dangling one. The isSymLink test sends
                // such a link on to the reader instead of passing it over as a picture not
                // shipped.
                const QString picture = QDir(pictures).filePath(name);
                // Some pictures are not shipped: the sign goes without one.
                if (QFileInfo::exists(picture) || QFileInfo(picture).isSymLink()) {
                    s.svg = asSvg(readBoundedFile(picture, picture::maxSourceBytes, root), &release.summary);
                    // The rule is applied to the result, converted or not; an empty answer means
                    // no fault.
                    const QString problem = picture::svgProblem(s.svg);
                    if (!problem.isEmpty())
                        throw Error(QStringLiteral("%1: picture %2 %3").arg(where, picture, problem));
                }
            }
            ++(kind == QLatin1String("znak") ? release.summary.signs : release.summary.markings);
            // svg stays null when no image is named or its file is absent, and the comparison adds
            // 1 for such a sign.
            release.summary.signsWithoutPicture += s.svg.isNull();
            release.signs.append(s);
        }
    }
}

} // namespace

// Signs are read before markings, and release.signs keeps that order. With neither file present
// the release is left untouched.
void readSigns(const QString &datasetDir, Release &release)
{
    const QDir root(datasetDir);
    struct Part {
        const char *file, *kind, *images;
    };
    for (const Part &part :
         {Part{"signs/signs.json", "znak", "signs"}, Part{"markup/markup.json", "razmetka", "markup"}}) {
        if (!QFileInfo::exists(root.filePath(QLatin1String(part.file))))
            continue;
        release.hasSigns = true;
        readReference(datasetDir, QLatin1String(part.file), QLatin1String(part.kind), QLatin1String(part.images),
                      release);
    }
}

void readFines(const QString &datasetDir, Release &release)
{
    const QDir root(datasetDir);
    const QString path = root.filePath(QStringLiteral("penalties/penalties.json"));
    if (!QFileInfo::exists(path))
        return;
    release.hasFines = true;
    // A final newline leaves an empty last piece, skipped below; a carriage return left at a
    // line's end is white space to the JSON parser.
    const QList<QByteArray> lines = readBoundedFile(path, maxFinesBytes, datasetDir).split('\n');
    // With Unicode properties \s matches the no-break space too, so articles differing only in
    // their spacing come out the same.
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (lines[n].trimmed().isEmpty())
            continue;
        // Blank lines are skipped but still counted, so the number matches the line in the file.
        const QString where = QStringLiteral("%1: line %2").arg(path).arg(n + 1);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines[n], &error);
        if (!doc.isObject())
            throw Error(QStringLiteral("%1: not a JSON object (%2)").arg(where, error.errorString()));
        const QJsonObject o = doc.object();
        // Unlike the fields of a sign, all three must be present: a missing one is undefined, not
        // a string, and is refused. An empty text or penalty passes.
        for (const char *field : {"article_part", "text", "penalty"})
            if (!o.value(QLatin1String(field)).isString())
                throw Error(QStringLiteral("%1: \"%2\" is not a text").arg(where, QLatin1String(field)));
        Fine f{o.value(QLatin1String("article_part")).toString().replace(spaces, QStringLiteral(" ")).trimmed(),
               o.value(QLatin1String("text")).toString().trimmed(),
               o.value(QLatin1String("penalty")).toString().trimmed()};
        // The length is measured after runs of spaces are collapsed and the ends trimmed.
        if (citations::articleKeys(f.article).isEmpty() || f.article.size() > 100)
            throw Error(QStringLiteral("%1: article \"%2\" is not like 12.7 ч. 2").arg(where, f.article));
        if (f.text.size() > maxCommentText || f.penalty.size() > maxCommentText)
            throw Error(QStringLiteral("%1: text longer than %2 characters").arg(where).arg(maxCommentText));
        if (release.fines.size() >= maxSigns)
            throw Error(QStringLiteral("%1: more than %2 fines").arg(path).arg(maxSigns));
        release.fines.append(f);
    }
    release.summary.fines = int(release.fines.size());
}

} // namespace bank
