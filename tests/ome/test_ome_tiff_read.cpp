// The OME-TIFF reader: what the writer wrote comes back, other OME-TIFFs of the same shape
// are read in their own plane order, and anything else is refused.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ics_read_back.h"
#include "ome/ome_tiff.h"
#include "ome_test_support.h"

namespace morvane::ome {
namespace {

using morvane::test::ReadWholeFile;
using morvane::test::TempFolder;
using morvane::test::WriteWholeFile;
using test::Layout;
using test::Source;
using test::ValueAt;

TEST(OmeTiffReader, ReadsBackWhatWasWritten) {
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflate" : "plain");
    TempFolder folder;
    const std::string path = folder.file("stack.ome.tif");
    // Types alternate with compression: uint32 with deflate, real64 without.
    Source source(deflate ? SampleType::kUint32 : SampleType::kReal64, 7, 5, 2, 6,
                  Layout::kTFastest);
    Image& image = source.image();
    image.name = "stack 3";
    image.channelNames = {"a", "b"};
    image.physicalSizeX = 1.5;
    image.physicalSizeY = 1.5;
    image.physicalSizeUnit = "nm";
    image.timeStep = 0.0390625;
    image.timeStart = -0.1;
    image.timeUnit = "ns";
    // A key and a value outside ASCII check that UTF-8 text round-trips.
    image.annotations = {{"seed", "42"}, {"noise", "Poisson"}, {"µ", "ü"}};
    WriteOptions options;
    options.deflate = deflate;
    ASSERT_EQ(WriteOmeTiff(path, image, options), Status::kOk);

    ReadResult read;
    ASSERT_EQ(ReadOmeTiff(path, read), Status::kOk);
    const Image& info = read.info;
    EXPECT_EQ(info.sizeX, 7);
    EXPECT_EQ(info.sizeY, 5);
    EXPECT_EQ(info.sizeC, 2);
    EXPECT_EQ(info.sizeT, 6);
    EXPECT_EQ(info.type, image.type);
    EXPECT_EQ(info.name, "stack 3");
    EXPECT_EQ(info.channelNames, image.channelNames);
    EXPECT_EQ(info.physicalSizeX, 1.5);
    EXPECT_EQ(info.physicalSizeY, 1.5);
    EXPECT_EQ(info.physicalSizeUnit, "nm");
    // 0.0390625 is 5/128, exact in binary, so comparing with == is sound.
    EXPECT_EQ(info.timeStep, 0.0390625);
    EXPECT_EQ(info.timeStart, -0.1);  // exactly: numbers are written to round-trip
    EXPECT_EQ(info.timeUnit, "ns");
    ASSERT_EQ(info.annotations.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(info.annotations[i].key, image.annotations[i].key);
      EXPECT_EQ(info.annotations[i].value, image.annotations[i].value);
    }
    // The reader returns samples in read.samples, so info.data stays null.
    EXPECT_EQ(info.data, nullptr);
    ASSERT_EQ(read.samples.size(), 7u * 5 * 2 * 6);
    for (int t = 0; t < 6; ++t) {
      for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 5; ++y) {
          for (int x = 0; x < 7; ++x) {
            // Positions come from the reported strides; the expectations after the loops pin those
            // strides to x, y, c, t order.
            const std::int64_t at =
                x * info.strideX + y * info.strideY + c * info.strideC + t * info.strideT;
            ASSERT_EQ(read.samples[static_cast<std::size_t>(at)],
                      ValueAt(image.type, x, y, c, t, image))
                << x << "," << y << "," << c << "," << t;
          }
        }
      }
    }
    // x fastest, then y, c and t.
    EXPECT_EQ(info.strideX, 1);
    // strideY is sizeX 7, strideC is 7 * 5 = 35, and strideT is 35 * 2 = 70.
    EXPECT_EQ(info.strideY, 7);
    EXPECT_EQ(info.strideC, 35);
    EXPECT_EQ(info.strideT, 70);
  }
}

// Writes `ifds` uint16 planes of 3 x 2 with libtiff, plane i holding 100 * i + pixel index,
// the first with `description` (none when null).
void WriteUint16Tiff(const std::string& path, const char* description, int ifds,
                     std::uint16_t sampleFormat = SAMPLEFORMAT_UINT) {
  // TIFFClose as the deleter closes the file on every way out, including an ASSERT's early return.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
  ASSERT_TRUE(tif);
  for (int i = 0; i < ifds; ++i) {
    // Tags are set again for each directory, since every IFD needs its own.
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, 3u);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // One row per strip gives two strips of three samples, 6 bytes each.
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 1u);
    if (i == 0 && description != nullptr) {
      TIFFSetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, description);
    }
    std::uint16_t samples[6];
    // Plane 4, pixel 5, for example, holds 405.
    for (int k = 0; k < 6; ++k) samples[k] = static_cast<std::uint16_t>(100 * i + k);
    ASSERT_GE(TIFFWriteEncodedStrip(tif.get(), 0, samples, 6), 0);
    // The second strip starts at samples + 3, the second row.
    ASSERT_GE(TIFFWriteEncodedStrip(tif.get(), 1, samples + 3, 6), 0);
    // TIFFWriteDirectory finishes this IFD so the next iteration starts a new one.
    ASSERT_TRUE(TIFFWriteDirectory(tif.get()));
  }
}

std::string PixelsXml(const char* order, const char* type, int sizeZ, int sizeC, int sizeT,
                      const std::string& tiffData) {
  // SizeX 3 and SizeY 2 match WriteUint16Tiff's planes, and the fixed UUID lets TiffData UUID
  // elements refer to this document.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\" "
             "UUID=\"urn:uuid:00000000-0000-4000-8000-000000000001\">"
             "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"") +
         order + "\" Type=\"" + type + "\" SizeX=\"3\" SizeY=\"2\" SizeZ=\"" +
         std::to_string(sizeZ) + "\" SizeC=\"" + std::to_string(sizeC) + "\" SizeT=\"" +
         std::to_string(sizeT) + "\">" + tiffData + "</Pixels></Image></OME>";
}

// `xml` claiming planes of `sizeX` x `sizeY` pixels.
std::string Resized(std::string xml, const std::string& sizeX, const std::string& sizeY) {
  const std::string from = "SizeX=\"3\" SizeY=\"2\"";
  // The search text is the fixed size pair that PixelsXml writes.
  xml.replace(xml.find(from), from.size(), "SizeX=\"" + sizeX + "\" SizeY=\"" + sizeY + "\"");
  return xml;
}

TEST(OmeTiffReader, PlanesAreTakenInTheFilesOwnOrderAndTiffDataReferences) {
  TempFolder folder;
  const std::string path = folder.file("other.ome.tif");
  // T fastest (XYTZC), two channels of three times, one TiffData per plane as some writers
  // do, listed out of order.
  std::string tiffData;
  // Channel 1 is listed first, so the TiffData entries are not in IFD order.
  for (int c = 1; c >= 0; --c) {
    for (int t = 0; t < 3; ++t) {
      // With T fastest, plane (c, t) is IFD t + 3 * c; FileName differs from the file's own name
      // while the UUID is the OME element's.
      tiffData += "<TiffData IFD=\"" + std::to_string(t + 3 * c) + "\" FirstC=\"" +
                  std::to_string(c) + "\" FirstT=\"" + std::to_string(t) +
                  "\" PlaneCount=\"1\"><UUID FileName=\"renamed.ome.tif\">"
                  "urn:uuid:00000000-0000-4000-8000-000000000001</UUID></TiffData>";
    }
  }
  const std::string xml = PixelsXml("XYTZC", "uint16", 1, 2, 3, tiffData);
  WriteUint16Tiff(path, xml.c_str(), 6);
  ReadResult read;
  ASSERT_EQ(ReadOmeTiff(path, read), Status::kOk);
  EXPECT_EQ(read.info.type, SampleType::kUint16);
  // No Channel elements and no TimeIncrement: channelNames stays empty and timeStep is 0.
  EXPECT_TRUE(read.info.channelNames.empty());
  EXPECT_EQ(read.info.timeStep, 0.0);
  // 3 x 2 pixels times 2 channels times 3 bins is 36.
  ASSERT_EQ(read.samples.size(), 36u);
  for (int t = 0; t < 3; ++t) {
    for (int c = 0; c < 2; ++c) {
      const int ifd = t + 3 * c;
      for (int k = 0; k < 6; ++k) {
        // Output goes x, y, c, t whatever the file's order: (c 1, t 2) comes from IFD 5, fills
        // indices 30 to 35 and holds 500 to 505.
        EXPECT_EQ(read.samples[static_cast<std::size_t>(k + 6 * (c + 2 * t))], 100 * ifd + k)
            << "c " << c << " t " << t << " pixel " << k;
      }
    }
  }
}

TEST(OmeTiffReader, RefusesWhatIsNotASingleFileOmeTiffOfOurShape) {
  TempFolder folder;
  // A TiffData with no attributes, giving neither IFD nor PlaneCount.
  const std::string allPlanes = "<TiffData/>";
  struct Case {
    const char* what;
    const char* description;  // null: none
    std::string xml;
    int ifds;
    std::uint16_t sampleFormat;
    // Defaults to kUnreadable; only cases whose sizes the file cannot back give kTruncated.
    Status status = Status::kUnreadable;  // kTruncated: sizes the file cannot back
  };
  const Case cases[] = {
      {"no description", nullptr, "", 2, SAMPLEFORMAT_UINT},
      {"a description that is not OME-XML", "ImageJ=1.54f\nimages=2", "", 2, SAMPLEFORMAT_UINT},
      {"broken XML", "<OME><Image>", "", 2, SAMPLEFORMAT_UINT},
      {"more planes than IFDs", nullptr, PixelsXml("XYCZT", "uint16", 1, 1, 3, allPlanes), 2,
       SAMPLEFORMAT_UINT},
      {"a Z axis", nullptr, PixelsXml("XYZCT", "uint16", 2, 1, 1, allPlanes), 2, SAMPLEFORMAT_UINT},
      {"an unknown type", nullptr, PixelsXml("XYCZT", "int8", 1, 1, 2, allPlanes), 2,
       SAMPLEFORMAT_UINT},
      {"a type the IFDs do not hold", nullptr, PixelsXml("XYCZT", "uint16", 1, 1, 2, allPlanes), 2,
       SAMPLEFORMAT_INT},
      {"a bad dimension order", nullptr, PixelsXml("XYCCT", "uint16", 1, 1, 2, allPlanes), 2,
       SAMPLEFORMAT_UINT},
      {"planes in another file", nullptr,
       PixelsXml("XYCZT", "uint16", 1, 1, 2,
                 "<TiffData><UUID FileName=\"b.ome.tif\">urn:uuid:00000000-0000-4000-8000-"
                 "000000000002</UUID></TiffData>"),
       2, SAMPLEFORMAT_UINT},
      {"a plane without IFD", nullptr,
       PixelsXml("XYCZT", "uint16", 1, 1, 2, "<TiffData IFD=\"0\" PlaneCount=\"1\"/>"), 2,
       SAMPLEFORMAT_UINT},
      // Claims the file cannot back, refused before anything is allocated for them.
      {"10^9 x 10^9 pixels", nullptr,
       Resized(PixelsXml("XYCZT", "uint16", 1, 1, 2, allPlanes), "1000000000", "1000000000"), 2,
       SAMPLEFORMAT_UINT, Status::kTruncated},
      {"planes larger than the IFDs'", nullptr,
       Resized(PixelsXml("XYCZT", "uint16", 1, 1, 2, allPlanes), "3", "3"), 2, SAMPLEFORMAT_UINT,
       Status::kTruncated},
      {"2^31 - 1 channels", nullptr, PixelsXml("XYCZT", "uint16", 1, 2147483647, 1, allPlanes), 2,
       SAMPLEFORMAT_UINT},
      {"two planes in one IFD", nullptr,
       PixelsXml("XYCZT", "uint16", 1, 1, 2,
                 "<TiffData IFD=\"0\" FirstT=\"0\" PlaneCount=\"1\"/>"
                 "<TiffData IFD=\"0\" FirstT=\"1\" PlaneCount=\"1\"/>"),
       2, SAMPLEFORMAT_UINT, Status::kTruncated},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = folder.file("case.ome.tif");
    // When description is null, the case's xml is written as the description instead.
    WriteUint16Tiff(path, k.description != nullptr ? k.description : k.xml.c_str(), k.ifds,
                    k.sampleFormat);
    ReadResult read;
    EXPECT_EQ(ReadOmeTiff(path, read), k.status);
  }
  // The same file with a sound description is read, so the refusals above are the cases'.
  const std::string good = folder.file("good.ome.tif");
  // The default sample format is unsigned, matching the "uint16" type.
  WriteUint16Tiff(good, PixelsXml("XYCZT", "uint16", 1, 1, 2, allPlanes).c_str(), 2);
  ReadResult read;
  EXPECT_EQ(ReadOmeTiff(good, read), Status::kOk);

  // Not a TIFF at all, missing, and an OME-TIFF cut short.
  WriteWholeFile(folder.file("text.ome.tif"), "not a tiff");
  EXPECT_EQ(ReadOmeTiff(folder.file("text.ome.tif"), read), Status::kUnreadable);
  // A missing file gives the same kUnreadable as one that is not a TIFF.
  EXPECT_EQ(ReadOmeTiff(folder.file("missing.ome.tif"), read), Status::kUnreadable);
  const Source source(SampleType::kReal64, 32, 32, 1, 8, Layout::kTFastest);
  ASSERT_EQ(WriteOmeTiff(folder.file("whole.ome.tif"), source.image(), {}), Status::kOk);
  const std::string whole = ReadWholeFile(folder.file("whole.ome.tif"));
  // Keeps two thirds of the bytes of a valid file made by WriteOmeTiff.
  WriteWholeFile(folder.file("cut.ome.tif"), whole.substr(0, whole.size() * 2 / 3));
  EXPECT_EQ(ReadOmeTiff(folder.file("cut.ome.tif"), read), Status::kUnreadable);
}

}  // namespace
}  // namespace morvane::ome
