#pragma once

// A learner's answers: the last verdict per question (Otvety), every answer
// in the log (Istoriya) and a ticket's result (Bilety). The writes are steps
// of a transaction that the write runner holds.

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

class AnswerLog {
public:
    explicit AnswerLog(const QString &connection) : m_connection(connection) {}

    void writeAnswer(int user, int question, int error);
    void writeTicketResult(int user, int ticket, int errors);
    // A log row, with the token of the finished exercise it belongs to.
    void writeLog(int user, int question, int error, const QString &mode, const QString &when,
                  const QString &token = QString());
    // Whether the store of the finished exercise with this token landed: a
    // log row or an exam row has it.
    bool landed(int user, const QString &token);
    // Now, as the log and the exam table write it (local, ISO 8601).
    static QString nowText();
    // The local day of a stored time ("2026-02-28T23:59:59"), read from its
    // first ten characters without a time-zone lookup; null when they are no
    // date (a row another program wrote).
    static QDate dayOf(const QString &storedTime);

    // The ticked topics' questions whose last answer was wrong, by ID (the
    // memory store knows when each mistake was made).
    QList<int> wrongInTicked(int user);
    // The last verdicts (Otvety): question, wrong.
    QList<std::pair<int, bool>> lastVerdicts(int user);
    // The last verdicts on the bank's questions counted, by user: one
    // learner's, or every learner's in one statement for a whole group.
    struct Counts {
        int answered = 0, right = 0;
    };
    QHash<int, Counts> lastVerdictCounts(std::optional<int> user = std::nullopt);
    // The same over the verdicts whose row ID lies in [fromRow, toRow], a part
    // of the group's counted on a core of its own (a learner's verdicts may
    // lie in two parts); and the first and last row ID.
    QHash<int, Counts> lastVerdictCounts(qint64 fromRow, qint64 toRow);
    std::pair<qint64, qint64> verdictRows();
    // The questions a bank update changed that the learner has not answered
    // since, by ID.
    QList<int> changesNotAnswered(int user);
    // The questions answered under the marathon's log name after log row `since`.
    QSet<int> marathonDone(int user, int since);

private:
    QString m_connection;
};
