// The classic history lines of the image and excitation stacks: who made them, when, and the
// parameters of every record in use, as the program has always written them. The caller gives
// the author and the time, so the lines depend on nothing but their arguments.
#pragma once

#include <string>
#include <vector>

#include "ics/ics_daa_write.h"
#include "signal/generator.h"

namespace morvane {

/// Turns a date "mm-dd-yyyy" day-first ("dd-mm-yyyy") in place; shorter texts stay as they are.
void getUKDateStr(std::string& date);

/// "Author": the login name (cut to a history value), or "unknown" when the system cannot say.
/// Read where a save or a command starts, and passed to the builders here and in
/// stack_metadata.h.
std::string HistoryAuthor();
/// "Created on": the time now, a blank and the day-first date, e.g. "14:05:09 14-12-2026".
std::string HistoryCreatedOn();

/// The image stack's history: 11 header lines from record r (window, bins, background,
/// period), the image size and the form name, then one block per record in use ("Region",
/// "Expon. Order", the amplitude and lifetime of each component, "noiseVal",
/// "excitationFWHM", "delay"). Numbers as "%f", "%e" and "%d" print them in the C locale.
std::vector<HistoryLine> ComposeStackHistory(const Generator& g, int r, int imageSize,
                                             const std::string& formName, const std::string& author,
                                             const std::string& createdOn);

/// The excitation stack's 8 history lines from record r.
std::vector<HistoryLine> ComposeExcitationHistory(const Generator& g, int r,
                                                  const std::string& author,
                                                  const std::string& createdOn);

}  // namespace morvane
