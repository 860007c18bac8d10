/*
 * Turns Google Benchmark's reports into medians in seconds and prints the finished rows.
 * ReportRuns is called by the library during the run and fills the maps by benchmark name; main
 * reads them afterwards through median and error. The format functions make the cell texts, so
 * printTable deals with strings alone.
 */
#include "report.h"

#include <QTextStream>
#include <cstdio>

namespace {

double toSeconds(double value, benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return value / 1e9;
    case benchmark::kMicrosecond:
        return value / 1e6;
    case benchmark::kMillisecond:
        return value / 1e3;
    case benchmark::kSecond:
        return value;
    }
    return value;
}

// Keeps about three significant digits: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives
// "1.23".
QString threeDigits(double v)
{
    if (v >= 100)
        return QString::number(v, 'f', 0);
    if (v >= 10)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'f', 2);
}

} // namespace

void MedianCollector::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        const QString name = QString::fromStdString(run.run_name.function_name);
        // A failed run leaves its message instead of a time, which the table shows when there is
        // no median.
        if (run.error_occurred) {
            m_errors.insert(name, QString::fromStdString(run.error_message));
            continue;
        }
        if (run.run_type == Run::RT_Iteration) {
            // With several repetitions the single runs are just counted; the time comes from the
            // library's "median" aggregate below.
            m_repetitions[name] += 1;
            // A single repetition yields no aggregates: it is its own median.
            if (run.repetitions <= 1)
                m_medians.insert(name, toSeconds(run.GetAdjustedRealTime(), run.time_unit));
        } else if (run.aggregate_name == "median") {
            m_medians.insert(name, toSeconds(run.GetAdjustedRealTime(), run.time_unit));
        }
    }
    fprintf(stderr, ".");
    fflush(stderr);
}

std::optional<double> MedianCollector::median(const QString &name) const
{
    const auto it = m_medians.constFind(name);
    if (it == m_medians.constEnd())
        return std::nullopt;
    return *it;
}

// Picks the largest unit that gives at least 1: 0.0123 s is below 1 s but above 1 ms, so it
// becomes "12.3 ms".
QString formatSeconds(double seconds)
{
    if (seconds >= 1)
        return threeDigits(seconds) + QStringLiteral(" s");
    if (seconds >= 1e-3)
        return threeDigits(seconds * 1e3) + QStringLiteral(" ms");
    return threeDigits(seconds * 1e6) + QStringLiteral(" µs");
}

QString formatMegabytes(double kilobytes)
{
    return QString::number(kilobytes / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

QString formatRatio(double ratio)
{
    return QString::number(ratio, 'f', 2) + QStringLiteral(" ×");
}

void printTable(const QList<TableRow> &rows)
{
    const QList<QString> header{QStringLiteral("benchmark"), QStringLiteral("figure"), QStringLiteral("floor"),
                                QStringLiteral("ratio"),     QStringLiteral("goal"),   QStringLiteral("holds?")};
    // The order must match the header's, since cells and widths are paired by position.
    auto cells = [](const TableRow &r) {
        return QList<QString>{r.benchmark, r.figure, r.floor, r.ratio, r.goal, r.holds};
    };
    QList<qsizetype> width;
    for (const QString &h : header)
        width.append(h.size());
    // All rows are measured before the first is printed, so each column is as wide as its longest
    // cell.
    for (const TableRow &r : rows) {
        const QList<QString> c = cells(r);
        for (int i = 0; i < c.size(); ++i)
            width[i] = qMax(width[i], c[i].size());
    }
    QTextStream out(stdout);
    auto line = [&](const QList<QString> &c) {
        out << '|';
        for (int i = 0; i < c.size(); ++i)
            out << ' ' << c[i].leftJustified(width[i]) << " |";
        out << '\n';
    };
    line(header);
    // The row of dashes under the header makes the output a valid Markdown table.
    QList<QString> rule;
    for (qsizetype w : width)
        rule.append(QString(w, QLatin1Char('-')));
    line(rule);
    for (const TableRow &r : rows)
        line(cells(r));
    out.flush();
}
