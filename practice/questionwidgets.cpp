/*
 * Paints two question controls by hand: a radio button with wrapped text and a zoomed ring, and a
 * label that draws a skip arrow when its font lacks one. For the button, textRect() is the shared
 * geometry: textHeight() measures in it and paintEvent() draws in it with the same flags, so a
 * button of that height shows its text uncut. Scale and read-only flag are plain state that the
 * painting reads, and their setters ask for a repaint. The label decides afresh at each paint who
 * draws.
 */
#include "practice/questionwidgets.h"

#include "kit/look.h"

#include "practice/exercise.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

// ---------------------------------------------------------------- WrapRadioButton

WrapRadioButton::WrapRadioButton(QWidget *parent) : QRadioButton(parent) {}

void WrapRadioButton::setPlainText(const QString &text)
{
    QString escaped = text;
    // "A & B" is stored as "A && B", which the mnemonic flag draws as a single ampersand. text()
    // returns this doubled form afterwards.
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    setText(escaped);
}

QSize WrapRadioButton::indicatorSize() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return QSize(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, this),
                 style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this));
}

void WrapRadioButton::setIndicatorScale(qreal scale)
{
    // A scale below 1 is raised to 1. The scale also moves textRect(), so a textHeight() taken
    // earlier no longer holds.
    m_indicatorScale = std::max<qreal>(1, scale);
    update();
}

void WrapRadioButton::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    update();
}

QRect WrapRadioButton::textRect() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // A 16 pixel ring at scale 1.5 takes 24 pixels, and the right margin grows from 8 to 12.
    const int indicatorWidth = qRound(indicatorSize().width() * m_indicatorScale);
    const int spacing = style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, this);
    // A margin on the right, as on the left: the words never run to the window's edge.
    return rect().adjusted(indicatorWidth + spacing, 0, -qRound(sideMargin * m_indicatorScale), 0);
}

int WrapRadioButton::textHeight() const
{
    QRect r = textRect();
    // So tall that only the width limits the wrapping; the height of the bounding box is then that
    // of the wrapped lines.
    r.setHeight(1 << 20);
    return fontMetrics().boundingRect(r, textFlags, text()).height();
}

void WrapRadioButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool shownEnabled = isEnabled() && !m_readOnly;
    if (!shownEnabled) {
        // Only this copy of the option is greyed. The widget itself stays enabled, so that it can
        // still take the focus.
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    // Drawn at the style's size and scaled with the zoom, as the text is.
    const QSize base = indicatorSize();
    QStyleOptionButton indicator = option;
    indicator.rect = QRect(QPoint(0, 0), base);
    // Styles draw the ring a shade darker than the window: on dark paper, a
    // light window for it, so that the ring shows.
    if (isDark(option.palette.color(QPalette::Window)))
        indicator.palette.setColor(QPalette::Window, QColor(230, 230, 230));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moved before scaling, so the offset is in widget pixels: at height 40, a 16 pixel ring at
    // scale 1.5 starts at (40 - 24) / 2 = 8.
    p.translate(0, (height() - base.height() * m_indicatorScale) / 2);
    p.scale(m_indicatorScale, m_indicatorScale);
    p.drawPrimitive(QStyle::PE_IndicatorRadioButton, indicator);
    p.restore();

    const QRect textRect = this->textRect();
    const int flags = textFlags;
    p.drawItemText(textRect, flags, option.palette, shownEnabled, text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = p.fontMetrics().boundingRect(textRect, flags, text()).adjusted(-1, 0, 1, 0) & rect();
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrapRadioButton::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this before it takes a mouse press, so false leaves a click without
    // effect.
    return !m_readOnly && rect().contains(pos);
}

// ---------------------------------------------------------------- GlyphLabel

GlyphLabel::GlyphLabel(QWidget *parent) : QLabel(parent) {}

bool GlyphLabel::drawsGlyph() const
{
    // Counted in code points, not UTF-16 units, so a glyph stored as a surrogate pair still counts
    // as one.
    const QList<uint> ucs4 = text().toUcs4();
    return ucs4.size() == 1 && ucs4.first() == exercise::skipGlyph && !QFontMetricsF(font()).inFontUcs4(ucs4.first());
}

void GlyphLabel::paintEvent(QPaintEvent *event)
{
    if (!drawsGlyph()) {
        QLabel::paintEvent(event);
        return;
    }
    // As large as the circled digits of the same font.
    const QFontMetricsF fm(font());
    const char32_t digit = exercise::firstDigitGlyph;
    QRectF circle = fm.inFontUcs4(digit) ? fm.tightBoundingRect(QString::fromUcs4(&digit, 1)) : QRectF();
    // Without the digit in the font, the size comes from the ascent: 20 gives a circle 17 across.
    // The next line keeps it inside the label with 2 pixels to spare.
    qreal d = circle.isEmpty() ? fm.ascent() * 0.85 : std::max(circle.width(), circle.height());
    d = std::min(d, qreal(std::min(width(), height())) - 2);
    circle = QRectF(0, 0, d, d);
    circle.moveCenter(QRectF(rect()).center());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(foregroundRole()));
    p.drawEllipse(circle);

    // A white arrow pointing right: a shaft and a head.
    const QPointF c = circle.center();
    const qreal r = d / 2;
    QPainterPath arrow;
    // All points are multiples of the radius around the centre, so the arrow grows with the
    // circle. At r = 10 the shaft runs from -5.5 to 0.5 and the tip lies at 6.
    arrow.moveTo(c.x() - 0.55 * r, c.y() - 0.16 * r);
    arrow.lineTo(c.x() + 0.05 * r, c.y() - 0.16 * r);
    arrow.lineTo(c.x() + 0.05 * r, c.y() - 0.45 * r);
    arrow.lineTo(c.x() + 0.6 * r, c.y());
    arrow.lineTo(c.x() + 0.05 * r, c.y() + 0.45 * r);
    arrow.lineTo(c.x() + 0.05 * r, c.y() + 0.16 * r);
    arrow.lineTo(c.x() - 0.55 * r, c.y() + 0.16 * r);
    arrow.closeSubpath();
    p.setBrush(palette().color(QPalette::Window));
    p.drawPath(arrow);
}
