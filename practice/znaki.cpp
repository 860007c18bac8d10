#include "practice/znaki.h"

#include "kit/look.h"
#include "kit/messages.h"
#include "kit/pictures.h"
#include "kit/placement.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>

namespace {

QString folded(const QString &text)
{
    return text.toLower().replace(u'ё', u'е');
}

// Places are stored per user; with no user there is no one to store them for.
void placeWindow(QDialog *window, const QString &name)
{
    bool stored = false;
    const QPoint place = dmMain->qUsers->isEmpty() ? QPoint() : dmMain->places->read(dmMain->currentUser(), name, &stored);
    if (stored)
        moveToStored(window, place.x(), place.y());
    else
        centreOnOwner(window);
}

void storePlace(QDialog *window, const QString &name)
{
    // The window closes even when storing its place fails; the error is shown.
    if (dmMain->qUsers->isEmpty())
        return;
    const QRect frame = window->frameGeometry();
    try {
        dmMain->places->write(dmMain->currentUser(), name, frame.top(), frame.left());
    } catch (const std::exception &e) {
        handleApplicationException(window, e);
    }
}

QString kindName(citations::Kind kind)
{
    return kind == citations::Kind::Sign ? QStringLiteral("Знак") : QStringLiteral("Разметка");
}

} // namespace

QPixmap signPicture(int id, QSize size)
{
    return svgPixmap(dmMain->signs->picture(id), size);
}

// ---------------------------------------------------------------- the reference

TdlgZnaki::TdlgZnaki(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgZnaki"));
    setWindowTitle(applicationTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(720, 480);
    setPixelFont(this, 11);

    laKategorii = new QLabel(QStringLiteral("&Разделы:"), this);
    laKategorii->setObjectName(QStringLiteral("laKategorii"));
    laKategorii->setGeometry(8, 8, 220, 16);
    lbKategorii = new QListWidget(this);
    lbKategorii->setObjectName(QStringLiteral("lbKategorii"));
    lbKategorii->setGeometry(8, 28, 220, 412);
    lbKategorii->setWordWrap(true);
    lbKategorii->setAccessibleName(QStringLiteral("Разделы"));
    laKategorii->setBuddy(lbKategorii);

    laPoisk = new QLabel(QStringLiteral("&Поиск:"), this);
    laPoisk->setObjectName(QStringLiteral("laPoisk"));
    laPoisk->setGeometry(236, 8, 60, 16);
    edPoisk = new QLineEdit(this);
    edPoisk->setObjectName(QStringLiteral("edPoisk"));
    edPoisk->setGeometry(296, 5, 416, 21);
    edPoisk->setPlaceholderText(QStringLiteral("номер или слово из названия или описания"));
    edPoisk->setClearButtonEnabled(true);
    edPoisk->setAccessibleName(QStringLiteral("Поиск"));
    laPoisk->setBuddy(edPoisk);

    lvZnaki = new QListWidget(this);
    lvZnaki->setObjectName(QStringLiteral("lvZnaki"));
    lvZnaki->setGeometry(236, 32, 476, 408);
    lvZnaki->setViewMode(QListView::IconMode);
    lvZnaki->setIconSize(QSize(48, 48));
    lvZnaki->setGridSize(QSize(74, 76));
    lvZnaki->setResizeMode(QListView::Adjust);
    lvZnaki->setMovement(QListView::Static);
    lvZnaki->setUniformItemSizes(true);
    lvZnaki->setWordWrap(true);
    lvZnaki->setAccessibleName(QStringLiteral("Знаки"));

    buKartochka = new QPushButton(QStringLiteral("&Карточка"), this);
    buKartochka->setObjectName(QStringLiteral("buKartochka"));
    buKartochka->setGeometry(236, 448, 100, 23);
    buKartochka->setToolTip(QStringLiteral("Enter"));
    buClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buClose->setObjectName(QStringLiteral("buClose"));
    buClose->setGeometry(612, 448, 100, 23);
    for (QPushButton *b : {buKartochka, buClose})
        b->setAutoDefault(false);

    m_signs = dmMain->signs->all();
    QStringList categories;
    for (const SignStore::Sign &s : std::as_const(m_signs))
        if (!categories.contains(s.category))
            categories << s.category;
    lbKategorii->addItems(categories);

    connect(lbKategorii, &QListWidget::currentRowChanged, this, &TdlgZnaki::fill);
    connect(edPoisk, &QLineEdit::textChanged, this, &TdlgZnaki::fill);
    connect(lvZnaki, &QListWidget::itemActivated, this, &TdlgZnaki::openCard);
    connect(lvZnaki, &QListWidget::currentRowChanged, this, [this](int row) { buKartochka->setEnabled(row >= 0); });
    connect(buKartochka, &QPushButton::clicked, this, &TdlgZnaki::openCard);
    connect(buClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, edPoisk, [this] {
        edPoisk->setFocus();
        edPoisk->selectAll();
    });
    edPoisk->installEventFilter(this);

    lbKategorii->setCurrentRow(0);
    lbKategorii->setFocus();
    placeWindow(this, QStringLiteral("znaki"));
}

bool TdlgZnaki::matches(const SignStore::Sign &sign, const QString &search)
{
    const QString wanted = folded(search.trimmed());
    if (wanted.isEmpty())
        return true;
    if (sign.number.startsWith(wanted))
        return true;
    const QRegularExpression word(QStringLiteral("(?<![\\p{L}\\d])") + QRegularExpression::escape(wanted),
                                  QRegularExpression::UseUnicodePropertiesOption);
    return folded(sign.title).contains(word) || folded(sign.description).contains(word);
}

void TdlgZnaki::fill()
{
    const QString search = edPoisk->text();
    const QString category = lbKategorii->currentItem() ? lbKategorii->currentItem()->text() : QString();
    m_shown.clear();
    QList<SignStore::Sign> byWord; // found by a word: after those found by number
    for (const SignStore::Sign &s : std::as_const(m_signs)) {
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
        auto *item = new QListWidgetItem(iconOf(s), s.number, lvZnaki);
        const QString name = s.title.isEmpty() ? kindName(s.kind) + u' ' + s.number : s.number + u' ' + s.title;
        item->setToolTip(name);
        item->setData(Qt::AccessibleTextRole, name);
    }
    lvZnaki->setCurrentRow(m_shown.isEmpty() ? -1 : 0);
    buKartochka->setEnabled(!m_shown.isEmpty());
}

QIcon TdlgZnaki::iconOf(const SignStore::Sign &sign)
{
    auto it = m_icons.find(sign.id);
    if (it == m_icons.end()) {
        const QPixmap picture = signPicture(sign.id, QSize(48, 48));
        it = m_icons.insert(sign.id, picture.isNull() ? QIcon() : QIcon(picture));
    }
    return *it;
}

void TdlgZnaki::openCard()
{
    const int row = lvZnaki->currentRow();
    if (row < 0 || row >= m_shown.size())
        return;
    TdlgZnak card(this, m_shown.at(row));
    card.exec();
}

void TdlgZnaki::openLink(QWidget *owner, const QString &link)
{
    const auto target = citations::target(link);
    if (!target)
        return;
    const std::optional<SignStore::Sign> sign = dmMain->signs->find(target->first, target->second);
    if (!sign)
        return;
    TdlgZnak card(owner, *sign);
    card.exec();
}

bool TdlgZnaki::eventFilter(QObject *watched, QEvent *event)
{
    // From the search field, Down and Enter go on to what it found.
    if (watched == edPoisk && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            lvZnaki->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdlgZnaki::done(int result)
{
    storePlace(this, QStringLiteral("znaki"));
    QDialog::done(result);
}

// ---------------------------------------------------------------- the card

TdlgZnak::TdlgZnak(QWidget *owner, const SignStore::Sign &sign) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgZnak"));
    setWindowTitle(applicationTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(480, 420);
    setPixelFont(this, 11);

    imKartinka = new QLabel(this);
    imKartinka->setObjectName(QStringLiteral("imKartinka"));
    imKartinka->setGeometry(8, 8, 160, 160);
    imKartinka->setAlignment(Qt::AlignCenter);
    laNomer = new QLabel(this);
    laNomer->setObjectName(QStringLiteral("laNomer"));
    laNomer->setGeometry(176, 8, 296, 24);
    setPixelFont(laNomer, 15);
    laNazvanie = new QLabel(this);
    laNazvanie->setObjectName(QStringLiteral("laNazvanie"));
    laNazvanie->setGeometry(176, 36, 296, 132);
    setPixelFont(laNazvanie, 13);
    for (QLabel *l : {laNomer, laNazvanie}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }
    laNazvanie->setWordWrap(true);
    laNazvanie->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel *l : {laNomer, laNazvanie})
        l->setTextFormat(Qt::PlainText);
    tbOpisanie = new QTextBrowser(this);
    tbOpisanie->setObjectName(QStringLiteral("tbOpisanie"));
    tbOpisanie->setGeometry(8, 176, 464, 204);
    setPixelFont(tbOpisanie, 13);
    tbOpisanie->setOpenLinks(false);
    tbOpisanie->setAccessibleName(QStringLiteral("Описание"));
    buOk = new QPushButton(QStringLiteral("OK"), this);
    buOk->setObjectName(QStringLiteral("buOk"));
    buOk->setGeometry(372, 388, 100, 23);
    buOk->setDefault(true);
    connect(buOk, &QPushButton::clicked, this, &QDialog::accept);
    // A sign the description cites opens in this card.
    connect(tbOpisanie, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const auto target = citations::target(url.toString());
        if (const auto next = target ? dmMain->signs->find(target->first, target->second) : std::nullopt)
            showSign(*next);
    });

    showSign(sign);
    buOk->setFocus();
    placeWindow(this, QStringLiteral("znak"));
}

void TdlgZnak::showSign(const SignStore::Sign &sign)
{
    const QPixmap picture = signPicture(sign.id, QSize(160, 160));
    if (picture.isNull())
        imKartinka->setText(QStringLiteral("Рисунка нет"));
    else
        imKartinka->setPixmap(picture);
    imKartinka->setAccessibleName(QStringLiteral("Рисунок: %1 %2").arg(kindName(sign.kind).toLower(), sign.number));
    laNomer->setText(kindName(sign.kind) + u' ' + sign.number);
    laNazvanie->setText(sign.title.isEmpty() ? sign.category : sign.title);
    tbOpisanie->setHtml(dmMain->signs->linked(sign.description));
}

void TdlgZnak::done(int result)
{
    storePlace(this, QStringLiteral("znak"));
    QDialog::done(result);
}
