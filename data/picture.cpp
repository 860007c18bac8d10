#include "data/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <zlib.h>

namespace {
constexpr JDIMENSION maxSide = picture::maxSide;
constexpr unsigned long long maxPixels = picture::maxPixels;
constexpr long maxWorkMemory = 512L * 1024 * 1024; // libjpeg's own buffers (progressive pictures)

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    bool damaged = false;   // rows made up: data missing or spoilt
    bool endOfData = false; // the bytes ran out before an end marker
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->escape, 1);
}

// Warnings are not printed. libjpeg pads missing or spoilt data with grey
// rows and calls it a picture; those warnings are remembered instead. Bytes
// that end where only the end marker is missing still make a whole picture.
void onMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto *err = reinterpret_cast<ErrorManager *>(info->err);
    switch (err->base.msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
        err->damaged = true;
        break;
    case JWRN_JPEG_EOF:
        err->endOfData = true;
        break;
    default:
        break;
    }
}

// Adobe CMYK pictures store the inks inverted.
void cmykToRgb(const JSAMPLE *in, QRgb *out, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        const int k = in[3];
        out[x] = qRgb(in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
    }
}

// Kept apart from decodeJpeg so that nothing with a destructor lives in the
// frame that longjmp returns to.
bool decode(const unsigned char *data, unsigned long size, QImage &image)
{
    jpeg_decompress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    JSAMPLE *volatile cmykRow = nullptr; // read again after longjmp
    if (setjmp(err.escape)) {
        delete[] cmykRow;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (info.image_width > maxSide || info.image_height > maxSide ||
        static_cast<unsigned long long>(info.image_width) * info.image_height > maxPixels)
        longjmp(err.escape, 1);
    info.mem->max_memory_to_use = maxWorkMemory; // beyond it libjpeg fails instead of growing
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX; // the byte order of QImage::Format_RGB32
#else
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_XRGB;
#endif
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (image.isNull()) // too large to hold
        longjmp(err.escape, 1);
    if (cmyk)
        cmykRow = new JSAMPLE[info.output_width * 4];
    while (info.output_scanline < info.output_height && !err.damaged) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(info.output_scanline)));
        JSAMPROW row = cmyk ? cmykRow : reinterpret_cast<JSAMPROW>(line);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        if (cmyk)
            cmykToRgb(cmykRow, line, info.output_width);
    }
    // A progressive picture cut short still fills every row, only coarser.
    const bool whole =
        info.output_scanline == info.output_height && !err.damaged && !(err.endOfData && info.progressive_mode);
    delete[] cmykRow;
    jpeg_destroy_decompress(&info);
    return whole;
}
} // namespace

QImage decodeJpeg(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QImage image;
    if (!decode(reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()),
                image))
        return {};
    return image;
}

QString picture::storedProblem(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("is empty (zero bytes)");
    if (bytes.size() > maxStoredBytes)
        return QStringLiteral("is larger than %1 MiB").arg(maxStoredBytes >> 20);
    if (bytes.size() < 2 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xD8)
        return QStringLiteral("is not JPEG (starts with %1)")
            .arg(QString::fromLatin1(bytes.left(4).toHex(' ').toUpper()));
    if (decodeJpeg(bytes).isNull())
        return QStringLiteral("does not decode as JPEG within %1 x %1 and %2 pixels").arg(maxSide).arg(maxPixels);
    return {};
}

namespace {
// The renderer inflates a gzip stream by its first two bytes, whatever the name.
bool isGzip(const QByteArray &bytes)
{
    return bytes.startsWith("\x1f\x8b");
}

// What the renderer reads out of a gzip stream; a problem instead when it is
// no whole stream or inflates beyond the cap (a few bytes may claim gigabytes).
QString gunzip(const QByteArray &bytes, QByteArray &out)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return QStringLiteral("cannot be uncompressed");
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    out.resize(picture::maxSvgBytes + 1);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(out.size() - qsizetype(z.avail_out));
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (out.size() > picture::maxSvgBytes)
        return QStringLiteral("is larger than %1 MiB uncompressed").arg(picture::maxSvgBytes >> 20);
    if (!whole) // the renderer would read a part, or a second stream
        return QStringLiteral("is not one whole gzip stream");
    return {};
}

// The pictures an inline reference decodes to, read each way a reader may:
// base64 after the last marker (as the renderer does) and percent-encoded.
QList<QByteArray> inlineContents(QStringView href)
{
    QList<QByteArray> contents;
    if (const qsizetype b = href.lastIndexOf(QLatin1String("base64,")); b >= 0)
        contents << QByteArray::fromBase64(href.mid(b + 7).toLatin1());
    if (const qsizetype comma = href.indexOf(u','); comma >= 0)
        contents << QByteArray::fromPercentEncoding(href.mid(comma + 1).toUtf8());
    return contents;
}

constexpr int maxNesting = 4;

QString svgProblemAt(const QByteArray &bytes, int depth)
{
    if (bytes.isEmpty())
        return QStringLiteral("is empty");
    if (bytes.size() > picture::maxSvgBytes)
        return QStringLiteral("is larger than %1 MiB").arg(picture::maxSvgBytes >> 20);
    QByteArray text = bytes;
    if (isGzip(bytes))
        if (const QString problem = gunzip(bytes, text); !problem.isEmpty())
            return problem;
    // A picture draws itself alone: a reference to anything outside it would
    // open that path (a pipe, a device, a file of the learner's PC) each time.
    // An inline picture is judged as what it decodes to.
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
            return QStringLiteral("declares entities");
        if (!xml.isStartElement())
            continue;
        // An image's reference is always a file's name to the renderer, unless inline.
        const bool image = xml.name() == QLatin1String("image");
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            if (a.name() != QLatin1String("href"))
                continue;
            const QStringView v = a.value().trimmed();
            if (!v.startsWith(QLatin1String("data"))) {
                if (image || !v.startsWith(u'#'))
                    return QStringLiteral("refers to something outside itself (href \"%1\")")
                        .arg(v.left(100).toString());
                continue;
            }
            for (const QByteArray &inner : inlineContents(v)) {
                if (!picture::isSvg(inner))
                    continue; // a raster picture refers to nothing
                if (depth >= maxNesting)
                    return QStringLiteral("nests SVG pictures more than %1 deep").arg(maxNesting);
                if (const QString problem = svgProblemAt(inner, depth + 1); !problem.isEmpty())
                    return QStringLiteral("embeds an SVG picture that %1").arg(problem);
            }
        }
    }
    const QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return QStringLiteral("is not an SVG picture that renders");
    const QSize size = renderer.defaultSize();
    if (size.isEmpty() || size.width() > picture::maxSide || size.height() > picture::maxSide)
        return QStringLiteral("has no usable size");
    return {};
}
} // namespace

bool picture::isSvg(const QByteArray &bytes)
{
    if (isGzip(bytes))
        return true;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer).startsWith("svg");
}

QString picture::svgProblem(const QByteArray &bytes)
{
    return svgProblemAt(bytes, 0);
}
