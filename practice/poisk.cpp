/*
 * Searches the loaded question bank as the user types and opens a hit in the question window. Each
 * change of the text runs fill, which rebuilds the list and m_found together, so that row n of the
 * list is the question whose ID is m_found[n]. openQuestion relies on that pairing to turn the
 * current row into an ID. The data module is used through a plain pointer and has to outlive the
 * dialog.
 */
#include "practice/poisk.h"
#include "data/text.h"
#include "kit/guard.h"
#include "kit/look.h"
#include "kit/messages.h"
#include "kit/placement.h"
#include "kit/searchfield.h"
#include "practice/question.h"
#include "practice/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TdlgPoisk::TdlgPoisk(TdmMain *dm, QWidget *owner) : QDialog(owner), m_dm(dm)
{
    setWindowTitle(applicationTitle());
    setAccessibleName(QStringLiteral("Поиск вопросов"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setPixelFont(this, 11);

    laPoisk = new QLabel(QStringLiteral("&Слова вопроса:"), this);
    edPoisk = new QLineEdit(this);
    edPoisk->setAccessibleName(QStringLiteral("Слова вопроса"));
    laPoisk->setBuddy(edPoisk);
    lvVoprosy = new QListWidget(this);
    lvVoprosy->setAccessibleName(QStringLiteral("Найденные вопросы"));
    lvVoprosy->setWordWrap(false);
    lvVoprosy->setTextElideMode(Qt::ElideRight);
    lvVoprosy->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // a long question ends in "…"
    buOtkryt = new QPushButton(QStringLiteral("&Открыть"), this);
    buClose = new QPushButton(QStringLiteral("Закрыть"), this);
    // Enter on a question found opens it once, by the list's own activation.
    for (QPushButton *b : {buOtkryt, buClose})
        b->setAutoDefault(false);

    auto *search = new QHBoxLayout;
    search->addWidget(laPoisk);
    search->addWidget(edPoisk, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(buOtkryt);
    buttons->addStretch();
    buttons->addWidget(buClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(lvVoprosy, 1);
    layout->addLayout(buttons);
    resize(720, 480);

    guardedConnect(edPoisk, &QLineEdit::textChanged, this, &TdlgPoisk::fill);
    guardedConnect(lvVoprosy, &QListWidget::itemActivated, this, &TdlgPoisk::openQuestion);
    // The button follows the current row, which is -1 when no question is selected.
    guardedConnect(lvVoprosy, &QListWidget::currentRowChanged, this,
                   [this](int row) { buOtkryt->setEnabled(row >= 0); });
    guardedConnect(buOtkryt, &QPushButton::clicked, this, &TdlgPoisk::openQuestion);
    connect(buClose, &QPushButton::clicked, this, &QDialog::reject);
    goOnToList(edPoisk, lvVoprosy);
    // The list starts empty and no row change has been signalled yet, so the button is disabled by
    // hand.
    buOtkryt->setEnabled(false);
    edPoisk->setFocus();
    centreOnOwner(this);
    fitOnScreen(this);
}

void TdlgPoisk::fill()
{
    const QString wanted = edPoisk->text();
    m_found.clear();
    lvVoprosy->clear();
    // Blank input ends here with an empty list, before the bank is read.
    if (wanted.trimmed().isEmpty()) {
        buOtkryt->setEnabled(false);
        return;
    }
    Dataset *bank = m_dm->qData;
    const Field *id = bank->fieldByName(QStringLiteral("ID"));
    const Field *ticket = bank->fieldByName(QStringLiteral("BILET"));
    const Field *position = bank->fieldByName(QStringLiteral("NomerPP"));
    const Field *question = bank->fieldByName(QStringLiteral("vopros"));
    for (int row = 0; row < bank->recordCount(); ++row) {
        const QString words = bank->valueAt(row, question).toString();
        // The answers are looked at only when the question's own text has no match; the loop stops
        // at the first variant that hits, so a question is listed once.
        bool hit = text::hasWordStart(words, wanted);
        for (int k = 1; k <= 5 && !hit; ++k)
            hit = text::hasWordStart(
                bank->valueAt(row, bank->fieldByName(QStringLiteral("variant%1").arg(k))).toString(), wanted);
        if (!hit)
            continue;
        // Added in the same pass as its list item, and only for a hit, to keep both in step. The
        // ID is kept because the question window finds its question by ID and may have the bank
        // read again.
        m_found << bank->valueAt(row, id).toInt();
        // The question's text is filled in last, so a %1 inside it is not taken for a placeholder.
        // Line breaks become spaces to keep the item on one line; the tooltip has the text as
        // written.
        const QString line = QStringLiteral("Билет %1, вопрос %2: %3")
                                 .arg(bank->valueAt(row, ticket).toInt())
                                 .arg(bank->valueAt(row, position).toInt())
                                 .arg(QString(words).replace(u'\n', u' '));
        auto *item = new QListWidgetItem(line, lvVoprosy);
        item->setToolTip(words);
    }
    lvVoprosy->setCurrentRow(m_found.isEmpty() ? -1 : 0);
    // Set directly as well, since going from no current row to no current row signals no change.
    buOtkryt->setEnabled(!m_found.isEmpty());
}

void TdlgPoisk::openQuestion()
{
    const int row = lvVoprosy->currentRow();
    // Activation and the button both lead here, and without a current row there is no ID to open.
    if (row < 0 || row >= m_found.size())
        return;
    TdlgMain question(m_dm, this);
    // Start fills the session and shows the question, so it comes before exec, which returns when
    // the window is closed.
    question.Start(ExerciseSession::ofQuestions(ExerciseKind::Topic, {m_found.at(row)}));
    question.exec();
}
