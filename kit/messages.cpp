#include "kit/messages.h"

#include "data/errors.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {
ApplicationExceptionHandler &exceptionHandler()
{
    static ApplicationExceptionHandler handler;
    return handler;
}

QString g_title = QStringLiteral("Kestrov - Ruvex");

int runBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, boxParent());
    box.setDefaultButton(defaultButton);
    box.setTextFormat(Qt::PlainText); // a bank's or a user's text is never markup
    box.setWindowModality(Qt::ApplicationModal);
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
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w && w->isVisible() ? w : nullptr;
}

void showMessage(const QString &text)
{
    runBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

QString errorBoxText(const QString &text)
{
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
    return runBox(QMessageBox::Question, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::Yes) == QMessageBox::Yes;
}

void setApplicationExceptionHandler(ApplicationExceptionHandler handler)
{
    exceptionHandler() = std::move(handler);
}

void handleApplicationException(QObject *sender, const std::exception &error)
{
    if (dynamic_cast<const Abort *>(&error))
        return;
    if (exceptionHandler()) {
        exceptionHandler()(sender, error);
        return;
    }
    const auto *e = dynamic_cast<const Error *>(&error);
    showErrorBox(e ? e->message() : QString::fromLocal8Bit(error.what()));
}
