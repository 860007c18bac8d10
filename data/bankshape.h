#pragma once

// The bank's shape: 40 tickets of 20 questions, and a question's ID from
// its ticket and position, ID = (ticket - 1) * 20 + position.

namespace bank {

constexpr int kTickets = 40;
constexpr int kPositions = 20;
constexpr int kQuestions = kTickets * kPositions;

constexpr int questionId(int ticket, int position)
{
    return (ticket - 1) * kPositions + position;
}
constexpr int ticketOf(int questionId)
{
    return (questionId - 1) / kPositions + 1;
}
constexpr int positionOf(int questionId)
{
    return (questionId - 1) % kPositions + 1;
}

} // namespace bank
