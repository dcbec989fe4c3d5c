// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement): the same value as zlib's crc32, and continued the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnik {

// The CRC-32 of `size` more bytes after those that gave `crc` (0 to start), the fastest way
// this processor has.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

// The ways of computing it: zlib's tables, or folding with carry-less multiplication on
// 128-bit or 256-bit registers. Each gives the same value; tests take every way there is.
enum class CrcWay : uint8_t { Table, Fold128, Fold256 };
std::vector<CrcWay> CrcWaysOfThisProcessor();  // slowest first
uint32_t Crc32With(CrcWay way, uint32_t crc, const void* data, size_t size);

}  // namespace varnik
