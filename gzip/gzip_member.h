#pragma once
// One gzip member written from data that arrives in pieces, compressed on several threads.
//
// The data are cut into blocks of a fixed size, whatever the pieces: each block is deflated
// alone by libdeflate (blocks side by side on the threads), checked, and joined to the ones
// before it, so the file holds a single member that every gzip reader (libics included, which
// reads one member only) inflates to the same bytes. The output depends only on the data and
// the level, never on the thread count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace morvane::gzip {

/// libdeflate's level for a gzip level 1..9. Level 9 ("best") takes libdeflate's near-optimal
/// parsing (its level 10): on our stacks it is several times faster than zlib's level 9 and
/// still 4-8 % smaller; the others map to libdeflate's level of the same number.
int LibdeflateLevel(int gzipLevel);

class MemberWriter {
 public:
  /// Writes to `out` (which stays open and owned by the caller) at gzip level 1..9, on
  /// `threads` threads (0: every hardware thread).
  MemberWriter(std::FILE* out, int gzipLevel, int threads = 0);
  MemberWriter(const MemberWriter&) = delete;
  MemberWriter& operator=(const MemberWriter&) = delete;

  /// Appends `n` bytes. Whole batches of blocks are compressed and written before it returns
  /// (from the caller's memory where they are whole; only a tail is kept). False once any
  /// write or compression has failed.
  bool Write(const void* data, std::size_t n);
  /// Compresses what is kept, writes the last block and the trailer. False on any failure.
  bool Finish();

  /// The block size, so a caller can hand over data in slices of whole batches.
  static constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
  /// Bytes one call of Write compresses side by side (blocks times threads).
  std::size_t BatchBytes() const { return kBlockBytes * static_cast<std::size_t>(threads_); }

 private:
  bool Header();
  bool Compress(const unsigned char* data, std::size_t n, bool last);

  std::FILE* out_;
  int level_;
  int threads_;
  bool ok_ = true;
  bool started_ = false;
  std::vector<unsigned char> pending_;
  std::uint32_t crc_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace morvane::gzip
