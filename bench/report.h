#pragma once

// Collects the median of each benchmark's repetitions and prints the one
// table: benchmark | figure | floor | ratio | goal | holds?

#include <benchmark/benchmark.h>

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class MedianCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override;

    // Seconds, by the benchmark's function name; empty when it did not run.
    std::optional<double> median(const QString &name) const;
    QString error(const QString &name) const { return m_errors.value(name); }
    int repetitions(const QString &name) const { return m_repetitions.value(name); }

private:
    QMap<QString, double> m_medians;
    QMap<QString, QString> m_errors;
    QMap<QString, int> m_repetitions;
};

struct TableRow {
    QString benchmark;
    QString figure;
    QString floor;
    QString ratio;
    QString goal;
    QString holds;
};

// "12.3 ms", "456 µs", "1.23 s".
QString formatSeconds(double seconds);
QString formatMegabytes(double kilobytes);
QString formatRatio(double ratio);

void printTable(const QList<TableRow> &rows);
