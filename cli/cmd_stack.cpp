#include "cli/cmd_stack.h"

#include <cstdint>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/ics_output.h"
#include "cli/params_option.h"
#include "cli/region_spec.h"
#include "image/create_image.h"
#include "image/pixel_rules.h"
#include "image/stack_saving.h"
#include "platform/backend.h"
#include "platform/console_backend.h"
#include "signal/excitation_check.h"
#include "signal/fixed_total.h"

namespace morvane::cli {
namespace {

struct FormName {
  const char* name;
  int form;
};
constexpr FormName kFormNames[] = {{"plain", kFormPlain},
                                   {"grad-a1a2", kFormGradA1A2},
                                   {"cell", kFormCell},
                                   {"grad-a1noise", kFormGradA1Noise},
                                   {"grad-a1tau1", kFormGradA1Tau1},
                                   {"striped", kFormStriped}};

struct StackOptions {
  CommonOptionText common;
  std::string form = "plain";
  std::string outer = "20,20,80,80";
  std::string nucleus = "40,40,60,60";
  std::string stripes = "3";
  bool horizontal = false;
  std::string output;
  std::string compression = "none";
  bool quiet = false;
  std::string params;
};

struct StackRequest {
  CommonSettings common;
  int form = kFormPlain;
  ImageSettings image;
  int level = 0;
  bool region0Order = false;
};

Problem Validate(const StackOptions& o, StackRequest& r) {
  if (Problem p = ValidateCommonOptions(o.common, r.common)) return p;
  if (Problem p = ParseImageForm(o.form, r.form)) return p;
  int outer[4], nucleus[4];
  if (Problem p = ParseCellRectangle(o.outer, "--outer", outer)) return p;
  if (Problem p = ParseCellRectangle(o.nucleus, "--nucleus", nucleus)) return p;
  std::int64_t stripes = 0;
  if (Problem p = ParseInteger(o.stripes, "--stripes", 1, 6, stripes)) return p;
  if (Problem p = ParseCompression(o.compression, r.level)) return p;
  r.image.imageSize = r.common.imageSize;
  r.image.oc_startX = outer[0], r.image.oc_startY = outer[1];
  r.image.oc_endX = outer[2], r.image.oc_endY = outer[3];
  r.image.n_startX = nucleus[0], r.image.n_startY = nucleus[1];
  r.image.n_endX = nucleus[2], r.image.n_endY = nucleus[3];
  r.image.nStripes = static_cast<int>(stripes);
  r.image.stripesHorizontal = o.horizontal ? 1 : 0;
  const int used = RegionsUsedByForm(r.form, r.image);
  if (o.common.regions.size() > static_cast<std::size_t>(used)) {
    return "--region given " + std::to_string(o.common.regions.size()) + " times, but the " +
           ImageFormName(r.form) + " form uses " + std::to_string(used) +
           (used == 1 ? " transient" : " transients");
  }
  r.region0Order = !o.common.regions.empty() && SpecNamesOrder(o.common.regions.front());
  return std::nullopt;
}

int RunStack(const StackOptions& options, const Streams& streams) {
  StackRequest request;
  if (Problem p = Validate(options, request)) return ReportBadInput(streams, *p);
  // Fail before the work when the file cannot be made; the writer says why.
  if (CheckIcsTarget(options.output) != 0) return kExitFailure;

  InterruptGuard interrupt;
  ConsoleBackend quietConsole(stderr, false);
  if (options.quiet) UseBackend(&quietConsole);
  struct BackendRestore {
    bool active;
    ~BackendRestore() {
      if (active) UseBackend(nullptr);
    }
  } restore{options.quiet};

  auto g = std::make_unique<Generator>();
  const int used = RegionsUsedByForm(request.form, request.image);
  if (PrepareStackRecords(request.common, request.form, used, request.region0Order, *g)) {
    ReportWidthClamp(streams);
  }
  if (InterruptGuard::Interrupted()) return kExitInterrupted;

  MdData stack;
  const int regionIndex[6] = {0, 1, 2, 3, 4, 5};
  const int built = CreateNewImage(*g, stack, request.image, request.form, regionIndex);
  if (built == -17 || InterruptGuard::Interrupted()) return kExitInterrupted;
  if (built != 0) return kExitFailure;  // CreateNewImage said why

  const std::vector<HistoryLine> lines =
      ComposeStackHistory(*g, 0, request.image.imageSize, ImageFormName(request.form),
                          HistoryAuthor(), HistoryCreatedOn());
  const IcsDimensionPosition scale = StackTimeScale(g->transArray[0]);
  return WriteIcsOutput(options.output, request.level, !options.quiet, lines, stack.data,
                        static_cast<std::size_t>(stack.dataBytes), stack.dataType, stack.nDims,
                        stack.dims, &scale);
}

}  // namespace

Problem ParseImageForm(std::string_view text, int& form) {
  for (const FormName& f : kFormNames) {
    if (text == f.name) {
      form = f.form;
      return std::nullopt;
    }
  }
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '6') {
    form = text[0] - '0';
    return std::nullopt;
  }
  return "--form must be plain, grad-a1a2, cell, grad-a1noise, grad-a1tau1, striped or 1..6, "
         "not '" +
         std::string(text) + "'";
}

Problem ParseCellRectangle(std::string_view text, std::string_view what, int out[4]) {
  int values[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    if ((i < 3) != (comma != std::string_view::npos)) {
      return std::string(what) + " takes four percentages X0,Y0,X1,Y1, not '" + std::string(text) +
             "'";
    }
    const std::string_view part =
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    std::int64_t v = 0;
    if (Problem p = ParseInteger(part, what, 0, 100, v)) return p;
    values[i] = static_cast<int>(v);
    start = comma + 1;
  }
  for (int i = 0; i < 4; ++i) out[i] = values[i];
  return std::nullopt;
}

bool SpecNamesOrder(std::string_view spec) {
  std::size_t start = 0;
  while (start <= spec.size()) {
    const std::size_t comma = spec.find(',', start);
    std::string_view pair =
        spec.substr(start, comma == std::string_view::npos ? spec.npos : comma - start);
    pair = pair.substr(0, pair.find('='));
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    if (pair == "order") return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

bool PrepareStackRecords(const CommonSettings& s, int form, int regions, bool region0Order,
                         Generator& g) {
  SeedGenerator(g, s);
  const ExcitationWidthCheck width = CheckExcitationWidth(s.window, s.fwhm);
  CommonSettings shared = s;
  shared.fwhm = width.fwhm;
  for (int k = regions - 1; k >= 0; --k) {
    const auto index = static_cast<std::size_t>(k);
    const RegionSettings region = index < s.regions.size() ? s.regions[index] : RegionSettings{};
    TransientParams& record = g.transArray[index] = MakeRecord(shared, region);
    if (k == 0 && form == kFormGradA1A2 && !region0Order) record.exponOrder = 2;
    // The background is one shared value: a computed one replaces it for the records after.
    if (ApplyFixedTotalMode(record)) shared.background = record.background;
    RunGraphChain(g, k);
  }
  return width.clamped;
}

void RegisterStackCommand(CLI::App& app, CommandTable& table) {
  auto options = std::make_shared<StackOptions>();
  CLI::App* sub = app.add_subcommand(
      "stack",
      "Build an image stack of one of the six image forms, every pixel with its own noisy "
      "transient, and write it as an ICS file with its history");
  AddCommonOptions(*sub, options->common);
  std::string regionHelp = kRegionSpecHelp;
  regionHelp = regionHelp.substr(0, regionHelp.find(" May be repeated"));
  sub->get_option("--region")
      ->description(regionHelp +
                    " Give it once per transient the form uses, region 0 first; regions not "
                    "given take the defaults");
  sub->add_option("--form", options->form,
                  "image form: plain, grad-a1a2 (a1 along x, a2 down y), cell (background, "
                  "outer cell, nucleus), grad-a1noise (a1 along x, noise down y), grad-a1tau1 "
                  "(a1 along x, tau1 down y), striped, or 1..6; give --region once per "
                  "transient the form uses, region 0 first")
      ->type_name("FORM")
      ->default_str(options->form);
  sub->add_option("--outer", options->outer,
                  "outer cell rectangle of the cell form, percent of the image side")
      ->type_name("X0,Y0,X1,Y1")
      ->default_str(options->outer);
  sub->add_option("--nucleus", options->nucleus,
                  "nucleus rectangle of the cell form, percent of the image side; it wins "
                  "where the rectangles overlap")
      ->type_name("X0,Y0,X1,Y1")
      ->default_str(options->nucleus);
  sub->add_option("--stripes", options->stripes, "number of stripes of the striped form (1..6)")
      ->type_name("N")
      ->default_str(options->stripes);
  sub->add_flag("--horizontal", options->horizontal,
                "stripes run horizontally (bands of rows) instead of vertically");
  AddIcsOutputOptions(*sub, options->output, options->compression);
  sub->add_flag("--quiet", options->quiet, "no progress bars");
  AddParamsOption(*sub, options->params);
  table.Add(sub, [options, sub](const Streams& s) {
    StackOptions merged = *options;
    const StackOptionTexts texts{&merged.form, &merged.outer, &merged.nucleus, &merged.stripes,
                                 &merged.horizontal};
    if (Problem p = MergeParamsFile(*sub, merged.params, merged.common, &texts)) {
      return ReportBadInput(s, *p);
    }
    return RunStack(merged, s);
  });
}

}  // namespace morvane::cli
