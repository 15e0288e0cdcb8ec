/*
 * Turns each Status into a fixed English phrase, and streams it as that phrase followed by the
 * enum's number in parentheses.
 */
#include "report/status.h"

#include <ostream>

namespace morvane {

const char* StatusText(Status status) {
  // The switch has no default, so a compiler that warns on unhandled enumerators flags a new
  // Status left out here.
  switch (status) {
    case Status::kOk:
      return "done";
    case Status::kInvalid:
      return "bad arguments";
    case Status::kTruncated:
      return "the file is shorter than its header says";
    case Status::kBadHeader:
      return "the file's header cannot be acted on";
    case Status::kUnreadable:
      return "the file cannot be read";
    case Status::kTooLarge:
      return "the file is larger than the reader takes";
    case Status::kCancelled:
      return "cancelled";
    case Status::kCannotCreate:
      return "the file cannot be created";
    case Status::kUnsupportedType:
      return "a sample type the format cannot hold";
    case Status::kWriteFailed:
      return "writing the file failed";
    case Status::kNoMemory:
      return "no memory for the image stack";
    case Status::kSampleDoesNotFit:
      return "a sample does not fit the sample type";
  }
  // Reached only for a value outside the enumerators, such as static_cast<Status>(-7).
  return "unknown status";
}

std::ostream& operator<<(std::ostream& out, Status status) {
  return out << StatusText(status) << " (" << static_cast<int>(status) << ")";
}

}  // namespace morvane
