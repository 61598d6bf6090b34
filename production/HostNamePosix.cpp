/*
 * Asks the system for the host name; a failure gives an empty text.
 */
#include <unistd.h>

#include "production/BoardRecord.h"

namespace qx {

std::string HostName() {
  char name[256] = {};
  // The last byte stays zero, so a name cut short still ends.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace qx
