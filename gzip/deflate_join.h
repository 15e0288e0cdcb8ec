#pragma once
// Raw deflate streams made one after another, joined into one.
//
// A complete deflate stream ends with a block whose header says "last"; its end lies at some
// bit of its final byte. To let another stream follow, that flag is cleared and an empty
// stored block is appended, which carries the stream to a byte boundary (the same marker a
// sync flush writes). Finding the last header takes decoding the stream: zlib's inflate does
// that and, as it goes, checks that the stream gives back exactly the bytes it was made from.
#include <cstddef>
#include <vector>

namespace morvane::gzip {

/// Compresses `n` bytes at `data` with libdeflate at `level` (1..12) into `out` (replaced) as
/// a raw deflate stream. With `joinable` the stream is made ready to be followed by another:
/// its last block is no longer marked last and it ends on a byte boundary. Returns false when
/// memory runs out or the stream does not inflate to the input (a fault that must not reach a
/// file). Precondition: n > 0.
bool DeflateBlock(const unsigned char* data, std::size_t n, int level, bool joinable,
                  std::vector<unsigned char>& out);

/// Makes the complete raw deflate stream `stream` joinable as DeflateBlock does, after checking
/// that it inflates to the `n` bytes at `original`. Returns false (stream unchanged) if not.
bool MakeJoinable(std::vector<unsigned char>& stream, const unsigned char* original, std::size_t n);

}  // namespace morvane::gzip
