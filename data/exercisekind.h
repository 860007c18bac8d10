#pragma once

// The kinds of exercise, and the one place that names each in the answer
// log (the column Istoriya.Rezhim, whose rule lists the same names).

#include <QString>

enum class ExerciseKind { Ticket, Topic, Mistakes, Review, Marathon, Exam, Plan, Changes };

inline QString logName(ExerciseKind kind)
{
    switch (kind) {
    case ExerciseKind::Ticket:
        return QStringLiteral("bilet");
    case ExerciseKind::Topic:
    case ExerciseKind::Changes: // a release's changed questions, practised as a topic round
        return QStringLiteral("tema");
    case ExerciseKind::Mistakes:
        return QStringLiteral("oshibki");
    case ExerciseKind::Review:
        return QStringLiteral("povtor");
    case ExerciseKind::Marathon:
        return QStringLiteral("marafon");
    case ExerciseKind::Exam:
        return QStringLiteral("ekzamen");
    case ExerciseKind::Plan:
        return QStringLiteral("plan");
    }
    return {};
}
