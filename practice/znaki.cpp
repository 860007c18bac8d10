/*
 * Shows a searchable reference of road signs and markings, and a card for a single one. fill()
 * builds m_shown from the chosen category or the search text and gives the list one item per entry
 * in the same order, so openCard() can use the current row as an index into m_shown. Pictures come
 * from the sign store on demand, and those of the list are cached by id. A sign cited in a card's
 * description replaces the one shown, while openLink() opens a new card or shows fines. Both
 * windows restore their place when built and store it in done().
 */
#include "practice/znaki.h"
#include "data/text.h"
#include "kit/accessible.h"
#include "kit/guard.h"
#include "ui_znak.h"
#include "ui_znaki.h"

#include "kit/look.h"
#include "kit/messages.h"
#include "kit/pictures.h"
#include "kit/placement.h"
#include "kit/searchfield.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>
#include <functional>

namespace {

// A sign's picture is drawn when the list first shows it: a search that
// finds a hundred signs draws the few in view, not every picture.
class SignItem : public QListWidgetItem {
public:
    SignItem(const QString &number, QListWidget *list, std::function<QIcon()> icon)
        : QListWidgetItem(number, list), m_icon(std::move(icon))
    {
    }
    QVariant data(int role) const override
    {
        // The view asks for the decoration whenever it paints or measures the item, so the
        // callback runs often and has to be cheap on repeats; iconOf() sees to that with its
        // cache.
        return role == Qt::DecorationRole ? QVariant(m_icon()) : QListWidgetItem::data(role);
    }

private:
    std::function<QIcon()> m_icon;
};

// Places are stored per user; with no user there is no one to store them for.
void placeWindow(TdmMain &dm, QDialog *window, const QString &name)
{
    bool stored = false;
    // Without a user nothing is read and stored stays false, so the empty point is never used as a
    // position and the window is centred on its owner.
    const QPoint place = dm.qUsers->isEmpty() ? QPoint() : dm.places->read(dm.currentUser(), name, &stored);
    if (stored)
        moveToStored(window, place.x(), place.y());
    else
        centreOnOwner(window);
    // Runs for both cases, since a place stored on a larger screen or a centre near its edge could
    // leave part of the window out of view.
    fitOnScreen(window);
}

void storePlace(TdmMain &dm, QDialog *window, const QString &name)
{
    // The window closes even when storing its place fails; the error is shown.
    if (dm.qUsers->isEmpty())
        return;
    const QRect frame = window->frameGeometry();
    try {
        // The top goes first and the left second, the reverse of the x, y order used when the
        // place is read back.
        dm.places->write(dm.currentUser(), name, frame.top(), frame.left());
    } catch (...) {
        // The exception ends here, so that done() goes on to QDialog::done() and the window
        // closes.
        handleCurrentException(window);
    }
}

QString kindName(citations::Kind kind)
{
    // Every kind other than Sign is named as a marking, so a Fine must not be passed in.
    return kind == citations::Kind::Sign ? QStringLiteral("Знак") : QStringLiteral("Разметка");
}

} // namespace

QPixmap signPicture(TdmMain &dm, int id, QSize size)
{
    return svgPixmap(dm.signs->picture(id), size);
}

// ---------------------------------------------------------------- the reference

TdlgZnaki::TdlgZnaki(TdmMain *dm, QWidget *owner) : QDialog(owner), m_dm(dm)
{
    Ui::TdlgZnaki ui;
    ui.setupUi(this);
    setWindowTitle(applicationTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(720, 480);
    setPixelFont(this, 11);

    // The ui object is gone when the constructor ends, but the widgets are children of the dialog
    // and live as long as it does, so these pointers stay valid.
    laKategorii = ui.laKategorii;
    lbKategorii = ui.lbKategorii;
    laPoisk = ui.laPoisk;
    edPoisk = ui.edPoisk;
    lvZnaki = ui.lvZnaki;
    buKartochka = ui.buKartochka;
    buClose = ui.buClose;

    m_signs = m_dm->signs->all();
    QStringList categories;
    // Each category is taken at its first appearance, which keeps the order of the store rather
    // than an alphabetical one.
    for (const SignStore::Sign &s : std::as_const(m_signs))
        if (!categories.contains(s.category))
            categories << s.category;
    lbKategorii->addItems(categories);

    guardedConnect(lbKategorii, &QListWidget::currentRowChanged, this, &TdlgZnaki::fill);
    guardedConnect(edPoisk, &QLineEdit::textChanged, this, &TdlgZnaki::fill);
    guardedConnect(lvZnaki, &QListWidget::itemActivated, this, &TdlgZnaki::openCard);
    guardedConnect(lvZnaki, &QListWidget::currentRowChanged, this,
                   [this](int row) { buKartochka->setEnabled(row >= 0); });
    guardedConnect(buKartochka, &QPushButton::clicked, this, &TdlgZnaki::openCard);
    connect(buClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *find = new QShortcut(QKeySequence::Find, this);
    guardedConnect(find, &QShortcut::activated, edPoisk, [this] {
        edPoisk->setFocus();
        edPoisk->selectAll();
    });
    goOnToList(edPoisk, lvZnaki);

    // Comes after the connections, because the row change it causes is what fills the sign list
    // for the first time.
    lbKategorii->setCurrentRow(0);
    lbKategorii->setFocus();
    placeWindow(*m_dm, this, QStringLiteral("znaki"));
}

bool TdlgZnaki::matches(const SignStore::Sign &sign, const QString &search)
{
    // A blank search matches every sign, since any number starts with an empty string; fill()
    // therefore handles that case before it calls this.
    return sign.number.startsWith(search.trimmed().toLower()) || text::hasWordStart(sign.title, search) ||
           text::hasWordStart(sign.description, search);
}

void TdlgZnaki::fill()
{
    const QString search = edPoisk->text();
    const QString category = lbKategorii->currentItem() ? lbKategorii->currentItem()->text() : QString();
    m_shown.clear();
    QList<SignStore::Sign> byWord; // found by a word: after those found by number
    for (const SignStore::Sign &s : std::as_const(m_signs)) {
        // A blank search shows the chosen category alone; any other text looks through all
        // categories. For "3.2", signs numbered 3.2 and 3.20 go straight into m_shown, while one
        // that only mentions the text in its title or description waits in byWord. Both groups
        // keep the store's order.
        if (search.trimmed().isEmpty()) {
            if (s.category == category)
                m_shown << s;
        } else if (s.number.startsWith(search.trimmed()))
            m_shown << s;
        else if (matches(s, search))
            byWord << s;
    }
    m_shown << byWord;
    lvZnaki->clear();
    for (const SignStore::Sign &s : std::as_const(m_shown)) {
        // The list owns the item and deletes it in clear(). The callback keeps a copy of the id,
        // not a reference to s, because it runs long after this loop has ended.
        auto *item = new SignItem(s.number, lvZnaki, [this, id = s.id] { return iconOf(id); });
        // Number 3.27 without a title reads "Знак 3.27"; with a title it reads as the number
        // followed by the title.
        const QString name = s.title.isEmpty() ? kindName(s.kind) + u' ' + s.number : s.number + u' ' + s.title;
        item->setToolTip(name);
        item->setData(Qt::AccessibleTextRole, name);
    }
    lvZnaki->setCurrentRow(m_shown.isEmpty() ? -1 : 0);
    // Set directly as well, because currentRowChanged() is emitted only when the row really
    // changes, as it does not from -1 to -1.
    buKartochka->setEnabled(!m_shown.isEmpty());
}

QIcon TdlgZnaki::iconOf(int id)
{
    auto it = m_icons.find(id);
    if (it == m_icons.end()) {
        const QPixmap picture = signPicture(*m_dm, id, QSize(48, 48));
        // A sign without a picture is cached too, as an empty icon, so the store is not asked for
        // it again at each paint.
        it = m_icons.insert(id, picture.isNull() ? QIcon() : QIcon(picture));
    }
    return *it;
}

void TdlgZnaki::openCard()
{
    const int row = lvZnaki->currentRow();
    // With an empty list the current row is -1, and activating it must not index m_shown.
    if (row < 0 || row >= m_shown.size())
        return;
    TdlgZnak card(m_dm, this, m_shown.at(row));
    card.exec();
}

void TdlgZnaki::openLink(TdmMain *dm, QWidget *owner, const QString &link)
{
    const auto target = citations::target(link);
    if (!target)
        return;
    // Fines have no card and go to a message box. A link that cannot be read, or that names a sign
    // the store does not have, does nothing.
    if (target->first == citations::Kind::Fine) {
        showFines(dm, target->second);
        return;
    }
    const std::optional<SignStore::Sign> sign = dm->signs->find(target->first, target->second);
    if (!sign)
        return;
    TdlgZnak card(dm, owner, *sign);
    card.exec();
}

void TdlgZnaki::showFines(TdmMain *dm, const QString &key)
{
    const QList<SignStore::Fine> fines = dm->signs->fines(key);
    QStringList parts;
    for (const SignStore::Fine &f : fines)
        parts << QStringLiteral("Статья %1\n%2\nНаказание: %3").arg(f.article, f.text, f.penalty);
    // A key without fines opens no box at all rather than an empty one.
    if (!parts.isEmpty())
        showMessage(parts.join(QStringLiteral("\n\n")));
}

void TdlgZnaki::done(int result)
{
    // OK, Esc and the close button all end in done(), so the place is stored here once, while the
    // window still has its final geometry.
    storePlace(*m_dm, this, QStringLiteral("znaki"));
    QDialog::done(result);
}

// ---------------------------------------------------------------- the card

TdlgZnak::TdlgZnak(TdmMain *dm, QWidget *owner, const SignStore::Sign &sign) : QDialog(owner), m_dm(dm)
{
    Ui::TdlgZnak ui;
    ui.setupUi(this);
    setWindowTitle(applicationTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(480, 420);
    setPixelFont(this, 11);

    imKartinka = ui.imKartinka;
    laNomer = ui.laNomer;
    laNazvanie = ui.laNazvanie;
    tbOpisanie = ui.tbOpisanie;
    buOk = ui.buOk;
    setPixelFont(laNomer, 15);
    setPixelFont(laNazvanie, 13);
    for (QLabel *l : {laNomer, laNazvanie}) {
        // Bold is added to a copy of the font just set, so the pixel sizes 15 and 13 are kept.
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }
    setPixelFont(tbOpisanie, 13);
    connect(buOk, &QPushButton::clicked, this, &QDialog::accept);
    // A sign the description cites opens in this card.
    guardedConnect(tbOpisanie, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const auto target = citations::target(url.toString());
        if (const auto next = target ? m_dm->signs->find(target->first, target->second) : std::nullopt)
            showSign(*next);
    });

    // The card is still hidden here, so showSign() sets its texts without announcing them.
    showSign(sign);
    buOk->setFocus();
    placeWindow(*m_dm, this, QStringLiteral("znak"));
}

void TdlgZnak::showSign(const SignStore::Sign &sign)
{
    const QPixmap picture = signPicture(*m_dm, sign.id, QSize(160, 160));
    // A label holds either text or a pixmap, and setting one drops the other, so nothing of the
    // previous sign's picture remains.
    if (picture.isNull())
        imKartinka->setText(QStringLiteral("Рисунка нет"));
    else
        imKartinka->setPixmap(picture);
    imKartinka->setAccessibleName(QStringLiteral("Рисунок: %1 %2").arg(kindName(sign.kind).toLower(), sign.number));
    laNomer->setText(kindName(sign.kind) + u' ' + sign.number);
    // A sign without a title shows its category, so the line under the number is not left blank.
    laNazvanie->setText(sign.title.isEmpty() ? sign.category : sign.title);
    tbOpisanie->setHtml(m_dm->signs->linked(sign.description));
    // The card heard whole: its number and name, then its description.
    const QString heard = laNomer->text() + QStringLiteral(". ") + laNazvanie->text();
    setAccessibleName(heard);
    // Read back from the browser after setHtml(), so the spoken text has the links' words but no
    // markup.
    setAccessibleDescription(tbOpisanie->toPlainText());
    tbOpisanie->setAccessibleName(QStringLiteral("Описание"));
    if (isVisible()) // another sign, opened from this card's description
        announce(this, heard + QStringLiteral(". ") + tbOpisanie->toPlainText());
}

void TdlgZnak::done(int result)
{
    storePlace(*m_dm, this, QStringLiteral("znak"));
    QDialog::done(result);
}
