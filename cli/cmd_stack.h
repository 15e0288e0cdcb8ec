#pragma once

// `morvane-cli stack`: an image stack of one of the six forms, written as an ICS file with
// the history lines and time scale the program's own save gives it.

#include <string>
#include <string_view>

#include "cli/number_parse.h"
#include "cli/settings.h"
#include "image/image_settings.h"
#include "image/maps_stack.h"
#include "signal/generator.h"

namespace morvane::cli {

// plain, grad-a1a2, cell, grad-a1noise, grad-a1tau1, striped, or the form's number 1..6.
Problem ParseImageForm(std::string_view text, int& form);

// "X0,Y0,X1,Y1": four whole percentages 0..100 of the image side.
Problem ParseCellRectangle(std::string_view text, std::string_view what, int out[4]);

// "" (nullopt) when every pixel's values lie in the ranges the options take, else the first
// value that does not, with its channel and pixel, worded for `source` ("--maps 'm.ics'"): a
// map is one more source of parameters, not a way around their limits.
Problem CheckMapRanges(const std::string& source, const ParameterMaps& maps);

// Whether a --region SPEC names the order key itself.
bool SpecNamesOrder(std::string_view spec);

// Fills the records the form uses (region k from s.regions[k], defaults where missing) into
// a fresh generator and regenerates them as the parameter panel does: the pulse width is
// clamped to the window, then the records run from the highest index down to 0, each
// reading the shared background, which a record in fixed-total percentage mode replaces by
// the background it computes. The Gradient A1/A2 form makes region 0 bi-exponential unless
// its SPEC named an order. Returns whether the width was clamped.
bool PrepareStackRecords(const CommonSettings& s, int form, int regions, bool region0Order,
                         Generator& g);

}  // namespace morvane::cli
