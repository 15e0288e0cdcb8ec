#include "image/stack_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "fileio/failure_text.h"
#include "ics/data_type.h"
#include "image/c_format.h"
#include "image/ptu_point.h"
#include "image/sample_types.h"
#include "image/stack_samples.h"
#include "image/truth_maps.h"
#include "ome/ome_tiff.h"
#include "report/task_progress.h"
#include "sdt/sdt_file.h"

namespace morvane {

namespace {

bool ExactInSixDecimals(double v) {
  const std::string text = FormatFixed(v, 6);
  double back = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back == v;
}

// A writer with the options of `base` and `history` as its pending lines. Returns kOk, or
// kInvalid when the lines cannot be copied.
Status WriterWithHistory(const IcsWriter& base, const std::vector<HistoryLine>& history,
                         IcsWriter& writer) {
  writer.useProgressBar = base.useProgressBar;
  writer.reporter = base.reporter;
  writer.progress = base.progress;
  writer.syncEachFile = base.syncEachFile;
  writer.group = base.group;
  return SetICSHistory(writer, static_cast<int>(history.size()), history.data());
}

Status WriteIcs(const IcsWriter& base, const std::string& path, const void* data, int dataType,
                const int dims[3], const std::vector<HistoryLine>& history,
                const IcsLayoutOptions& layout, int level) {
  IcsWriter writer;
  if (WriterWithHistory(base, history, writer) != Status::kOk) return Status::kInvalid;
  std::size_t bytes = static_cast<std::size_t>(getPixelSizeForCviDatatype(dataType));
  for (int d = 0; d < 3; ++d) bytes *= static_cast<std::size_t>(dims[d]);
  return WriteDaaToICSFile(writer, WithFormatExtension(path, FileFormat::kIcs), data, bytes,
                           dataType, 3, dims, level, layout);
}

// Positions and names of an image whose third dimension is time: 1 um pixels, exact bins.
IcsLayoutOptions XytLayout(const PulseFigures& f) {
  IcsLayoutOptions layout;
  layout.positions = {
      {0, 0.0, 1.0, "um"}, {1, 0.0, 1.0, "um"}, ExactTimeScale(2, f.firstSampleNs, f.binWidthNs)};
  // The order names stay x, y, z: readers that take "z" with the history labels "x y t" as
  // lifetime bins would take a dimension named "t" as time points instead.
  layout.orders = {{"x", "x-position"}, {"y", "y-position"}, {"z", "time"}};
  return layout;
}

ome::SampleType OmeType(int dataType) {
  const SampleTypeTraits* t = SampleTypeOfCode(dataType);
  return t != nullptr ? t->omeType : ome::SampleType::kReal64;
}

// The history lines as the OME-TIFF's key-value annotation.
std::vector<ome::KeyValue> Annotations(const std::vector<HistoryLine>& history) {
  std::vector<ome::KeyValue> kv;
  kv.reserve(history.size());
  for (const HistoryLine& line : history) kv.push_back({line.key, line.value});
  return kv;
}

// An image of time bins along T: the bins as a lifetime axis in ps, 1 um nominal pixels.
void SetTimeAxis(ome::Image& image, const PulseFigures& f) {
  image.timeStep = f.binWidthNs * 1000.0;
  image.timeStart = f.firstSampleNs * 1000.0;
  image.timeUnit = "ps";
}

Status WriteOme(const IcsWriter& writer, const std::string& path, const ome::Image& image,
                int level) {
  ome::WriteOptions options;
  options.deflate = level > 0;
  options.deflateLevel = level > 0 ? level : 6;
  options.sync = writer.syncEachFile;
  options.group = writer.group;
  if (!writer.fileIdentity.empty()) {
    const std::string name = WithFormatExtension(path, FileFormat::kOmeTiff);
    options.uuidFrom = writer.fileIdentity + "/" + name.substr(name.find_last_of('/') + 1);
  }
  TaskProgress progress(writer.progress, {"Saving data", "Percent Complete", ""},
                        writer.useProgressBar != 0);
  options.progress = [&](double fraction) {
    return progress.Cancelled(static_cast<int>(100.0 * fraction));
  };
  const std::string file = WithFormatExtension(path, FileFormat::kOmeTiff);
  errno = 0;
  const Status result = ome::WriteOmeTiff(file, image, options);
  const int why = errno;  // before the dialog's events can change it
  progress.Close();
  if (writer.reporter == nullptr) return result;
  if (result == Status::kCannotCreate) {
    writer.reporter->Message(
        "Error", fileio::WithFileReason("The OME-TIFF file could not be created.", file, why));
  } else if (result == Status::kWriteFailed) {
    writer.reporter->Message("Error", fileio::WithFileReason("There was an error writing the "
                                                             "OME-TIFF file.\nNot enough space "
                                                             "on disk?",
                                                             file, why));
  }
  return result;
}

// The value of history line `key`, or "" when there is none.
std::string HistoryValue(const std::vector<HistoryLine>& history, const char* key) {
  for (const HistoryLine& line : history) {
    if (std::string(line.key) == key) return line.value;
  }
  return std::string();
}

// An SDT file of `counts` (sizeY x sizeX x T, bins fastest): its measurement description from
// the time axis and the history's repetition rate, the history in its setup section. An
// integer sample type chosen fixes the width of the counts; otherwise the counts choose it.
Status WriteSdt(const IcsWriter& writer, const std::string& path, const double* counts, int N,
                int T, const OutputOptions& out, const std::vector<HistoryLine>& history,
                const PulseFigures& f, double* offending) {
  sdt::Measurement m;
  m.sizeX = m.sizeY = N;
  m.bins = T;
  m.binWidthNs = f.binWidthNs;
  m.syncRateHz = std::strtod(HistoryValue(history, "laser rep rate").c_str(), nullptr);
  m.createdIso = HistoryValue(history, "created.iso");
  m.author = HistoryValue(history, "Author");
  for (const HistoryLine& line : history) m.history.emplace_back(line.key, line.value);
  const sdt::CountType narrow = sdt::CountType::kUint16, wide = sdt::CountType::kUint32;
  sdt::WriteOptions options;
  options.sync = writer.syncEachFile;
  options.group = writer.group;
  options.type = out.sampleType == SampleType::kUint16   ? &narrow
                 : out.sampleType == SampleType::kUint32 ? &wide
                                                         : nullptr;
  const std::string file = WithFormatExtension(path, FileFormat::kSdt);
  errno = 0;
  const Status result = sdt::WriteSdtFile(file, m, counts, options, offending);
  const int why = errno;
  if (writer.reporter == nullptr) return result;
  if (result == Status::kCannotCreate) {
    writer.reporter->Message(
        "Error", fileio::WithFileReason("The SDT file could not be created.", file, why));
  } else if (result == Status::kWriteFailed) {
    writer.reporter->Message("Error", fileio::WithFileReason("There was an error writing the "
                                                             "SDT file.\nNot enough space "
                                                             "on disk?",
                                                             file, why));
  } else if (result == Status::kTooLarge) {
    writer.reporter->Message("Error", "The history does not fit an SDT file's setup section (" +
                                          std::to_string(sdt::kMaxSetupBytes) + " bytes).");
  } else if (result == Status::kInvalid) {
    writer.reporter->Message("Error", "An SDT data block holds at most " +
                                          std::to_string(sdt::kMaxBlockBytes) + " bytes.");
  }
  return result;
}

// The ICS file streamed block by block, never a second copy of the stack: transposed (xyt),
// converted, or in txy while its rows are still being made (`ready`, txy only). Then each
// block waits for the rows it holds and is checked for the integer types just before it is
// written; otherwise the whole stack is checked first.
Status StreamStack(const IcsWriter& writer, const std::string& path, const MdData& stack,
                   const OutputOptions& out, const std::vector<HistoryLine>& history,
                   const PulseFigures& f, double* offending, RowsReady* ready) {
  const int T = stack.dims[0], N = stack.dims[1];
  const auto* data = static_cast<const double*>(stack.data);
  const std::size_t rowSamples = static_cast<std::size_t>(T) * static_cast<std::size_t>(N);
  if (ready == nullptr) {
    if (const Status fit = CheckSamplesFit(data, rowSamples * static_cast<std::size_t>(N),
                                           out.sampleType, offending);
        fit != Status::kOk) {
      return fit;
    }
  }
  const std::size_t element = SampleBytes(out.sampleType);
  const std::size_t plane = static_cast<std::size_t>(N) * static_cast<std::size_t>(N) * element;
  // Whole bin planes per block: 64 of them where they fit in about 128 MiB, so each pass
  // reads 512 contiguous bytes of every pixel (shorter runs cost more than the larger
  // buffer: 2.3 s against 1.3 s to transpose 512 x 512 x 1024 here); else eight or one.
  constexpr std::size_t kTarget = std::size_t{128} << 20;
  // While the rows are made: small enough that the first block goes out soon after the first
  // rows, large enough that a block costs one write.
  constexpr std::size_t kRowsBlock = std::size_t{8} << 20;
  const std::size_t planes =
      plane * 64 <= kTarget ? kTarget / (plane * 64) * 64 : (plane * 8 <= kTarget ? 8 : 1);
  // A plane larger than a block (sides beyond 4096 px) goes in parts, so the buffers never
  // grow with the stack.
  const std::size_t target = ready != nullptr ? kRowsBlock : kTarget;
  const std::size_t block = out.layout == StackLayout::kXyt && plane <= kTarget
                                ? plane * planes
                                : target - target % element;
  const int dims[3] = {out.layout == StackLayout::kXyt ? N : T, N,
                       out.layout == StackLayout::kXyt ? T : N};
  const IcsLayoutOptions layout = out.layout == StackLayout::kXyt
                                      ? XytLayout(f)
                                      : IcsLayoutOptions{{{0, 0.0, f.binWidthNs, "ns"}}, {}, {}};
  IcsWriter lines;
  if (WriterWithHistory(writer, history, lines) != Status::kOk) return Status::kInvalid;
  bool misfit = false;
  const Status written = WriteStreamedIcsFile(
      lines, WithFormatExtension(path, FileFormat::kIcs),
      [&](std::size_t offset, unsigned char* buffer, std::size_t bytes) {
        if (ready != nullptr) {
          const std::size_t first = offset / element, count = bytes / element;
          if (!ready->WaitFor(static_cast<int>((first + count + rowSamples - 1) / rowSamples))) {
            return false;
          }
          if (CheckSamplesFit(data + first, count, out.sampleType, offending) != Status::kOk) {
            misfit = true;
            return false;
          }
        }
        FillStackBlock(data, T, N, out.layout, out.sampleType, offset, buffer, bytes);
        return true;
      },
      block, SampleTypeCode(out.sampleType), 3, dims, out.compressionLevel, layout);
  return misfit ? Status::kSampleDoesNotFit : written;
}

}  // namespace

IcsDimensionPosition ExactTimeScale(int dimension, double originNs, double value) {
  static constexpr struct {
    const char* unit;
    double factor;
  } kUnits[] = {{"ns", 1.0}, {"ps", 1e3}, {"fs", 1e6}};
  for (const auto& u : kUnits) {
    if (ExactInSixDecimals(value * u.factor) && ExactInSixDecimals(originNs * u.factor)) {
      return {dimension, originNs * u.factor, value * u.factor, u.unit};
    }
  }
  return {dimension, originNs * 1e3, value * 1e3, "ps"};
}

Status WriteStackFile(const IcsWriter& writer, const std::string& path, const MdData& stack,
                      const OutputOptions& out, const std::vector<HistoryLine>& history,
                      const PulseFigures& f, double* offending, RowsReady* ready) {
  if (stack.data == nullptr || stack.nDims != 3) return Status::kInvalid;
  const int T = stack.dims[0], N = stack.dims[1];
  const bool icsTxy = out.format == FileFormat::kIcs && out.layout == StackLayout::kTxy;
  if (ready != nullptr && !icsTxy) {
    // Only the txy ICS file follows the order the rows are made in: the others wait for all.
    if (!ready->WaitFor(N)) return Status::kCancelled;
    ready = nullptr;
  }
  if (out.format == FileFormat::kSdt) {
    // Each pixel's bins together, rows in order: the stack's own order.
    return WriteSdt(writer, path, static_cast<const double*>(stack.data), N, T, out, history, f,
                    offending);
  }
  if (out.format == FileFormat::kIcs &&
      (ready != nullptr || !(icsTxy && out.sampleType == SampleType::kReal64))) {
    return StreamStack(writer, path, stack, out, history, f, offending, ready);
  }
  FileSamples samples;
  // An OME-TIFF is written plane by plane whatever the layout: a converted copy is made
  // plane-ordered (xyt), real64 is read in place.
  const StackLayout order =
      out.format == FileFormat::kOmeTiff && out.sampleType != SampleType::kReal64
          ? StackLayout::kXyt
          : out.layout;
  const Status prepared =
      PrepareStackSamples(static_cast<const double*>(stack.data), stack.dims[0], stack.dims[1],
                          order, out.sampleType, samples, offending);
  if (prepared != Status::kOk) return prepared;
  if (out.format == FileFormat::kOmeTiff) {
    ome::Image image;
    image.sizeX = N, image.sizeY = N, image.sizeT = T;
    image.type = OmeType(samples.dataType);
    image.data = samples.data;
    // The sizes of samples.dims are in file order; its strides say where x, y and t lie.
    const bool planar = order == StackLayout::kXyt;
    image.strideX = planar ? samples.strides[0] : samples.strides[1];
    image.strideY = planar ? samples.strides[1] : samples.strides[2];
    image.strideT = planar ? samples.strides[2] : samples.strides[0];
    image.physicalSizeX = image.physicalSizeY = 1.0;
    SetTimeAxis(image, f);
    image.name = "stack";
    image.annotations = Annotations(history);
    return WriteOme(writer, path, image, out.compressionLevel);
  }
  IcsLayoutOptions layout;
  if (out.layout == StackLayout::kTxy) {
    // The program's own layout: time fastest, its scale in ns on dimension 0.
    layout.positions = {{0, 0.0, f.binWidthNs, "ns"}};
  } else {
    layout = XytLayout(f);
  }
  if (samples.owned.empty()) layout.strides = samples.strides;
  return WriteIcs(writer, path, samples.data, samples.dataType, samples.dims, history, layout,
                  out.compressionLevel);
}

std::vector<double> ExcitationCounts(const Generator& g, const PulseFigures& f, int r) {
  if (r < 0 || r >= kTransientCount) return {};
  const int T = g.transArray[static_cast<std::size_t>(r)].nSamples;
  if (T < 1) return {};
  // The samples the 32-bit real files hold, scaled to a peak of 65535 and rounded: the shape
  // keeps 16 bits.
  std::vector<float> reals;
  for (double v : PulseOnStackAxis(g, f, T)) reals.push_back(static_cast<float>(v));
  double peak = 0.0;
  for (float v : reals) peak = std::max(peak, static_cast<double>(v));
  std::vector<double> counts;
  for (float v : reals) {
    counts.push_back(peak > 0.0 ? std::round(std::max(0.0, static_cast<double>(v)) * 65535.0 / peak)
                                : 0.0);
  }
  return counts;
}

Status WriteExcitationFile(const IcsWriter& writer, const std::string& path, const Generator& g,
                           int r, const OutputOptions& out, const std::vector<HistoryLine>& history,
                           const PulseFigures& f) {
  if (r < 0 || r >= kTransientCount) return Status::kInvalid;
  const int T = g.transArray[static_cast<std::size_t>(r)].nSamples;
  if (T < 1) return Status::kInvalid;
  std::vector<float> reals;
  const bool classic = out.layout == StackLayout::kTxy && out.format == FileFormat::kIcs;
  if (classic) {
    const auto pulse = g.orgExcitationOffset();
    if (pulse.size() < static_cast<std::size_t>(T)) return Status::kInvalid;
    for (int i = 0; i < T; ++i)
      reals.push_back(static_cast<float>(pulse[static_cast<std::size_t>(i)]));
  } else {
    for (double v : PulseOnStackAxis(g, f, T)) reals.push_back(static_cast<float>(v));
  }
  const int dims[3] = {1, 1, T};
  if (out.format == FileFormat::kSdt) {
    const std::vector<double> counts = ExcitationCounts(g, f, r);
    double offending = 0.0;
    return WriteSdt(writer, path, counts.data(), 1, T, out, history, f, &offending);
  }
  if (out.format == FileFormat::kPtu) {
    const TransientParams& record = g.transArray[static_cast<std::size_t>(r)];
    const PtuStackFigures figures{1, T, std::max(record.repPeriod, record.timeWindow),
                                  f.binWidthNs};
    return WritePtuPoint(writer, path, ExcitationCounts(g, f, r), figures, out.ptu, history);
  }
  if (out.format == FileFormat::kOmeTiff) {
    ome::Image image;
    image.sizeT = T;
    image.type = ome::SampleType::kReal32;
    image.data = reals.data();
    image.strideT = 1;
    SetTimeAxis(image, f);
    image.name = "excitation";
    image.annotations = Annotations(history);
    return WriteOme(writer, path, image, out.compressionLevel);
  }
  const IcsLayoutOptions layout = classic ? IcsLayoutOptions{} : XytLayout(f);
  return WriteIcs(writer, path, reals.data(), kCviFloat, dims, history, layout,
                  out.compressionLevel);
}

Status WriteChannelMapsFile(const IcsWriter& writer, const std::string& path,
                            const std::vector<double>& maps, int N,
                            const std::vector<std::string>& channels, const OutputOptions& out,
                            const std::vector<HistoryLine>& history, const std::string& name) {
  const auto C = static_cast<int>(channels.size());
  if (N < 1 || C < 1 ||
      maps.size() != static_cast<std::size_t>(N) * static_cast<std::size_t>(N) * channels.size()) {
    return Status::kInvalid;
  }
  if (out.format == FileFormat::kOmeTiff) {
    ome::Image image;
    image.sizeX = N, image.sizeY = N, image.sizeC = C;
    image.data = maps.data();
    image.strideX = 1, image.strideY = N;
    image.strideC = static_cast<std::int64_t>(N) * N;
    image.physicalSizeX = image.physicalSizeY = 1.0;
    image.channelNames = channels;
    image.name = name;
    image.annotations = Annotations(history);
    return WriteOme(writer, path, image, out.compressionLevel);
  }
  const int dims[3] = {N, N, C};
  IcsLayoutOptions layout;
  layout.positions = {{0, 0.0, 1.0, "um"}, {1, 0.0, 1.0, "um"}, {2, 0.0, 1.0, "undefined"}};
  layout.orders = {{"x", "x-position"}, {"y", "y-position"}, {"c", "parameter"}};
  return WriteIcs(writer, path, maps.data(), kCviDouble, dims, history, layout,
                  out.compressionLevel);
}

Status WriteTruthFile(const IcsWriter& writer, const std::string& path,
                      const std::vector<double>& maps, int N, const OutputOptions& out,
                      const std::vector<HistoryLine>& history,
                      const std::vector<std::string>& extraChannels) {
  std::vector<std::string> channels;
  for (int c = 0; c < kTruthChannels; ++c) channels.emplace_back(TruthChannelName(c));
  channels.insert(channels.end(), extraChannels.begin(), extraChannels.end());
  return WriteChannelMapsFile(writer, path, maps, N, channels, out, history, "ground truth");
}

}  // namespace morvane
