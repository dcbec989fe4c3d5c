// zlib's crc32 computes exactly this checksum, faster than a table-driven loop of our own
// (see bench/cosave_bench.cpp).
#include "scripting/cosave/crc32.h"

#include <zlib.h>

#include <algorithm>

namespace varnik {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  auto p = static_cast<const Bytef*>(data);
  uLong value = crc;
  // zlib takes at most a uInt of bytes per call.
  for (size_t left = size; left > 0;) {
    const uInt piece = uInt(std::min<size_t>(left, 1u << 30));
    value = crc32(value, p, piece);
    p += piece;
    left -= piece;
  }
  return uint32_t(value);
}

}  // namespace varnik
