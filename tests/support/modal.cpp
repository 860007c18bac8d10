/*
 * Plays queued steps against modal widgets: a timer keeps ticking in the event loop of the
 * blocking box, and poll() hands each new modal widget to the next step. box(), input() and
 * custom() only append steps. A failed check is noted and the box still closed, so that the
 * blocked call returns and the test can read done() and report(). Queue the steps before the event
 * loop runs, because a poll that finds none left stops the timer for good.
 */
#include "support/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>

ModalScript::ModalScript(int timeoutMs) : m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
    m_timer.start();
}

ModalScript::~ModalScript() = default;

void ModalScript::poll()
{
    if (m_next >= m_steps.size()) {
        m_timer.stop();
        return;
    }
    QWidget *w = QApplication::activeModalWidget();
    // A box just answered can still be the active one for a while; without the m_handled test it
    // would use up the next step. m_handled is a QPointer and turns null when the box is deleted,
    // so a new box at the same address is not mistaken for it.
    if (!w || w == m_handled || !w->isVisible()) {
        // Idle time adds up only between boxes. With a limit of 10000 ms and ticks of 10 ms, the
        // 1001st idle tick in a row fails the step.
        m_idleMs += m_timer.interval();
        if (m_idleMs > m_timeoutMs) {
            m_failures << QStringLiteral("step %1: no modal box appeared").arg(m_next + 1);
            m_timer.stop();
        }
        return;
    }
    m_idleMs = 0;
    m_handled = w;
    // m_next moves on before the step runs, so a poll reached from inside the step would not take
    // the same step again.
    const int step = m_next++;
    m_steps[step].run(w);
}

ModalScript &ModalScript::boxExactly(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton press, const QString &caption)
{
    box(text, press, caption);
    // Wraps the step that box() has just queued. Icon and buttons are checked first, because the
    // inner step clicks and so closes the box. A widget that is no message box is left for the
    // inner step to report.
    auto inner = m_steps.last().run;
    m_steps.last().run = [this, inner, icon, buttons](QWidget *w) {
        if (auto *mb = qobject_cast<QMessageBox *>(w)) {
            if (mb->icon() != icon)
                m_failures
                    << QStringLiteral("box \"%1\": icon %2, expected %3").arg(mb->text()).arg(mb->icon()).arg(icon);
            // The whole set is compared: OK and Cancel where only OK is expected is a failure.
            if (mb->standardButtons() != buttons)
                m_failures << QStringLiteral("box \"%1\": other buttons").arg(mb->text());
        }
        inner(w);
    };
    return *this;
}

ModalScript &ModalScript::box(const QString &text, QMessageBox::StandardButton press, const QString &caption)
{
    return box([text] { return text; }, press, caption);
}

ModalScript &ModalScript::box(std::function<QString()> textOf, QMessageBox::StandardButton press,
                              const QString &caption)
{
    m_steps.append({[this, textOf, press, caption](QWidget *w) {
        // The text is asked for now, with the box showing, and not when the step was queued.
        const QString text = textOf();
        auto *mb = qobject_cast<QMessageBox *>(w);
        if (!mb) {
            m_failures << QStringLiteral("expected box \"%1\", got %2 \"%3\"")
                              .arg(text, QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
            // The wrong widget is closed as well, or the call under test would stay blocked in it.
            w->close();
            return;
        }
        // Noted before the checks, so report() shows what really appeared. A wrong text or caption
        // doesn't keep the button from being pressed.
        m_seen << mb->windowTitle() + QStringLiteral(" | ") + mb->text();
        if (mb->text() != text)
            m_failures << QStringLiteral("box text \"%1\", expected \"%2\"").arg(mb->text(), text);
        if (mb->windowTitle() != caption)
            m_failures << QStringLiteral("box caption \"%1\", expected \"%2\"").arg(mb->windowTitle(), caption);
        QAbstractButton *b = mb->button(press);
        if (!b) {
            m_failures << QStringLiteral("box \"%1\" has no such button").arg(mb->text());
            mb->close();
            return;
        }
        b->click();
    }});
    return *this;
}

ModalScript &ModalScript::input(const QString &prompt, std::optional<QString> answer,
                                std::optional<QString> expectedInitial, const QString &caption)
{
    m_steps.append({[this, prompt, answer, expectedInitial, caption](QWidget *w) {
        auto *dlg = qobject_cast<QInputDialog *>(w);
        if (!dlg) {
            m_failures << QStringLiteral("expected input box \"%1\", got %2 \"%3\"")
                              .arg(prompt, QString::fromLatin1(w->metaObject()->className()),
                                   qobject_cast<QMessageBox *>(w) ? qobject_cast<QMessageBox *>(w)->text()
                                                                  : w->windowTitle());
            w->close();
            return;
        }
        m_seen << dlg->windowTitle() + QStringLiteral(" | ") + dlg->labelText();
        if (dlg->labelText() != prompt)
            m_failures << QStringLiteral("input prompt \"%1\", expected \"%2\"").arg(dlg->labelText(), prompt);
        if (dlg->windowTitle() != caption)
            m_failures << QStringLiteral("input caption \"%1\", expected \"%2\"").arg(dlg->windowTitle(), caption);
        // The initial text has to be read before setTextValue() replaces it; nullopt skips this
        // check.
        if (expectedInitial && dlg->textValue() != *expectedInitial)
            m_failures
                << QStringLiteral("input initial text \"%1\", expected \"%2\"").arg(dlg->textValue(), *expectedInitial);
        // An empty string is still an answer and is accepted; only nullopt cancels.
        if (answer) {
            dlg->setTextValue(*answer);
            dlg->accept();
        } else {
            dlg->reject();
        }
    }});
    return *this;
}

// The script checks and records nothing here. A widget that the action leaves open counts as
// handled and gets no further step.
ModalScript &ModalScript::custom(std::function<void(QWidget *)> action)
{
    m_steps.append({std::move(action)});
    return *this;
}

QString ModalScript::report() const
{
    QStringList lines = m_failures;
    // Tells a script that stopped early from one with failed checks, for example "2 of 3 steps
    // ran".
    if (m_next < m_steps.size())
        lines << QStringLiteral("%1 of %2 steps ran").arg(m_next).arg(m_steps.size());
    lines << QStringLiteral("seen: ") + m_seen.join(QStringLiteral("; "));
    return lines.join(QLatin1Char('\n'));
}

QString activeBoxText()
{
    auto *mb = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return mb ? mb->text() : QString();
}

void answerRetryBox(QWidget *w, const QString &failure, const QString &press)
{
    auto *box = qobject_cast<QMessageBox *>(w);
    QVERIFY(box);
    // The text is copied before the click, which may destroy the box. The text checks come after
    // it, because a failing QVERIFY2 returns at once and would leave the box open.
    const QString text = box->text();
    QAbstractButton *button = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (b->text() == press)
            button = b;
    QVERIFY(button);
    button->click();
    QVERIFY2(text.startsWith(failure), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Повторить запись?")), qPrintable(text));
}
