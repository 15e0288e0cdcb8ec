// The OME-TIFF writer, checked through libtiff and pugixml directly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "as_other_user.h"
#include "fileio/staged_file.h"
#include "ics_read_back.h"
#include "ome/ome_tiff.h"
#include "ome/tiff_io.h"
#include "ome_test_support.h"

namespace morvane::ome {
namespace {

using morvane::test::FolderEntries;
using morvane::test::ReadWholeFile;
using morvane::test::TempFolder;
using morvane::test::WriteWholeFile;
using test::FileSizeLimit;
using test::Layout;
using test::ReadWithLibtiff;
using test::Source;
using test::TiffFile;
using test::ValueAt;

const char* TypeName(SampleType type) {
  switch (type) {
    case SampleType::kReal64:
      return "real64";
    case SampleType::kReal32:
      return "real32";
    case SampleType::kUint16:
      return "uint16";
    case SampleType::kUint32:
      return "uint32";
  }
  return "?";
}

// Every sample of every plane as libtiff reads it, against the source; plane (c, t) is IFD
// c + sizeC * t.
void ExpectPlanesHoldSource(const TiffFile& file, const Image& image) {
  // ASSERT in a void helper returns at once, so a wrong IFD count ends the comparison before any
  // plane index can run past the end of file.planes. Plane (c, t) is IFD c + sizeC * t: with sizeC
  // 2, plane (c 1, t 3) is IFD 7.
  ASSERT_EQ(file.planes.size(), static_cast<std::size_t>(image.sizeC * image.sizeT));
  // Every differing sample is counted, but only the first three are reported, so one wrong plane
  // does not flood the log; the final EXPECT_EQ still fails with the full count.
  int mismatches = 0;
  for (int t = 0; t < image.sizeT; ++t) {
    for (int c = 0; c < image.sizeC; ++c) {
      const std::vector<double>& s =
          file.planes[static_cast<std::size_t>(c + image.sizeC * t)].samples;
      // Each IFD's samples go x fastest, so pixel (x, y) sits at y * sizeX + x; with sizeX 5,
      // pixel (2, 1) is index 7.
      ASSERT_EQ(s.size(), static_cast<std::size_t>(image.sizeX * image.sizeY));
      for (int y = 0; y < image.sizeY; ++y) {
        for (int x = 0; x < image.sizeX; ++x) {
          const double want = ValueAt(image.type, x, y, c, t, image);
          const double got = s[static_cast<std::size_t>(y * image.sizeX + x)];
          // The pre-increment runs only for a differing sample, because && stops as soon as got
          // equals want.
          if (got != want && ++mismatches <= 3) {
            ADD_FAILURE() << "(x,y,c,t)=(" << x << "," << y << "," << c << "," << t << ") got "
                          << got << " want " << want;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// An old file keeps its mode and owner; in a folder that takes no new entry, a user who may
// write the file cannot replace it whole, and it is never overwritten in place: refused, the
// file as it was, no temporary left behind.
TEST(OmeTiffWriter, OverwriteKeepsTheOldFilesModeOwnerAndPlace) {
  const Source source(SampleType::kUint16, 3, 2, 1, 2, Layout::kPlanar);
  TempFolder folder;
  const std::string path = folder.file("old.ome.tif");
  WriteWholeFile(path, "old");
  // Giving the file to owner 4242:4343 needs the privilege to change owners; the checks after the
  // write show that the replacement took this owner and mode 0604, not those of the writing
  // process.
  ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  ASSERT_EQ(WriteOmeTiff(path, source.image(), {}), Status::kOk);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);

  std::string reason;
  // Without the other user the second half cannot run, so the test is skipped with the reason
  // given.
  const auto user = morvane::test::Nobody(reason);
  if (!user) GTEST_SKIP() << reason;
  const std::string tmp = folder.file("tmp");
  // The tmp folder is handed to the other user and becomes their TMPDIR, so a staging file made
  // there would show up in the emptiness check at the end.
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(chown(tmp.c_str(), user->uid, user->gid), 0);
  // The other user now owns the file and may write it, while folder mode 0755 gives them no right
  // to add entries beside it.
  ASSERT_EQ(chown(path.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  // The successful write above replaced the content, so "old" is restored, which would reveal any
  // overwrite in place.
  WriteWholeFile(path, "old");
  // RunAs yields the lambda's result: 0 only when the write is refused with kCannotCreate, which
  // the ASSERT_EQ after it checks.
  const int result = morvane::test::RunAs(*user, [&] {
    setenv("TMPDIR", tmp.c_str(), 1);
    return WriteOmeTiff(path, source.image(), {}) == Status::kCannotCreate ? 0 : 1;
  });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_TRUE(FolderEntries(tmp).empty());
  // Only the original file and tmp remain, so nothing was staged next to the target either.
  EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"old.ome.tif", "tmp"}));
}

TEST(OmeTiffWriter, EveryTypeLayoutAndCompressionReadsBackThroughLibtiff) {
  struct Case {
    SampleType type;
    Layout layout;
    bool deflate;
    int x, y, c, t;
  };
  // Wide rows give several strips per plane (three rows each, the last one short).
  const Case cases[] = {
      {SampleType::kReal64, Layout::kTFastest, false, 5, 3, 1, 4},
      {SampleType::kReal64, Layout::kTFastest, true, 5, 3, 2, 4},
      {SampleType::kReal32, Layout::kTFastest, false, 4, 6, 3, 2},
      {SampleType::kUint16, Layout::kPlanar, true, 7, 2, 2, 3},
      {SampleType::kUint32, Layout::kPlanar, false, 3, 5, 1, 70},
      {SampleType::kReal64, Layout::kPlanar, true, 9000, 7, 1, 2},
      {SampleType::kUint16, Layout::kTFastest, false, 40000, 4, 1, 2},
  };
  // Each case writes into its own fresh TempFolder, so the folder check that follows the write
  // shows no staging file outlives a successful write.
  for (const Case& k : cases) {
    // The label, for example "real64 planar deflate 9000x7x1x2", names the case in every failure
    // that follows.
    SCOPED_TRACE(std::string(TypeName(k.type)) +
                 (k.layout == Layout::kTFastest ? " t-fastest" : " planar") +
                 (k.deflate ? " deflate" : "") + " " + std::to_string(k.x) + "x" +
                 std::to_string(k.y) + "x" + std::to_string(k.c) + "x" + std::to_string(k.t));
    TempFolder folder;
    const std::string path = folder.file("stack.ome.tif");
    const Source source(k.type, k.x, k.y, k.c, k.t, k.layout);
    WriteOptions options;
    options.deflate = k.deflate;
    ASSERT_EQ(WriteOmeTiff(path, source.image(), options), Status::kOk);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"stack.ome.tif"});
    EXPECT_EQ(ReadWholeFile(path).substr(0, 4), std::string("II*\0", 4));  // little-endian TIFF

    TiffFile file;
    ASSERT_TRUE(ReadWithLibtiff(path, &file));
    // None of these stacks comes near 4 GiB, so classic TIFF is expected.
    EXPECT_FALSE(file.bigTiff);
    // TiffFormatOf gives the BitsPerSample and SampleFormat tag values that every IFD must carry
    // for this sample type.
    const TiffSampleFormat format = TiffFormatOf(k.type);
    for (std::size_t i = 0; i < file.planes.size(); ++i) {
      const test::TiffPlane& p = file.planes[i];
      SCOPED_TRACE("IFD " + std::to_string(i));
      EXPECT_EQ(p.width, static_cast<std::uint32_t>(k.x));
      EXPECT_EQ(p.height, static_cast<std::uint32_t>(k.y));
      EXPECT_EQ(p.samplesPerPixel, 1);
      EXPECT_EQ(p.bitsPerSample, format.bitsPerSample);
      EXPECT_EQ(p.sampleFormat, format.sampleFormat);
      EXPECT_EQ(p.compression, k.deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
      // Only IFD 0 carries the ImageDescription that holds the OME-XML; every later IFD must have
      // none.
      EXPECT_EQ(p.hasDescription, i == 0);
    }
    if (k.x == 9000) {
      // A 9000-column real64 row is 72000 bytes; with three rows a strip, the 7 rows split into
      // strips of 3, 3 and 1.
      EXPECT_EQ(file.planes[0].rowsPerStrip, 3u);
      EXPECT_EQ(file.planes[0].strips, 3u);
    }
    ExpectPlanesHoldSource(file, source.image());
  }
}

TEST(OmeTiffWriter, DeflateShrinksASmoothStackAndReadsBackEqual) {
  TempFolder folder;
  // A 64 x 64 real64 stack of 16 bins, large enough that the size comparison at the end is
  // meaningful.
  const Source source(SampleType::kReal64, 64, 64, 1, 16, Layout::kTFastest);
  WriteOptions deflate;
  deflate.deflate = true;
  // Level 9 is the highest accepted; the argument test below refuses 0 and 10.
  deflate.deflateLevel = 9;
  ASSERT_EQ(WriteOmeTiff(folder.file("plain.ome.tif"), source.image(), {}), Status::kOk);
  ASSERT_EQ(WriteOmeTiff(folder.file("packed.ome.tif"), source.image(), deflate), Status::kOk);
  TiffFile plain, packed;
  ASSERT_TRUE(ReadWithLibtiff(folder.file("plain.ome.tif"), &plain));
  ASSERT_TRUE(ReadWithLibtiff(folder.file("packed.ome.tif"), &packed));
  ASSERT_EQ(plain.planes.size(), packed.planes.size());
  for (std::size_t i = 0; i < plain.planes.size(); ++i) {
    // Compression must not change a single sample: the decoded vectors of matching IFDs are
    // compared whole.
    EXPECT_EQ(plain.planes[i].samples, packed.planes[i].samples) << "IFD " << i;
  }
  // The deflated file must be less than half the size of the uncompressed one.
  EXPECT_LT(ReadWholeFile(folder.file("packed.ome.tif")).size(),
            ReadWholeFile(folder.file("plain.ome.tif")).size() / 2);
}

// EXPECT rather than ASSERT lets it return a value; a missing child comes back as a null pugixml
// node whose attributes and children read as empty, so later checks fail instead of crashing.
pugi::xml_node Only(const pugi::xml_node& parent, const char* name) {
  pugi::xml_node node = parent.child(name);
  EXPECT_TRUE(node) << "no " << name << " in " << parent.name();
  EXPECT_FALSE(node.next_sibling(name)) << "two " << name << " in " << parent.name();
  return node;
}

// Scans the StructuredAnnotations children for a matching ID; when none matches, the null node
// returned has an empty name, so the name checks that follow fail.
pugi::xml_node AnnotationById(const pugi::xml_node& ome, const std::string& id) {
  for (pugi::xml_node a : ome.child("StructuredAnnotations").children()) {
    if (id == a.attribute("ID").value()) return a;
  }
  return {};
}

TEST(OmeTiffWriter, OmeXmlDescribesSizesOrderTypeChannelsLifetimeAxisAndAnnotations) {
  TempFolder folder;
  const std::string path = folder.file("flim.ome.tif");
  // Not const, so its Image can be given metadata before the write.
  Source source(SampleType::kReal32, 6, 4, 2, 5, Layout::kTFastest);
  Image& image = source.image();
  image.name = "flim stack";
  image.channelNames = {"donor", "acceptor"};
  image.physicalSizeX = 0.25;
  image.physicalSizeY = 0.5;
  image.timeStep = 39.0625;
  image.timeStart = 12.5;
  image.timeUnit = "ps";
  // Keys out of alphabetical order and values with XML's special characters check that order is
  // kept and escaping round-trips.
  image.annotations = {{"zeta", "last <first>"}, {"alpha", "a & b \"q\""}, {"tau1", "2.5 ns"}};
  ASSERT_EQ(WriteOmeTiff(path, image, {}), Status::kOk);

  TiffFile file;
  ASSERT_TRUE(ReadWithLibtiff(path, &file));
  pugi::xml_document doc;
  // The OME-XML is the first IFD's ImageDescription; on a parse failure the raw text is printed.
  ASSERT_TRUE(doc.load_string(file.description.c_str())) << file.description;
  const pugi::xml_node ome = doc.document_element();
  EXPECT_STREQ(ome.name(), "OME");
  EXPECT_STREQ(ome.attribute("xmlns").value(), "http://www.openmicroscopy.org/Schemas/OME/2016-06");
  const std::string uuid = ome.attribute("UUID").value();
  // Requires the urn form of a UUID in lowercase hex, with version digit 4 and a variant digit of
  // 8, 9, a or b, as random UUIDs have.
  EXPECT_TRUE(std::regex_match(
      uuid,
      std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << uuid;

  const pugi::xml_node img = Only(ome, "Image");
  EXPECT_STREQ(img.attribute("Name").value(), "flim stack");
  const pugi::xml_node pixels = Only(img, "Pixels");
  // XYCZT puts C before T, which matches IFD c + sizeC * t as ExpectPlanesHoldSource reads it; Z
  // has size 1.
  EXPECT_STREQ(pixels.attribute("DimensionOrder").value(), "XYCZT");
  EXPECT_STREQ(pixels.attribute("Type").value(), "float");
  EXPECT_STREQ(pixels.attribute("BigEndian").value(), "false");
  EXPECT_EQ(pixels.attribute("SizeX").as_int(), 6);
  EXPECT_EQ(pixels.attribute("SizeY").as_int(), 4);
  EXPECT_EQ(pixels.attribute("SizeZ").as_int(), 1);
  EXPECT_EQ(pixels.attribute("SizeC").as_int(), 2);
  EXPECT_EQ(pixels.attribute("SizeT").as_int(), 5);
  EXPECT_EQ(pixels.attribute("PhysicalSizeX").as_double(), 0.25);
  EXPECT_EQ(pixels.attribute("PhysicalSizeY").as_double(), 0.5);
  // physicalSizeUnit is never set in this test, so µm is the unit the Image carries by default.
  EXPECT_STREQ(pixels.attribute("PhysicalSizeXUnit").value(), "µm");
  EXPECT_STREQ(pixels.attribute("PhysicalSizeYUnit").value(), "µm");
  EXPECT_EQ(pixels.attribute("TimeIncrement").as_double(), 39.0625);
  EXPECT_STREQ(pixels.attribute("TimeIncrementUnit").value(), "ps");

  std::vector<std::string> names;
  for (pugi::xml_node ch : pixels.children("Channel")) {
    names.push_back(ch.attribute("Name").value());
    EXPECT_EQ(ch.attribute("SamplesPerPixel").as_int(), 1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"donor", "acceptor"}));
  // The schema puts the channels before the TiffData.
  EXPECT_STREQ(pixels.first_child().name(), "Channel");

  const pugi::xml_node tiffData = Only(pixels, "TiffData");
  // as_int(-1) gives -1 when the attribute is missing, so an absent IFD cannot pass as 0.
  EXPECT_EQ(tiffData.attribute("IFD").as_int(-1), 0);
  // One TiffData covers every plane: sizeC 2 times sizeT 5 is 10.
  EXPECT_EQ(tiffData.attribute("PlaneCount").as_int(), 10);
  // The TiffData UUID must equal the OME element's, and FileName is the bare file name without its
  // folder.
  EXPECT_EQ(uuid, tiffData.child("UUID").child_value());
  EXPECT_STREQ(tiffData.child("UUID").attribute("FileName").value(), "flim.ome.tif");

  // The image refers to both annotations; the lifetime axis is a modulo along T.
  std::vector<std::string> refs;
  for (pugi::xml_node r : img.children("AnnotationRef")) refs.push_back(r.attribute("ID").value());
  // Exactly two refs; refs[0] must be the modulo and refs[1] the map, so their order is checked as
  // well.
  ASSERT_EQ(refs.size(), 2u);
  const pugi::xml_node modulo = AnnotationById(ome, refs[0]);
  EXPECT_STREQ(modulo.name(), "XMLAnnotation");
  EXPECT_STREQ(modulo.attribute("Namespace").value(), "openmicroscopy.org/omero/dimension/modulo");
  const pugi::xml_node moduloNode = modulo.child("Value").child("Modulo");
  EXPECT_STREQ(moduloNode.attribute("namespace").value(),
               "http://www.openmicroscopy.org/Schemas/Additions/2011-09");
  const pugi::xml_node along = moduloNode.child("ModuloAlongT");
  ASSERT_TRUE(along);
  EXPECT_STREQ(along.attribute("Type").value(), "lifetime");
  // Lifetime readers that parse the modulo take the bins for photon-counting histograms.
  EXPECT_STREQ(along.attribute("TypeDescription").value(), "TCSPC");
  EXPECT_STREQ(along.attribute("Unit").value(), "ps");
  // Start and Step come from timeStart 12.5 and timeStep 39.0625, both exact in binary, so exact
  // comparison holds.
  EXPECT_EQ(along.attribute("Start").as_double(), 12.5);
  EXPECT_EQ(along.attribute("Step").as_double(), 39.0625);
  // A reader counts round((End - Start) / Step) + 1 bins: all five.
  const double end = along.attribute("End").as_double();
  // End should be 12.5 + 4 * 39.0625 = 168.75; then (168.75 - 12.5) / 39.0625 = 4, and adding one
  // gives 5, while lround allows for a small rounding error in the written End.
  EXPECT_EQ(std::lround((end - 12.5) / 39.0625) + 1, 5);

  const pugi::xml_node map = AnnotationById(ome, refs[1]);
  EXPECT_STREQ(map.name(), "MapAnnotation");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (pugi::xml_node m : map.child("Value").children("M")) {
    pairs.emplace_back(m.attribute("K").value(), m.child_value());
  }
  // child_value gives the unescaped text, so "<first>", "&" and the quotes must come back as
  // given, in insertion order rather than sorted by key.
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                       {"zeta", "last <first>"}, {"alpha", "a & b \"q\""}, {"tau1", "2.5 ns"}}));
  // The annotations follow the images, as the schema orders the OME element's children.
  EXPECT_STREQ(img.next_sibling().name(), "StructuredAnnotations");
}

TEST(OmeTiffWriter, WithoutTimeStepOrAnnotationsNothingOfThemIsWritten) {
  TempFolder folder;
  const std::string path = folder.file("maps.ome.tif");
  // No name, channel names, pixel size, time step or annotations are set, so each optional part
  // must be absent from the XML.
  Source source(SampleType::kReal64, 3, 3, 4, 1, Layout::kPlanar);
  ASSERT_EQ(WriteOmeTiff(path, source.image(), {}), Status::kOk);
  TiffFile file;
  ASSERT_TRUE(ReadWithLibtiff(path, &file));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(file.description.c_str()));
  const pugi::xml_node ome = doc.document_element();
  const pugi::xml_node pixels = ome.child("Image").child("Pixels");
  EXPECT_FALSE(pixels.attribute("TimeIncrement"));
  EXPECT_FALSE(pixels.attribute("PhysicalSizeX"));
  EXPECT_FALSE(ome.child("Image").child("AnnotationRef"));
  EXPECT_FALSE(ome.child("StructuredAnnotations"));
  EXPECT_FALSE(pixels.child("Channel").attribute("Name"));
  // Four channels of one bin make four IFDs.
  EXPECT_EQ(file.planes.size(), 4u);
}

TEST(OmeTiffWriter, ForcedBigTiffIsReadByLibtiff) {
  TempFolder folder;
  const std::string path = folder.file("big.ome.tif");
  const Source source(SampleType::kUint16, 5, 4, 2, 3, Layout::kTFastest);
  WriteOptions options;
  // BigTIFF is forced even though five by four uint16 planes fit classic TIFF easily.
  options.forceBigTiff = true;
  options.deflate = true;
  ASSERT_EQ(WriteOmeTiff(path, source.image(), options), Status::kOk);
  // A little-endian BigTIFF header starts "II+\0", version 43, where classic TIFF has "II*\0".
  EXPECT_EQ(ReadWholeFile(path).substr(0, 4), std::string("II+\0", 4));
  TiffFile file;
  ASSERT_TRUE(ReadWithLibtiff(path, &file));
  EXPECT_TRUE(file.bigTiff);
  EXPECT_FALSE(file.byteSwapped);
  ExpectPlanesHoldSource(file, source.image());
  // The module's own reader takes BigTIFF as well; its samples go x, y, c, t.
  ReadResult read;
  ASSERT_EQ(ReadOmeTiff(path, read), Status::kOk);
  ASSERT_EQ(read.samples.size(), 5u * 4 * 2 * 3);
  // With sizes 5, 4, 2, 3, sample (x 1, y 2, c 1, t 2) is at 1 + 5 * (2 + 4 * (1 + 2 * 2)) = 111.
  EXPECT_EQ(read.samples[1 + 5 * (2 + 4 * (1 + 2 * 2))],
            ValueAt(SampleType::kUint16, 1, 2, 1, 2, source.image()));
}

TEST(OmeTiffWriter, BigTiffIsChosenWhenTheFileCouldPassFourGibibytes) {
  // 512 * 512 * 8 bytes is 2 MiB a plane, so 1024 planes make 2 GiB and 2048 make exactly 4 GiB.
  const std::uint64_t plane = 512ull * 512 * 8;       // one real64 plane of 512 x 512
  EXPECT_FALSE(NeedsBigTiff(plane, 1024, 8, 10000));  // 2 GiB
  EXPECT_FALSE(NeedsBigTiff(plane, 2000, 8, 10000));  // 3.9 GiB, room to spare
  EXPECT_TRUE(NeedsBigTiff(plane, 2048, 8, 10000));   // exactly 4 GiB of samples
  EXPECT_TRUE(NeedsBigTiff(plane, 2047, 8, 10000));   // under 4 GiB, but not with deflate's
  // 2^31 * 2 is 2^32, which wraps to 0 in 32-bit arithmetic; the answer must still be true.
  EXPECT_TRUE(NeedsBigTiff(1ull << 31, 2, 1, 0));     // products that wrap 32 bits
  // 8 * 2^40 bytes is 8 TiB, far past any 32-bit product.
  EXPECT_TRUE(NeedsBigTiff(8, 1ull << 40, 1, 0));
}

std::string OldContents() {
  return "an existing file that must survive";
}

TEST(OmeTiffWriter, CancelAtAnyPointLeavesNoFileAndTheExistingOneUntouched) {
  // cancelAt 0.0 stops at the first report, 1.0 only at the last one, and 0.5 midway.
  for (const double cancelAt : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(cancelAt);
    TempFolder folder;
    const std::string path = folder.file("stack.ome.tif");
    WriteWholeFile(path, OldContents());
    const Source source(SampleType::kReal64, 8, 8, 1, 10, Layout::kTFastest);
    WriteOptions options;
    std::vector<double> seen;
    // A true return stops the write, as the kCancelled expected next shows; each fraction is kept
    // to check order and the last one.
    options.progress = [&](double fraction) {
      seen.push_back(fraction);
      return fraction >= cancelAt;
    };
    EXPECT_EQ(WriteOmeTiff(path, source.image(), options), Status::kCancelled);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"stack.ome.tif"});
    EXPECT_EQ(ReadWholeFile(path), OldContents());
    ASSERT_FALSE(seen.empty());
    // The last fraction reported is the one that stopped the write, so it is at least cancelAt.
    EXPECT_GE(seen.back(), cancelAt);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Written through, the same call replaces the old file and reports the whole way.
    seen.clear();
    // Always false, so the write runs to completion.
    options.progress = [&](double fraction) {
      seen.push_back(fraction);
      return false;
    };
    ASSERT_EQ(WriteOmeTiff(path, source.image(), options), Status::kOk);
    // A full write reports exactly 0.0 first and 1.0 last.
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"stack.ome.tif"});
    TiffFile file;
    ASSERT_TRUE(ReadWithLibtiff(path, &file));
    // The same path in the same folder is written after a cancel, so nothing the cancel left
    // behind may stand in the way.
    ExpectPlanesHoldSource(file, source.image());
  }
}

TEST(OmeTiffWriter, AFailedWriteLeavesNoFileAndTheExistingOneUntouched) {
  TempFolder folder;
  const std::string path = folder.file("stack.ome.tif");
  WriteWholeFile(path, OldContents());
  const Source source(SampleType::kReal64, 64, 64, 1, 8, Layout::kTFastest);
  {
    // The limit lasts only to the closing brace, where FileSizeLimit's destructor lifts it before
    // the next write.
    const FileSizeLimit limit(20000);  // the disk fills after a few planes
    EXPECT_EQ(WriteOmeTiff(path, source.image(), {}), Status::kWriteFailed);
  }
  WriteOptions throwing;
  // An exception thrown by progress past 30 percent must come back as kWriteFailed, not escape
  // WriteOmeTiff, since EXPECT_EQ needs a returned status.
  throwing.progress = [](double fraction) -> bool {
    if (fraction > 0.3) throw std::runtime_error("caller gave up");
    return false;
  };
  EXPECT_EQ(WriteOmeTiff(path, source.image(), throwing), Status::kWriteFailed);
  // After both failures the old file is the only entry and its content is unchanged.
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"stack.ome.tif"});
  EXPECT_EQ(ReadWholeFile(path), OldContents());
}

// The file is complete and flushed, and only its final rename fails: still a failed write,
// with the old file kept and nothing staged left.
int RenameFails(const char*, const char*) {
  // Has rename's signature so it can take rename's place among the commit calls; returning -1 with
  // EIO reports an I/O failure the way rename would.
  errno = EIO;
  return -1;
}

TEST(OmeTiffWriter, AFailedFinalRenameIsAFailedWrite) {
  TempFolder folder;
  const std::string path = folder.file("stack.ome.tif");
  WriteWholeFile(path, OldContents());
  const Source source(SampleType::kUint16, 4, 4, 1, 8, Layout::kTFastest);
  // SetCommitCalls returns the calls it replaces; fsync stays real and only the rename is swapped.
  const fileio::CommitCalls before = fileio::SetCommitCalls({fsync, RenameFails});
  const Status result = WriteOmeTiff(path, source.image(), {});
  // Restored before any expectation runs, so the failing rename cannot affect the second write
  // that follows.
  fileio::SetCommitCalls(before);
  EXPECT_EQ(result, Status::kWriteFailed);
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"stack.ome.tif"});
  EXPECT_EQ(ReadWholeFile(path), OldContents());
  // The same write with the rename allowed succeeds.
  EXPECT_EQ(WriteOmeTiff(path, source.image(), {}), Status::kOk);
  // With the real rename the write succeeds and replaces the old content.
  EXPECT_NE(ReadWholeFile(path), OldContents());
}

TEST(OmeTiffWriter, ATargetThatCannotBeCreatedIsReportedAndNothingIsLeft) {
  TempFolder folder;
  WriteWholeFile(folder.file("plain"), OldContents());
  const Source source(SampleType::kReal64, 2, 2, 1, 2, Layout::kTFastest);
  // Three targets that cannot be created: a parent folder that does not exist, a parent that is a
  // regular file, and a path ending in a slash.
  for (const std::string& path : {folder.file("missing/stack.ome.tif"),
                                  folder.file("plain/stack.ome.tif"), folder.file("folder/")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(WriteOmeTiff(path, source.image(), {}), Status::kCannotCreate);
  }
  // The refused writes added nothing, and "plain" keeps its content.
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"plain"});
  EXPECT_EQ(ReadWholeFile(folder.file("plain")), OldContents());
}

TEST(OmeTiffWriter, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  TempFolder folder;
  const std::string path = folder.file("stack.ome.tif");
  const Source source(SampleType::kReal64, 3, 2, 2, 2, Layout::kTFastest);
  struct Case {
    const char* what;
    void (*spoil)(Image&, WriteOptions&, std::string&);
  };
  // Each spoil is a plain function pointer, which capture-less lambdas convert to.
  const Case cases[] = {
      {"no data", [](Image& i, WriteOptions&, std::string&) { i.data = nullptr; }},
      {"no columns", [](Image& i, WriteOptions&, std::string&) { i.sizeX = 0; }},
      {"negative rows", [](Image& i, WriteOptions&, std::string&) { i.sizeY = -2; }},
      {"no channels", [](Image& i, WriteOptions&, std::string&) { i.sizeC = 0; }},
      {"no bins", [](Image& i, WriteOptions&, std::string&) { i.sizeT = 0; }},
      {"unknown type",
       [](Image& i, WriteOptions&, std::string&) { i.type = static_cast<SampleType>(9); }},
      {"one name for two channels",
       [](Image& i, WriteOptions&, std::string&) { i.channelNames = {"only"}; }},
      {"negative time step", [](Image& i, WriteOptions&, std::string&) { i.timeStep = -1; }},
      {"infinite time start",
       [](Image& i, WriteOptions&, std::string&) {
         // The time step is made valid so that only the infinite start is wrong.
         i.timeStep = 1;
         i.timeStart = std::numeric_limits<double>::infinity();
       }},
      {"NaN pixel size",
       [](Image& i, WriteOptions&, std::string&) {
         i.physicalSizeX = std::numeric_limits<double>::quiet_NaN();
       }},
      {"negative pixel size", [](Image& i, WriteOptions&, std::string&) { i.physicalSizeY = -1; }},
      {"pixel size without unit",
       [](Image& i, WriteOptions&, std::string&) {
         // A positive pixel size is set so that only the missing unit is wrong.
         i.physicalSizeY = 1;
         i.physicalSizeUnit.clear();
       }},
      {"time step without unit",
       [](Image& i, WriteOptions&, std::string&) {
         // A positive time step is set so that only the missing unit is wrong.
         i.timeStep = 1;
         i.timeUnit.clear();
       }},
      {"deflate level 0",
       [](Image&, WriteOptions& o, std::string&) {
         // Deflate is switched on so that the level is in use.
         o.deflate = true;
         o.deflateLevel = 0;
       }},
      {"deflate level 10",
       [](Image&, WriteOptions& o, std::string&) {
         o.deflate = true;
         o.deflateLevel = 10;
       }},
      {"empty path", [](Image&, WriteOptions&, std::string& p) { p.clear(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from a fresh copy of the image, default options and the real path, so no
    // change leaks into the next case.
    Image image = source.image();
    WriteOptions options;
    std::string target = path;
    k.spoil(image, options, target);
    EXPECT_EQ(WriteOmeTiff(target, image, options), Status::kInvalid);
    // Not even a staging file may appear for a refused argument.
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
  }
}

}  // namespace
}  // namespace morvane::ome
