#pragma once

// The kinds of exercise, and what tells them apart, one row each: the session,
// the question window, the topic window and the answer log read it here
// rather than switch on the kind.

#include <QString>

#include <array>
#include <cstddef>

// In the order the log's names came: the rule of Istoriya.Rezhim lists them so
// (data/schema.cpp builds it from the table below).
enum class ExerciseKind { Ticket, Topic, Exam, Mistakes, Review, Marathon, Plan, Changes, Favourites };

struct ExerciseKindTraits {
    ExerciseKind kind;
    // Its name in the answer log (the column Istoriya.Rezhim, whose rule
    // lists these names, each once, in this order).
    const char16_t *logName;
    // The words a window's title names it by ("Марафон, вопрос 3 из 20");
    // empty where the window keeps the base's title.
    const char16_t *title;
    // The topic window's mode that starts it (Trenirovka.Rezhim), or -1.
    int topicMode;
    // Left midway, it keeps the answers given (else nothing is stored before the finish).
    bool keepsAnswersWhenLeft;
    // The exam's way: on a clock, neither right nor wrong shown until the
    // verdict, the question's ticket and place kept to itself, and closing
    // asks until the verdict (else only while a question is unanswered).
    bool examRules;
    // What closing an unfinished one asks first.
    const char16_t *closeQuestion;
};

// clang-format off
inline constexpr std::array<ExerciseKindTraits, 9> exerciseKinds{{
    // kind                  log name     title                    mode  keeps  exam   close
    {ExerciseKind::Ticket,   u"bilet",   u"",                      -1,  false, false, u"Закрыть это окно? Ответы не будут записаны."},
    {ExerciseKind::Topic,    u"tema",    u"",                       0,  false, false, u"Закрыть это окно?"},
    {ExerciseKind::Exam,     u"ekzamen", u"Экзамен",               -1,  false, true,  u"Прервать экзамен?"},
    {ExerciseKind::Mistakes, u"oshibki", u"Работа над ошибками",    1,  true,  false, u"Закрыть это окно?"},
    {ExerciseKind::Review,   u"povtor",  u"Повторение",             2,  true,  false, u"Закрыть это окно?"},
    {ExerciseKind::Marathon, u"marafon", u"Марафон",                3,  true,  false, u"Закрыть это окно?"},
    {ExerciseKind::Plan,     u"plan",    u"План на сегодня",        4,  true,  false, u"Закрыть это окно?"},
    // A release's changed questions, practised and logged as a topic round.
    {ExerciseKind::Changes,  u"tema",    u"Изменения выпуска",      5,  true,  false, u"Закрыть это окно?"},
    {ExerciseKind::Favourites, u"izbrannoe", u"Избранное",          6,  true,  false, u"Закрыть это окно?"},
}};
// clang-format on

// The row of a kind: the table is in the enum's order.
constexpr const ExerciseKindTraits &traitsOf(ExerciseKind kind)
{
    return exerciseKinds[std::size_t(kind)];
}

constexpr bool kindsInOrder()
{
    for (std::size_t i = 0; i < exerciseKinds.size(); ++i)
        if (std::size_t(exerciseKinds[i].kind) != i)
            return false;
    return true;
}
static_assert(kindsInOrder(), "one row per kind, in the enum's order");

inline QString logName(ExerciseKind kind)
{
    return QString::fromUtf16(traitsOf(kind).logName);
}

// The kind the topic window's mode starts (mode 0..6).
constexpr ExerciseKind kindOfTopicMode(int mode)
{
    for (const ExerciseKindTraits &t : exerciseKinds)
        if (t.topicMode == mode)
            return t.kind;
    return ExerciseKind::Topic;
}
