#include "practice/draw.h"

#include <chrono>
#include <memory>
#include <random>

QVector<int> drawPositions(int m, int n, const UniformDraw &uniform1toM)
{
    QVector<int> positions;
    if (m <= 0 || n <= 0)
        return positions;
    if (n > m)
        n = m; // otherwise the redraw below would never end
    positions.reserve(n);
    for (int k = 0; k < n; ++k) {
        int r;
        do
            r = uniform1toM(m);
        while (positions.contains(r));
        positions.append(r);
    }
    return positions;
}

QVector<int> idsAtPositions(const QVector<int> &ids, const QVector<int> &positions)
{
    QVector<int> filled(positions.size(), 0);
    // One walk over the rows, as over a dataset: the row at q feeds every slot drawn as q.
    for (int q = 1; q <= ids.size(); ++q)
        for (int k = 0; k < positions.size(); ++k)
            if (positions[k] == q)
                filled[k] = ids[q - 1];
    return filled;
}

UniformDraw seededDraw(unsigned seed)
{
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](int m) { return std::uniform_int_distribution<int>(1, m)(*engine); };
}

UniformDraw clockSeededDraw()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return seededDraw(static_cast<unsigned>(ticks ^ (ticks >> 32)));
}
