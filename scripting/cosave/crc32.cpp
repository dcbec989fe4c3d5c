// The CRC-32 of long runs is folded with carry-less multiplication where the processor has it:
// 16 bytes a lane on four lanes (PCLMULQDQ, about twice zlib's table-driven crc32), or 32
// bytes a lane (VPCLMULQDQ on 256-bit registers, twice that again). zlib finishes the folded
// remainder, short runs, and processors without either. Folding keeps a 128-bit value
// congruent, modulo the CRC polynomial, to the bytes folded so far, in the place of the last
// 16 of them; their CRC is therefore that value's CRC as 16 bytes. The constants that move a
// 128-bit value forward by d bits are x^(d+32) and x^(d-32) modulo the polynomial,
// bit-reflected and shifted left by one.
#include "scripting/cosave/crc32.h"

#include <zlib.h>

#include <algorithm>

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

#define VARNIK_FOLD128 __attribute__((target("pclmul,sse2")))
#define VARNIK_FOLD256 __attribute__((target("pclmul,sse2,avx2,vpclmulqdq")))

VARNIK_FOLD128 inline __m128i Fold(__m128i value, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x00), _mm_clmulepi64_si128(value, constants, 0x11));
}
VARNIK_FOLD128 inline __m128i Load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
VARNIK_FOLD128 inline __m128i Over128() { return _mm_set_epi32(0x00000000, 0xCCAA009E, 0x00000001, 0x751997D0); }

// The last whole 16-byte pieces folded in one by one, then the remainder's CRC from nothing
// (zlib's start of ~0 is an internal 0) and the tail after it.
VARNIK_FOLD128 uint32_t Finish(__m128i value, const uint8_t* p, size_t size) {
  for (; size >= 16; p += 16, size -= 16) value = _mm_xor_si128(Fold(value, Over128()), Load(p));
  uint8_t remainder[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), value);
  return ZlibCrc32(ZlibCrc32(0xFFFFFFFF, remainder, 16), p, size);
}

VARNIK_FOLD128 uint32_t Folded128(uint32_t crc, const uint8_t* p, size_t size) {
  const __m128i over512 = _mm_set_epi32(0x00000001, 0xC6E41596, 0x00000001, 0x54442BD4);
  // The running CRC enters complemented into the first four bytes, as zlib's does.
  __m128i a = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(~crc))), b = Load(p + 16), c = Load(p + 32),
          d = Load(p + 48);
  for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
    a = _mm_xor_si128(Fold(a, over512), Load(p));
    b = _mm_xor_si128(Fold(b, over512), Load(p + 16));
    c = _mm_xor_si128(Fold(c, over512), Load(p + 32));
    d = _mm_xor_si128(Fold(d, over512), Load(p + 48));
  }
  const __m128i over128 = Over128();
  return Finish(_mm_xor_si128(Fold(_mm_xor_si128(Fold(_mm_xor_si128(Fold(a, over128), b), over128), c), over128), d),
                p, size);
}

// Each 128-bit half of a 256-bit register moved forward alike.
VARNIK_FOLD256 inline __m256i Fold(__m256i value, __m256i constants) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(value, constants, 0x00),
                          _mm256_clmulepi64_epi128(value, constants, 0x11));
}
VARNIK_FOLD256 inline __m256i Load256(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

VARNIK_FOLD256 uint32_t Folded256(uint32_t crc, const uint8_t* p, size_t size) {
  const __m256i over1024 = _mm256_set_epi32(0x1, 0x4A7FE880, 0x1, 0xE88EF372, 0x1, 0x4A7FE880, 0x1, 0xE88EF372);
  const __m256i over256 = _mm256_set_epi32(0x1, 0x5A546366, 0x0, 0xF1DA05AA, 0x1, 0x5A546366, 0x0, 0xF1DA05AA);
  __m256i a = _mm256_xor_si256(Load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(~crc)))),
          b = Load256(p + 32), c = Load256(p + 64), d = Load256(p + 96);
  for (p += 128, size -= 128; size >= 128; p += 128, size -= 128) {
    a = _mm256_xor_si256(Fold(a, over1024), Load256(p));
    b = _mm256_xor_si256(Fold(b, over1024), Load256(p + 32));
    c = _mm256_xor_si256(Fold(c, over1024), Load256(p + 64));
    d = _mm256_xor_si256(Fold(d, over1024), Load256(p + 96));
  }
  const __m256i last = _mm256_xor_si256(
      Fold(_mm256_xor_si256(Fold(_mm256_xor_si256(Fold(a, over256), b), over256), c), over256), d);
  return Finish(_mm_xor_si128(Fold(_mm256_castsi256_si128(last), Over128()), _mm256_extracti128_si256(last, 1)), p,
                size);
}

bool Has128() {
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) && (edx & bit_SSE2);
}

bool Has256() {
  unsigned eax, ebx, ecx, edx;
  if (!Has128() || !__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return false;
  // The system must save the 256-bit registers on a switch.
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 6) == 6 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) &&
         (ecx & bit_VPCLMULQDQ);
}

#endif

}  // namespace

std::vector<CrcWay> CrcWaysOfThisProcessor() {
  std::vector<CrcWay> ways{CrcWay::Table};
#ifdef VARNIK_CRC_FOLDING
  if (Has128()) ways.push_back(CrcWay::Fold128);
  if (Has256()) ways.push_back(CrcWay::Fold256);
#endif
  return ways;
}

uint32_t Crc32With(CrcWay way, uint32_t crc, const void* data, size_t size) {
  auto p = static_cast<const uint8_t*>(data);
#ifdef VARNIK_CRC_FOLDING
  if (size >= kFoldFrom) {
    if (way == CrcWay::Fold256) return Folded256(crc, p, size);
    if (way == CrcWay::Fold128) return Folded128(crc, p, size);
  }
#endif
  return ZlibCrc32(crc, p, size);
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  static const CrcWay fastest = CrcWaysOfThisProcessor().back();
  return Crc32With(fastest, crc, data, size);
}

}  // namespace varnik
