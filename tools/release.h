#pragma once

// One release of the public ticket data set, read and checked whole: what
// import writes into a new bank and update compares with an existing one.

#include "tools/bank.h"
#include "tools/bankdb.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace bank {

// category: the folder name; name: the release as the data set states it,
// else the day it was read; hasSigns: it has signs/signs.json or
// markup/markup.json.
struct Release : BankContent {
    ImportSummary summary;
};

// The release's name: a "release NAME" line of its README, a git checkout's
// tag, or else today's date (yyyy-MM-dd).
QString releaseOf(const QString &datasetDir);

// Throws Error unless datasetDir holds the 40 ticket files of category.
void requireTickets(const QString &datasetDir, const QString &category);

// Reads questions/<category>/tickets/ and images/<category>/ under datasetDir;
// throws Error naming the file and question at the first fault. progress,
// when given, receives one "ticket N/40" line per ticket.
Release readRelease(const QString &datasetDir, const QString &category, QTextStream *progress = nullptr);

// Reads signs/signs.json and markup/markup.json under datasetDir, those of
// them that exist, with their SVG pictures, into release; throws Error naming
// the file and the sign at the first fault.
void readSigns(const QString &datasetDir, Release &release);

// Reads penalties/penalties.json under datasetDir, when it exists, into
// release: one JSON object a line, "article_part", "text", "penalty"; throws
// Error naming the file and line at the first fault.
void readFines(const QString &datasetDir, Release &release);

} // namespace bank
