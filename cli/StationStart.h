#pragma once
// What a station says before it takes boards: the image, the options, the
// ports, the records target and that it waits, as lines or as one `station`
// event; and the warnings about its image and its port filter.
#include <string>
#include <vector>

#include "cli/ProductionRun.h"
#include "production/ProductionEvents.h"

namespace qx::cli {

// Prints the start lines (or the event) to standard output.
void ReportStationStart(bool json, const ProductionArgs& args, const BurnJob& job);
// The warning line (or `warning` event) for an image without a version marker; nothing for a good one.
void WarnAboutImage(bool json, const BurnJob& job);
// The note for a port filter that none of the present boards matches; empty otherwise.
std::string PortFilterNote(const std::vector<std::string>& ports, const std::vector<BoardIdentity>& present);

}  // namespace qx::cli
