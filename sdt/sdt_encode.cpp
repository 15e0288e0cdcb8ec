#include <cmath>
#include <cstring>

#include "sdt/sdt_file.h"
#include "sdt/sdt_text.h"

namespace morvane::sdt {

namespace {

// The sizes the readers expect: the file header, one measurement description, the header of
// a data block (the revision 15 form: its first two bytes extend the offsets past 4 GiB).
constexpr std::size_t kHeaderBytes = 42;
constexpr std::size_t kMeasureBytes = 512;
constexpr std::size_t kBlockHeaderBytes = 22;
// Low four bits: the software revision (15: the block header above); bits 4-11: the module
// type (0x28, an SPC-150), which readers only name.
constexpr std::uint16_t kRevision = 0x28f;
constexpr std::uint16_t kHeaderValid = 0x5555;
// The header's 16-bit words, the checksum among them, add up to this (mod 2^16).
constexpr std::uint16_t kHeaderSum = 0x55aa;
// Block type: bits 0-3 the mode of creation (5: simulated data), bits 4-7 the contents (0x10:
// a page, a set of decay curves; 0x00: one decay curve), bits 8-11 the data type (0x100:
// 32-bit counts; 0: 16-bit).
constexpr std::uint16_t kSimulated = 0x5;
constexpr std::uint16_t kPageBlock = 0x10;
constexpr std::uint16_t kDecayBlock = 0x00;
constexpr std::uint16_t kUint32Data = 0x100;
// Measurement modes: 0 is a single curve; an image is one of the scanning modes (readers take
// 0 and 1 for a single curve and read 13 from other fields).
constexpr std::int16_t kSingleMode = 0;
constexpr std::int16_t kScanMode = 9;

// Little-endian fields appended one after another, packed as the format lays them out.
class Bytes {
 public:
  explicit Bytes(std::vector<unsigned char>& out) : out_(out) {}
  void U8(unsigned v) { out_.push_back(static_cast<unsigned char>(v)); }
  void U16(unsigned v) {
    U8(v & 0xffu);
    U8((v >> 8) & 0xffu);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xffffu);
    U16(v >> 16);
  }
  void I16(int v) { U16(static_cast<unsigned>(v) & 0xffffu); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(double v) {
    const float f = static_cast<float>(v);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    U32(bits);
  }
  // A text field of n bytes, NUL-padded (and always NUL-ended).
  void Text(const std::string& text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      U8(i + 1 < n && i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    }
  }
  void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  void Raw(const std::string& text) { out_.insert(out_.end(), text.begin(), text.end()); }
  std::size_t size() const { return out_.size(); }

 private:
  std::vector<unsigned char>& out_;
};

// The measurement description: the TAC range (the window, s) at gain 1 over `bins` ADC
// channels gives the bin width; the scan sizes give the image; the sync rate the laser's.
void PutMeasureInfo(Bytes& b, const Measurement& m, const std::string& date,
                    const std::string& time) {
  const std::size_t start = b.size();
  const bool image = m.sizeX > 1 || m.sizeY > 1;
  b.Text(time, 9);
  b.Text(date, 11);
  b.Text("", 16);  // module serial number
  b.I16(image ? kScanMode : kSingleMode);
  b.Zeros(4 * 5);                          // CFD limits, zero cross, holdoff; sync zero cross
  b.I16(0);                                // sync frequency divider
  b.F32(0.0);                              // sync holdoff
  b.F32(m.bins * m.binWidthNs * 1e-9);     // TAC range
  b.I16(1);                                // TAC gain
  b.F32(0.0);                              // TAC offset
  b.F32(0.0);                              // TAC lower limit (%)
  b.F32(100.0);                            // TAC upper limit (%)
  b.I16(m.bins);                           // ADC resolution
  b.I16(0);                                // early/late delay
  b.I16(1);                                // curves in x
  b.I16(1);                                // curves in y
  b.U16(1);                                // page
  b.F32(0.0);                              // collection time
  b.F32(0.0);                              // repeat time
  b.I16(0);                                // stop on time: 0, no sequence of time points
  b.U8(0);                                 // stop on overflow
  b.I16(0);                                // motor
  b.U16(0);                                // steps
  b.F32(0.0);                              // offset
  b.I16(0);                                // dither
  b.I16(1);                                // count increment: one per photon
  b.I16(0);                                // memory bank
  b.Text("SPC-150", 16);                   // module type
  b.F32(0.0);                              // sync threshold
  b.I16(0);                                // dead-time compensation
  b.I16(0), b.I16(0), b.I16(0);            // line, frame, pixel clock polarities
  b.I16(0);                                // line divider
  b.I16(0);                                // accumulate
  b.I32(0), b.I32(0), b.I32(0), b.I32(0);  // flyback y, x; borders
  b.F32(0.0);                              // pixel time
  b.I16(0);                                // pixel clock
  b.I16(0);                                // trigger
  b.I32(m.sizeX);                          // scan x
  b.I32(m.sizeY);                          // scan y
  b.I32(1);                                // routing channels in x
  b.I32(1);                                // routing channels in y
  b.I16(0);                                // FIFO type
  b.I32(0);                                // EPX divider
  b.U16(0);                                // module type code
  b.U16(0);                                // FPGA version
  b.F32(0.0);                              // overflow correction factor
  b.I32(0);                                // ADC zoom
  b.I32(1);                                // cycles
  // What the measurement stopped with: the sync rate as the laser's, the others not set.
  b.U16(0), b.U16(0);
  b.F32(0.0);
  b.I32(0), b.I32(0), b.I32(0);
  b.F32(m.syncRateHz), b.F32(-1.0), b.F32(-1.0), b.F32(-1.0);
  b.F32(m.syncRateHz), b.F32(-1.0), b.F32(-1.0), b.F32(-1.0);
  b.I32(0), b.F32(0.0);
  b.Zeros(38);         // FIFO correlation figures: none
  b.I32(m.sizeX);      // image x
  b.I32(m.sizeY);      // image y
  b.I32(1), b.I32(1);  // image routing channels
  b.Zeros(2 * 5);      // XY gain, digital flags, ADC delay, detector type, x axis
  b.Zeros(kMeasureBytes - (b.size() - start));  // histogram figures and reserve
}

// "YYYY-MM-DDThh:mm:ssZ" as the sections' "mm-dd-yyyy" date and "hh:mm:ss" time.
void DateAndTime(const std::string& iso, std::string& date, std::string& time) {
  const bool ok = iso.size() >= 19 && iso[4] == '-' && iso[7] == '-' && iso[10] == 'T';
  date = ok ? iso.substr(5, 2) + "-" + iso.substr(8, 2) + "-" + iso.substr(0, 4) : "01-01-1970";
  time = ok ? iso.substr(11, 8) : "00:00:00";
}

std::string InfoText(const Measurement& m, const std::string& date, const std::string& time) {
  std::string text = "*IDENTIFICATION\r\n";
  text += "  ID        : SPC Setup & Data File\r\n";
  text += "  Title     : Morvane simulated data\r\n";
  text += "  Version   : 1 0 M\r\n";
  text += "  Revision  : 15\r\n";
  text += "  Date      : " + date + "\r\n";
  text += "  Time      : " + time + "\r\n";
  text += "  Author    : " + EscapeSetupText(m.author) + "\r\n";
  text += "  Company   : \r\n";
  text += "  Contents  : simulated TCSPC histograms, the parameters in the setup section\r\n";
  text += "*END\r\n\r\n";
  return text;
}

std::string SetupText(const Measurement& m) {
  std::string text = "*SETUP\r\n";
  // The parameters readers look for in the text as well as in the measurement description.
  text += "  #SP [SP_ADC_RE,I," + std::to_string(m.bins) + "]\r\n";
  text += "  #SP [SP_SCAN_X,I," + std::to_string(m.sizeX) + "]\r\n";
  text += "  #SP [SP_SCAN_Y,I," + std::to_string(m.sizeY) + "]\r\n";
  text += "  #SP [SP_SCAN_RX,I,1]\r\n";
  text += "  #SP [SP_TAC_G,I,1]\r\n";
  for (const auto& [key, value] : m.history) text += HistorySetupLine(key, value);
  text += "*END\r\n\r\n";
  return text;
}

bool Whole(double v, double most) {
  return v >= 0.0 && v <= most && std::floor(v) == v;
}

}  // namespace

Status ChooseCountType(const double* counts, std::size_t n, CountType& type, double* offending) {
  type = CountType::kUint16;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = counts[i];
    if (Whole(v, 65535.0)) continue;
    if (!Whole(v, 4294967295.0)) {
      if (offending != nullptr) *offending = v;
      return Status::kSampleDoesNotFit;
    }
    type = CountType::kUint32;
  }
  return Status::kOk;
}

Status EncodeHead(const Measurement& m, CountType type, std::vector<unsigned char>& out) {
  if (m.sizeX < 1 || m.sizeY < 1 || m.bins < 1 || m.bins > 0x7fff || !(m.binWidthNs > 0.0) ||
      !std::isfinite(m.binWidthNs) || !std::isfinite(m.syncRateHz)) {
    return Status::kInvalid;
  }
  const std::uint64_t element = type == CountType::kUint16 ? 2 : 4;
  const std::uint64_t blockBytes = static_cast<std::uint64_t>(m.sizeX) *
                                   static_cast<std::uint64_t>(m.sizeY) *
                                   static_cast<std::uint64_t>(m.bins) * element;
  if (blockBytes > kMaxBlockBytes) return Status::kInvalid;
  std::string date, time;
  DateAndTime(m.createdIso, date, time);
  const std::string info = InfoText(m, date, time);
  const std::string setup = SetupText(m);
  if (setup.size() > kMaxSetupBytes || info.size() > kMaxSetupBytes) return Status::kTooLarge;

  const auto infoOffset = static_cast<std::uint32_t>(kHeaderBytes);
  const auto setupOffset = static_cast<std::uint32_t>(infoOffset + info.size());
  const auto measureOffset = static_cast<std::uint32_t>(setupOffset + setup.size());
  const auto blockOffset = static_cast<std::uint32_t>(measureOffset + kMeasureBytes);
  const auto dataOffset = static_cast<std::uint32_t>(blockOffset + kBlockHeaderBytes);
  if (dataOffset + blockBytes > 0xffffffffULL) return Status::kInvalid;

  out.clear();
  Bytes b(out);
  b.U16(kRevision);
  b.U32(infoOffset);
  b.U16(static_cast<unsigned>(info.size()));
  b.U32(setupOffset);
  b.U16(static_cast<unsigned>(setup.size()));
  b.U32(blockOffset);
  b.U16(1);  // data blocks
  b.U32(static_cast<std::uint32_t>(blockBytes));
  b.U32(measureOffset);
  b.U16(1);  // measurement descriptions
  b.U16(kMeasureBytes);
  b.U16(kHeaderValid);
  b.U32(1);  // the number of data blocks again, where readers look past 0x7ffe blocks
  b.U16(0);  // no data block extension
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2)
    sum += out[i] | (static_cast<unsigned>(out[i + 1]) << 8u);
  b.U16((kHeaderSum - sum) & 0xffffu);

  b.Raw(info);
  b.Raw(setup);
  PutMeasureInfo(b, m, date, time);

  const bool image = m.sizeX > 1 || m.sizeY > 1;
  b.U8(0), b.U8(0);  // offset bits 32-39 of the data and of the next block
  b.U32(dataOffset);
  b.U32(static_cast<std::uint32_t>(dataOffset + blockBytes));  // the end: no next block
  b.U16(kSimulated | (image ? kPageBlock : kDecayBlock) |
        (type == CountType::kUint32 ? kUint32Data : 0));
  b.I16(0);  // its measurement description
  b.U32(1);  // block number 1 of module 0
  b.U32(static_cast<std::uint32_t>(blockBytes));
  return Status::kOk;
}

void EncodeCounts(const double* counts, std::size_t n, CountType type, unsigned char* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::uint32_t>(counts[i]);
    *out++ = static_cast<unsigned char>(v);
    *out++ = static_cast<unsigned char>(v >> 8);
    if (type == CountType::kUint32) {
      *out++ = static_cast<unsigned char>(v >> 16);
      *out++ = static_cast<unsigned char>(v >> 24);
    }
  }
}

}  // namespace morvane::sdt
