#pragma once

// Answers the modal boxes that a blocking call opens, in order, and records
// what each one showed, so that a test checks what the person at the
// keyboard would see.
//
//     ModalScript script;
//     script.box("Добавьте пользователя!");            // plain box, press OK
//     script.input("Новый пользователь:", "Иван");     // input box, type, OK
//     QTest::keyClick(window, Qt::Key_Insert);         // blocks in the boxes
//     QVERIFY2(script.done(), qPrintable(script.report()));

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class ModalScript : public QObject {
    Q_OBJECT
public:
    explicit ModalScript(int timeoutMs = 10000);
    ~ModalScript() override;

    // A message box with this text (and caption); the button is pressed.
    ModalScript &box(const QString &text, QMessageBox::StandardButton press = QMessageBox::Ok,
                     const QString &caption = QStringLiteral("Kestrov - Ruvex"));
    // A box whose text is known only when it shows (the window's figures by then).
    ModalScript &box(std::function<QString()> text, QMessageBox::StandardButton press = QMessageBox::Ok,
                     const QString &caption = QStringLiteral("Kestrov - Ruvex"));
    // Like box(), and also checks the icon and that the buttons are exactly these.
    ModalScript &boxExactly(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                            QMessageBox::StandardButton press,
                            const QString &caption = QStringLiteral("Kestrov - Ruvex"));
    // An input dialog with this prompt; answer with text and OK, or cancel with nullopt.
    ModalScript &input(const QString &prompt, std::optional<QString> answer,
                       std::optional<QString> expectedInitial = std::nullopt,
                       const QString &caption = QStringLiteral("Kestrov - Ruvex"));
    // Anything else: the action gets the modal widget and must close it.
    ModalScript &custom(std::function<void(QWidget *)> action);

    // All steps ran and every check held.
    bool done() const { return m_next == m_steps.size() && m_failures.isEmpty(); }
    QString report() const;
    // What each box showed, in order: "caption | text".
    QStringList seen() const { return m_seen; }

private:
    void poll();

    struct Step {
        std::function<void(QWidget *)> run;
    };
    QList<Step> m_steps;
    int m_next = 0;
    QStringList m_failures;
    QStringList m_seen;
    QTimer m_timer;
    QPointer<QWidget> m_handled;
    int m_idleMs = 0;
    int m_timeoutMs;
};

// The text of the message box with the given text open right now, or empty.
QString activeBoxText();

// The box that offers a failed store again: its text begins with failure
// and asks "Повторить запись?"; the button named press is clicked.
void answerRetryBox(QWidget *box, const QString &failure, const QString &press);
