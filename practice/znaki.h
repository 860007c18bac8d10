#pragma once

#include "data/dmmain.h"

#include <QDialog>
#include <QHash>
#include <QIcon>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

// The reference of road signs and markings: the categories as the data set
// orders them, the signs of the chosen one as pictures with their numbers,
// a search by number or by a word of title or description. Enter or a
// double click opens a sign's card. F2 in the user list and in the question
// window opens it, when the bank has the reference.
class TdlgZnaki : public QDialog {
    Q_OBJECT
    // The data module, handed in by whoever opens the window; none in some tests.
    TdmMain *const m_dm;

public:
    TdlgZnaki(TdmMain *dm, QWidget *owner);

    QLabel *laKategorii;
    QListWidget *lbKategorii;
    QLabel *laPoisk;
    QLineEdit *edPoisk;
    QListWidget *lvZnaki;
    QPushButton *buKartochka;
    QPushButton *buClose;

    // The signs shown now, in their order: the chosen category's, or what
    // the search finds in all of them.
    QList<SignStore::Sign> shownSigns() const { return m_shown; }
    void openCard();

    // Opens the card of a link made by SignStore::linked ("znak:3.27"), or
    // the fines of an article ("shtraf:12.7%20…").
    static void openLink(TdmMain *dm, QWidget *owner, const QString &link);
    // The fines of an article or its part ("12.7 ч. 2"), in a message box.
    static void showFines(TdmMain *dm, const QString &key);
    // Whether a sign matches the search text: a number that starts with it,
    // or a title or description holding it as a word's start (case and ё aside).
    static bool matches(const SignStore::Sign &sign, const QString &search);

protected:
    void done(int result) override;

private:
    void fill();
    QIcon iconOf(int id);
    QList<SignStore::Sign> m_signs;
    QList<SignStore::Sign> m_shown;
    QHash<int, QIcon> m_icons;
};

// A sign's card: the large picture, the number and title, the description
// as text whose own citations are links too. OK closes it.
class TdlgZnak : public QDialog {
    Q_OBJECT
    TdmMain *const m_dm;

public:
    TdlgZnak(TdmMain *dm, QWidget *owner, const SignStore::Sign &sign);

    QLabel *imKartinka;
    QLabel *laNomer;
    QLabel *laNazvanie;
    QTextBrowser *tbOpisanie;
    QPushButton *buOk;

    void showSign(const SignStore::Sign &sign);

protected:
    void done(int result) override;
};

// The picture of a sign fitted into size (at the screen's pixel ratio); a
// null pixmap when it has none.
QPixmap signPicture(TdmMain &dm, int id, QSize size);
