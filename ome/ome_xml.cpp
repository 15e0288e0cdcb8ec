/*
 * Builds and parses the OME-XML description carried in an OME-TIFF. BuildOmeXml writes one Image
 * with one Pixels element in XYCZT order, a single TiffData that maps all C×T planes from IFD 0,
 * and optional structured annotations: a lifetime modulo along T when a time step is set, and a
 * key-value map. ParseOmeXml reads such documents back, along with others whose Z size is 1. It
 * fills an Image and, through MapPlanes, a table from each (c, t) plane to its IFD, and returns
 * kUnreadable on anything malformed. Element names are matched without namespace prefixes, and
 * numbers go through to_chars/from_chars so the text does not depend on the locale.
 */
#include "ome/ome_xml.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>

namespace morvane::ome {

namespace {

// Written as the default namespace of the OME element; the parser ignores namespaces and matches
// local names only.
constexpr const char* kOmeNamespace = "http://www.openmicroscopy.org/Schemas/OME/2016-06";
// Space-separated namespace and schema-file pair, the form xsi:schemaLocation expects.
constexpr const char* kSchemaLocation =
    "http://www.openmicroscopy.org/Schemas/OME/2016-06 "
    "http://www.openmicroscopy.org/Schemas/OME/2016-06/ome.xsd";
// Readers find the lifetime axis through an XML annotation in this namespace whose value
// holds a Modulo element (itself naming the additions schema) with one ModuloAlongT child.
constexpr const char* kModuloAnnotationNamespace = "openmicroscopy.org/omero/dimension/modulo";
constexpr const char* kModuloNamespace = "http://www.openmicroscopy.org/Schemas/Additions/2011-09";
// Fixed IDs: at most one annotation of each kind is written, and the Image's AnnotationRef
// elements name these same strings.
constexpr const char* kModuloId = "Annotation:Modulo:0";
constexpr const char* kMapId = "Annotation:Map:0";

// Shortest text that reads back as the same double, whatever the locale.
std::string Number(double value) {
  // 32 characters exceed the longest shortest-form double (a sign, 17 digits, a point and a
  // three-digit exponent), so to_chars cannot run out of room and result.ptr marks the end.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string Number(std::int64_t value) {
  // An int64 needs at most 19 digits plus a sign.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Names are compared without a namespace prefix, so "ome:Pixels" is a Pixels element too.
const char* LocalName(const char* name) {
  // Uses the last colon, so "a:b:Pixels" also yields "Pixels".
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

bool Is(const pugi::xml_node& node, const char* localName) {
  // Text, comment and other non-element nodes never match, even when their names are empty.
  return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), localName) == 0;
}

pugi::xml_node Child(const pugi::xml_node& parent, const char* localName) {
  for (pugi::xml_node child : parent.children()) {
    if (Is(child, localName)) return child;
  }
  // A null pugixml node is falsy, and lookups on it return further null nodes or empty values, so
  // calls like Child(Child(...)) need no checks in between.
  return {};
}

// The first element below `node` (at any depth) with this local name.
pugi::xml_node Descendant(const pugi::xml_node& node, const char* localName) {
  // Depth-first: a child is tested before its own descendants, then the next sibling.
  for (pugi::xml_node child : node.children()) {
    if (Is(child, localName)) return child;
    if (pugi::xml_node found = Descendant(child, localName)) return found;
  }
  return {};
}

bool ParseDouble(const pugi::xml_attribute& attribute, double fallback, double* value) {
  // A missing attribute is not an error: it takes the fallback. Only text that is present but bad
  // fails.
  if (!attribute) {
    *value = fallback;
    return true;
  }
  const char* text = attribute.value();
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, *value);
  // The whole text must be consumed and the value finite: "2.5um" stops at 'u', and "inf" or "nan"
  // parse but are rejected.
  return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

bool ParseCount(const pugi::xml_attribute& attribute, std::int64_t fallback, std::int64_t* value) {
  if (!attribute) {
    *value = fallback;
    return true;
  }
  const char* text = attribute.value();
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, *value);
  // Negative values, trailing text ("12abc") and values beyond int64 (result_out_of_range) all
  // fail.
  return result.ec == std::errc() && result.ptr == end && *value >= 0;
}

bool TypeFromName(const char* name, SampleType* type) {
  static constexpr SampleType kTypes[] = {SampleType::kReal64, SampleType::kReal32,
                                          SampleType::kUint16, SampleType::kUint32};
  for (SampleType t : kTypes) {
    // Matching against OmeTypeName keeps the reader and writer on the same spellings.
    if (std::strcmp(name, OmeTypeName(t)) == 0) {
      *type = t;
      return true;
    }
  }
  return false;
}

// The annotation elements the image refers to, in the order of its references.
std::vector<pugi::xml_node> LinkedAnnotations(const pugi::xml_node& ome,
                                              const pugi::xml_node& image) {
  std::vector<pugi::xml_node> linked;
  // With no StructuredAnnotations this node is null, its child loop is empty, and every reference
  // is dropped silently.
  const pugi::xml_node annotations = Child(ome, "StructuredAnnotations");
  for (pugi::xml_node ref : image.children()) {
    if (!Is(ref, "AnnotationRef")) continue;
    const char* id = ref.attribute("ID").value();
    for (pugi::xml_node annotation : annotations.children()) {
      if (annotation.type() == pugi::node_element &&
          std::strcmp(annotation.attribute("ID").value(), id) == 0) {
        // The first annotation with a matching ID wins. A reference listed twice yields that
        // annotation twice.
        linked.push_back(annotation);
        break;
      }
    }
  }
  return linked;
}

// Fills out.planeIfd from the TiffData elements. Planes are numbered in the file's dimension
// order (the three letters after XY, fastest first); Z has one plane. False when a plane is
// unmapped, out of range or in another file.
bool MapPlanes(const pugi::xml_node& ome, const pugi::xml_node& pixels, const char* order,
               ParsedOmeXml& out) {
  const std::int64_t sizeC = out.image.sizeC, sizeT = out.image.sizeT;
  const std::int64_t planes = sizeC * sizeT;
  std::int64_t sizes[3];
  char letters[3];
  for (int i = 0; i < 3; ++i) {
    letters[i] = order[2 + i];
    // Example: "XYZCT" gives letters Z, C, T with sizes 1, sizeC, sizeT.
    sizes[i] = letters[i] == 'C' ? sizeC : letters[i] == 'T' ? sizeT : 1;
  }
  constexpr std::uint32_t kUnset = 0xffffffffu;
  out.planeIfd.assign(static_cast<std::size_t>(planes), kUnset);
  // When the OME element has no UUID, the TiffData UUID children are not compared.
  const char* fileUuid = ome.attribute("UUID").value();
  for (pugi::xml_node data : pixels.children()) {
    if (!Is(data, "TiffData")) continue;
    if (pugi::xml_node uuid = Child(data, "UUID")) {
      // A plane named by another file's UUID is not in this file.
      if (*fileUuid != '\0' && std::strcmp(uuid.child_value(), fileUuid) != 0) return false;
    }
    std::int64_t ifd, first[3], count;
    if (!ParseCount(data.attribute("IFD"), 0, &ifd)) return false;
    for (int i = 0; i < 3; ++i) {
      const char attribute[] = {'F', 'i', 'r', 's', 't', letters[i], '\0'};
      // Because Z has size 1, any FirstZ other than 0 fails.
      if (!ParseCount(data.attribute(attribute), 0, &first[i]) || first[i] >= sizes[i])
        return false;
    }
    // Linear plane number in file order. For XYCZT with sizeC=3, FirstC=1 and FirstT=2: 1 + 3*(0 +
    // 1*2) = 7.
    const std::int64_t start = first[0] + sizes[0] * (first[1] + sizes[1] * first[2]);
    // Without a count an element with an IFD covers one plane, one without covers the rest.
    const std::int64_t fallback = data.attribute("IFD") ? 1 : planes - start;
    if (!ParseCount(data.attribute("PlaneCount"), fallback, &count)) return false;
    // Rejects a run past the last plane, and any run that would reach the kUnset value.
    if (count > planes - start || ifd + count > std::int64_t{kUnset}) return false;
    for (std::int64_t k = 0; k < count; ++k) {
      std::int64_t rest = start + k, index[3];
      for (int i = 0; i < 3; ++i) {
        // Splits the plane number into per-letter indices, fastest first. For 7 with sizes 3, 1,
        // 4: C=1, Z=0, T=2.
        index[i] = rest % sizes[i];
        rest /= sizes[i];
      }
      std::int64_t c = 0, t = 0;
      for (int i = 0; i < 3; ++i) {
        if (letters[i] == 'C') c = index[i];
        if (letters[i] == 'T') t = index[i];
      }
      // Stored c fastest, matching the writer's IFD order. A later TiffData overwrites an earlier
      // one for the same plane.
      out.planeIfd[static_cast<std::size_t>(c + sizeC * t)] = static_cast<std::uint32_t>(ifd + k);
    }
  }
  for (std::uint32_t ifd : out.planeIfd) {
    // Every (c, t) must be covered, or the file cannot be read as a full stack.
    if (ifd == kUnset) return false;
  }
  return true;
}

}  // namespace

const char* OmeTypeName(SampleType type) {
  switch (type) {
    case SampleType::kReal64:
      return "double";
    case SampleType::kReal32:
      return "float";
    case SampleType::kUint16:
      return "uint16";
    case SampleType::kUint32:
      return "uint32";
  }
  return "";
}

std::string BuildOmeXml(const Image& image, const std::string& uuid, const std::string& fileName) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";

  pugi::xml_node ome = doc.append_child("OME");
  ome.append_attribute("xmlns") = kOmeNamespace;
  ome.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  ome.append_attribute("xsi:schemaLocation") = kSchemaLocation;
  // The same text is placed in TiffData/UUID below, so MapPlanes accepts the file's own planes.
  ome.append_attribute("UUID") = uuid.c_str();

  pugi::xml_node img = ome.append_child("Image");
  img.append_attribute("ID") = "Image:0";
  if (!image.name.empty()) img.append_attribute("Name") = image.name.c_str();

  pugi::xml_node pixels = img.append_child("Pixels");
  pixels.append_attribute("ID") = "Pixels:0";
  // C before T makes plane c + sizeC*t sit at IFD c + sizeC*t, the order WritePlanes uses.
  pixels.append_attribute("DimensionOrder") = "XYCZT";
  pixels.append_attribute("Type") = OmeTypeName(image.type);
  // All bits are significant; for example, 2 bytes give 16.
  pixels.append_attribute("SignificantBits") =
      Number(std::int64_t{BytesPerSample(image.type)} * 8).c_str();
  pixels.append_attribute("Interleaved") = "false";
  // Each IFD holds one sample per pixel, and the writer opens the TIFF little-endian ("wl" or
  // "w8l").
  pixels.append_attribute("BigEndian") = "false";
  pixels.append_attribute("SizeX") = Number(std::int64_t{image.sizeX}).c_str();
  pixels.append_attribute("SizeY") = Number(std::int64_t{image.sizeY}).c_str();
  pixels.append_attribute("SizeZ") = "1";
  pixels.append_attribute("SizeC") = Number(std::int64_t{image.sizeC}).c_str();
  pixels.append_attribute("SizeT") = Number(std::int64_t{image.sizeT}).c_str();
  // A size of zero is left out, and the parser reads a missing size back as 0. Both axes use
  // physicalSizeUnit.
  if (image.physicalSizeX > 0) {
    pixels.append_attribute("PhysicalSizeX") = Number(image.physicalSizeX).c_str();
    pixels.append_attribute("PhysicalSizeXUnit") = image.physicalSizeUnit.c_str();
  }
  if (image.physicalSizeY > 0) {
    pixels.append_attribute("PhysicalSizeY") = Number(image.physicalSizeY).c_str();
    pixels.append_attribute("PhysicalSizeYUnit") = image.physicalSizeUnit.c_str();
  }
  // ValidArguments requires a unit whenever the step is positive.
  if (image.timeStep > 0) {
    pixels.append_attribute("TimeIncrement") = Number(image.timeStep).c_str();
    pixels.append_attribute("TimeIncrementUnit") = image.timeUnit.c_str();
  }
  for (int c = 0; c < image.sizeC; ++c) {
    pugi::xml_node channel = pixels.append_child("Channel");
    channel.append_attribute("ID") = ("Channel:0:" + Number(std::int64_t{c})).c_str();
    // When present, channelNames has exactly sizeC entries, as checked in ValidArguments.
    if (!image.channelNames.empty()) {
      channel.append_attribute("Name") = image.channelNames[static_cast<std::size_t>(c)].c_str();
    }
    channel.append_attribute("SamplesPerPixel") = "1";
  }
  pugi::xml_node tiffData = pixels.append_child("TiffData");
  tiffData.append_attribute("IFD") = "0";
  // One element covers every plane from IFD 0: sizeC=2 and sizeT=256 give PlaneCount 512 and IFDs
  // 0..511.
  tiffData.append_attribute("PlaneCount") = Number(std::int64_t{image.sizeC} * image.sizeT).c_str();
  pugi::xml_node uuidRef = tiffData.append_child("UUID");
  // The writer passes the base name of the final path, not the staged one.
  uuidRef.append_attribute("FileName") = fileName.c_str();
  uuidRef.text() = uuid.c_str();

  const bool modulo = image.timeStep > 0;
  const bool map = !image.annotations.empty();
  if (modulo) img.append_child("AnnotationRef").append_attribute("ID") = kModuloId;
  if (map) img.append_child("AnnotationRef").append_attribute("ID") = kMapId;
  if (modulo || map) {
    pugi::xml_node annotations = ome.append_child("StructuredAnnotations");
    if (modulo) {
      pugi::xml_node xmlAnnotation = annotations.append_child("XMLAnnotation");
      xmlAnnotation.append_attribute("ID") = kModuloId;
      xmlAnnotation.append_attribute("Namespace") = kModuloAnnotationNamespace;
      pugi::xml_node moduloNode = xmlAnnotation.append_child("Value").append_child("Modulo");
      moduloNode.append_attribute("namespace") = kModuloNamespace;
      pugi::xml_node along = moduloNode.append_child("ModuloAlongT");
      along.append_attribute("Type") = "lifetime";
      // Lifetime readers that parse the modulo take the bins for photon-counting histograms.
      along.append_attribute("TypeDescription") = "TCSPC";
      along.append_attribute("Unit") = image.timeUnit.c_str();
      along.append_attribute("Start") = Number(image.timeStart).c_str();
      along.append_attribute("Step") = Number(image.timeStep).c_str();
      // Readers count the bins as round((End - Start) / Step) + 1.
      along.append_attribute("End") =
          Number(image.timeStart + image.timeStep * (image.sizeT - 1)).c_str();
    }
    if (map) {
      pugi::xml_node mapAnnotation = annotations.append_child("MapAnnotation");
      mapAnnotation.append_attribute("ID") = kMapId;
      pugi::xml_node value = mapAnnotation.append_child("Value");
      for (const KeyValue& pair : image.annotations) {
        pugi::xml_node m = value.append_child("M");
        m.append_attribute("K") = pair.key.c_str();
        m.text() = pair.value.c_str();
      }
    }
  }
  std::ostringstream text;
  // The declaration node comes first, then the tree, indented by two spaces and encoded as UTF-8.
  doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

Status ParseOmeXml(const std::string& xml, ParsedOmeXml& out, std::uint64_t maxPlanes) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return Status::kUnreadable;
  const pugi::xml_node ome = doc.document_element();
  if (!Is(ome, "OME")) return Status::kUnreadable;
  // Only the first Image is read. If it is missing, Child returns null again and the Pixels check
  // fails.
  const pugi::xml_node image = Child(ome, "Image");
  const pugi::xml_node pixels = Child(image, "Pixels");
  if (!pixels) return Status::kUnreadable;

  Image& info = out.image;
  info.name = image.attribute("Name").value();
  const char* order = pixels.attribute("DimensionOrder").value();
  // Five letters starting with XY, with C, Z and T each among the last three, so those three are a
  // permutation. "XYCCT" fails because it has no Z.
  if (std::strlen(order) != 5 || std::strncmp(order, "XY", 2) != 0 ||
      std::strpbrk(order + 2, "C") == nullptr || std::strpbrk(order + 2, "Z") == nullptr ||
      std::strpbrk(order + 2, "T") == nullptr) {
    return Status::kUnreadable;
  }
  if (!TypeFromName(pixels.attribute("Type").value(), &info.type)) return Status::kUnreadable;
  std::int64_t sizes[5];
  const char* const names[] = {"SizeX", "SizeY", "SizeZ", "SizeC", "SizeT"};
  for (int i = 0; i < 5; ++i) {
    // The -1 fallback makes a missing size fail the < 1 test. The upper bound keeps each size
    // within an int.
    if (!ParseCount(pixels.attribute(names[i]), -1, &sizes[i]) || sizes[i] < 1 ||
        sizes[i] > 0x7fffffff) {
      return Status::kUnreadable;
    }
  }
  // Only single-Z stacks are supported, matching the writer's SizeZ of 1.
  if (sizes[2] != 1) return Status::kUnreadable;
  info.sizeX = static_cast<int>(sizes[0]);
  info.sizeY = static_cast<int>(sizes[1]);
  info.sizeC = static_cast<int>(sizes[3]);
  info.sizeT = static_cast<int>(sizes[4]);
  // The planes are counted in 64 bits; a file cannot hold more IFDs than fit in 32.
  if (sizes[3] * sizes[4] > 0xffffffffLL) return Status::kUnreadable;
  // Nothing is sized by a plane count the caller's file cannot hold.
  if (static_cast<std::uint64_t>(sizes[3] * sizes[4]) > maxPlanes) return Status::kUnreadable;

  // The schema's default unit for physical sizes is the micrometre.
  if (!ParseDouble(pixels.attribute("PhysicalSizeX"), 0, &info.physicalSizeX) ||
      !ParseDouble(pixels.attribute("PhysicalSizeY"), 0, &info.physicalSizeY)) {
    return Status::kUnreadable;
  }
  const pugi::xml_attribute unit = pixels.attribute("PhysicalSizeXUnit");
  // Only the X unit is read, and Y is taken to share it, as the writer emits.
  info.physicalSizeUnit = unit ? unit.value() : "µm";

  info.channelNames.clear();
  bool named = false;
  std::vector<std::string> channelNames;
  for (pugi::xml_node channel : pixels.children()) {
    if (!Is(channel, "Channel")) continue;
    channelNames.emplace_back(channel.attribute("Name").value());
    named = named || channel.attribute("Name");
  }
  // Names are kept only if some Channel has one. The list is then padded with empty names or cut
  // to sizeC, so 2 Channel elements with sizeC=3 leave the third name empty.
  if (named) {
    channelNames.resize(static_cast<std::size_t>(info.sizeC));
    info.channelNames = std::move(channelNames);
  }

  // Reset so values from an earlier parse into the same `out` do not survive.
  info.timeStep = 0;
  info.timeStart = 0;
  info.timeUnit.clear();
  info.annotations.clear();
  bool moduloFound = false;
  for (const pugi::xml_node& annotation : LinkedAnnotations(ome, image)) {
    // Only the first linked XMLAnnotation that holds a ModuloAlongT is used. A missing Step reads
    // as 1 and a missing Start as 0.
    if (Is(annotation, "XMLAnnotation") && !moduloFound) {
      const pugi::xml_node along = Descendant(Child(annotation, "Value"), "ModuloAlongT");
      if (!along) continue;
      moduloFound = true;
      if (!ParseDouble(along.attribute("Step"), 1, &info.timeStep) ||
          !ParseDouble(along.attribute("Start"), 0, &info.timeStart)) {
        return Status::kUnreadable;
      }
      // The unit may be left empty, since a missing Unit gives "".
      info.timeUnit = along.attribute("Unit").value();
    } else if (Is(annotation, "MapAnnotation")) {
      // Pairs from every linked MapAnnotation are appended in reference order.
      for (pugi::xml_node m : Child(annotation, "Value").children()) {
        if (Is(m, "M")) info.annotations.push_back({m.attribute("K").value(), m.child_value()});
      }
    }
  }
  // The plane mapping runs last, because it needs sizeC and sizeT already set.
  return MapPlanes(ome, pixels, order, out) ? Status::kOk : Status::kUnreadable;
}

}  // namespace morvane::ome
