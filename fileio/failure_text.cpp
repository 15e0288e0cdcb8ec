#include "fileio/failure_text.h"

#include <system_error>

namespace morvane::fileio {

std::string WithFileReason(const std::string& text, const std::string& path, int err) {
  const std::string reason =
      err != 0 ? std::generic_category().message(err) : "no reason given by the system";
  return text + "\n" + (path.empty() ? std::string("(no file name)") : path) + ": " + reason;
}

}  // namespace morvane::fileio
