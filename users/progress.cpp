#include "users/progress.h"

#include "practice/memory.h"

#include <QDateTime>
#include <cmath>

void Progress::setExamDate(const QDate &day)
{
    examDate = day;
    // The chance on the exam day if the learner does nothing more; a day gone
    // by, or none, is today.
    const QDate on = day.isValid() && day > today ? day : today;
    readiness = readiness::passProbability(bank, [&](int q) { return memory::recallOn(memories.value(q), on, prior, fit); });
    QVector<int> ids(bank.begin(), bank.end());
    std::sort(ids.begin(), ids.end());
    const std::optional<QVector<int>> plan = review::planForToday(log, ids, today, day, fit);
    planToday = plan ? std::optional(int(plan->size())) : std::nullopt;
}

int Progress::examsPassed() const
{
    return int(std::count_if(exams.begin(), exams.end(), [](const ExamStore::Exam &e) { return e.passed; }));
}

Progress progressOf(int user, const QString &name, const QDate &today)
{
    Progress p;
    p.name = name;
    p.today = today;
    for (int id : dmMain->BankQuestionIds())
        p.bank.insert(id);
    p.bankSize = int(p.bank.size());

    // Each question's memory from its answers in the log; the learner's own
    // first answers give the chance of one never met.
    QHash<int, memory::State> &states = p.memories;
    int firstRight = 0, firstAnswers = 0;
    const QHash<int, QList<AnswerLog::Verdict>> history = dmMain->answerLog->history(user);
    p.log = review::logOf(history);
    QList<QList<memory::Answer>> histories;
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
        QList<memory::Answer> answers;
        for (const AnswerLog::Verdict &v : it.value())
            answers.append({readiness::dateOf(v.when), !v.wrong}); // a damaged date is skipped
        states.insert(it.key(), memory::replay(answers));
        histories << answers;
        if (!it.value().isEmpty()) {
            ++firstAnswers;
            firstRight += !it.value().first().wrong;
        }
    }
    p.prior = memory::firstAnswerPrior(firstRight, firstAnswers);
    p.fit = memory::fitForgetting(histories);
    // A verdict the log does not know (an older file, an import) counts as
    // one answer a month ago.
    for (const auto &[question, wrong] : dmMain->answerLog->lastVerdicts(user)) {
        if (!p.bank.contains(question))
            continue;
        ++p.answered;
        p.rightLast += !wrong;
        if (!states.contains(question))
            states.insert(question, memory::replay({{today.addDays(-30), !wrong}}));
    }
    p.setExamDate(dmMain->ExamDate(user));
    QList<readiness::Day> counted;
    for (const AnswerLog::DayCount &d : dmMain->answerLog->perDay(user, today.addDays(-29).toString(Qt::ISODate)))
        counted.append({readiness::dateOf(d.day), d.right, d.wrong});
    p.days = readiness::lastDays(counted, today);
    p.exams = dmMain->exams->list(user);
    return p;
}

QString readinessText(double readiness, const QDate &examDate, const QDate &today)
{
    const long percent = std::lround(readiness * 100);
    if (!examDate.isValid())
        return QStringLiteral("Вероятность сдать экзамен: %1 %").arg(percent);
    const QString day = examDate.toString(QStringLiteral("dd.MM.yyyy"));
    if (examDate < today)
        return QStringLiteral("Вероятность сдать экзамен: %1 % (дата экзамена %2 прошла)").arg(percent).arg(day);
    return QStringLiteral("Вероятность сдать экзамен %1: %2 %").arg(day).arg(percent);
}

QString readinessText(const Progress &p)
{
    return readinessText(p.readiness, p.examDate, p.today);
}

QString planText(const Progress &p)
{
    return p.planToday ? QStringLiteral("План на сегодня: вопросов: %1").arg(*p.planToday) : QString();
}

QString coverageText(const Progress &p)
{
    return QStringLiteral("Отвечено вопросов: %1 из %2, верно в последний раз: %3")
        .arg(p.answered)
        .arg(p.bankSize)
        .arg(p.rightLast);
}
