#pragma once

// The choice of questions for one exercise of the topic window's modes, for
// a learner named by ID through a store: what each mode offers, how many it
// holds, and the words shown when it holds none. What it asks the learner on
// the way (a new marathon, the exam day) it asks through the functions it is
// given.

#include "data/learnerstore.h"
#include "practice/draw.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

class QuestionChoice {
public:
    enum Mode { Random, Mistakes, Review, Marathon, Plan, Changes, Favourites, ModeCount };
    static constexpr int exerciseSize = 20;

    // ticked: the ticked topics' questions, in the list's order; draw makes
    // the draw of a random round and of a new marathon pass.
    QuestionChoice(LearnerStore &store, int user, const QVector<int> &ticked, const QDate &today,
                   std::function<UniformDraw()> draw);

    // The Yes/No question; the exam day asked for, none when the learner
    // declined. Without them the answer is No and none.
    std::function<bool(const QString &question)> confirm;
    std::function<std::optional<QDate>(const QString &why)> askExamDate;

    // The questions of the mode for one exercise; none, with the words to
    // show instead in `none` (empty: nothing to show, the learner declined).
    QVector<int> questionsOf(Mode mode, QString *none);
    // How many questions each mode holds now, as its button says, and the
    // marathon's progress in words.
    struct Counts {
        std::array<int, ModeCount> modes{};
        QString marathon;
    };
    Counts counts();

private:
    struct MarathonPass {
        QVector<int> order;
        QSet<int> allowed, done;
    };
    // Peek reads the pass as it stands; Begin makes one when there is none;
    // Restart makes a new one.
    enum class PassStart { Peek, Begin, Restart };
    MarathonPass marathonPass(PassStart start);
    // Today's plan toward the learner's exam day; none without a day ahead.
    std::optional<QVector<int>> todaysPlan(const MemoryStore::Learner &known);
    // The marked questions in the order of their rounds.
    QList<int> favouritesInTurn(const MemoryStore::Learner &known);

    LearnerStore &m_store;
    int m_user;
    QVector<int> m_ticked;
    QSet<int> m_tickedSet;
    QDate m_today;
    std::function<UniformDraw()> m_draw;
};
