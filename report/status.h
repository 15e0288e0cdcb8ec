// What an operation of the builders, the writers and the file readers ended with. The
// statuses travel through the core as they are and become words only at a front end.
#pragma once

#include <iosfwd>

namespace morvane {

/// The result of a build, a save, a write or a read. The numbers are those the core has always
/// used, so logs and notes that quote them still read the same.
enum class Status : int {
  kOk = 0,
  /// Bad arguments, or no memory for a small buffer. Nothing was changed.
  kInvalid = -1,
  /// A file read holds less data than its header says: it was cut short.
  kTruncated = -2,
  /// A file's header holds a field the reader cannot act on safely (the reader says which).
  kBadHeader = -3,
  /// A file cannot be opened or read, or is not a file of the kind asked for.
  kUnreadable = -4,
  /// A file holds more than the reader takes.
  kTooLarge = -5,
  /// The user stopped the work: the file dialog, a progress dialog's Cancel, or Ctrl-C.
  /// Nothing was written, no message was shown.
  kCancelled = -6,
  /// The file cannot be created where it was asked for (a message said why).
  kCannotCreate = -12,
  /// The file format cannot hold the sample type (a message said so).
  kUnsupportedType = -15,
  /// Writing the file failed (a message said why); nothing is left behind.
  kWriteFailed = -17,
  /// No memory for the image stack or its work space (a message said how much).
  kNoMemory = -27,
  /// A sample does not fit the chosen integer sample type; nothing was written.
  kSampleDoesNotFit = -30,
};

/// A short English description of `status`, e.g. "cancelled" or "no memory for the image
/// stack", for a log line or a test failure.
const char* StatusText(Status status);

/// Writes the text and the number, e.g. "cancelled (-6)".
std::ostream& operator<<(std::ostream& out, Status status);

}  // namespace morvane
