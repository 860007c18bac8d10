#pragma once

// A ticket's result as its LED shows it, and the words that say the same
// without the colour: the tickets' window and the web pages alike.

#include <QString>

// The four ticket LEDs, in this order: green (no error), yellow (one or
// two), red (three or more), grey (never finished).
enum TicketLed { LedGreen = 0, LedYellow = 1, LedRed = 2, LedGrey = 3 };

// The LED for a ticket's stored status; none (or a negative one) is grey.
constexpr int ticketLedIndex(bool hasRow, int status)
{
    if (!hasRow || status < 0)
        return LedGrey;
    if (status == 0)
        return LedGreen;
    if (status <= 2)
        return LedYellow;
    return LedRed;
}

// "Билет 5: одна или две ошибки, ошибок: 2", "Билет 6: не решён".
inline QString ticketLedText(int ticket, int led, int status)
{
    static const char *const says[] = {"без ошибок", "одна или две ошибки", "три ошибки и более", "не решён"};
    return led == LedGrey || led == LedGreen
               ? QStringLiteral("Билет %1: %2").arg(ticket).arg(QString::fromUtf8(says[led]))
               : QStringLiteral("Билет %1: %2, ошибок: %3").arg(ticket).arg(QString::fromUtf8(says[led])).arg(status);
}
