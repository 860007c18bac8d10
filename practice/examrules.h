#pragma once

// The official theory exam as plain rules, without a window: the draw of
// the four blocks, the extra questions, the verdict and the countdown text.
// The question window's exam mode calls these; tests reach them directly.

#include "practice/draw.h"

#include <QSet>
#include "data/bankshape.h"

#include <QString>
#include <QVector>
#include <array>
#include <optional>

namespace exam {

inline constexpr int blockSize = 5;
inline constexpr int blockCount = 4;
inline constexpr int mainCount = blockSize * blockCount; // 20
inline constexpr int ticketSize = bank::kPositions;
inline constexpr qint64 mainMs = 20 * 60 * 1000;
inline constexpr qint64 extraMsPerBlock = 5 * 60 * 1000;

// A question's block 0..3 (positions 1-5, 6-10, 11-15, 16-20 of its ticket)
// and its ticket, from its ID.
inline int blockOf(int questionId)
{
    return ((questionId - 1) % ticketSize) / blockSize;
}
inline int ticketOf(int questionId)
{
    return (questionId - 1) / ticketSize + 1;
}

// The tickets that hold block b whole (all five of its questions in bank).
QVector<int> ticketsWithBlock(const QSet<int> &bank, int block);

// Refused (Error) unless every block is whole in at least two tickets: the
// extra questions of a block must come from another ticket.
void requireEnoughTickets(const QSet<int> &bank);

// The five IDs of block b of the ticket.
QVector<int> blockIds(int ticket, int block);

// The main 20: block b from a ticket drawn for it alone, among those that
// hold it whole. tickets receives the ticket of each block.
QVector<int> drawMain(const QSet<int> &bank, const UniformDraw &draw, std::array<int, blockCount> &tickets);
// The five extra questions of a block, from a ticket other than `excluded`.
QVector<int> drawExtra(const QSet<int> &bank, int block, int excluded, const UniformDraw &draw);

enum class Verdict { Passed, Extra, Failed };
struct Decision {
    Verdict verdict = Verdict::Failed;
    QVector<int> extraBlocks; // for Extra: the blocks of one error each
    QString reason;           // for Failed
    bool operator==(const Decision &) const = default;
};

// After the main 20, from the errors of each block.
Decision afterMain(const std::array<int, blockCount> &errorsPerBlock);
// After the extra questions, from their errors.
Decision afterExtra(int extraErrors);
// The time ran out (every unanswered question counts as an error).
Decision timeOut();
// The verdict as soon as it is certain, before the questions left are
// answered: a failure no later answer can undo. Errors of the questions
// answered so far; none while the exam is still open.
std::optional<Decision> settledEarly(const std::array<int, blockCount> &errorsPerBlock, int extraErrors);

// "Допущена 1 ошибка. Дополнительно: 5 вопросов, 5 минут."
QString extraMessage(int blocks);
// "ЭКЗАМЕН СДАН" or "ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)".
QString verdictText(const Decision &d);
// What the start screen says of the exam's rules, from the figures above.
QString rulesText();
// "Осталось 19:42": whole seconds, rounded up; never below 0:00.
QString countdownText(qint64 remainingMs);
// The time left in words, for the ear: "Осталось 19 минут 42 секунды",
// "Осталась 1 минута".
QString spokenTimeLeft(qint64 remainingMs);
// The warnings before the end, in minutes left, the earliest first.
inline constexpr int warningMinutes[] = {5, 1};

} // namespace exam
