#pragma once

class QCustomPlot;

namespace orvex {

class ReportContent;

// The four charts of the report's first page: made once, then given each build's bars and
// curves. The painter draws them into the page.
namespace FirstPageCharts {

// The resistance and flow bar charts (flat, grey bars, no legend unless a previous visit is
// compared) and the large curve chart (legend above the axes in the series' colours).
void setUpBars(QCustomPlot& plot, const char* title, bool valueAxisFormatted);
void setUpCurves(QCustomPlot& plot);

void showResistance(QCustomPlot& plot, const ReportContent& content);
void showFlowBefore(QCustomPlot& plot, const ReportContent& content);
void showFlowAfter(QCustomPlot& plot, const ReportContent& content);
void showCurves(QCustomPlot& plot, const ReportContent& content);

} // namespace FirstPageCharts

} // namespace orvex
