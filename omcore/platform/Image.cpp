#include "omcore/platform/Image.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <cmath>

#include <turbojpeg.h>

namespace omcore::detail {
namespace {

// The decoder's allocations on this thread, and the most it may hold at once while a decode runs.
// Every block carries its size in front so that frees and reallocations can be counted.
struct DecodeBudget {
  bool active = false;
  std::size_t used = 0;
  std::size_t limit = 0;
};
thread_local DecodeBudget budget;

constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                 : sizeof(std::size_t);

std::size_t blockSize(void* pointer) {
  std::size_t size;
  std::memcpy(&size, static_cast<unsigned char*>(pointer) - kHeader, sizeof size);
  return size;
}

bool withinBudget(std::size_t more) {
  if (!budget.active) return true;
  return more <= budget.limit && budget.used <= budget.limit - more;
}

}  // namespace

void* imageDecoderMalloc(std::size_t size) {
  if (size > SIZE_MAX - kHeader || !withinBudget(size)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  if (budget.active) budget.used += size;
  return block + kHeader;
}

void imageDecoderFree(void* pointer) {
  if (!pointer) return;
  const std::size_t size = blockSize(pointer);
  if (budget.active) budget.used -= std::min(size, budget.used);
  std::free(static_cast<unsigned char*>(pointer) - kHeader);
}

void* imageDecoderRealloc(void* pointer, std::size_t size) {
  if (!pointer) return imageDecoderMalloc(size);
  const std::size_t old = blockSize(pointer);
  if (size > SIZE_MAX - kHeader || (size > old && !withinBudget(size - old))) return nullptr;
  auto* block = static_cast<unsigned char*>(std::realloc(static_cast<unsigned char*>(pointer) - kHeader, size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  if (budget.active) {
    budget.used -= std::min(old, budget.used);
    budget.used += size;
  }
  return block + kHeader;
}

}  // namespace omcore::detail

// The decoder is compiled into this file only, for the formats the library accepts, with its
// allocations counted against the budget above.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC(size) omcore::detail::imageDecoderMalloc(size)
#define STBI_REALLOC(pointer, size) omcore::detail::imageDecoderRealloc(pointer, size)
#define STBI_FREE(pointer) omcore::detail::imageDecoderFree(pointer)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace omcore {

static_assert(Image::maximumDimension == STBI_MAX_DIMENSIONS);

struct Image::Storage {
  Data bytes;
  Format format;
  int width;
  int height;
  std::vector<std::uint8_t> rgba;
};

namespace {

// The format the bytes announce. Only these four are handed to the decoder: the others it knows
// have no reliable signature (TGA) or are no image format a phone shows (PSD, PNM, HDR).
std::optional<Image::Format> signatureFormat(const Data& data) {
  auto startsWith = [&](std::initializer_list<std::uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
  };
  if (startsWith({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a})) return Image::Format::png;
  if (startsWith({0xff, 0xd8, 0xff})) return Image::Format::jpeg;
  if (startsWith({'G', 'I', 'F', '8', '7', 'a'}) || startsWith({'G', 'I', 'F', '8', '9', 'a'})) return Image::Format::gif;
  if (startsWith({'B', 'M'})) return Image::Format::bmp;
  return std::nullopt;
}

std::uint32_t readLE(const Data& data, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{data[at + i]} << (8 * i);
  return value;
}

// The decoder reads zeros past the end of GIF and BMP data instead of failing, so a cut file
// would decode as a picture with a blank part. These check that the bytes it needs are there.

// A GIF must hold its first frame whole: header, colour tables, extensions and the frame's data
// blocks up to their terminator.
bool gifHasFirstFrame(const Data& data) {
  std::size_t at = 13;
  if (data.size() < at) return false;
  if (data[10] & 0x80) at += 3u << ((data[10] & 0x07) + 1);
  auto skipSubBlocks = [&] {
    while (at < data.size()) {
      const std::size_t length = data[at];
      at += 1 + length;
      if (length == 0) return at <= data.size();
    }
    return false;
  };
  while (at < data.size()) {
    const std::uint8_t block = data[at];
    if (block == 0x21) {  // extension: label, then data blocks
      at += 2;
      if (!skipSubBlocks()) return false;
    } else if (block == 0x2c) {  // the frame: descriptor, local table, code size, data blocks
      if (at + 10 > data.size()) return false;
      const std::uint8_t flags = data[at + 9];
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 0x07) + 1);
      at += 1;
      return at < data.size() && skipSubBlocks();
    } else {
      return false;  // the trailer or junk before any frame
    }
  }
  return false;
}

// A BMP must hold every pixel row its header announces (the decoder takes no compressed rows).
bool bmpHasAllRows(const Data& data, int width, int height) {
  if (data.size() < 18) return false;
  const std::uint64_t offset = readLE(data, 10, 4);
  const std::uint32_t headerSize = readLE(data, 14, 4);
  std::uint32_t bitsPerPixel = 0;
  if (headerSize == 12) {
    if (data.size() < 26) return false;
    bitsPerPixel = readLE(data, 24, 2);
  } else {
    if (data.size() < 30) return false;
    bitsPerPixel = readLE(data, 28, 2);
  }
  if (bitsPerPixel == 0 || bitsPerPixel > 32) return false;
  const std::uint64_t stride = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
  return offset + stride * std::uint64_t(height) <= data.size();
}

// Ends the decode's budget however the decode ends.
struct BudgetScope {
  explicit BudgetScope(std::size_t limit) {
    detail::budget = {true, 0, limit};
  }
  ~BudgetScope() { detail::budget = {}; }
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;
};

struct StbPixels {
  stbi_uc* pixels = nullptr;
  ~StbPixels() { stbi_image_free(pixels); }
};

}  // namespace

std::optional<Image> Image::fromData(const Data& data) {
  const auto format = signatureFormat(data);
  if (!format || data.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
  const int length = static_cast<int>(data.size());

  // The header alone first: a size that is absurd is refused before anything is allocated.
  int width = 0, height = 0, components = 0;
  if (!stbi_info_from_memory(bytes, length, &width, &height, &components)) return std::nullopt;
  if (width <= 0 || height <= 0 || width > maximumDimension || height > maximumDimension) return std::nullopt;
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixelCount > maximumPixelCount) return std::nullopt;
  if (*format == Format::gif && !gifHasFirstFrame(data)) return std::nullopt;
  if (*format == Format::bmp && !bmpHasAllRows(data, width, height)) return std::nullopt;

  // Room for the decoders' working buffers (16-bit PNG rows, GIF history, JPEG planes) and a copy
  // of the compressed data, but not for a stream that inflates far beyond the declared size.
  const std::size_t limit = pixelCount * 4 * 8 + data.size() * 2 + (8u << 20);
  std::vector<std::uint8_t> rgba;
  {
    BudgetScope scope(limit);
    int decodedWidth = 0, decodedHeight = 0, channels = 0;
    StbPixels decoded{stbi_load_from_memory(bytes, length, &decodedWidth, &decodedHeight, &channels, 4)};
    if (!decoded.pixels || decodedWidth != width || decodedHeight != height) return std::nullopt;
    rgba.assign(decoded.pixels, decoded.pixels + pixelCount * 4);
  }
  return Image(std::make_shared<const Storage>(Storage{data, *format, width, height, std::move(rgba)}));
}

const Data& Image::data() const noexcept { return storage_->bytes; }
Image::Format Image::format() const noexcept { return storage_->format; }
int Image::width() const noexcept { return storage_->width; }
int Image::height() const noexcept { return storage_->height; }
const std::vector<std::uint8_t>& Image::rgbaPixels() const noexcept { return storage_->rgba; }

std::optional<Data> Image::jpegData(double quality) const {
  const double clamped = std::isnan(quality) ? 0.0 : std::clamp(quality, 0.0, 1.0);
  const int jpegQuality = std::max(1, static_cast<int>(std::lround(clamped * 100)));
  tjhandle encoder = tjInitCompress();
  if (encoder == nullptr) return std::nullopt;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  const int status = tjCompress2(encoder, storage_->rgba.data(), width(), 0, height(), TJPF_RGBA, &bytes, &size,
                                 TJSAMP_420, jpegQuality, 0);
  std::optional<Data> encoded;
  if (status == 0 && bytes != nullptr) encoded = Data(bytes, bytes + size);
  tjFree(bytes);
  tjDestroy(encoder);
  return encoded;
}

bool operator==(const Image& a, const Image& b) noexcept {
  return a.storage_ == b.storage_ || a.storage_->bytes == b.storage_->bytes;
}

Image::Image(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}

}  // namespace omcore
