// The detector's parameters ("key=value,..." as --detector takes them): one row each with
// its unit, default and range, the parser that checks them and the text that writes them
// back, so a stack's history can name every value and be read again. No I/O, no UI.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "report/status.h"

namespace morvane {

/// One key of the detector spec.
struct DetectorKey {
  const char* key;      ///< "dead-time"
  const char* unit;     ///< "ns", "cps", ...; "" for a plain number
  double defaultValue;  ///< what a spec without this key holds
  double min, max;      ///< accepted range, both ends included
  bool whole;           ///< only whole numbers
  const char* help;     ///< one line for a help text or a tooltip
};

/// Every key, in the order the history and the help list them.
std::span<const DetectorKey> DetectorKeys();

/// A detector as measured photon by photon. pulses 0 means "not given": the caller derives
/// it from the experiment's photons per pulse.
struct DetectorSpec {
  double pulses = 0.0;              ///< excitation periods per pixel
  double deadTimeNs = 0.0;          ///< non-paralysable dead time after each recorded event
  double afterpulse = 0.0;          ///< probability of an afterpulse per recorded photon
  double afterpulseDelayNs = 50.0;  ///< mean of the afterpulse's exponential delay
  double darkCps = 0.0;             ///< dark counts per second
  double jitterPs = 0.0;            ///< timing jitter, Gaussian FWHM
  double dnlPercent = 0.0;          ///< rms of the bins' widths around the nominal width
  bool operator==(const DetectorSpec&) const = default;
};

/// Why a spec was refused (kInvalid), with the key or pair at fault.
enum class DetectorSpecFault {
  kNone,
  kEmptyPair,  ///< ",," or an empty spec
  kNotAPair,   ///< no '='
  kUnknownKey,
  kRepeatedKey,
  kNotANumber,  ///< not a finite number (NaN and inf included)
  kOutOfRange,
  kNotWhole,
};

struct DetectorSpecResult {
  Status status = Status::kOk;
  DetectorSpecFault fault = DetectorSpecFault::kNone;
  std::string where;  ///< the key (or the pair) at fault
};

/// Parses "key=value,..." (spaces around keys and values allowed; numbers with '.' whatever
/// the locale) over the defaults. On a fault `out` is left as it was.
DetectorSpecResult ParseDetectorSpec(std::string_view text, DetectorSpec& out);

/// The value of `key` in `spec` (0 for a key not in DetectorKeys()).
double DetectorValue(const DetectorSpec& spec, std::string_view key);

/// Sets `key` of `spec` to v, unchecked; false (and nothing set) for a key not in DetectorKeys().
bool SetDetectorValue(DetectorSpec& spec, std::string_view key, double v);

/// Every key with its value, "pulses=...,dead-time=...,...", numbers in the shortest text
/// that reads back as the same double; ParseDetectorSpec of it gives `spec` again.
std::string DetectorSpecText(const DetectorSpec& spec);

}  // namespace morvane
