#pragma once
// Fills the @NAME@ places of a text file with generated pieces.
#include <functional>
#include <map>
#include <string>

namespace qx::cli::docs {

using Fillers = std::map<std::string, std::function<std::string()>>;

// Replaces every @NAME@ (upper-case letters and '_') with what fillers[NAME]
// makes, less a final line break (the template has its own). False, with `error` naming it, when a place has no filler.
bool FillTemplate(std::string& text, const Fillers& fillers, std::string& error);

}  // namespace qx::cli::docs
