/*
 * Reads back the history pairs that WriteSdtFile keeps in an SDT file's setup section.
 * ReadSdtHistory opens the path and reads the fixed 42-byte header. It checks the header's mark
 * and its 16-bit word checksum, then takes the setup section's offset and length from the header.
 * It confirms that the section lies inside the file, reads it and hands its text to
 * ParseSetupHistory. Every failure closes the descriptor before returning, and a `why` text is set
 * only when the caller passes one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "fileio/read_at.h"
#include "sdt/sdt_file.h"
#include "sdt/sdt_text.h"

namespace morvane::sdt {

namespace {

constexpr std::size_t kHeaderBytes = 42;

// Little-endian 16-bit value built from two bytes; U32 builds on it, low word first.
unsigned U16(const unsigned char* p) {
  return p[0] | (p[1] << 8u);
}
std::uint32_t U32(const unsigned char* p) {
  return U16(p) | (static_cast<std::uint32_t>(U16(p + 2)) << 16);
}

Status Fail(std::string* why, const char* text, Status status = Status::kUnreadable) {
  if (why != nullptr) *why = text;
  return status;
}

}  // namespace

Status ReadSdtHistory(const std::string& path,
                      std::vector<std::pair<std::string, std::string>>& lines, std::string* why) {
  // O_NONBLOCK keeps open from waiting on a FIFO of that name; fstat then turns away anything that
  // is not a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Fail(why, "it cannot be opened");
  struct stat st {};
  unsigned char header[kHeaderBytes];
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool read = regular && fileio::ReadAt(fd, 0, header, kHeaderBytes);
  if (!read) {
    close(fd);
    return Fail(why, regular ? "it is shorter than an SDT file header" : "it is not a file",
                regular ? Status::kTruncated : Status::kUnreadable);
  }
  unsigned sum = 0;
  // The header's 21 little-endian words, the checksum word among them, must sum to 0x55aa modulo
  // 2^16.
  for (std::size_t i = 0; i < kHeaderBytes; i += 2) sum += U16(header + i);
  if (U16(header + 32) != 0x5555 || (sum & 0xffffu) != 0x55aa) {
    close(fd);
    return Fail(why, "its header is not a valid SDT file header (mark or checksum)");
  }
  // The offset is the 32-bit value at byte 8 and the length is the 16-bit value at byte 12; both
  // are held in 64 bits so their sum below cannot wrap.
  const std::uint64_t setupOffset = U32(header + 8), setupBytes = U16(header + 12);
  if (setupOffset + setupBytes > static_cast<std::uint64_t>(st.st_size)) {
    close(fd);
    return Fail(why, "its setup section lies beyond its end", Status::kTruncated);
  }
  std::string setup(setupBytes, '\0');
  const bool ok =
      fileio::ReadAt(fd, setupOffset, reinterpret_cast<unsigned char*>(setup.data()), setupBytes);
  close(fd);
  if (!ok) return Fail(why, "its setup section cannot be read", Status::kTruncated);
  // rfind at position 0 tests only the prefix: the section must begin with "*SETUP".
  if (setup.rfind("*SETUP", 0) != 0) return Fail(why, "it has no setup section");
  if (!ParseSetupHistory(setup, lines)) return Fail(why, "a history line of its setup is broken");
  return Status::kOk;
}

}  // namespace morvane::sdt
