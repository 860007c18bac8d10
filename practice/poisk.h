#pragma once

#include "data/dmmain.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The search of the bank's questions by their words: the question's text or
// an answer holding the words at a word's start, case and ё aside (as the
// signs' reference searches). Enter or a double click opens the question
// found in the question window, as a round of one. Ctrl+F in the topic
// window opens it.
class TdlgPoisk : public QDialog {
    Q_OBJECT
public:
    TdlgPoisk(TdmMain *dm, QWidget *owner);

    QLabel *laPoisk;
    QLineEdit *edPoisk;
    QListWidget *lvVoprosy;
    QPushButton *buOtkryt;
    QPushButton *buClose;

    // The IDs of the questions found, in the bank's order.
    QList<int> found() const { return m_found; }
    void openQuestion();

private:
    void fill();
    TdmMain *m_dm;
    QList<int> m_found;
};
