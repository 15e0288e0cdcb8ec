// The image forms in one table: number, names, how pixels find their region and which
// parameter a gradient form varies down the rows. A new form is a new row here (and its
// region or gradient rule in pixel_rules.cpp when it brings a new one).
//
// Header only and free of other modules, so the data-set configs can name the forms too.
#pragma once

#include <string_view>

namespace morvane {

/// Image forms, as the form selection numbers them.
enum ImageForm : int {
  kFormPlain = 1,
  kFormGradA1A2 = 2,
  kFormCell = 3,
  kFormGradA1Noise = 4,
  kFormGradA1Tau1 = 5,
  kFormStriped = 6,
};

/// Not a form of the selection: a stack whose every pixel took its own parameters from
/// per-pixel maps (the CLI's --maps, the data sets' "maps" items).
inline constexpr int kFormFromMaps = 7;

/// Which region (transient) a pixel takes.
enum class RegionRule {
  kOne,      ///< every pixel region 0
  kCell,     ///< background 0, outer cell 1, nucleus 2 (CellRegion)
  kStripes,  ///< one region per stripe (StripeRegion)
};

/// The parameter of region 0 a gradient form varies down the rows; a1 always runs along them.
enum class GradientRule { kNone, kA2, kNoise, kTau1 };

struct FormTraits {
  int id;
  const char* name;     ///< what stacks and messages call the form ("Plain Image"); "maps"
  const char* cliName;  ///< its name on the command line and in data-set configs
  const char* cliNote;  ///< what the command-line help says of it, or ""
  RegionRule regions;
  GradientRule gradient;
  bool twoComponents;  ///< region 0 defaults to two components (a1 and a2 both vary)
  bool selectable;     ///< one of the form selection 1..6 (the maps are not)
};

inline constexpr FormTraits kFormTable[] = {
    {kFormPlain, "Plain Image", "plain", "", RegionRule::kOne, GradientRule::kNone, false, true},
    {kFormGradA1A2, "Grad A1/A2 Image", "grad-a1a2", "a1 along x, a2 down y", RegionRule::kOne,
     GradientRule::kA2, true, true},
    {kFormCell, "Cell Image", "cell", "background, outer cell, nucleus", RegionRule::kCell,
     GradientRule::kNone, false, true},
    {kFormGradA1Noise, "Grad A1/Noise Image", "grad-a1noise", "a1 along x, noise down y",
     RegionRule::kOne, GradientRule::kNoise, false, true},
    {kFormGradA1Tau1, "Grad A1/Tau1 Image", "grad-a1tau1", "a1 along x, tau1 down y",
     RegionRule::kOne, GradientRule::kTau1, false, true},
    {kFormStriped, "Striped Image", "striped", "", RegionRule::kStripes, GradientRule::kNone, false,
     true},
    {kFormFromMaps, "maps", "maps", "", RegionRule::kOne, GradientRule::kNone, false, false},
};

/// The row of form `id` (1..6 or kFormFromMaps), or null.
constexpr const FormTraits* FindForm(int id) {
  for (const FormTraits& f : kFormTable) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

/// The row whose command-line name is `cliName`, or null.
constexpr const FormTraits* FindFormNamed(std::string_view cliName) {
  for (const FormTraits& f : kFormTable) {
    if (cliName == f.cliName) return &f;
  }
  return nullptr;
}

/// True for a form of the selection (1..6).
constexpr bool IsSelectableForm(int id) {
  const FormTraits* f = FindForm(id);
  return f != nullptr && f->selectable;
}

/// True for the forms whose parameters vary from pixel to pixel along a gradient.
constexpr bool IsGradientForm(int id) {
  const FormTraits* f = FindForm(id);
  return f != nullptr && f->gradient != GradientRule::kNone;
}

/// The forms of the selection, the highest number; forms run 1..kSelectableForms.
inline constexpr int kSelectableForms = [] {
  int n = 0;
  for (const FormTraits& f : kFormTable) n += f.selectable ? 1 : 0;
  return n;
}();

}  // namespace morvane
