/*
 * Checks an image-stack request, allocates a {T, N, N} double stack and hands it to a filler
 * callback. Progress is reported once per row, and the stack is released when the fill fails.
 * CreateNewImage is CreateNewImageWith with FillStack as the filler. AllocateImageStack and the
 * report functions are exposed so a caller with its own filler can repeat these steps.
 */
#include "image/create_image.h"

#include <cstdint>
#include <string>

#include "image/c_format.h"
#include "image/pixel_rules.h"
#include "image/stack_builder.h"
#include "report/task_progress.h"

namespace morvane {

namespace {

// Only the first RegionsUsedByForm entries of regionIndex are read. Each of those records must
// have twice as many xValues as its nSamples, so all used records share one bin count.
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
  // Counts 8 bytes per element, per entry of the n + n*n outer pointers, and 8 spare bytes. For
  // example, t = n = 256 gives 134744072 bytes, shown as "0.13 GiB".
  const double bytes = 8.0 * t * nn + 8.0 * (n + nn) + 8.0;
  std::string text = FormatFixed(bytes / (1024.0 * 1024.0 * 1024.0), 2) + " GiB";
  // Below 9e18 the conversion to uint64_t cannot overflow.
  if (bytes < 9.0e18) {
    text += " (" + std::to_string(static_cast<std::uint64_t>(bytes)) + " bytes)";
  }
  return text;
}

}  // namespace

Status CreateNewImage(Generator& g, MdData& mdData, const ImageSettings& settings, int imageForm,
                      const int regionIndex[6], const Reporting& reporting) {
  return CreateNewImageWith(
      g, mdData, settings, imageForm, regionIndex,
      [&](double*** stack, const RowDone& afterRow) {
        return FillStack(g, settings, imageForm, regionIndex, stack, StackBuildOptions{}, afterRow);
      },
      reporting);
}

Status AllocateImageStack(const Generator& g, MdData& mdData, const ImageSettings& settings,
                          int imageForm, const int regionIndex[6]) {
  if (!ValidRequest(g, settings, imageForm, regionIndex)) return Status::kInvalid;
  const int n = settings.imageSize;
  // T is taken from region 0 alone; ValidRequest has already made every used region's nSamples
  // equal.
  const int t = g.transArray[static_cast<std::size_t>(regionIndex[0])].nSamples;
  const int dims[3] = {t, n, n};
  return SetupNewMdData(kCviDouble, 3, dims, mdData);
}

void ReportStackShortage(Reporter* reporter, const Generator& g, const ImageSettings& settings,
                         const int regionIndex[6]) {
  if (reporter == nullptr) return;
  const int n = settings.imageSize;
  const int t = g.transArray[static_cast<std::size_t>(regionIndex[0])].nSamples;
  const std::string text = "There is not enough memory for the image stack of " +
                           std::to_string(n) + " x " + std::to_string(n) + " pixels and " +
                           std::to_string(t) + " time bins.\nIt needs " + StackSizeText(t, n) + ".";
  reporter->Message("Error", text);
}

void ReportWorkSpaceShortage(Reporter* reporter) {
  if (reporter == nullptr) return;
  reporter->Message("Error", "There is not enough memory for the work space of the image stack.");
}

Status CreateNewImageWith(Generator& g, MdData& mdData, const ImageSettings& settings,
                          int imageForm, const int regionIndex[6], const StackFiller& fill,
                          const Reporting& reporting) {
  if (!ValidRequest(g, settings, imageForm, regionIndex)) return Status::kInvalid;
  const int n = settings.imageSize;
  TaskProgress progress(reporting.progress,
                        {"Creating Image Stack Status", "Percent Complete", "Cancel"}, true);
  // Allocation comes after the progress window opens, so the window is closed before the shortage
  // message appears. That message is shown for any failed status.
  const Status allocated = AllocateImageStack(g, mdData, settings, imageForm, regionIndex);
  if (allocated != Status::kOk) {
    progress.Close();
    ReportStackShortage(reporting.reporter, g, settings, regionIndex);
    return allocated;
  }

  const RowDone afterRow = [&progress, n](int y) {
    // The product is taken in 64 bits so that 100 * y cannot overflow int; y = 128 of n = 512
    // gives 25.
    const int percent = static_cast<int>((100LL * y) / n);
    return progress.Cancelled(percent) ? Status::kCancelled : Status::kOk;
  };
  const Status result = fill(static_cast<double***>(mdData.array), afterRow);
  progress.Close();
  // Any failure releases the stack. Every result other than kNoMemory is returned as kCancelled,
  // and only kNoMemory gets the work-space message.
  if (result != Status::kOk) {
    ReleaseMdData(mdData);
    if (result != Status::kNoMemory) return Status::kCancelled;
    ReportWorkSpaceShortage(reporting.reporter);
    return Status::kNoMemory;
  }
  return Status::kOk;
}

}  // namespace morvane
