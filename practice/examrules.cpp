/*
 * Draws an exam's questions from a bank of IDs, judges it from error counts and words the results.
 * drawMain checks the bank and picks a ticket for each block; afterMain then passes, fails or
 * names the blocks that need drawExtra, and afterExtra settles those. The functions keep no state:
 * the caller holds the tickets drawn, the error counts and the clock, and passes them in.
 */
#include "practice/examrules.h"

#include "data/errors.h"

#include <cmath>
#include <numeric>
#include <QStringList>

namespace exam {

QVector<int> blockIds(int ticket, int block)
{
    QVector<int> ids;
    for (int k = 1; k <= blockSize; ++k)
        ids << bank::questionId(ticket, block * blockSize + k);
    return ids;
}

QVector<int> ticketsWithBlock(const QSet<int> &bank, int block)
{
    QSet<int> tickets;
    // IDs below 1 are skipped because ticketOf's division rounds toward zero: ID 0 would count as
    // ticket 1.
    for (int id : bank)
        if (id >= 1)
            tickets.insert(ticketOf(id));
    QVector<int> whole;
    for (int t : tickets) {
        const QVector<int> ids = blockIds(t, block);
        if (std::all_of(ids.begin(), ids.end(), [&](int id) { return bank.contains(id); }))
            whole << t;
    }
    // QSet has no fixed order; without the sort the same seed could draw different tickets.
    std::sort(whole.begin(), whole.end());
    return whole;
}

void requireEnoughTickets(const QSet<int> &bank)
{
    for (int b = 0; b < blockCount; ++b)
        if (ticketsWithBlock(bank, b).size() < 2)
            throw Error(QStringLiteral("Экзамен невозможен: вопросы %1–%2 есть полностью меньше чем в двух билетах.")
                            .arg(b * blockSize + 1)
                            .arg((b + 1) * blockSize));
}

QVector<int> drawMain(const QSet<int> &bank, const UniformDraw &draw, std::array<int, blockCount> &tickets)
{
    requireEnoughTickets(bank);
    QVector<int> ids;
    for (int b = 0; b < blockCount; ++b) {
        const QVector<int> candidates = ticketsWithBlock(bank, b);
        // The draw answers 1..size and the list counts from 0. Two blocks may share a ticket
        // without repeating a question, since each takes its own five positions.
        tickets[b] = candidates.at(draw(int(candidates.size())) - 1);
        ids << blockIds(tickets[b], b);
    }
    return ids;
}

QVector<int> drawExtra(const QSet<int> &bank, int block, int excluded, const UniformDraw &draw)
{
    QVector<int> candidates = ticketsWithBlock(bank, block);
    // The excluded ticket is the one drawMain stored for this block, so no main question comes
    // back as an extra one.
    candidates.removeAll(excluded);
    if (candidates.isEmpty())
        throw Error(QStringLiteral("Нет другого билета для дополнительных вопросов."));
    return blockIds(candidates.at(draw(int(candidates.size())) - 1), block);
}

Decision afterMain(const std::array<int, blockCount> &errorsPerBlock)
{
    const int total = std::accumulate(errorsPerBlock.begin(), errorsPerBlock.end(), 0);
    if (total == 0)
        return {Verdict::Passed, {}, {}};
    // Tested before the blocks, so errors of 2, 1, 0, 0 give this reason and not the one about a
    // single block.
    if (total >= 3)
        return {Verdict::Failed, {}, QStringLiteral("три ошибки и более")};
    QVector<int> blocks;
    for (int b = 0; b < blockCount; ++b) {
        if (errorsPerBlock[b] >= 2)
            return {Verdict::Failed, {}, QStringLiteral("две ошибки в одном блоке")};
        if (errorsPerBlock[b] == 1)
            blocks << b;
    }
    // One or two errors remain here, each in its own block: 1, 0, 1, 0 gives extra blocks 0 and 2.
    return {Verdict::Extra, blocks, {}};
}

Decision afterExtra(int extraErrors)
{
    if (extraErrors == 0)
        return {Verdict::Passed, {}, {}};
    return {Verdict::Failed, {}, QStringLiteral("ошибка в дополнительных вопросах")};
}

Decision timeOut()
{
    return {Verdict::Failed, {}, QStringLiteral("время истекло")};
}

std::optional<Decision> settledEarly(const std::array<int, blockCount> &errorsPerBlock, int extraErrors)
{
    if (extraErrors > 0)
        return afterExtra(extraErrors);
    // Error counts only grow, so a failure is final, while Passed or Extra may still change with
    // the next answer and leaves the exam open.
    const Decision d = afterMain(errorsPerBlock);
    if (d.verdict == Verdict::Failed)
        return d;
    return std::nullopt;
}

QString rulesText()
{
    return QStringLiteral("Экзамен: %1 вопросов в %2 блоках по %3, %4 минут.\n"
                          "Правильные ответы не показываются до конца экзамена.\n"
                          "Одна ошибка в блоке: %5 дополнительных вопросов и %6 минут на каждую.\n"
                          "Не сдан: две ошибки в одном блоке, три ошибки и более, ошибка в дополнительных "
                          "вопросах или истекшее время.")
        .arg(mainCount)
        .arg(blockCount)
        .arg(blockSize)
        .arg(mainMs / 60000)
        .arg(blockSize)
        .arg(extraMsPerBlock / 60000);
}

QString extraMessage(int blocks)
{
    const int questions = blocks * blockSize;
    const int minutes = int(blocks * extraMsPerBlock / 60000);
    // Each extra block stands for one error, so the block count is also the error count. The
    // wording fits 1 and 2, all that afterMain can ask for.
    const QString errors =
        blocks == 1 ? QStringLiteral("Допущена 1 ошибка.") : QStringLiteral("Допущены %1 ошибки.").arg(blocks);
    return errors + QStringLiteral(" Дополнительно: %1 вопросов, %2 минут.").arg(questions).arg(minutes);
}

QString verdictText(const Decision &d)
{
    // Meant for a final decision: Extra would also read as not passed, with empty brackets.
    if (d.verdict == Verdict::Passed)
        return QStringLiteral("ЭКЗАМЕН СДАН");
    return QStringLiteral("ЭКЗАМЕН НЕ СДАН (%1)").arg(d.reason);
}

QString countdownText(qint64 remainingMs)
{
    // Rounding up keeps 0:00 for the moment time is really over: 1 ms left shows 0:01, and 59001
    // ms shows 1:00.
    const qint64 seconds = remainingMs <= 0 ? 0 : (remainingMs + 999) / 1000;
    return QStringLiteral("Осталось %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {
// The word after a number: one, two to four, or five and more ("минута",
// "минуты", "минут").
QString counted(qint64 n, const char *one, const char *few, const char *many)
{
    const qint64 tens = n % 100, units = n % 10;
    // 11 to 14 are tested first, as they take the third form despite their last digit: 12 takes
    // "many", 22 "few", 21 "one".
    const char *word = tens >= 11 && tens <= 14 ? many : units == 1 ? one : units >= 2 && units <= 4 ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

bool singular(qint64 n)
{
    return n % 10 == 1 && n % 100 != 11;
}
} // namespace

QString spokenTimeLeft(qint64 remainingMs)
{
    const qint64 seconds = remainingMs <= 0 ? 0 : (remainingMs + 999) / 1000;
    const qint64 m = seconds / 60, s = seconds % 60;
    QStringList words;
    if (m > 0)
        words << counted(m, "минута", "минуты", "минут");
    // Zero seconds are left out after whole minutes, but spoken when there are no minutes, so the
    // phrase always has a number.
    if (s > 0 || m == 0)
        words << counted(s, "секунда", "секунды", "секунд");
    // The verb agrees with the first number spoken: 21 minutes 5 seconds takes the singular, 5
    // minutes 21 seconds does not.
    const bool one = singular(m > 0 ? m : s);
    return (one ? QStringLiteral("Осталась ") : QStringLiteral("Осталось ")) + words.join(QLatin1Char(' '));
}

} // namespace exam
