#pragma once

// The printable reports, A4, in Russian: one learner's (the figures, the 40
// tickets in their LED colours, the topics, the exams, the charts) and an
// instructor's page with a row for every user.

#include "users/progress.h"

#include <QImage>

class QPagedPaintDevice;

// The current user's report; charts is the statistics window's picture.
QString learnerReportHtml(const Progress &p);
void printLearnerReport(QPagedPaintDevice *device, const Progress &p, const QImage &charts);
// Written whole or not at all; throws Error with the system's message.
void writeLearnerReportPdf(const QString &path, const Progress &p, const QImage &charts);

QString groupReportHtml(const QDate &today);
void writeGroupReportPdf(const QString &path, const QDate &today);
