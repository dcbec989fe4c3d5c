// Picture files for textures.
#include "sim/d3d9/image_files.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

namespace simd3d {
namespace {

// Larger pictures are refused rather than decoded (a texture is at most this wide or high).
constexpr uint32_t kMaxSide = 8192;

// pixelFormat values for uncompressed pictures; a compressed DDS stores its four-character code
// instead.
constexpr uint32_t kFormatR8G8B8 = 20, kFormatA8R8G8B8 = 21, kFormatX8R8G8B8 = 22;
// Puts the first character in the lowest byte, the same value ReadU32 gives for those four file
// bytes on a little-endian host.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Callers keep at + 4 within the bytes: header reads by the 128-byte check, pixel reads by the
// data size check.
uint32_t ReadU32(std::string_view bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// stb and squish write R, G, B, A bytes; {0x10, 0x20, 0x30, 0x40} becomes 0x40102030.
uint32_t ArgbFromRgba(const uint8_t* rgba) {
  return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

// The value of a channel under a mask, scaled to 8 bits.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // An absent mask, as for alpha without its flag, reads as fully opaque.
  if (!mask) return 0xFF;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t max = mask >> shift;
  // Scales the masked bits to 0–255: mask 0xF800 has shift 11 and max 31, so 31 gives 255 and 16
  // gives 131; an 8-bit mask leaves values unchanged.
  return ((pixel & mask) >> shift) * 255 / max;
}

// DDS: "DDS ", a 124-byte header (height at 12, width at 16, mip count at 28, pixel format
// flags at 80, four-character code at 84, bit count and masks from 88), pixels from 128.
std::optional<DecodedPicture> DecodeDds(std::string_view bytes) {
  constexpr size_t kDataStart = 128;
  if (bytes.size() < kDataStart || ReadU32(bytes, 4) != 124) return std::nullopt;
  const uint32_t height = ReadU32(bytes, 12), width = ReadU32(bytes, 16);
  const uint32_t flags = ReadU32(bytes, 80), fourCC = ReadU32(bytes, 84);
  // kMaxSide also keeps width × height × 4 small enough for the size checks below.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  DecodedPicture picture;
  picture.fileFormat = FileFormat::Dds;
  // A mip count of 0 is read as 1; only the top level is decoded.
  picture.mipLevels = std::max<uint32_t>(1, ReadU32(bytes, 28));
  picture.image = Image(int(width), int(height));
  const std::string_view data = bytes.substr(kDataStart);
  if (flags & 0x4) {  // compressed: a four-character code
    int squishFlags = 0;
    if (fourCC == FourCC('D', 'X', 'T', '1')) squishFlags = squish::kDxt1;
    else if (fourCC == FourCC('D', 'X', 'T', '3')) squishFlags = squish::kDxt3;
    else if (fourCC == FourCC('D', 'X', 'T', '5')) squishFlags = squish::kDxt5;
    else return std::nullopt;
    // The data must hold every 4×4 block, rounded up at the edges, before squish reads it.
    if (data.size() < size_t(squish::GetStorageRequirements(int(width), int(height), squishFlags)))
      return std::nullopt;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    squish::DecompressImage(rgba.data(), int(width), int(height), data.data(), squishFlags);
    for (size_t i = 0; i < picture.image.pixels.size(); ++i) picture.image.pixels[i] = ArgbFromRgba(&rgba[i * 4]);
    picture.pixelFormat = fourCC;
    return picture;
  }
  if (!(flags & 0x40) || ReadU32(bytes, 88) != 32) return std::nullopt;  // only 32-bit RGB pixels
  if (data.size() < size_t(width) * height * 4) return std::nullopt;
  const uint32_t red = ReadU32(bytes, 92), green = ReadU32(bytes, 96), blue = ReadU32(bytes, 100);
  // Bit 0x1 says the alpha mask is present; otherwise alpha is 0, Channel gives 0xFF and the
  // format is X8R8G8B8.
  const uint32_t alpha = (flags & 0x1) ? ReadU32(bytes, 104) : 0;
  for (size_t i = 0; i < picture.image.pixels.size(); ++i) {
    const uint32_t pixel = ReadU32(data, i * 4);
    picture.image.pixels[i] = Channel(pixel, alpha) << 24 | Channel(pixel, red) << 16 | Channel(pixel, green) << 8 |
                              Channel(pixel, blue);
  }
  picture.pixelFormat = alpha ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
  return picture;
}

}  // namespace

std::optional<DecodedPicture> DecodePicture(std::string_view bytes) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "DDS ") return DecodeDds(bytes);
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = int(std::min<size_t>(bytes.size(), 0x7FFFFFFF));
  int width = 0, height = 0, channels = 0;
  // Reading the header first lets oversized pictures be refused before any pixels are decoded.
  if (!stbi_info_from_memory(data, size, &width, &height, &channels)) return std::nullopt;
  if (width <= 0 || height <= 0 || uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide) return std::nullopt;
  // Four channels are asked for so the buffer is always RGBA, while channels still reports the
  // file's own count, used below.
  stbi_uc* rgba = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
  if (!rgba) return std::nullopt;
  DecodedPicture picture;
  picture.image = Image(width, height);
  for (size_t i = 0; i < picture.image.pixels.size(); ++i) picture.image.pixels[i] = ArgbFromRgba(&rgba[i * 4]);
  stbi_image_free(rgba);
  // The format is told by the leading bytes; stb accepted the data, so anything without a PNG, BMP
  // or JPEG signature is taken as TGA.
  if (bytes.substr(0, 4) == "\x89PNG") picture.fileFormat = FileFormat::Png;
  else if (bytes.substr(0, 2) == "BM") picture.fileFormat = FileFormat::Bmp;
  else if (bytes.substr(0, 2) == "\xFF\xD8") picture.fileFormat = FileFormat::Jpg;
  else picture.fileFormat = FileFormat::Tga;
  // Two channels are grey with alpha, four are RGBA; without alpha a JPEG reports X8R8G8B8 and the
  // others R8G8B8.
  const bool hasAlpha = channels == 2 || channels == 4;
  picture.pixelFormat = hasAlpha ? kFormatA8R8G8B8
                        : picture.fileFormat == FileFormat::Jpg ? kFormatX8R8G8B8
                                                                : kFormatR8G8B8;
  return picture;
}

std::optional<GreyPicture> DecodeGrey16(std::string_view bytes) {
  int width = 0, height = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  if (!stbi_info_from_memory(data, int(bytes.size()), &width, &height, &channels) || width <= 0 || height <= 0 ||
      uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide)
    return std::nullopt;
  // One channel at 16 bits: stb scales 8-bit levels up and reduces colour to one channel, and the
  // copy below takes width × height levels.
  stbi_us* levels = stbi_load_16_from_memory(data, int(bytes.size()), &width, &height, &channels, 1);
  if (!levels) return std::nullopt;
  GreyPicture picture{width, height, std::vector<uint16_t>(levels, levels + size_t(width) * size_t(height))};
  stbi_image_free(levels);
  return picture;
}

}  // namespace simd3d
