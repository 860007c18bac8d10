/*
 * Lets the user pick one category: the constructor builds a radio button per entry, ask() runs the
 * dialog modally, and chosen() turns the checked button back into its category by index, so
 * rbKategoriya and m_categories must keep the same order.
 */
#include "users/kategoriya.h"
#include "ui_kategoriya.h"

#include "data/dmmain.h"
#include "kit/look.h"
#include "kit/messages.h"
#include "kit/placement.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TdlgKategoriya::TdlgKategoriya(QWidget *owner, const QStringList &categories, const QString &current)
    : QDialog(owner), m_categories(categories)
{
    // Only a local: the widgets it creates belong to the dialog and outlive it.
    Ui::TdlgKategoriya ui;
    ui.setupUi(this);
    laKategoriya = ui.laKategoriya;
    buOk = ui.buOk;
    buCancel = ui.buCancel;
    setWindowTitle(applicationTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setPixelFont(this, 11);
    // One radio button per installed bank, the buttons below them.
    const int rows = int(categories.size());
    // Two banks give a height of 64 + 44 + 8 = 116, with radio buttons at y 32 and 54 and OK and
    // Cancel at 80.
    setFixedSize(260, 64 + 22 * rows + 8);
    for (int i = 0; i < rows; ++i) {
        // The arrow keys move between them, as in any group of radio buttons.
        auto *rb = new QRadioButton(categoryTitle(categories.at(i)), this);
        rb->setObjectName(QStringLiteral("rbKategoriya%1").arg(i + 1));
        rb->setGeometry(20, 32 + 22 * i, 228, 20);
        // When current is not in the list the first button is checked, so OK still yields a
        // category.
        rb->setChecked(categories.at(i) == current || (i == 0 && !categories.contains(current)));
        rbKategoriya << rb;
    }
    for (QPushButton *b : {buOk, buCancel})
        b->move(b->x(), 36 + 22 * rows);
    connect(buOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QRadioButton *rb : std::as_const(rbKategoriya))
        if (rb->isChecked())
            rb->setFocus();
    centreOnOwner(this);
}

QString TdlgKategoriya::chosen() const
{
    for (int i = 0; i < rbKategoriya.size(); ++i)
        if (rbKategoriya.at(i)->isChecked())
            return m_categories.at(i);
    // No button is checked, as with an empty list; ask() then returns an empty string, distinct
    // from Cancel's nullopt.
    return {};
}

std::optional<QString> TdlgKategoriya::ask(QWidget *owner, const QStringList &categories, const QString &current)
{
    TdlgKategoriya dialog(owner, categories, current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}
