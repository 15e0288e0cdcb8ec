// The OME-XML of an OME-TIFF: built for an Image when writing, parsed back when reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ome/ome_image.h"
#include "report/status.h"

namespace morvane::ome {

/// The OME type name of a sample type ("double", "float", "uint16", "uint32").
const char* OmeTypeName(SampleType type);

/// The OME-XML document (2016-06 schema) describing `image` stored as one plane per IFD of
/// a single file, planes in XYCZT order from IFD 0. `uuid` ("urn:uuid:...") names the file
/// and `fileName` is its name without folder; both go into the TiffData reference.
std::string BuildOmeXml(const Image& image, const std::string& uuid, const std::string& fileName);

/// What an OME-XML document says about the one image of a single-file OME-TIFF.
struct ParsedOmeXml {
  /// Sizes, type and metadata; data and strides are left alone.
  Image image;
  /// The IFD holding plane (c, t), indexed c + sizeC * t.
  std::vector<std::uint32_t> planeIfd;
};

/// Parses `xml`. Returns kOk, or kUnreadable when it is not OME-XML of one image with Z = 1 and a
/// known sample type, when its planes are not all stored in this file, or when it claims more than
/// `maxPlanes` planes (a file's IFD count: nothing is allocated for a claim beyond it).
Status ParseOmeXml(const std::string& xml, ParsedOmeXml& out, std::uint64_t maxPlanes = UINT64_MAX);

}  // namespace morvane::ome
