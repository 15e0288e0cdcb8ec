#include "image/create_image.h"

#include <cstdint>
#include <string>

#include "image/c_format.h"
#include "image/pixel_rules.h"
#include "image/stack_builder.h"
#include "platform/platform.h"

namespace morvane {

namespace {

bool ValidRequest(const Generator& g, const ImageSettings& s, int form, const int regionIndex[6]) {
  const int regions = RegionsUsedByForm(form, s);
  if (regions < 1 || regionIndex == nullptr || s.imageSize < 1) return false;
  if (FindForm(form)->regions == RegionRule::kStripes && (s.nStripes < 1 || s.nStripes > 6)) {
    return false;
  }
  for (int k = 0; k < regions; ++k) {
    if (regionIndex[k] < 0 || regionIndex[k] >= kTransientCount) return false;
    const TransientParams& r = g.transArray[static_cast<std::size_t>(regionIndex[k])];
    if (r.nSamples < 1 || g.xValues.size() != 2 * static_cast<std::size_t>(r.nSamples)) {
      return false;
    }
  }
  return true;
}

// "2.00 GiB (2149583880 bytes)" for the block a stack of T x N x N doubles needs.
std::string StackSizeText(int t, int n) {
  const double nn = static_cast<double>(n) * n;
  const double bytes = 8.0 * t * nn + 8.0 * (n + nn) + 8.0;
  std::string text = FormatFixed(bytes / (1024.0 * 1024.0 * 1024.0), 2) + " GiB";
  if (bytes < 9.0e18) {
    text += " (" + std::to_string(static_cast<std::uint64_t>(bytes)) + " bytes)";
  }
  return text;
}

}  // namespace

int CreateNewImage(Generator& g, MdData& mdData, const ImageSettings& settings, int imageForm,
                   const int regionIndex[6]) {
  return CreateNewImageWith(
      g, mdData, settings, imageForm, regionIndex, [&](double*** stack, const RowDone& afterRow) {
        return FillStack(g, settings, imageForm, regionIndex, stack, StackBuildOptions{}, afterRow);
      });
}

int AllocateImageStack(const Generator& g, MdData& mdData, const ImageSettings& settings,
                       int imageForm, const int regionIndex[6]) {
  if (!ValidRequest(g, settings, imageForm, regionIndex)) return -1;
  const int n = settings.imageSize;
  const int t = g.transArray[static_cast<std::size_t>(regionIndex[0])].nSamples;
  const int dims[3] = {t, n, n};
  return SetupNewMdData(kCviDouble, 3, dims, mdData) == 0 ? 0 : -27;
}

void ReportStackShortage(const Generator& g, const ImageSettings& settings,
                         const int regionIndex[6]) {
  const int n = settings.imageSize;
  const int t = g.transArray[static_cast<std::size_t>(regionIndex[0])].nSamples;
  const std::string text = "There is not enough memory for the image stack of " +
                           std::to_string(n) + " x " + std::to_string(n) + " pixels and " +
                           std::to_string(t) + " time bins.\nIt needs " + StackSizeText(t, n) + ".";
  MessagePopup("Error", text.c_str());
}

void ReportWorkSpaceShortage() {
  MessagePopup("Error", "There is not enough memory for the work space of the image stack.");
}

int CreateNewImageWith(Generator& g, MdData& mdData, const ImageSettings& settings, int imageForm,
                       const int regionIndex[6], const StackFiller& fill) {
  if (!ValidRequest(g, settings, imageForm, regionIndex)) return -1;
  const int n = settings.imageSize;
  const int dialog =
      CreateProgressDialog("Creating Image Stack Status", "Percent Complete", 1, 2, "Cancel");
  if (const int allocated = AllocateImageStack(g, mdData, settings, imageForm, regionIndex)) {
    if (dialog > 0) DiscardProgressDialog(dialog);
    ReportStackShortage(g, settings, regionIndex);
    return allocated;
  }

  const RowDone afterRow = [dialog, n](int y) {
    ProcessSystemEvents();
    const int percent = static_cast<int>((100LL * y) / n);
    return dialog > 0 && UpdateProgressDialog(dialog, percent, 0) != 0 ? -17 : 0;
  };
  const int result = fill(static_cast<double***>(mdData.array), afterRow);
  if (dialog > 0) DiscardProgressDialog(dialog);
  if (result != 0) {
    ReleaseMdData(mdData);
    if (result != -27) return -17;
    ReportWorkSpaceShortage();
    return -27;
  }
  return 0;
}

}  // namespace morvane
