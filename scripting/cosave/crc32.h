// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement): the same value as zlib's crc32, and continued the same way.
#pragma once
#include <cstddef>
#include <cstdint>

namespace varnik {

// The CRC-32 of `size` more bytes after those that gave `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace varnik
