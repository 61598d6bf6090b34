/*
 * Each call keeps its text in `said` before handing it to the view, so the line is already
 * recorded if the view throws.
 */
#include "programming/FwBurnContext.h"

#include "common/LastLine.h"

namespace qx {

void FwBurnContext::AppendLog(const std::string& text) {
  KeepLastLine(said, text);
  view.AppendLog(text);
}

void FwBurnContext::InsertLog(const std::string& text) {
  KeepLastLine(said, text);
  view.InsertLog(text);
}

void FwBurnContext::MessageBox(const std::string& text) {
  KeepLastLine(said, text);
  view.MessageBox(text);
}

void FwBurnContext::FileFault(const std::string& text) {
  KeepLastLine(said, text);
  view.FileFault(text);
}

}  // namespace qx
