#pragma once

// What the pages of one request work with: the signed-in learner's store
// (the desktop's own, on this request's connection), the bank's questions,
// and her exercise under way, kept in the table Veb_Sessiya between requests.

#include "data/connection.h"
#include "data/learnerstore.h"
#include "practice/session.h"
#include "web/service.h"

#include <QStringList>
#include <optional>

namespace web {

// One bank question as a page shows it.
struct Question {
    int id = 0, ticket = 0, position = 0, topic = 0;
    QString text, explanation;
    QStringList variants; // the ones not empty, in order: variant k is variants[k - 1]
    int right = 0;
    bool picture = false;
};
// Throws Error for a question the bank has not got.
Question questionOf(Connection &db, int id);

// Now, for the exam's clock: wall time, which a restart of the service keeps.
qint64 nowMs();

// The exercise under way, as kept: the session (the exam's verdict with
// it), what the last answer said (for the page that follows it), and the
// version a change must match.
struct Kept {
    ExerciseSession session;
    int version = 0;
    int lastPosition = 0; // the position last answered, 0: none to tell
    bool lastRight = false;
    int lastRightVariant = 0;
    QString extraNote; // "Допущена 1 ошибка. Дополнительно: ..." while the extras begin
};

class Learner {
public:
    explicit Learner(Caller &caller);
    Caller &caller;
    ConnectionStore store;

    // The exercise under way; none.
    std::optional<Kept> kept();
    // A new exercise replaces the one under way; a round that keeps the
    // answers given when left stores them first.
    void start(ExerciseSession session);
    // A change of the one read at `kept.version`; false when another page
    // changed it meanwhile (nothing is written then).
    bool save(Kept &kept);
    // The exercise left: the row goes.
    void drop();
    // Ticks every topic for a learner who has none yet, as a new learner's are.
    QVector<int> tickedQuestions();

private:
    QString stateOf(const Kept &k) const;
};

} // namespace web
