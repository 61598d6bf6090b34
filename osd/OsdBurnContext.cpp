/*
 * Notes each text in `said` before showing it, so a failed burn can return the last one.
 */
#include "osd/OsdBurnContext.h"

#include "common/LastLine.h"

namespace qx {

void OsdBurnContext::AppendLog(const std::string& text) {
  KeepLastLine(said, text);
  view.AppendLog(text);
}

void OsdBurnContext::MessageBox(const std::string& text) {
  KeepLastLine(said, text);
  view.MessageBox(text);
}

}  // namespace qx
