#pragma once
// The report's charts as inline SVG, drawn from its figures alone: burns and
// yield per hour, failures by kind as a Pareto chart, and the failure rate of
// each station's slots as a map. Each mark carries its figures in a <title>
// (what a pointer shows) and in data- attributes (what a reader of the page's
// DOM finds), so that the page can be checked against the report.
#include <string>

#include "records/RecordsReport.h"

namespace qx {

// Text made safe for HTML and SVG, in elements and in quoted attributes.
std::string HtmlEscaped(const std::string& text);

std::string HoursChart(const RecordsReport& report);
std::string FailuresParetoChart(const RecordsReport& report);
std::string SlotMapChart(const RecordsReport& report);

}  // namespace qx
