/*
 * Writes a session out as JSON and rebuilds it. Slots become lists counted from 0, and values
 * needing 64 bits travel as decimal text. On the way back numbers pass through intOf or msOf,
 * which throw on a wrong type or range, so the caller gets a whole session or an Error. The bank
 * and the draw are not written: the caller supplies them again.
 */
#include "practice/session.h"

#include "data/errors.h"

#include <QJsonArray>

namespace {
// Skips values[0], as the slots start at 1; restored shifts the index back with i - 1.
QJsonArray arrayOf(const int *values, int count)
{
    QJsonArray a;
    for (int i = 1; i <= count; ++i)
        a.append(values[i]);
    return a;
}

// Being noreturn, it lets the checks below carry on without an else: code after a call to it runs
// only for data that passed.
[[noreturn]] void notASession()
{
    throw Error(QStringLiteral("Сохранённое упражнение не читается: оно будет начато заново."));
}

// Accepts a whole number from low to high: 2.5 fails because it differs from 2. A missing key is
// not a double, so it fails too.
int intOf(const QJsonValue &v, int low, int high)
{
    if (!v.isDouble())
        notASession();
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < low || d > high)
        notASession();
    return int(d);
}

// Expects text, as saved writes it: "1500" gives 1500, while "1.5" or a plain JSON number is
// refused.
qint64 msOf(const QJsonValue &v)
{
    if (!v.isString())
        notASession();
    bool ok = false;
    const qint64 ms = v.toString().toLongLong(&ok);
    if (!ok)
        notASession();
    return ms;
}
} // namespace

QJsonObject ExerciseSession::saved() const
{
    QJsonObject o;
    o[u"kind"] = int(kind);
    o[u"ticket"] = ticket;
    o[u"ids"] = arrayOf(exercise.QuestionIds, exercise.Count);
    o[u"choices"] = arrayOf(exercise.Choices, exercise.Count);
    o[u"wrong"] = arrayOf(exercise.ErrorFlags, exercise.Count);
    o[u"position"] = position;
    o[u"finished"] = finished();
    o[u"errors"] = errors;
    QJsonArray w;
    for (int i = 1; i <= exercise.Count; ++i)
        w.append(QString::number(quint64(words[i]))); // 64 bits do not fit a double
    o[u"words"] = w;
    o[u"token"] = token;
    o[u"leftOut"] = leftOut;
    o[u"started"] = QString::number(startedMs);
    // The key is written only when there is a verdict, and its presence is how restored tells a
    // decided session from an open one.
    if (verdict) {
        QJsonObject v;
        v[u"verdict"] = int(verdict->verdict);
        QJsonArray blocks;
        for (int b : verdict->extraBlocks)
            blocks.append(b);
        v[u"extraBlocks"] = blocks;
        v[u"reason"] = verdict->reason;
        o[u"verdict"] = v;
    }
    if (m_exam) {
        QJsonObject e;
        // Listed by block, in four fixed entries; restored demands exactly blockCount of them, so
        // the two must change together.
        e[u"tickets"] = QJsonArray{m_exam->tickets[0], m_exam->tickets[1], m_exam->tickets[2], m_exam->tickets[3]};
        e[u"start"] = QString::number(m_exam->startMs);
        e[u"limit"] = QString::number(m_exam->limitMs);
        e[u"extras"] = m_exam->extras;
        o[u"exam"] = e;
    }
    return o;
}

ExerciseSession ExerciseSession::restored(const QJsonObject &o, const QSet<int> &bank, const UniformDraw &draw)
{
    ExerciseSession s;
    s.kind = ExerciseKind(intOf(o[u"kind"], 0, int(exerciseKinds.size()) - 1));
    s.ticket = intOf(o[u"ticket"], 0, bank::kTickets);
    const QJsonArray ids = o[u"ids"].toArray(), choices = o[u"choices"].toArray(), wrong = o[u"wrong"].toArray(),
                     w = o[u"words"].toArray();
    // Checked before the slots are filled, since Count indexes fixed arrays and one index reads
    // all four lists.
    if (ids.size() > exercise::maxSlots || choices.size() != ids.size() || wrong.size() != ids.size() ||
        w.size() != ids.size())
        notASession();
    s.exercise.Count = int(ids.size());
    for (int i = 1; i <= s.exercise.Count; ++i) {
        s.exercise.QuestionIds[i] = intOf(ids[i - 1], 1, bank::kQuestions);
        s.exercise.Choices[i] = intOf(choices[i - 1], 0, 5);
        s.exercise.ErrorFlags[i] = intOf(wrong[i - 1], 0, 1);
        bool ok = false;
        // A digest stored as anything but text reads as an empty string here, which fails the
        // conversion. "0" passes and means that none was noted.
        s.words[i] = size_t(w[i - 1].toString().toULongLong(&ok));
        if (!ok)
            notASession();
    }
    // An empty session still has position 1; without the max its range would be 1 to 0 and refuse
    // it.
    s.position = intOf(o[u"position"], 1, std::max(1, s.exercise.Count));
    s.phase = o[u"finished"].toBool() ? Phase::Finished : Phase::Open;
    s.errors = intOf(o[u"errors"], -1, exercise::maxSlots);
    s.token = o[u"token"].toString();
    s.leftOut = intOf(o[u"leftOut"], 0, exercise::maxSlots);
    s.startedMs = msOf(o[u"started"]);
    if (o.contains(u"verdict")) {
        const QJsonObject v = o[u"verdict"].toObject();
        exam::Decision d;
        d.verdict = exam::Verdict(intOf(v[u"verdict"], int(exam::Verdict::Passed), int(exam::Verdict::Failed)));
        for (const QJsonValue b : v[u"extraBlocks"].toArray())
            d.extraBlocks << intOf(b, 0, exam::blockCount - 1);
        d.reason = v[u"reason"].toString();
        s.verdict = d;
    }
    // The exam's rules go with its clock: neither without the other.
    if (o.contains(u"exam") != s.traits().examRules)
        notASession();
    if (o.contains(u"exam")) {
        const QJsonObject e = o[u"exam"].toObject();
        const QJsonArray tickets = e[u"tickets"].toArray();
        if (tickets.size() != exam::blockCount)
            notASession();
        Exam x;
        x.bank = bank;
        x.draw = draw ? draw : clockSeededDraw();
        for (int b = 0; b < exam::blockCount; ++b)
            x.tickets[b] = intOf(tickets[b], 1, bank::kTickets);
        // The start is kept as saved, so by the same clock the time between saving and restoring
        // counts against the exam.
        x.startMs = msOf(e[u"start"]);
        x.limitMs = msOf(e[u"limit"]);
        // Without this flag, examNext could add the extra questions a second time after the last
        // one is answered.
        x.extras = e[u"extras"].toBool();
        s.m_exam = std::move(x);
    }
    return s;
}
