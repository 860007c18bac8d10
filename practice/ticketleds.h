#pragma once

#include "kit/imagelist.h"
#include "practice/ticketstatus.h"

#include <QColor>

// The lamp's main colour of each LED (16 x 16).
QColor ticketLedColour(int index);

void drawTicketLeds(ImageList &leds);
