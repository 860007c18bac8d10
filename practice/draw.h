#pragma once

// Drawing the questions of a topic exercise: N distinct positions of 1..M.

#include <QVector>
#include <functional>

// Answers a number drawn uniformly from 1..m.
using UniformDraw = std::function<int(int m)>;

// Positions p1..pn, each drawn uniformly from 1..m and drawn again while it
// equals one already taken. n must not exceed m.
QVector<int> drawPositions(int m, int n, const UniformDraw &uniform1toM);

// Slot k (1-based, as the exercise numbers its questions) receives the ID of
// the row at position positions[k-1] in ids, the rows walked in order.
QVector<int> idsAtPositions(const QVector<int> &ids, const QVector<int> &positions);

// A generator over std::mt19937; the default one is seeded from the clock.
UniformDraw seededDraw(unsigned seed);
UniformDraw clockSeededDraw();
