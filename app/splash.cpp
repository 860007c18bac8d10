/*
 * Builds and paints the small fixed-size card that stands on screen during start-up. The
 * constructor lays out labels by pixel position and cuts the window to a rounded shape; paintEvent
 * draws the white card under them with the same shape. The icon comes from a static method, so
 * RunProgram can take it for the application's windows before a card exists.
 */
#include "app/splash.h"

#include "kit/pictures.h"

#include <QLabel>
#include <QPainter>
#include <QBitmap>
#include <QGuiApplication>
#include <QScreen>

namespace {

// The product title, one word per traffic-light colour.
const char *const titleWords[3] = {"Ruvex", "Тренажёр", "ПДД"};

QLabel *addLabel(QWidget *parent, const char *name, int left, int top, const QString &text, int pixels, bool bold,
                 const QColor &colour)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // No layout sizes the label, so it takes its size from the text, after the font is set.
    label->adjustSize();
    label->move(left, top);
    return label;
}

} // namespace

TwSplash::TwSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("wSplash"));
    setFixedSize(267, 99);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    // Everything outside the rounded card is see-through: the mask is the
    // card drawn without smoothing, so no teal pixel stays at its rim.
    QBitmap mask(size());
    mask.fill(Qt::color0);
    {
        // The inner block ends the painter before the mask is used.
        QPainter m(&mask);
        m.setPen(Qt::color1);
        m.setBrush(Qt::color1);
        m.drawRoundedRect(QRect(0, 0, 266, 98), 12, 12);
    }
    setMask(mask);

    const QColor grey(128, 128, 128), navy(0, 0, 128);
    const QString w1 = QString::fromUtf8(titleWords[0]), w2 = QString::fromUtf8(titleWords[1]),
                  w3 = QString::fromUtf8(titleWords[2]);
    // The grey words come first, so they lie under the coloured ones as a shadow, 2 pixels right
    // and 1 down: "Ruvex" at 86,25 under 84,24.
    addLabel(this, "Label5", 86, 57, w3, 16, true, grey);
    addLabel(this, "Label6", 86, 41, w2, 16, true, grey);
    addLabel(this, "Label7", 86, 25, w1, 16, true, grey);
    addLabel(this, "Label1", 16, 8, QStringLiteral("Kestrov"), 11, false, navy);
    addLabel(this, "Label2", 84, 24, w1, 16, true, QColor(255, 0, 0));
    addLabel(this, "Label3", 84, 40, w2, 16, true, QColor(255, 255, 0));
    addLabel(this, "Label4", 84, 56, w3, 16, true, QColor(0, 128, 0));
    addLabel(this, "Label8", 16, 80, QStringLiteral("Идёт загрузка программы..."), 11, false, navy);
    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(programIcon());
    image->setGeometry(36, 32, 32, 32);

    // On a 1920 by 1080 screen at the origin the centres are 959,539 and 133,49, so the card goes
    // to 826,490.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TwSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 128, 128));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Rectangle and radius must stay equal to the mask's, or the outline is cut or teal shows at
    // the corners.
    p.drawRoundedRect(QRect(0, 0, 266, 98), 12, 12);
}

QPixmap TwSplash::programIcon()
{
    return svgPicture(QStringLiteral("program"), QSize(32, 32));
}
