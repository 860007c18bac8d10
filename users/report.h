#pragma once

// The printable reports, A4, in Russian: one learner's (the figures, the 40
// tickets in their LED colours, the topics, the exams, the charts) and an
// instructor's page with a row for every user.

#include "users/progress.h"

#include <QImage>

class QPagedPaintDevice;
class TdmMain;

// The current user's report; charts is the statistics window's picture.
QString learnerReportHtml(TdmMain &dm, const Progress &p);
void printLearnerReport(TdmMain &dm, QPagedPaintDevice *device, const Progress &p, const QImage &charts);
// Written whole or not at all; throws Error with the system's message.
void writeLearnerReportPdf(TdmMain &dm, const QString &path, const Progress &p, const QImage &charts);

QString groupReportHtml(TdmMain &dm, const QDate &today);
void writeGroupReportPdf(TdmMain &dm, const QString &path, const QDate &today);
