// The CRC-32 of long runs is folded with carry-less multiplication (PCLMULQDQ), 16 bytes per
// step on four lanes, where the processor has it: several times zlib's table-driven crc32,
// which finishes the folded remainder, short runs, and processors without it. Folding keeps
// a 128-bit value congruent, modulo the CRC polynomial, to the bytes folded so far, in the
// place of the last 16 of them; their CRC is therefore that value's CRC as 16 bytes.
#include "scripting/cosave/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define VARNIK_CRC_FOLDING 1
#endif

namespace varnik {
namespace {

uint32_t ZlibCrc32(uint32_t crc, const uint8_t* p, size_t size) {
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

#ifdef VARNIK_CRC_FOLDING

// Runs shorter than this are left to zlib: setting up the lanes costs more than it saves.
constexpr size_t kFoldFrom = 256;

bool HasCarrylessMultiply() {
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) && (edx & bit_SSE2);
}

// One 128-bit value moved forward over the distance its constants stand for: the low half
// times the first constant, the high half times the second (x^(d+32) and x^(d-32) modulo the
// polynomial, bit-reflected, for a distance of d bits).
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i value, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x00), _mm_clmulepi64_si128(value, constants, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldedCrc32(uint32_t crc, const uint8_t* p, size_t size) {
  const __m128i over512 = _mm_set_epi32(0x00000001, 0xC6E41596, 0x00000001, 0x54442BD4);
  const __m128i over128 = _mm_set_epi32(0x00000000, 0xCCAA009E, 0x00000001, 0x751997D0);

  // The running CRC enters complemented into the first four bytes, as zlib's does.
  __m128i a = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(~crc))), b = Load(p + 16), c = Load(p + 32),
          d = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    a = _mm_xor_si128(Fold(a, over512), Load(p));
    b = _mm_xor_si128(Fold(b, over512), Load(p + 16));
    c = _mm_xor_si128(Fold(c, over512), Load(p + 32));
    d = _mm_xor_si128(Fold(d, over512), Load(p + 48));
  }
  __m128i value = _mm_xor_si128(Fold(_mm_xor_si128(Fold(_mm_xor_si128(Fold(a, over128), b), over128), c), over128), d);
  for (; size >= 16; p += 16, size -= 16) value = _mm_xor_si128(Fold(value, over128), Load(p));

  // The remainder's CRC from nothing (zlib's start of ~0 is an internal 0), then the tail.
  uint8_t remainder[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), value);
  return ZlibCrc32(ZlibCrc32(0xFFFFFFFF, remainder, 16), p, size);
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  auto p = static_cast<const uint8_t*>(data);
#ifdef VARNIK_CRC_FOLDING
  static const bool folding = HasCarrylessMultiply();
  if (folding && size >= kFoldFrom) return FoldedCrc32(crc, p, size);
#endif
  return ZlibCrc32(crc, p, size);
}

}  // namespace varnik
