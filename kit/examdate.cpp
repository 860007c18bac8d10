/*
 * Edits an exam day that may be absent, using the field's minimum date as the mark for "none",
 * which the special value text shows in words. Setting and reading a day translate between a null
 * QDate and that minimum. Stepping, typing and opening the calendar each check for none first and
 * move to the start day. The dialog wraps such a field and returns the day chosen.
 */
#include "kit/examdate.h"

#include "kit/guard.h"
#include "kit/messages.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ExamDateEdit::ExamDateEdit(QWidget *parent) : QDateEdit(parent)
{
    // 1 January 2000 is given up as a real day: it reads back as none.
    setMinimumDate(QDate(2000, 1, 1));
    setMaximumDate(QDate(2100, 12, 31));
    setSpecialValueText(QStringLiteral("не задана"));
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setDate(minimumDate());
    // Works only after setCalendarPopup(true), without which calendarWidget() returns null.
    calendarWidget()->installEventFilter(this);
}

QDate ExamDateEdit::startDay()
{
    // Thirty days, not a calendar month: 10 March gives 9 April.
    return QDate::currentDate().addDays(30);
}

QDate ExamDateEdit::day() const
{
    return none() ? QDate() : date();
}

void ExamDateEdit::setDay(const QDate &day)
{
    // QDateEdit ignores an invalid date, so null must become the minimum here or the old day would
    // stay.
    setDate(day.isValid() ? day : minimumDate());
}

void ExamDateEdit::stepBy(int steps)
{
    // From none, Up gives the start, Down stays at none.
    if (none()) {
        // Any positive count lands on the start day itself; its size is not added.
        if (steps > 0)
            setDate(startDay());
        return;
    }
    QDateEdit::stepBy(steps);
}

void ExamDateEdit::keyPressEvent(QKeyEvent *event)
try {
    // A digit typed into "не задана" begins a date: the start's, its day
    // section taken by what follows.
    const QString text = event->text();
    if (none() && text.size() == 1 && text.front().isDigit()) {
        // Set before the base class sees the key: the same digit then replaces the selected day
        // section.
        setDate(startDay());
        setCurrentSection(DaySection);
        setSelectedSection(DaySection);
    }
    QDateEdit::keyPressEvent(event);
} catch (...) {
    handleCurrentException(this);
}

bool ExamDateEdit::eventFilter(QObject *watched, QEvent *event)
try {
    // The calendar of none opens on the start's month.
    if (watched == calendarWidget() && event->type() == QEvent::Show && none())
        calendarWidget()->setCurrentPage(startDay().year(), startDay().month());
    return QDateEdit::eventFilter(watched, event);
} catch (...) {
    handleCurrentException(this);
    return false;
}

std::optional<QDate> askExamDate(QWidget *parent, const QString &why)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(applicationTitle());
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(why, &dialog);
    text->setWordWrap(true);
    auto *edit = new ExamDateEdit(&dialog);
    edit->setDay(ExamDateEdit::startDay());
    auto *label = new QLabel(QStringLiteral("&Дата экзамена:"), &dialog);
    label->setBuddy(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(text);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
    edit->setSelectedSection(QDateTimeEdit::DaySection);
    // Ok on a field stepped back to none gives the same empty result as Cancel.
    if (dialog.exec() != QDialog::Accepted || !edit->day().isValid())
        return std::nullopt;
    return edit->day();
}
