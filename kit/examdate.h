#pragma once

// The exam day as a learner sets it: a date field whose first day stands for
// none ("не задана"). Typing, Up and the calendar start from a month ahead,
// not from that first day.

#include <QDateEdit>
#include <optional>

class ExamDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit ExamDateEdit(QWidget *parent = nullptr);
    // The day shown, or null for none.
    QDate day() const;
    void setDay(const QDate &day);
    // Where typing, Up and the calendar start from "не задана".
    static QDate startDay();

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool none() const { return date() == minimumDate(); }
};

// "Дата экзамена": asks for the day in a small window of its own (starting
// a month ahead); none for Cancel.
std::optional<QDate> askExamDate(QWidget *parent, const QString &why);
