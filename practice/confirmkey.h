#pragma once

#include <QChar>
#include <QDialog>
#include <memory>

class QKeyEvent;
class QLabel;
namespace Ui {
class dlgConfirmKey;
}

// The character a key press types: Esc counts as character 27; a key that
// types nothing (Shift, arrows, F-keys) gives a null character.
QChar typedCharacter(const QKeyEvent &event);

// Asks for a typed key once more: the first character typed is kept in
// PressedKey and closes the dialog; a click on it, or closing it, ends it
// with PressedKey still 0.
class TdlgConfirmKey : public QDialog {
    Q_OBJECT
public:
    explicit TdlgConfirmKey(QWidget *owner);
    ~TdlgConfirmKey() override;

    QLabel *laKey;
    QLabel *Label1;
    QChar PressedKey;

    void FormKeyPress(QChar key);
    void Label1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::dlgConfirmKey> ui;
};
