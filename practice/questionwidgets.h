#pragma once

// Controls of the question window and the key confirmation that Qt lacks:
// a radio button whose text wraps, and a label that draws the confirmation
// glyphs itself where no installed font has them.

#include <QLabel>
#include <QRadioButton>

// A radio button with word-wrapped text, clickable over its whole area.
class WrapRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit WrapRadioButton(QWidget *parent = nullptr);
    // Shows text as it is: an "&" is no accelerator.
    void setPlainText(const QString &text);
    // Where the text is drawn, and the height its wrapped lines need there.
    QRect textRect() const;
    static constexpr int sideMargin = 8; // right of the text, at 100 %
    static constexpr int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    int textHeight() const;
    // The round indicator drawn at this many times the style's size (the zoom).
    void setIndicatorScale(qreal scale);
    // Read-only: drawn as disabled and deaf to the mouse, yet reached by Tab
    // and read by a screen reader (an answer given, or the review).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QSize indicatorSize() const;
    qreal m_indicatorScale = 1;
    bool m_readOnly = false;
};

// A label that shows one glyph; the skip arrow (white arrow right in a black
// circle) is drawn when the label's font cannot show it.
class GlyphLabel : public QLabel {
    Q_OBJECT
public:
    explicit GlyphLabel(QWidget *parent = nullptr);
    // True when the text is drawn by hand rather than from a font.
    bool drawsGlyph() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
