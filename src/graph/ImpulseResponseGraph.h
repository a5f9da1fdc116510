// The real-time page's impulse-response graph: its look, the "IR" data set a run starts with,
// and one refresh that shows a response on it. The page and the stand-in host's picture of a
// measurement both set the graph up through these, so that the two look the same.
#pragma once

#include "graph/ZRGraph2D.h"

namespace graph {

// Place and size of the real-time page's graph.
constexpr int kImpulseResponseGraphX = 8, kImpulseResponseGraphY = 8;
constexpr int kImpulseResponseGraphWidth = 535, kImpulseResponseGraphHeight = 200;

// Margins, colours, bands, grid, message, smoothing, title and unit, readout decimals, the ms
// axis for irLength samples at sampleRate, and the y range -fullScale .. fullScale.
void SetUpImpulseResponseGraph(ZRGraph2D& g, int irLength, int sampleRate, double fullScale);

// The message over the plot before a run, in the graph's look (white on the dark plot, centred).
void SetStartMessage(ZRGraph2D& g, const char* text);

// The time axis for irLength samples at sampleRate (0 .. irLength / rate in ms), repainted.
void ShowTimeAxis(ZRGraph2D& g, int irLength, int sampleRate);

// The start of a run: the graph loses its data sets and gets one "IR" set of irLength zeros on
// the time axis in milliseconds, x range 0 to its last point, y range -fullScale .. fullScale.
void StartImpulseResponseSet(ZRGraph2D& g, int irLength, int sampleRate, double fullScale);

// A data set in the response's look (its red, alpha 220, solid, width 1) of `points` points:
// the pages' responses and the calibration scope's trace.
void AddResponseSet(ZRGraph2D& g, const char* name, int points);

// The half height of the y range that shows n samples: the larger of |minimum| and |maximum|,
// 1 when that is 0 or not finite.
double SymmetricExtent(const double* samples, int n);

// The floor of the dB view of a response.
constexpr double kResponseFloorDb = -120.0;

// The y axis of a response in full-scale units (labels with SI prefixes, no unit) or, with
// decibels, of its energy-time curve in dB re full scale (whole numbers, the unit "dB"). A
// zoom of the y axis belongs to the old scale and goes; a zoom of the time axis stays.
void SetResponseScale(ZRGraph2D& g, bool decibels, bool redraw);

// The y range that shows n values of a response whole: -m .. m (SymmetricExtent) for samples;
// for a curve in dB, the floor up to 0 dB, or to the next 10 dB above its peak when that lies
// above full scale.
AxisSpan ResponseYRange(const double* values, int n, bool decibels);

// One refresh: the irLength samples go into data set 0, the y range becomes -m .. m with m the
// larger of |minimum| and |maximum| (1 when that is 0), the x range 0 .. irLength / rate in ms,
// and plot and axes are repainted.
void ShowImpulseResponse(ZRGraph2D& g, const double* samples, int irLength, int sampleRate);
// The same refresh of samples or, with decibels, of a curve in dB (ResponseYRange).
void ShowResponse(ZRGraph2D& g, const double* values, int irLength, int sampleRate, bool decibels);

}  // namespace graph
