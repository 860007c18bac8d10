/*
 * Puts up the program's modal boxes, each of which blocks the caller in exec() until it is
 * answered. Plain messages, errors and Yes/No questions share runBox; boxes that need links,
 * renamed buttons or a typed answer build their own. All take their parent from boxParent() at the
 * moment they open. Two values last between calls: the title and the installed exception handler.
 * A caught exception goes through handleApplicationException to that handler or, without one, to
 * the error box.
 */
#include "kit/messages.h"
#include "kit/guard.h"

#include "data/errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStandardPaths>
#include <QKeyEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <utility>

namespace {
ApplicationExceptionHandler &exceptionHandler()
{
    // Built at the first call, so it can be used whatever the order in which other files' static
    // objects are set up. The reference lets the setter below assign to it.
    static ApplicationExceptionHandler handler;
    return handler;
}

QString g_title = QStringLiteral("Kestrov - Ruvex");

// A box over a zoomed window (its "zoom" property, in per cent) shows its
// text at that zoom too.
void followOwnersZoom(QMessageBox &box)
{
    const QWidget *owner = box.parentWidget();
    // A window without the property gives an invalid variant, which reads as 0 and so leaves the
    // font alone, as does any zoom up to 100.
    const int zoom = owner ? owner->window()->property("zoom").toInt() : 0;
    if (zoom <= 100)
        return;
    // A font set in points reports a pixel size of -1, so each kind is scaled in its own unit. At
    // a zoom of 150, 11 pixels become qRound(16.5) = 17, and 9 points become 13.5.
    QFont font = box.font();
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * zoom / 100.0));
    else
        font.setPointSizeF(font.pointSizeF() * zoom / 100.0);
    box.setFont(font);
}

int runBox(QMessageBox::Icon icon, const QString &caption, const QString &text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton, const QString &heardFirst = QString(),
           const QString &details = QString())
{
    QMessageBox box(icon, caption, text, buttons, boxParent());
    if (!heardFirst.isEmpty())
        box.setAccessibleName(heardFirst);
    if (!details.isEmpty()) {
        box.setInformativeText(details);
        // A screen reader hears the whole box, the details too.
        box.setAccessibleDescription(details);
    }
    // Russian whether Qt's own translations are installed or not.
    for (const auto &[button, russian] : {std::pair{QMessageBox::Yes, "&Да"}, std::pair{QMessageBox::No, "&Нет"}})
        if (QAbstractButton *b = box.button(button))
            b->setText(QString::fromUtf8(russian));
    box.setDefaultButton(defaultButton);
    box.setTextFormat(Qt::PlainText); // a bank's or a user's text is never markup
    box.setWindowModality(Qt::ApplicationModal);
    followOwnersZoom(box);
    // exec() returns the standard button pressed. Escape or the title bar's close counts as No in
    // a Yes/No box, and as OK where OK is the only button.
    return box.exec();
}
} // namespace

QString applicationTitle()
{
    return g_title;
}

void setApplicationTitle(const QString &title)
{
    g_title = title;
}

QWidget *boxParent()
{
    // The modal window goes before the active one. If the one chosen is hidden, as HideWhileOpen
    // leaves a window, the box gets no parent.
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w && w->isVisible() ? w : nullptr;
}

void showMessage(const QString &text, const QString &heardFirst, const QString &details)
{
    runBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok, heardFirst, details);
}

namespace {
// Tab into the text selects its first link at once (Qt's label would wait
// for a second Tab), so that Enter follows it.
class FirstLinkOnTab : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                const bool back = reason == Qt::BacktabFocusReason;
                // Posted, not sent: this filter runs before the label has handled the focus event,
                // and the key must arrive after it. The event queue owns and deletes the key
                // event. Shift+Tab is passed on as Backtab, so the links are entered from their
                // end.
                QCoreApplication::postEvent(watched,
                                            new QKeyEvent(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                                                          back ? Qt::ShiftModifier : Qt::NoModifier));
            }
        }
        // The label still needs the focus event itself, so it is never swallowed.
        return false;
    }
};
} // namespace

void showLinkedMessage(const QString &html, const std::function<void(const QString &link)> &onLink,
                       const QString &heardFirst)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), html, QMessageBox::Ok, boxParent());
    if (!heardFirst.isEmpty())
        box.setAccessibleName(heardFirst);
    box.setDefaultButton(QMessageBox::Ok);
    box.setTextFormat(Qt::RichText); // made by the caller from escaped text
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setWindowModality(Qt::ApplicationModal);
    followOwnersZoom(box);
    // The text label is found by the name Qt gives it inside the box; if it were not found, the
    // box would still open but no link would reach onLink.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        // QLabel emits linkActivated only while it does not open links itself.
        label->setOpenExternalLinks(false);
        label->setFocusPolicy(Qt::StrongFocus); // Tab reaches the links, Enter follows one
        label->installEventFilter(new FirstLinkOnTab(label));
        // Back from the card, on the box's OK: Enter on the link would open
        // the card again. Tab still reaches the links.
        guardedConnect(label, &QLabel::linkActivated, &box, [onLink, &box](const QString &link) {
            onLink(link);
            if (QAbstractButton *ok = box.button(QMessageBox::Ok))
                ok->setFocus(Qt::OtherFocusReason);
        });
    }
    box.exec();
}

QString errorBoxText(const QString &text)
{
    // Compared by character code: letters and digits come after the full stop, while "!" and ")"
    // come before it. So "Нет связи" becomes "Нет связи." and "Стоп!" stays. The empty test comes
    // first because back() needs a character.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void showErrorBox(const QString &text, const QString &caption)
{
    runBox(QMessageBox::Critical, caption, errorBoxText(text), QMessageBox::Ok, QMessageBox::Ok);
}

bool askYesNo(const QString &text)
{
    // Closing the box without choosing counts as No, so only a pressed Yes gives true.
    return runBox(QMessageBox::Question, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::Yes) == QMessageBox::Yes;
}

bool askToStart(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok | QMessageBox::Cancel, boxParent());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Начать"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // Escape and the close button count as Cancel, so they do not start anything.
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> askPassword(const QString &prompt)
{
    QInputDialog box(boxParent());
    box.setWindowTitle(applicationTitle());
    box.setObjectName(QStringLiteral("PasswordBox"));
    box.setLabelText(prompt);
    box.setTextEchoMode(QLineEdit::Password);
    box.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    box.setWindowModality(Qt::ApplicationModal);
    // Cancel stays distinct from OK on an empty field, which returns an empty string.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

bool askRetryStore(const QString &failure)
{
    // Only two answers in a row, "Не записывать" and then Yes, end with false. No or Escape at the
    // second question brings the first box back, built afresh.
    for (;;) {
        QMessageBox box(QMessageBox::Warning, applicationTitle(),
                        errorBoxText(failure) +
                            QStringLiteral("\n\nОтветы этого упражнения сохранены в программе. Повторить запись?"),
                        QMessageBox::NoButton, boxParent());
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        QAbstractButton *again = box.addButton(QStringLiteral("Повторить"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Не записывать"), QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton *>(again));
        box.exec();
        // These are custom buttons, for which exec() returns no standard button value, so the
        // pressed button itself is compared. Escape counts as the one with the reject role.
        if (box.clickedButton() == again)
            return true;
        // Given up knowingly: the default keeps the answers.
        if (runBox(QMessageBox::Question, applicationTitle(),
                   QStringLiteral("Ответы этого упражнения будут потеряны. Не записывать их?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            return false;
    }
}

QString dialogFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The empty test matters: QDir of an empty path means the current directory, which exists and
    // would pass the second test.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

void setApplicationExceptionHandler(ApplicationExceptionHandler handler)
{
    exceptionHandler() = std::move(handler);
}

void handleApplicationException(QObject *sender, const std::exception &error)
{
    // Tested before the handler is looked at, so an installed handler does not see an Abort
    // either.
    if (dynamic_cast<const Abort *>(&error))
        return;
    if (exceptionHandler()) {
        exceptionHandler()(sender, error);
        return;
    }
    // An Error carries its own message; any other exception has only the bytes of what(), read in
    // the system's local encoding.
    const auto *e = dynamic_cast<const Error *>(&error);
    showErrorBox(e ? e->message() : QString::fromLocal8Bit(error.what()));
}
