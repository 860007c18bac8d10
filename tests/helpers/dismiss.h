#pragma once

// Answers every message box and input box as soon as it shows, for programs
// that run the real code without a person at the keyboard (crash children,
// fuzz targets). A message box gets its default button, an input box Cancel.
// The texts are kept, in order.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class BoxDismisser : public QObject {
public:
    BoxDismisser() { qApp->installEventFilter(this); }
    ~BoxDismisser() override { qApp->removeEventFilter(this); }

    QStringList texts;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(watched)) {
            texts << box->text();
            QPointer<QMessageBox> b(box);
            QTimer::singleShot(0, box, [b] {
                if (!b)
                    return;
                QAbstractButton *press = b->defaultButton();
                if (!press && !b->buttons().isEmpty())
                    press = b->buttons().first();
                if (press)
                    press->click();
                else
                    b->reject();
            });
        } else if (auto *input = qobject_cast<QInputDialog *>(watched)) {
            texts << input->labelText();
            QPointer<QInputDialog> d(input);
            QTimer::singleShot(0, input, [d] {
                if (d)
                    d->reject();
            });
        }
        return false;
    }
};
