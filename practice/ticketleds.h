#pragma once

#include "kit/imagelist.h"

#include <QColor>

// The four 16 x 16 ticket LEDs, in this order: green (no error), yellow
// (one or two), red (three or more), grey (never finished).
enum TicketLed { LedGreen = 0, LedYellow = 1, LedRed = 2, LedGrey = 3 };

// The lamp's main colour of each LED.
QColor ticketLedColour(int index);

// The picture index for a ticket's stored status; none (or a negative one) is grey.
int ticketLedIndex(bool hasRow, int status);

void drawTicketLeds(ImageList &leds);
