/*
 * Runs an exercise across separate requests: the start handlers choose questions and put a session
 * in the learner's row, the question page renders what the row holds, and each POST changes it and
 * redirects back to that page. The handlers keep nothing in memory in between; they read and write
 * the session through Learner. Answering, moving on and leaving first go through keptAt, which
 * turns away a form whose position is no longer the current one. An exam must be put through
 * examNext before its session is looked at, since the clock alone can decide it.
 */
#include "data/dataset.h"
#include "data/errors.h"
#include "practice/choice.h"
#include "web/html.h"
#include "web/pages/learner.h"
#include "web/pages/pages.h"

namespace web {

namespace {

// The hidden p carries the position the page was rendered for, and keptAt compares it when the
// button is pressed. Only the caption is escaped: action and classes go in as they are, so they
// must be plain literals.
std::string button(const char *action, const Caller &caller, const QString &caption, int position,
                   const char *classes = "", bool focused = false)
{
    // The first character of classes is read to see whether there are any, so "" leaves the
    // attribute out and a null pointer must not be passed.
    return html::form(action, caller.csrf,
                      "<input type=\"hidden\" name=\"p\" value=\"" + std::to_string(position) +
                          "\"><button type=\"submit\"" +
                          (*classes ? std::string(" class=\"") + classes + "\"" : std::string()) +
                          (focused ? " autofocus" : "") + ">" + html::escape(caption) + "</button>",
                      " class=\"inline\"");
}

// The exercise's end: its one store (the exam's with its verdict).
void finish(Learner &l, Kept &k, const std::optional<exam::Decision> &decision = std::nullopt)
{
    // Results are stored before the row is saved: if storing throws, the row keeps its earlier
    // state and the exercise can be finished again. The session's token, set in Learner::start,
    // keeps a second run from storing twice.
    k.session.store(l.store, l.caller.learner, decision, nowMs());
    l.save(k);
}

// What the exam does next, after an answer or on a page shown: its verdict
// stored once decided (the clock may have run out while nobody asked), or
// its extra questions added. Whether it was decided.
bool examNext(Learner &l, Kept &k)
{
    // False does not mean the exam still runs: a practice round and an exam finished earlier give
    // false too. Callers therefore check finished() themselves.
    if (!k.session.isExam() || k.session.finished())
        return false;
    const ExerciseSession::ExamStep step = k.session.examNext(nowMs());
    switch (step.kind) {
    case ExerciseSession::ExamStep::Kind::Decided:
        // After true the session has been both stored and saved, so the caller has nothing left to
        // save.
        finish(l, k, step.decision);
        return true;
    case ExerciseSession::ExamStep::Kind::Extras:
        // The note is set and saved together with the added questions. A caller that emptied
        // extraNote beforehand can tell from it, after a false, that the save has been done.
        k.extraNote = ExerciseSession::extraText(int(step.extraBlocks.size()));
        l.save(k);
        return false;
    case ExerciseSession::ExamStep::Kind::Open:
        break;
    }
    return false;
}

QString placeOf(const ExerciseSession &s, const Question &q)
{
    const QString of = QStringLiteral("вопрос %1 из %2").arg(s.position).arg(s.exercise.Count);
    // Where the session does not show a question's place, its ticket and number stay out of the
    // text and only the running number is given.
    if (!s.showsQuestionPlace())
        return s.kindTitle() + QStringLiteral(", ") + of;
    // Position 3 of 20 in a round, on a question from ticket 12 number 7, ends in "вопрос 3 из 20
    // (Билет 12, вопрос 7)". A ticket exercise needs no such bracket, and a kind without a title
    // is called "Тема".
    const QString where = QStringLiteral("Билет %1, вопрос %2").arg(q.ticket).arg(q.position);
    return s.kind == ExerciseKind::Ticket ? QStringLiteral("Билет %1, %2").arg(s.ticket).arg(of)
                                          : (s.kindTitle().isEmpty() ? QStringLiteral("Тема") : s.kindTitle()) +
                                                QStringLiteral(", %1 (%2)").arg(of, where);
}

// The positions as the question window's strip shows them, with words for the ear.
std::string strip(const ExerciseSession &s)
{
    std::string out = "<ol class=\"strip\" aria-label=\"Вопросы упражнения\">";
    // Positions count from 1 and index Choices and ErrorFlags directly; a choice of 0 means not
    // answered yet.
    for (int i = 1; i <= s.exercise.Count; ++i) {
        const bool answered = s.exercise.Choices[i] != 0;
        // The order of the tests matters: revealsAnswers is asked before ErrorFlags, so a session
        // that hides its answers never lets the colour tell. A wrong answer at 5 is led-blue there
        // and led-red in a session that reveals.
        const char *led = !answered                  ? "led-none"
                          : !s.revealsAnswers()      ? "led-blue"
                          : s.exercise.ErrorFlags[i] ? "led-red"
                                                     : "led-green";
        // The same tests in the same order as for the colour; a change to one must be made to the
        // other, or eye and ear are told different things.
        const QString says = !answered                  ? QStringLiteral("не отвечен")
                             : !s.revealsAnswers()      ? QStringLiteral("отвечен")
                             : s.exercise.ErrorFlags[i] ? QStringLiteral("неверно")
                                                        : QStringLiteral("верно");
        // The visible number is hidden from screen readers because the text before it already says
        // it with the state.
        out += std::string("<li class=\"") + led + (i == s.position ? " current" : "") + "\"" +
               (i == s.position ? " aria-current=\"step\"" : "") + "><span class=\"visually-hidden\">" +
               html::escape(QStringLiteral("Вопрос %1: %2").arg(i).arg(says)) + "</span><span aria-hidden=\"true\">" +
               std::to_string(i) + "</span></li>";
    }
    return out + "</ol>";
}

QString saysOfAnswer(bool right, int rightVariant)
{
    return right ? QStringLiteral("Верно") : QStringLiteral("Неверно, правильный ответ %1").arg(rightVariant);
}

// Nothing is shown when lastPosition is 0 or the session hides its answers. The position is not
// compared with the current one, so whoever moves the session on must reset it, as next() does.
std::string verdictOfLast(const Kept &k)
{
    if (!k.lastPosition || !k.session.revealsAnswers())
        return {};
    const QString says = saysOfAnswer(k.lastRight, k.lastRightVariant);
    return std::string("<p class=\"verdict ") + (k.lastRight ? "right" : "wrong") + "\" data-say=\"" +
           html::escape(says) + "\">" + html::escape(says) + "</p>";
}

void results(httplib::Response &res, Caller &caller, const Kept &k)
{
    std::string body;
    // The last answer of a practice round finishes it, and question() then comes here instead of
    // showing that question again, so its verdict has to appear on this page.
    if (k.session.isExam()) {
        // A finished exam kept without a verdict is reported as out of time.
        const QString said = ExerciseSession::verdictText(k.session.verdict.value_or(exam::timeOut()));
        body += "<p class=\"verdict exam\" data-say=\"" + html::escape(said) + "\">" + html::escape(said) + "</p>";
    } else
        body += verdictOfLast(k);
    body += "<p class=\"result\">" + html::lines(k.session.resultText(nowMs())) + "</p>";
    if (k.session.leftOut)
        body +=
            "<p>" +
            html::escape(
                QStringLiteral("Не записано ответов: %1 (эти вопросы изменились в банке).").arg(k.session.leftOut)) +
            "</p>";
    body += "<nav class=\"menu\">";
    body += k.session.kind == ExerciseKind::Ticket ? "<a class=\"button primary\" href=\"/bilety\">К билетам</a>"
            : k.session.isExam() ? "<a class=\"button primary\" href=\"/ekzamen\">Ещё экзамен</a>"
                                 : "<a class=\"button primary\" href=\"/rezhimy\">Обучение</a>";
    body += "<a class=\"button\" href=\"/\">На главную</a></nav>";
    send(res, QStringLiteral("Итоги"), body, caller);
}

} // namespace

// A GET that may write: opening the page can store an exam's verdict or add its extra questions.
// With no exercise under way it leads home.
void question(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    Learner l(caller);
    std::optional<Kept> k = l.kept();
    if (!k)
        return redirect(res, "/");
    // The return value is not needed, as finished() below covers an exam decided just now as well
    // as one decided before.
    examNext(l, *k);
    if (k->session.finished())
        return results(res, caller, *k);
    const ExerciseSession &s = k->session;
    // Read only after examNext, which may have changed the session.
    const int p = s.position;
    const Question q = questionOf(caller.db, s.exercise.QuestionIds[p]);
    const int chosen = s.exercise.Choices[p];
    // Decides between the page's two forms: a question to answer, or the same variants disabled
    // and marked, with the explanation and a button onward.
    const bool shown = chosen != 0 && s.revealsAnswers();
    std::string body = "<p class=\"place\">" + html::escape(placeOf(s, q)) + "</p>";
    // The script gets the time left rather than a moment to end at, so the browser's own clock
    // need not be right.
    if (s.clockRunning())
        body += "<p class=\"clock\" id=\"clock\" data-remaining-ms=\"" + std::to_string(s.remainingMs(nowMs())) +
                "\">" + html::escape(s.clockText(nowMs())) + "</p>";
    body += strip(s);
    if (!k->extraNote.isEmpty())
        body +=
            "<p class=\"note\" data-say=\"" + html::escape(k->extraNote) + "\">" + html::escape(k->extraNote) + "</p>";
    if (shown)
        body += verdictOfLast(*k);
    // Only the flag was read with the question; the browser fetches the bytes by a request of its
    // own.
    if (q.picture)
        body += "<figure><img src=\"/kartinka/" + std::to_string(q.id) + "\" alt=\"Рисунок к вопросу\"></figure>";
    body += "<p class=\"question\" id=\"q\">" + html::lines(q.text) + "</p>";
    std::string answers = "<input type=\"hidden\" name=\"p\" value=\"" + std::to_string(p) +
                          "\"><div class=\"answers\" role=\"radiogroup\" aria-labelledby=\"q\">";
    // Numbers start at 1 while the list starts at 0, hence v - 1 below.
    for (int v = 1; v <= q.variants.size(); ++v) {
        const std::string id = "v" + std::to_string(v);
        // With right 2 and chosen 4, variant 2 is marked right, 4 wrong and the others not at all;
        // with chosen 2 only the right mark appears. Before the answer is shown no mark goes into
        // the page, so its source gives nothing away.
        const char *mark = !shown ? "" : v == q.right ? " right" : v == chosen ? " wrong" : "";
        answers += std::string("<label class=\"answer") + mark + "\" for=\"" + id + "\"><input type=\"radio\" id=\"" +
                   id + "\" name=\"otvet\" value=\"" + std::to_string(v) + "\" required" +
                   (v == chosen ? " checked" : "") + (shown ? " disabled" : "") + "><span class=\"key\">" +
                   std::to_string(v) + "</span><span class=\"text\">" + html::lines(q.variants[v - 1]) +
                   "</span></label>";
    }
    answers += "</div>";
    // Only an open question puts the variants inside a form. Once shown they stand outside one,
    // and the buttons below post nothing but the position.
    if (!shown) {
        answers += "<button type=\"submit\" class=\"primary\">Ответить</button>";
        body += html::form("/otvet", caller.csrf, answers, " class=\"question-form\"");
        // On the last position there is no later question to go on to, so skipping is not offered;
        // in an exam it is not offered at all.
        if (!s.isExam() && p < s.exercise.Count)
            body += button("/propusk", caller, QStringLiteral("Пропустить"), p);
    } else {
        body += answers;
        if (!q.explanation.trimmed().isEmpty())
            body += "<section class=\"explanation\" aria-labelledby=\"why\"><h2 id=\"why\">Пояснение</h2><p>" +
                    html::lines(q.explanation) + "</p></section>";
        body += button("/dalee", caller, QStringLiteral("Далее"), p, "primary", true);
    }
    body +=
        button("/prervat", caller,
               s.isExam() ? QStringLiteral("Прервать экзамен") : QStringLiteral("Закончить упражнение"), p, "quiet");
    send(res, s.isExam() ? QStringLiteral("Экзамен") : QStringLiteral("Вопрос"), body, caller);
}

// The exercise as it stood when the page was shown: a form from a page another one overtook changes nothing.
static std::optional<Kept> keptAt(Learner &l, const httplib::Request &req)
{
    // examNext runs before the position is compared, so an answer sent after the time ran out
    // meets a decided exam and is refused. A p that is missing or out of range has no value and
    // equals no position. If one tab has moved from 5 to 6, a form still carrying p=5 gets nothing
    // here.
    std::optional<Kept> k = l.kept();
    if (!k || examNext(l, *k) || k->session.finished() ||
        numberOf(req, "p", 1, exercise::maxSlots) != std::optional(k->session.position))
        return std::nullopt;
    return k;
}

// Each outcome is a redirect to the question page, which shows the new state, so reloading that
// page does not send the answer again.
void answer(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    Learner l(caller);
    std::optional<Kept> k = keptAt(l, req);
    // Points into k, so k must not be reset or replaced while s is in use. The 0 for p is never
    // used as an index: the test below stops at the null pointer first.
    ExerciseSession *s = k ? &k->session : nullptr;
    const int p = s ? s->position : 0;
    // A practice round stays on its question after the answer, so the position alone would let a
    // second press through; the stored choice stops it.
    if (!s || s->exercise.Choices[p] != 0)
        return redirect(res, "/vopros");
    const Question q = questionOf(caller.db, s->exercise.QuestionIds[p]);
    // The limit is the number of variants this question has: with three of them, 4 is refused and
    // the question is shown again unanswered.
    const std::optional<int> choice = numberOf(req, "otvet", 1, int(q.variants.size()));
    if (!choice)
        return redirect(res, "/vopros");
    const ExerciseSession::Answered a =
        s->answer(p, *choice, q.right, l.store.questionWords(q.id), /*shownAtOnce*/ true, nowMs());
    // An answer that was not counted leaves 0, and so no verdict is shown for it.
    k->lastPosition = a.counted ? p : 0;
    k->lastRight = a.right;
    k->lastRightVariant = q.right;
    // Must come before examNext: further down, an empty note means that examNext has saved
    // nothing.
    k->extraNote.clear();
    // The position is left alone here; the learner first sees the verdict and moves on through
    // next().
    if (!s->isExam()) {
        if (a.then == ExerciseSession::Then::Finish)
            finish(l, *k);
        else
            l.save(*k); // the verdict and the explanation are shown on the question
    } else if (a.then == ExerciseSession::Then::Settled) {
        // The session has already given its verdict with the answer, so examNext is not asked
        // again.
        finish(l, *k, a.verdict);
    } else {
        // Moved before examNext, so that whatever examNext saves already holds the new position.
        if (a.then == ExerciseSession::Then::Next)
            ++s->position; // the exam shows nothing of the answer
        // One save on each path: a decided exam was saved by finish, added questions were saved
        // with their note, and what is left is saved here.
        if (!examNext(l, *k) && k->extraNote.isEmpty())
            l.save(*k);
    }
    redirect(res, "/vopros");
}

// On from an answered question, or past one put off till the end.
static void next(const httplib::Request &req, httplib::Response &res, Caller &caller, bool skip)
{
    // The two buttons apply to opposite states: skipping needs an unanswered practice question,
    // going on an answered one that is not the last. At 20 of 20 going on leaves the position
    // where it is.
    Learner l(caller);
    std::optional<Kept> k = keptAt(l, req);
    if (k) {
        ExerciseSession &s = k->session;
        const bool answered = s.exercise.Choices[s.position] != 0;
        if (skip && !answered && !s.isExam())
            exercise::skip(s.exercise, s.position);
        else if (!skip && answered && s.position < s.exercise.Count)
            ++s.position;
        // Cleared so that the verdict of the question left behind does not appear on a later one.
        // The row is saved even if the position did not change.
        k->lastPosition = 0;
        l.save(*k);
    }
    redirect(res, "/vopros");
}

// Left midway: a round of the memory's or the plan's questions keeps the
// answers given, the rest store nothing; an exam left is no result.
// Asked first, as closing the question window asks.
void leave(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    // Takes two posts: the first shows the question with the same p in its form, the second brings
    // da=1 and does the leaving. The position is checked both times, so a confirmation overtaken
    // by another page changes nothing.
    Learner l(caller);
    std::optional<Kept> k = keptAt(l, req);
    if (!k)
        return redirect(res, "/");
    const ExerciseSession &s = k->session;
    if (req.get_param_value("da") != "1") {
        // The wording rests on the same keepsAnswersWhenLeft that decides the storing below, so
        // what is promised is what happens.
        const QString asked = s.isExam() ? s.closeQuestion()
                              : s.keepsAnswersWhenLeft()
                                  ? QStringLiteral("Закончить упражнение? Ответы будут записаны.")
                                  : QStringLiteral("Закончить упражнение? Ответы не будут записаны.");
        const std::string p = std::to_string(s.position);
        return send(
            res, asked,
            html::form("/prervat", caller.csrf,
                       "<input type=\"hidden\" name=\"p\" value=\"" + p +
                           "\"><input type=\"hidden\" name=\"da\" value=\"1\"><button type=\"submit\">Да</button>",
                       " class=\"inline\"") +
                "<a class=\"button primary\" href=\"/vopros\">Нет</a>",
            caller);
    }
    // Has to come before drop, which blanks the row and with it the kept copy of the answers. If
    // storing throws, the exercise is still there.
    if (s.keepsAnswersWhenLeft())
        k->session.store(l.store, caller.learner);
    l.drop();
    redirect(res, "/");
}

void startTicket(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    // A missing number and one outside 1 to kTickets are both refused before a session is made.
    const std::optional<int> t = numberOf(req, "bilet", 1, bank::kTickets);
    if (!t)
        throw BadRequest(QStringLiteral("Нет такого билета."));
    Learner(caller).start(ExerciseSession::ofTicket(*t));
    redirect(res, "/vopros");
}

// The exam's time starts with this POST; the page with the rules only offers the button.
void startExam(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    Learner l(caller);
    l.start(ExerciseSession::ofExam(l.store, clockSeededDraw(), nowMs()));
    redirect(res, "/vopros");
}

// A mode's questions, or the page that says why there are none.
static void startChoice(httplib::Response &res, Caller &caller, Learner &l, const QVector<int> &ticked,
                        QuestionChoice::Mode mode, const std::optional<QDate> &examDay)
{
    QuestionChoice choice(l.store, caller.learner, ticked, QDate::currentDate(), clockSeededDraw);
    QString asked;
    // A request cannot wait for the learner's reply, so the callback hands over the day that came
    // with the form, if any, and remembers why it was asked for the page below.
    choice.askExamDate = [&](const QString &why) {
        asked = why;
        return examDay;
    };
    QString none;
    // Either there are questions, or none says why not, or the reason is in asked because the day
    // is wanted.
    const QVector<int> ids = choice.questionsOf(mode, &none);
    if (!ids.isEmpty()) {
        l.start(ExerciseSession::ofQuestions(kindOfTopicMode(int(mode)), ids));
        return redirect(res, "/vopros");
    }
    std::string body = "<p>" + html::lines(none.isEmpty() ? asked : none) + "</p>";
    // The date form appears only when the missing day is the sole reason. It repeats the mode, so
    // rezhim=3 comes back as rezhim=3 with den, and startMode tries again with the day.
    if (!asked.isEmpty() && none.isEmpty())
        body += html::form("/rezhimy", caller.csrf,
                           "<input type=\"hidden\" name=\"rezhim\" value=\"" + std::to_string(int(mode)) +
                               "\"><label for=\"day\">День экзамена</label><input type=\"date\" id=\"day\" "
                               "name=\"den\" required><button type=\"submit\" class=\"primary\">Задать</button>");
    body += "<p><a class=\"button\" href=\"/rezhimy\">Обучение</a></p>";
    send(res, QStringLiteral("Нет вопросов"), body, caller);
}

void startTopic(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    // The upper limit only bounds the number. A topic with no questions gives an empty list and is
    // left to startChoice to answer.
    const std::optional<int> topic = numberOf(req, "tema", 0, 1000000);
    if (!topic)
        throw BadRequest(QStringLiteral("Нет такой темы."));
    Learner l(caller);
    QVector<int> ids;
    // This topic's questions stand in for the ticked ones, so the learner's ticks are neither read
    // nor changed.
    for (const QVariantList &row : selectRows(caller.db.connectionName(),
                                              QStringLiteral("select ID from AB where TEMA = ? order by ID"), {*topic}))
        ids << row.value(0).toInt();
    startChoice(res, caller, l, ids, QuestionChoice::Random, std::nullopt);
}

void startMode(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    // Checked against ModeCount before the cast to the enum below.
    const std::optional<int> mode = numberOf(req, "rezhim", 0, QuestionChoice::ModeCount - 1);
    if (!mode)
        throw BadRequest(QStringLiteral("Нет такого режима."));
    // No den at all means that no day was given, which is allowed; a den that yields no valid date
    // is refused.
    const std::optional<QDate> day = req.has_param("den") ? std::optional(examDayOf(req)) : std::nullopt;
    if (day && !day->isValid())
        throw BadRequest(QStringLiteral("Укажите день экзамена."));
    Learner l(caller);
    startChoice(res, caller, l, l.tickedQuestions(), QuestionChoice::Mode(*mode), day);
}

// On a question not yet answered this leaves the position as it is.
void goOn(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    next(req, res, caller, false);
}

void putOff(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    next(req, res, caller, true);
}

} // namespace web
