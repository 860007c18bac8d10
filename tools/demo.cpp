// The demonstration bank: generated texts that say what they are, and simple
// road pictures drawn here, so that the program runs without the real data.
// Everything follows from the question ID, so two runs give the same bank.

#include "tools/bankdb.h"

#include "data/bankshape.h"
#include "data/errors.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <array>

namespace bank {

namespace {

// All pictures have this size. The drawing functions below use fixed offsets that fit it, such as
// the traffic light's housing from y = 10 to 180, so another size means going through them as
// well.
constexpr int kWidth = 604;
constexpr int kHeight = 225;
// Also the length of the table below: too many names do not compile, while too few would leave
// null pointers at its end.
constexpr int kTopics = 12;

const char16_t *const kTopicNames[kTopics] = {
    u"Демонстрационная тема: общие положения",
    u"Демонстрационная тема: дорожные знаки",
    u"Демонстрационная тема: дорожная разметка",
    u"Демонстрационная тема: сигналы светофора и регулировщика",
    u"Демонстрационная тема: начало движения и маневрирование",
    u"Демонстрационная тема: обгон и встречный разъезд",
    u"Демонстрационная тема: остановка и стоянка",
    u"Демонстрационная тема: проезд перекрестков",
    u"Демонстрационная тема: пешеходные переходы",
    u"Демонстрационная тема: скорость движения",
    u"Демонстрационная тема: световые приборы и звуковые сигналы",
    u"Демонстрационная тема: оказание первой помощи",
};

// What a question asks, by the kind of picture drawn for it (the last one
// for questions without a picture).
const char16_t *const kStems[] = {
    u"что означает этот предупреждающий знак?",
    u"что запрещает этот знак?",
    u"что требует от водителя этот знак?",
    u"как следует поступить у этого знака?",
    u"что означает этот знак приоритета?",
    u"разрешено ли движение при таком сигнале светофора?",
    u"кто должен уступить дорогу у этого перехода?",
    u"в каком порядке транспортные средства проедут перекресток?",
    u"какое утверждение верно?",
};
// kStems has one entry more than this, and index kKinds is the question without a picture. The
// first eight must keep the order of the cases in demoPicture, or a question would ask about
// something its picture does not show.
constexpr int kKinds = 8;

// Small deterministic mixer: the same ID always gives the same picture.
quint32 mix(quint32 x)
{
    // Each step can be undone modulo 2^32 (both multipliers are odd), so two different IDs never
    // get the same value. Pictures and right answers both come from here, so a changed constant
    // changes the whole demonstration bank.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Seven-segment digits, so the pictures need no font.
void drawDigit(QPainter &p, int digit, QRectF box)
{
    // digit must lie in 0..9, as it is used as an index unchecked. Bit i of an entry switches on
    // seg[i] below, so the order of the two tables belongs together.
    static const std::array<quint8, 10> segments = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const qreal w = box.width(), h = box.height(), t = w * 0.22;
    const qreal x = box.left(), y = box.top();
    // The upright bars run the full half height and overlap the level ones at the corners, which
    // leaves no gaps in a digit.
    const std::array<QRectF, 7> seg = {
        QRectF(x, y, w, t),                     // a
        QRectF(x + w - t, y, t, h / 2),         // b
        QRectF(x + w - t, y + h / 2, t, h / 2), // c
        QRectF(x, y + h - t, w, t),             // d
        QRectF(x, y + h / 2, t, h / 2),         // e
        QRectF(x, y, t, h / 2),                 // f
        QRectF(x, y + (h - t) / 2, w, t),       // g
    };
    for (int i = 0; i < 7; ++i)
        if (segments[digit] & (1 << i))
            p.fillRect(seg[i], Qt::black);
}

// Takes numbers from 0 up: a minus sign has no digit value and would give drawDigit an index of
// -1.
void drawNumber(QPainter &p, int number, QPointF centre, qreal height)
{
    const QString digits = QString::number(number);
    const qreal w = height * 0.5, gap = height * 0.15;
    // For 60 at a height of 56 a digit is 28 wide and the gap 8.4, so the total is 64.4 and the
    // first digit starts 32.2 left of the centre.
    const qreal total = digits.size() * w + (digits.size() - 1) * gap;
    qreal x = centre.x() - total / 2;
    for (QChar c : digits) {
        drawDigit(p, c.digitValue(), QRectF(x, centre.y() - height / 2, w, height));
        x += w + gap;
    }
}

void drawScenery(QPainter &p)
{
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(150, 195, 235));
    // The stops at 0.65 and 0.66 are only about two pixels apart (y = 146 and 148), which turns
    // the gradient into a horizon between sky and grass.
    sky.setColorAt(0.65, QColor(215, 232, 245));
    sky.setColorAt(0.66, QColor(110, 160, 90));
    sky.setColorAt(1, QColor(90, 140, 70));
    p.fillRect(0, 0, kWidth, kHeight, sky);
}

// Reaches from top to the lower edge. Callers draw it before the sign, whose face then covers the
// upper end.
void drawPole(QPainter &p, qreal x, qreal top)
{
    p.fillRect(QRectF(x - 4, top, 8, kHeight - top), QColor(120, 120, 120));
}

// The corners lie on a circle of radius r around c. The y axis points down, so a start of -90 puts
// the first corner at the top and 90 puts it at the bottom.
QPolygonF regular(QPointF c, qreal r, int corners, qreal startDeg)
{
    QPolygonF poly;
    for (int i = 0; i < corners; ++i) {
        const qreal a = qDegreesToRadians(startDeg + i * 360.0 / corners);
        poly << QPointF(c.x() + r * qCos(a), c.y() + r * qSin(a));
    }
    return poly;
}

// h is what the caller has left of the hash after choosing the kind; here it picks the symbol.
void warningSign(QPainter &p, QPointF c, quint32 h)
{
    drawPole(p, c.x(), c.y());
    const QPolygonF outer = regular(c, 80, 3, -90);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 30));
    p.drawPolygon(outer);
    p.setBrush(Qt::white);
    // The white triangle sits 6 lower than the red one. Relative to c it spans from -50 to +34
    // inside the red one's -80 to +40, and the symbols below, which end at +32 at the lowest, have
    // to stay within it.
    p.drawPolygon(regular(c + QPointF(0, 6), 56, 3, -90));
    p.setBrush(Qt::black);
    switch (h % 3) {
    case 0: // exclamation mark
        p.drawRect(QRectF(c.x() - 5, c.y() - 22, 10, 34));
        p.drawEllipse(QPointF(c.x(), c.y() + 24), 6, 6);
        break;
    case 1: // crossroads
        p.drawRect(QRectF(c.x() - 5, c.y() - 22, 10, 52));
        p.drawRect(QRectF(c.x() - 24, c.y() + 2, 48, 10));
        break;
    default: // bend
        // The bend is a stroked line, so pen and brush change roles: with a brush still set,
        // drawPath would also fill the area between the curve and its ends.
        p.setPen(QPen(Qt::black, 9, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath bend(QPointF(c.x() - 10, c.y() + 32));
        bend.cubicTo(c.x() - 10, c.y() - 5, c.x() + 14, c.y() - 5, c.x() + 14, c.y() - 22);
        p.drawPath(bend);
        p.setPen(Qt::NoPen);
    }
}

void prohibitorySign(QPainter &p, QPointF c, quint32 h)
{
    drawPole(p, c.x(), c.y());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 30));
    p.drawEllipse(c, 70, 70);
    // The lowest bit picks the layout and h / 2 the limit, so the two do not depend on each other.
    // For h = 10 the sign is a speed limit with index 5 % 6 = 5, which is 90.
    if (h % 2) { // no entry
        p.setBrush(Qt::white);
        p.drawRect(QRectF(c.x() - 48, c.y() - 11, 96, 22));
    } else { // speed limit
        p.setBrush(Qt::white);
        p.drawEllipse(c, 54, 54);
        static const int limits[] = {20, 40, 50, 60, 70, 90};
        drawNumber(p, limits[(h / 2) % 6], c, 56);
    }
}

void giveWaySign(QPainter &p, QPointF c)
{
    drawPole(p, c.x(), c.y());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 30));
    // Starting at 90 turns the triangle point down, and the white one moves up by 6, the mirror
    // image of warningSign.
    p.drawPolygon(regular(c, 80, 3, 90));
    p.setBrush(Qt::white);
    p.drawPolygon(regular(c - QPointF(0, 6), 54, 3, 90));
}

void stopSign(QPainter &p, QPointF c)
{
    drawPole(p, c.x(), c.y());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The half step of 22.5 degrees gives the octagon level edges at the top and bottom; starting
    // at 0 would stand it on a corner.
    p.drawPolygon(regular(c, 74, 8, 22.5));
    p.setBrush(QColor(200, 20, 30));
    p.drawPolygon(regular(c, 66, 8, 22.5));
    p.setBrush(Qt::white);
    // A plain bar in place of lettering, which would need a font.
    p.drawRect(QRectF(c.x() - 40, c.y() - 8, 80, 16));
}

void mainRoadSign(QPainter &p, QPointF c)
{
    drawPole(p, c.x(), c.y());
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    // Four corners starting at 0 degrees make a square standing on its corner.
    p.drawPolygon(regular(c, 72, 4, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 200, 0));
    p.drawPolygon(regular(c, 48, 4, 0));
}

void car(QPainter &p, QPointF c, qreal angle, QColor colour)
{
    // The car is drawn around the origin, facing right, and then placed. Translating before
    // rotating turns it on the spot; the other way round it would swing around the picture's
    // corner. save and restore keep the transform from the next car.
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(-26, -13, 52, 26), 6, 6);
    p.setBrush(QColor(60, 70, 90));
    p.drawRect(QRectF(4, -10, 12, 20)); // windscreen, facing the direction of travel
    p.restore();
}

void intersection(QPainter &p, quint32 h)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(110, 160, 90));
    const qreal cx = kWidth / 2.0, cy = kHeight / 2.0, half = 60;
    p.fillRect(QRectF(0, cy - half, kWidth, 2 * half), QColor(95, 95, 100));
    p.fillRect(QRectF(cx - half, 0, 2 * half, kHeight), QColor(95, 95, 100));
    p.setPen(QPen(Qt::white, 3, Qt::DashLine));
    // The centre lines stop at the edges of the crossing, so its middle stays unmarked.
    p.drawLine(QPointF(0, cy), QPointF(cx - half, cy));
    p.drawLine(QPointF(cx + half, cy), QPointF(kWidth, cy));
    p.drawLine(QPointF(cx, 0), QPointF(cx, cy - half));
    p.drawLine(QPointF(cx, cy + half), QPointF(cx, kHeight));
    static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 80, 200), QColor(240, 240, 240),
                                     QColor(240, 190, 20), QColor(40, 150, 60)};
    // Up to four cars waiting at the four approaches, each in its right-hand lane.
    const struct {
        QPointF at;
        qreal angle;
    } places[] = {{{cx - half - 40, cy + 28}, 0},
                  {{cx + half + 40, cy - 28}, 180},
                  {{cx + 28, cy + half + 30}, -90},
                  {{cx - 28, cy - half - 30}, 90}};
    // Gives 2 to 4 cars. They take consecutive approaches modulo 4 and consecutive colours modulo
    // 5, so no two share a place or a colour. For h = 10 there are 3 cars, at places 3, 0 and 1,
    // with colours 1, 2 and 3.
    const int count = 2 + h % 3;
    for (int i = 0; i < count; ++i) {
        const int place = (h / 3 + i) % 4;
        car(p, places[place].at, places[place].angle, colours[(h / 7 + i) % 5]);
    }
}

void trafficLight(QPainter &p, quint32 h)
{
    drawScenery(p);
    const qreal x = kWidth / 2.0;
    drawPole(p, x, 150);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(x - 32, 10, 64, 170), 10, 10);
    // In order from the top lamp to the bottom one.
    const QColor lit[] = {QColor(230, 30, 30), QColor(250, 190, 0), QColor(30, 200, 60)};
    const int on = h % 3;
    for (int i = 0; i < 3; ++i) {
        // The lamps that are off keep their hue at a quarter of the brightness. With centres at
        // 38, 95 and 152 and a radius of 22 all three stay inside the housing.
        p.setBrush(i == on ? lit[i] : lit[i].darker(400));
        p.drawEllipse(QPointF(x, 38 + i * 57), 22, 22);
    }
}

void pedestrianCrossing(QPainter &p, quint32 h)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(110, 160, 90));
    p.fillRect(QRectF(0, 45, kWidth, 135), QColor(95, 95, 100));
    // The stripes start between x = 230 and 310. The car's front gets no further than 130 + 26 =
    // 156, so it always waits before the crossing.
    const qreal x = 230 + (h % 5) * 20;
    for (int i = 0; i < 7; ++i)
        p.fillRect(QRectF(x, 52 + i * 18.5, 90, 10), Qt::white);
    car(p, QPointF(80 + (h % 3) * 25, 150), 0, QColor(30, 80, 200));
    // A pedestrian seen from above.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 60, 40));
    // In the middle of the 90 wide stripes, at one of four heights from 70 to 145, all of them on
    // the road.
    p.drawEllipse(QPointF(x + 45, 70 + (h % 4) * 25), 11, 11);
}

} // namespace

// Must pick the kind just as demoPicture does, since fillDemoBank chooses the question's wording
// by it.
static int pictureKind(int questionId)
{
    return int(mix(quint32(questionId)) % kKinds);
}

QByteArray demoPicture(int questionId)
{
    // The lowest three bits choose the kind and h >> 3 the details. With h itself, kind 1 would
    // always have an odd value, and prohibitorySign would never draw a speed limit.
    const quint32 h = mix(quint32(questionId));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter has a block of its own so that it has finished with the image before the
        // image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF signAt(kWidth / 2.0, kHeight / 2.0);
        switch (h % kKinds) {
        case 0:
            drawScenery(p);
            warningSign(p, signAt, h >> 3);
            break;
        case 1:
            drawScenery(p);
            prohibitorySign(p, signAt, h >> 3);
            break;
        case 2:
            drawScenery(p);
            giveWaySign(p, signAt);
            break;
        case 3:
            drawScenery(p);
            stopSign(p, signAt);
            break;
        case 4:
            drawScenery(p);
            mainRoadSign(p, signAt);
            break;
        case 5:
            trafficLight(p, h >> 3);
            break;
        case 6:
            pedestrianCrossing(p, h >> 3);
            break;
        default:
            intersection(p, h >> 3);
            break;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // save() returns false when no JPEG writer is available. The exception then ends the filling,
    // so no question is stored with an empty picture in place of a drawn one.
    if (!image.save(&buffer, "JPG", 85))
        throw Error(QStringLiteral("Cannot encode a JPEG picture (is the Qt JPEG plugin installed?)"));
    return bytes;
}

void fillDemoBank(BankWriter &writer)
{
    // Topics are numbered from 1 and written before the questions, which refer to them by that
    // number.
    for (int t = 0; t < kTopics; ++t)
        writer.addTopic(t + 1, QString::fromUtf16(kTopicNames[t]));

    for (int ticket = 1; ticket <= kTickets; ++ticket) {
        for (int position = 1; position <= kPositions; ++position) {
            const int id = questionId(ticket, position);
            // A fresh object for each question, so variants do not pile up and a question without
            // a picture keeps its picture empty.
            Question q;
            q.ticket = ticket;
            q.position = position;
            // Consecutive positions walk through all topics, so each has questions.
            q.topic = 1 + ((ticket - 1) * 7 + (position - 1)) % kTopics;
            // Six IDs in ten carry a picture (7 is prime to 10).
            const bool picture = (id * 7) % 10 < 6;
            q.text = QStringLiteral("Демонстрационный вопрос %1 билета %2: %3")
                         .arg(position)
                         .arg(ticket)
                         .arg(QString::fromUtf16(kStems[picture ? pictureKind(id) : kKinds]));
            // Mostly three variants, as in the real exam; 37 is prime to 20, so
            // every residue, and with it every count 2..5, occurs.
            const int r = (id * 37) % 20;
            // Of the 20 residues 2 give two variants, 12 give three, 4 give four and 2 give five.
            // An ID of 3, for example, has 111 % 20 = 11 and so three variants.
            const int count = r < 2 ? 2 : r < 14 ? 3 : r < 18 ? 4 : 5;
            for (int v = 1; v <= count; ++v)
                q.variants << QStringLiteral("Демонстрационный вариант ответа %1").arg(v);
            // Counted from 1 and always within 1..count. The added 1000 takes another value from
            // the mixer than the picture does, so the right answer does not follow from the kind
            // of picture; the unsigned types keep the remainder from being negative.
            q.answer = 1 + int(mix(quint32(id) + 1000) % quint32(count));
            q.comment = QStringLiteral("Это демонстрационный банк вопросов, а не настоящий экзамен: "
                                       "правильный ответ на вопрос %1 билета %2 — вариант %3.")
                            .arg(position)
                            .arg(ticket)
                            .arg(q.answer);
            if (picture)
                q.picture = demoPicture(id);
            writer.addQuestion(q);
        }
    }
}

} // namespace bank
