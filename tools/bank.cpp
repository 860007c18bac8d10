/*
 * Turns outside material into what a question bank may hold, and writes the demonstration bank. A
 * size-capped file reader feeds the parser of picture words, and a blank-text test underlies both
 * the verdict on a single text and the rules for a question's variants. Pictures go through
 * decoding, scaling and JPEG encoding, and the result is judged by the same rule that lets a
 * stored picture pass unchanged. Most failures are thrown as Error, but the variant rules return a
 * list, so one call can report several problems.
 */
#include "tools/bank.h"
#include "tools/bankdb.h"

#include "data/server.h"
#include "tools/bankrules.h"

#include "data/errors.h"
#include "data/picture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace bank {

// ---------------------------------------------------------------- outside files and texts

// insideDir, when given: a link may lead anywhere, so the file is read only
// when it lies in that folder once links are followed.
QByteArray readBoundedFile(const QString &path, qint64 cap, const QString &insideDir)
{
    // A pipe or a device (or a link to one) could block or never end: only
    // plain files are opened, and nothing past the cap is read.
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("%1: missing").arg(path));
    if (!info.isFile())
        throw Error(QStringLiteral("%1: not a regular file").arg(path));
    // Both paths are compared with links resolved. The added slash keeps a sibling such as
    // /data/set2 from passing as part of /data/set.
    if (!insideDir.isEmpty() &&
        !info.canonicalFilePath().startsWith(QDir(insideDir).canonicalPath() + QLatin1Char('/')))
        throw Error(QStringLiteral("%1 lies outside %2").arg(path, insideDir));
    if (info.size() > cap)
        throw Error(QStringLiteral("%1: larger than %2 MiB").arg(path).arg(cap >> 20));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: cannot read: %2").arg(path, f.errorString()));
    // Asks for one byte more than the cap, so a file that grew after the size check above is
    // noticed instead of being cut short silently.
    const QByteArray bytes = f.read(cap + 1);
    if (bytes.size() > cap)
        throw Error(QStringLiteral("%1: larger than %2 MiB").arg(path).arg(cap >> 20));
    return bytes;
}

// Each line is a picture's name, a tab and its words; later tabs belong to the words. Blank lines
// and lines whose first character is # are skipped. One bad line throws, so the caller never gets
// a partial result. Pictures without words are absent from the hash.
QHash<QString, QString> readPictureWords(const QString &file, const QSet<QString> &names)
{
    const QByteArray bytes = readBoundedFile(file, maxWordsFileBytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw Error(QStringLiteral("%1: not UTF-8 text").arg(file));
    QHash<QString, QString> words;
    QHash<QString, int> lineOf;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString where = QStringLiteral("%1: line %2").arg(file).arg(i + 1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            throw Error(QStringLiteral("%1: no tab between the picture's name and its words").arg(where));
        const QString name = line.left(tab).trimmed(), said = line.mid(tab + 1).trimmed();
        if (!names.contains(name))
            throw Error(QStringLiteral("%1: the bank has no picture named \"%2\"").arg(where, name));
        if (const auto seen = lineOf.constFind(name); seen != lineOf.constEnd())
            throw Error(QStringLiteral("%1: the picture \"%2\" is described on line %3 already")
                            .arg(where, name)
                            .arg(seen.value()));
        // Recorded before the test for empty words, so a name left undescribed on one line and
        // given again on a later one is still refused as a duplicate.
        lineOf.insert(name, int(i + 1));
        if (said.isEmpty())
            continue; // not described yet
        if (said.size() > maxPictureWords)
            throw Error(QStringLiteral("%1: the words are longer than %2 characters").arg(where).arg(maxPictureWords));
        words.insert(name, said);
    }
    return words;
}

bool isBlankText(const QString &text)
{
    // NULs and zero-width characters show as nothing.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0x200B || u == 0x200C || u == 0x200D || u == 0x2060 || u == 0xFEFF || c.isSpace())
            continue;
        return false;
    }
    return true;
}

// The cap is inclusive and counts UTF-16 units, invisible ones too. Blank is decided first, so a
// long run of spaces is Blank, not TooLong.
TextVerdict judgeText(const QString &text, int cap)
{
    if (isBlankText(text))
        return TextVerdict::Blank;
    return text.size() > cap ? TextVerdict::TooLong : TextVerdict::Fine;
}

QStringList variantsProblems(const QStringList &variants, const QVariant &answerValue)
{
    QStringList problems;
    // Indexed by variant number 1 to 5, with slot 0 unused. A list shorter than five reads as
    // blank variants, and a text that is too long still counts as filled.
    bool filled[6] = {};
    int count = 0, lastFilled = 0;
    for (int i = 1; i <= 5; ++i) {
        filled[i] = judgeText(variants.value(i - 1), maxQuestionText) != TextVerdict::Blank;
        if (filled[i])
            ++count, lastFilled = i;
    }
    // Empty variants are allowed only after the last filled one. With "Да", "", "Нет", lastFilled
    // is 3 and variant 2 is reported; only the first gap is named.
    for (int i = 1; i < lastFilled; ++i)
        if (!filled[i]) {
            problems << QStringLiteral("variant %1 is empty but variant %2 is not").arg(i).arg(lastFilled);
            break;
        }
    if (count < 2)
        problems << QStringLiteral("%1 answer variant(s); at least 2 are needed").arg(count);
    bool ok = false;
    const int answer = answerValue.toInt(&ok);
    // The range test must come before filled[answer] is read, or a bad answer number would index
    // past the array.
    if (answerValue.isNull() || !ok || answer < 1 || answer > 5)
        problems << QStringLiteral("right variant (Otvet) %1 is not in 1..5").arg(answerValue.toString());
    else if (!filled[answer])
        problems << QStringLiteral("right variant (Otvet) %1 is empty").arg(answer);
    return problems;
}

// ---------------------------------------------------------------- pictures

namespace {

// The largest size within the window's limits, keeping the aspect ratio.
QSize withinLimits(const QSize &size)
{
    const double w = size.width(), h = size.height();
    // The 1.0 means a picture is never enlarged. The pixel limit needs a square root because the
    // area shrinks with the square of the factor: four times too many pixels gives 0.5.
    double f =
        std::min({1.0, picture::maxSide / w, picture::maxSide / h, std::sqrt(double(picture::maxPixels) / (w * h))});
    // Cutting to whole pixels could lose a side of a very thin picture, so 1 is the least: 3000x1
    // at factor 0.5 becomes 1500x1.
    QSize fitted(std::max(1, int(w * f)), std::max(1, int(h * f)));
    while (qint64(fitted.width()) * fitted.height() > picture::maxPixels) // rounding
        fitted = QSize(std::max(1, fitted.width() - 1), std::max(1, fitted.height() - 1));
    return fitted;
}

QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPG", quality))
        throw Error(QStringLiteral("cannot encode the picture as JPEG"));
    return jpeg;
}

} // namespace

QByteArray pictureAsJpeg(const QByteArray &bytes, bool *converted)
{
    if (picture::storedProblem(bytes).isEmpty()) {
        if (converted)
            *converted = false;
        return bytes;
    }
    // An SVG, whatever its name, is drawn only once it draws itself alone.
    if (picture::isSvg(bytes))
        if (const QString problem = picture::svgProblem(bytes); !problem.isEmpty())
            throw Error(QStringLiteral("an SVG picture that %1").arg(problem));
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in); // no format given: told by the content alone
    reader.setDecideFormatFromContent(true);
    // The limit is in MiB: four bytes for each allowed pixel, plus 64 to spare.
    reader.setAllocationLimit(int((picture::maxPixels * 4 >> 20) + 64));
    // The size is asked for before decoding, so that an oversized picture is scaled while it is
    // read. A format that cannot tell its size in advance is scaled after decoding instead.
    const QSize size = reader.size();
    if (size.isValid() && withinLimits(size) != size)
        reader.setScaledSize(withinLimits(size));
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("not a picture that can be decoded (%1)").arg(reader.errorString()));
    if (withinLimits(image.size()) != image.size())
        image = image.scaled(withinLimits(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: lay the picture on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    // Judged by the window's own rule; a plainer encoding if it is too large.
    QString problem;
    // Each try encodes the flattened image afresh, so losses do not add up. The last refusal is
    // kept for the error message.
    for (int quality : {90, 75, 50}) {
        const QByteArray jpeg = encodeJpeg(flat, quality);
        problem = picture::storedProblem(jpeg);
        if (problem.isEmpty()) {
            if (converted)
                *converted = true;
            return jpeg;
        }
    }
    throw Error(QStringLiteral("cannot be brought within the limits: the converted picture %1").arg(problem));
}

// ---------------------------------------------------------------- create

void createDemoBank(const QString &file, bool force)
{
    auto write = [](BankWriter &writer) {
        fillDemoBank(writer);
        writer.setIdentity(QStringLiteral("A_B"), QStringLiteral("демонстрационный"));
        writer.commit();
    };
    // A server's database is written directly, with no temporary file to put in place.
    if (server::isConnectionString(file)) {
        BankWriter writer(file, force);
        write(writer);
        return;
    }
    PendingFile pending(file, force);
    {
        // The writer is destroyed at the end of this block, before the pending file is committed.
        // An error while filling skips that commit.
        BankWriter writer(pending.tempPath());
        write(writer);
    }
    pending.commit();
}

} // namespace bank
