#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A decoded raster image: the bytes it was made from, kept unchanged, with its size and its
/// pixels as 8-bit RGBA rows (top row first, no padding), which is what a host needs to draw it.
///
/// An `Image` exists only for bytes that decode whole: PNG, JPEG, GIF (the first frame) and BMP.
/// Anything else (empty, truncated or corrupt bytes, other formats) gives no image. Before any
/// pixel is decoded the header's size is checked against `maximumDimension` and
/// `maximumPixelCount`, and the decoder's memory is capped in proportion to that size, so a small
/// file that claims, or inflates to, a huge picture is refused instead of exhausting memory.
///
/// A cheap, copyable value: copies share the immutable bytes and pixels. Thread-safe.
class OMCORE_API Image {
 public:
  enum class Format { png, jpeg, gif, bmp };

  /// Either side longer than this is refused.
  static constexpr int maximumDimension = 16384;
  /// More pixels than this (about 160 MB as RGBA) are refused.
  static constexpr std::size_t maximumPixelCount = 40'000'000;

  /// The image the bytes hold, or nothing when they do not decode.
  static std::optional<Image> fromData(const Data& data);

  /// The bytes the image was made from, exactly.
  const Data& data() const noexcept;
  Format format() const noexcept;
  int width() const noexcept;
  int height() const noexcept;
  /// width() * height() * 4 bytes: red, green, blue, alpha per pixel, row after row.
  const std::vector<std::uint8_t>& rgbaPixels() const noexcept;

  /// The image encoded as baseline JPEG at `quality` (0 smallest … 1 best; outside values are
  /// clamped), alpha dropped; nothing when the encoder fails.
  std::optional<Data> jpegData(double quality) const;

  /// Same bytes, same image.
  friend bool operator==(const Image& a, const Image& b) noexcept;

 private:
  struct Storage;
  explicit Image(std::shared_ptr<const Storage> storage);
  std::shared_ptr<const Storage> storage_;
};
// The friends above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const Image& a, const Image& b) noexcept;

}  // namespace omcore
