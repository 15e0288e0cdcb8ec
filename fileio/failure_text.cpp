/*
 * Builds a failure message from the fixed text and a line naming the file and the reason; the
 * errno form turns the number into the system's words first.
 */
#include "fileio/failure_text.h"

#include <system_error>

namespace morvane::fileio {

std::string WithFileReason(const std::string& text, const std::string& path,
                           const std::string& reason) {
  return text + "\n" + (path.empty() ? std::string("(no file name)") : path) + ": " + reason;
}

std::string WithFileReason(const std::string& text, const std::string& path, int err) {
  return WithFileReason(
      text, path, err != 0 ? std::generic_category().message(err) : "no reason given by the system");
}

}  // namespace morvane::fileio
