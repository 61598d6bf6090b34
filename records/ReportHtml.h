#pragma once
// The report as one self-contained HTML page: its heading, the charts (burns
// and yield per hour, failures by kind, failure rate by station and slot) and
// the report's tables below them. Styles and drawings are inline and the page
// forbids itself every outside load, so it reads the same mailed, archived or
// opened without a network.
#include <string>

#include "records/RecordsReport.h"

namespace qx {

std::string ReportHtml(const RecordsReport& report);

}  // namespace qx
