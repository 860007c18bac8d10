/*
 * Shows a small window that waits for one typed character and leaves it in PressedKey. eventFilter
 * catches key presses, typedCharacter turns them into a character, and FormKeyPress stores it and
 * closes. A left click on either label closes with nothing stored, so PressedKey is read after the
 * window has closed.
 */
#include "practice/confirmkey.h"
#include "kit/guard.h"

#include "kit/look.h"

#include "ui_confirmkey.h"

#include <QKeyEvent>
#include <QMouseEvent>

QChar typedCharacter(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape)
        return QChar(27);
    const QString text = event.text();
    return text.isEmpty() ? QChar() : text.front();
}

TdlgConfirmKey::TdlgConfirmKey(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::dlgConfirmKey>())
{
    ui->setupUi(this);
    laKey = ui->laKey;
    Label1 = ui->Label1;
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(139, 102);

    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(0, 0, 128)); // navy
    setPalette(p);
    setAutoFillBackground(true);
    setPixelFont(laKey, 96);
    setPixelFont(Label1, 96);

    // Keys reach the dialog before any control.
    installEventFilter(this);
    laKey->installEventFilter(this);
    Label1->installEventFilter(this);
}

TdlgConfirmKey::~TdlgConfirmKey() = default;

void TdlgConfirmKey::FormKeyPress(QChar key)
{
    PressedKey = key;
    close();
}

void TdlgConfirmKey::Label1Click()
{
    close();
}

bool TdlgConfirmKey::eventFilter(QObject *watched, QEvent *event)
try {
    if (event->type() == QEvent::KeyPress) {
        const QChar c = typedCharacter(*static_cast<QKeyEvent *>(event));
        // Taken even though nothing was typed, so Shift or an arrow neither closes the window nor
        // reaches QDialog.
        if (c.isNull())
            return true;
        // The first character stands: another key arriving while the window closes is swallowed.
        if (PressedKey.isNull())
            FormKeyPress(c);
        return true;
    }
    // The release must fall inside the label, so pressing on it and dragging off cancels the
    // click.
    if (event->type() == QEvent::MouseButtonRelease && (watched == laKey || watched == Label1)) {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton &&
            static_cast<QWidget *>(watched)->rect().contains(m->position().toPoint())) {
            Label1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
} catch (...) {
    // An exception must not travel through Qt's event delivery, so it ends here.
    handleCurrentException(this);
    return true; // taken: the event goes no further
}
