#pragma once

class QChartView;

// How many of a chart's axis labels are drawn, found as ink beside the plot
// at each one's place: the dates under it at each day, the counts left of it
// at each tick.
struct LabelsDrawn {
    int dates = 0;
    int days = 0;
    int counts = 0;
    int ticks = 0;
};
LabelsDrawn labelsDrawn(QChartView *view);
