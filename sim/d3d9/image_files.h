// Picture files for textures: PNG, BMP, TGA and JPG through stb_image, DDS with DXT1, DXT3 or
// DXT5 blocks (or plain 32-bit pixels) through libsquish.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/d3d9/raster.h"

namespace simd3d {

enum class FileFormat { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Dds = 4 };

struct DecodedPicture {
  Image image;                // the top mip level, as ARGB
  FileFormat fileFormat = FileFormat::Png;
  uint32_t pixelFormat = 0;   // the D3DFORMAT value that the file's pixels have
  uint32_t mipLevels = 1;
};

// The picture in a file's bytes; empty when the format is unknown or the data is damaged.
std::optional<DecodedPicture> DecodePicture(std::string_view bytes);

// A picture's grey levels at 16 bits (a 16-bit grey PNG as it is; 8-bit pictures scaled up),
// rows top-down; empty when the bytes are no picture.
struct GreyPicture {
  int width = 0, height = 0;
  std::vector<uint16_t> levels;
};
std::optional<GreyPicture> DecodeGrey16(std::string_view bytes);

}  // namespace simd3d
