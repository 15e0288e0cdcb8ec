#include "gzip/gzip_member.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "gzip/deflate_join.h"

namespace morvane::gzip {

int LibdeflateLevel(int gzipLevel) {
  if (gzipLevel >= 9) return 10;
  return gzipLevel < 1 ? 1 : gzipLevel;
}

MemberWriter::MemberWriter(std::FILE* out, int gzipLevel, int threads)
    : out_(out), level_(LibdeflateLevel(gzipLevel)), threads_(threads) {
  if (threads_ < 1) threads_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  ok_ = out_ != nullptr;
}

bool MemberWriter::Header() {
  // Deflate, no flags, no time (the same data give the same file), no extra flags, Unix.
  static constexpr unsigned char kHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  started_ = true;
  return ok_ = std::fwrite(kHeader, 1, sizeof kHeader, out_) == sizeof kHeader;
}

// Deflates n bytes as consecutive blocks on the threads and writes them in order. Unless
// `last`, the final block stays open for more to follow.
bool MemberWriter::Compress(const unsigned char* data, std::size_t n, bool last) {
  if (!ok_ || (!started_ && !Header())) return false;
  if (n == 0) return true;
  const std::size_t blocks = (n + kBlockBytes - 1) / kBlockBytes;
  std::vector<std::vector<unsigned char>> packed;
  std::vector<uLong> crcs;
  try {
    packed.resize(blocks);
    crcs.resize(blocks);
  } catch (const std::bad_alloc&) {
    return ok_ = false;
  }
  // Plain threads, not OpenMP: the writer also runs in children forked from a process whose
  // OpenMP workers already exist, where GNU OpenMP would wait for them forever.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failedAny{false};
  const auto work = [&] {
    for (std::size_t b = next++; b < blocks; b = next++) {
      const std::size_t begin = b * kBlockBytes, size = std::min(kBlockBytes, n - begin);
      const bool closes = last && b + 1 == blocks;
      if (!DeflateBlock(data + begin, size, level_, !closes, packed[b])) failedAny = true;
      uLong crc = crc32(0L, Z_NULL, 0);
      for (std::size_t at = 0; at < size;) {  // zlib counts in 32 bits
        const auto part = static_cast<uInt>(std::min<std::size_t>(size - at, 1u << 30));
        crc = crc32(crc, data + begin + at, part);
        at += part;
      }
      crcs[b] = crc;
    }
  };
  const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(threads_), blocks) - 1;
  std::vector<std::thread> pool;
  try {
    for (std::size_t i = 0; i < helpers; ++i) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads: the calling one does the rest.
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failedAny) return ok_ = false;
  for (std::size_t b = 0; b < blocks && ok_; ++b) {
    const std::size_t begin = b * kBlockBytes, size = std::min(kBlockBytes, n - begin);
    crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, crcs[b], static_cast<z_off_t>(size)));
    ok_ = std::fwrite(packed[b].data(), 1, packed[b].size(), out_) == packed[b].size();
  }
  total_ += n;
  return ok_;
}

bool MemberWriter::Write(const void* data, std::size_t n) {
  auto* bytes = static_cast<const unsigned char*>(data);
  if (!ok_) return false;
  // Fill a started block first; then take whole batches straight from the caller's memory;
  // keep the tail. A batch is never the last: Finish closes the stream.
  if (!pending_.empty()) {
    const std::size_t take = std::min(n, BatchBytes() - pending_.size());
    try {
      pending_.insert(pending_.end(), bytes, bytes + take);
    } catch (const std::bad_alloc&) {
      return ok_ = false;
    }
    bytes += take;
    n -= take;
    if (pending_.size() < BatchBytes() || n == 0) return true;
    if (!Compress(pending_.data(), pending_.size(), false)) return false;
    pending_.clear();
  }
  const std::size_t whole = n - n % BatchBytes();
  // Leave at least the tail (possibly a whole batch) for Finish, so the stream can close.
  const std::size_t now = whole == n && n > 0 ? whole - BatchBytes() : whole;
  if (now > 0 && !Compress(bytes, now, false)) return false;
  try {
    pending_.assign(bytes + now, bytes + n);
  } catch (const std::bad_alloc&) {
    return ok_ = false;
  }
  return true;
}

bool MemberWriter::Finish() {
  if (!ok_) return false;
  if (!pending_.empty()) {
    if (!Compress(pending_.data(), pending_.size(), true)) return false;
  } else {
    // No data at all: an empty final stored block.
    static constexpr unsigned char kEmpty[5] = {0x01, 0x00, 0x00, 0xff, 0xff};
    if (!started_ && !Header()) return false;
    ok_ = std::fwrite(kEmpty, 1, sizeof kEmpty, out_) == sizeof kEmpty;
  }
  pending_.clear();
  pending_.shrink_to_fit();
  unsigned char trailer[8];
  for (int i = 0; i < 4; ++i) {
    trailer[i] = static_cast<unsigned char>(crc_ >> (8 * i));
    trailer[4 + i] = static_cast<unsigned char>(total_ >> (8 * i));  // size modulo 2^32
  }
  return ok_ = ok_ && std::fwrite(trailer, 1, sizeof trailer, out_) == sizeof trailer;
}

}  // namespace morvane::gzip
