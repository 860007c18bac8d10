#include "users/progress.h"

#include <QDateTime>
#include <cmath>

int Progress::examsPassed() const
{
    return int(std::count_if(exams.begin(), exams.end(), [](const TdmMain::ExamRow &e) { return e.passed; }));
}

Progress progressOf(int user, const QString &name, const QDate &today)
{
    Progress p;
    p.name = name;
    QSet<int> bank;
    const Field *id = dmMain->qData->fieldByName(QStringLiteral("ID"));
    for (int row = 0; row < dmMain->qData->recordCount(); ++row)
        bank.insert(dmMain->qData->valueAt(row, id).toInt());
    p.bankSize = int(bank.size());

    // Each question's last answers, oldest first: the log, or for a question
    // the log does not know (an older file, an import) its last verdict alone.
    QHash<int, QList<bool>> answers = dmMain->RecentAnswers(user, 3);
    for (const auto &[question, wrong] : dmMain->LastVerdicts(user)) {
        if (!bank.contains(question))
            continue;
        ++p.answered;
        p.rightLast += !wrong;
        if (!answers.contains(question))
            answers[question] << wrong;
    }
    p.readiness = readiness::passProbability(bank, [&](int q) { return readiness::chanceRight(answers.value(q)); });
    QList<readiness::Day> counted;
    for (const TdmMain::DayCount &d : dmMain->AnswersPerDay(user, today.addDays(-29).toString(Qt::ISODate)))
        counted.append({readiness::dateOf(d.day), d.right, d.wrong});
    p.days = readiness::lastDays(counted, today);
    p.exams = dmMain->Exams(user);
    return p;
}

QString readinessText(double readiness)
{
    return QStringLiteral("Вероятность сдать экзамен: %1 %").arg(std::lround(readiness * 100));
}

QString coverageText(const Progress &p)
{
    return QStringLiteral("Отвечено вопросов: %1 из %2, верно в последний раз: %3")
        .arg(p.answered)
        .arg(p.bankSize)
        .arg(p.rightLast);
}
