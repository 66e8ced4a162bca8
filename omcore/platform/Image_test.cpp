/*
 * Builds small pictures in memory, with stb's writers and a hand-made GIF, and checks what Image
 * makes of them. Helpers produce encoded byte buffers; the tests pass these whole, cut short or
 * altered to Image::fromData and expect either a given format, size and RGBA pixels or no image.
 * One known 3x2 picture supplies the exact pixels for the lossless formats. The GIF helper can
 * claim a large screen in a few bytes, so the size limits are tested without large inputs. The
 * last test goes the other way, encoding an image to JPEG and decoding the result.
 */
#include "omcore/platform/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace omcore {
namespace {

// A 3x2 picture: red, green, blue / white, black, half-transparent grey.
const std::vector<std::uint8_t> kPixels = {
    255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  //
    255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128,
};

// Matches stb's write callback. A writer may hand over its output in several pieces, so each call
// adds to the end of the Data behind `context` instead of replacing it.
void append(void* context, void* data, int size) {
  auto* out = static_cast<Data*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// The last argument is the row stride, 3 pixels of 4 bytes. The helpers use EXPECT because a
// failing ASSERT returns nothing from the enclosing function, and these return Data.
Data png() {
  Data out;
  EXPECT_NE(stbi_write_png_to_func(append, &out, 3, 2, 4, kPixels.data(), 3 * 4), 0);
  return out;
}

Data jpeg() {
  Data out;
  EXPECT_NE(stbi_write_jpg_to_func(append, &out, 3, 2, 4, kPixels.data(), 100), 0);
  return out;
}

Data bmp() {
  Data out;
  EXPECT_NE(stbi_write_bmp_to_func(append, &out, 3, 2, 4, kPixels.data()), 0);
  return out;
}

// Low byte first, as GIF stores its sizes: 8000 is 0x1f40 and goes out as 0x40, 0x1f. Values above
// 65535 lose their upper bits.
void appendLE16(Data& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A GIF whose logical screen is `width` x `height`, with one 1x1 frame in the corner holding colour
// 1 (blue) of a two-colour table. Small however large the screen it claims.
Data gif(unsigned width, unsigned height) {
  Data out = {'G', 'I', 'F', '8', '9', 'a'};
  appendLE16(out, width);
  appendLE16(out, height);
  out.insert(out.end(), {0x80, 0x00, 0x00});                    // global table of two colours
  out.insert(out.end(), {0xff, 0x00, 0x00, 0x00, 0x00, 0xff});  // red, blue
  // Separator 0x2c, then left, top, width and height as 16-bit little-endian values, then a flags
  // byte of 0: no colour table of its own, not interlaced.
  out.insert(out.end(), {0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0x00});  // the frame: at 0,0, 1x1
  // Minimum code size 2 makes the codes 3 bits wide, packed from the lowest bit: 0x4c, 0x01 reads
  // as 4 (clear), 1 (the blue pixel), 5 (end). The second 0x02 is the block's length and the final
  // 0 ends the blocks.
  out.insert(out.end(), {0x02, 0x02, 0x4c, 0x01, 0x00});        // LZW: clear, 1, end
  out.push_back(0x3b);
  return out;
}

// Works on its own copy, so the caller's bytes stay whole. The minimum matters because resize
// would otherwise pad short data with zeros instead of leaving it alone.
Data truncated(Data data, std::size_t keep) {
  data.resize(std::min(keep, data.size()));
  return data;
}

Data text(const std::string& value) { return Data(value.begin(), value.end()); }

TEST(Image, LosslessFormatsDecodeToTheirPixels) {
  struct Case {
    const char* name;
    Data bytes;
    Image::Format format;
    std::vector<std::uint8_t> pixels;
  };
  // BMP as written here keeps alpha; PNG keeps everything.
  const std::vector<Case> cases = {
      {"png", png(), Image::Format::png, kPixels},
      {"bmp", bmp(), Image::Format::bmp, kPixels},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::fromData(c.bytes);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->format(), c.format);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    // The image must hand back the encoded bytes exactly as they came in, not a re-encoding.
    EXPECT_EQ(image->data(), c.bytes);
    EXPECT_EQ(image->rgbaPixels(), c.pixels);
  }
}

TEST(Image, JpegDecodesCloseToItsPixels) {
  const Data bytes = jpeg();
  auto image = Image::fromData(bytes);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->format(), Image::Format::jpeg);
  EXPECT_EQ(image->width(), 3);
  EXPECT_EQ(image->height(), 2);
  EXPECT_EQ(image->data(), bytes);
  ASSERT_EQ(image->rgbaPixels().size(), 3u * 2u * 4u);
  // JPEG is lossy and keeps no alpha: the first pixel is still clearly red and opaque.
  EXPECT_GT(image->rgbaPixels()[0], 200);
  EXPECT_LT(image->rgbaPixels()[1], 90);
  EXPECT_EQ(image->rgbaPixels()[3], 255);
}

// The whole GIF is 35 bytes, so this keeps 34 and drops the 0x3b. Cutting one byte more removes
// the data terminator, which the failure table below expects to be refused.
TEST(Image, AGifNeedsNoTrailer) {
  EXPECT_TRUE(Image::fromData(truncated(gif(3, 2), gif(3, 2).size() - 1)).has_value());
}

TEST(Image, GifDecodesItsFirstFrame) {
  const Data bytes = gif(3, 2);
  auto image = Image::fromData(bytes);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->format(), Image::Format::gif);
  EXPECT_EQ(image->width(), 3);
  EXPECT_EQ(image->height(), 2);
  ASSERT_EQ(image->rgbaPixels().size(), 3u * 2u * 4u);
  // The 1x1 frame covers just the top left pixel, so that is the one pixel whose colour is known:
  // entry 1 of the table, opaque blue.
  const std::vector<std::uint8_t> first(image->rgbaPixels().begin(), image->rgbaPixels().begin() + 4);
  EXPECT_EQ(first, (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

TEST(Image, BytesThatDoNotDecodeGiveNoImage) {
  const Data pngBytes = png();
  const Data jpegBytes = jpeg();
  struct Case {
    const char* name;
    Data bytes;
  };
  // The GIF cuts follow its layout: 13 bytes of header and screen, the colour table up to 19, the
  // frame descriptor up to 29, the frame data up to 34. Taking 20 bytes off the PNG removes its
  // 12-byte end chunk, the 4-byte checksum and 4 bytes of compressed data.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", text("<html>not found</html>")},
      {"json", text(R"({"code":404,"message":"no photo"})")},
      {"png signature alone", truncated(pngBytes, 8)},
      {"png cut in its data", truncated(pngBytes, pngBytes.size() - 20)},
      {"png with its data zeroed",
       [&] {
         // Offset 41 is where the compressed data starts: 8 bytes of signature, 25 of header
         // chunk, then 8 for the data chunk's length and type. The last 12 bytes are the end
         // chunk. A size above 53 keeps the filled range from being empty or reversed.
         Data broken = pngBytes;
         // Header and chunk framing kept, the compressed pixels zeroed.
         if (broken.size() > 53) std::fill(broken.begin() + 41, broken.end() - 12, 0);
         return broken;
       }()},
      {"png without its end chunk", truncated(pngBytes, pngBytes.size() - 12)},
      {"jpeg header alone", truncated(jpegBytes, 20)},
      {"jpeg cut in its scan", truncated(jpegBytes, jpegBytes.size() * 3 / 4)},
      {"jpeg without its end marker", truncated(jpegBytes, jpegBytes.size() - 2)},
      {"gif cut in its colour table", truncated(gif(3, 2), 16)},
      {"gif without its frame", truncated(gif(3, 2), 19)},
      {"gif cut in its frame descriptor", truncated(gif(3, 2), 25)},
      {"gif cut in its frame data", truncated(gif(3, 2), 32)},
      {"gif without its data terminator", truncated(gif(3, 2), 33)},
      {"bmp cut in its last row", truncated(bmp(), bmp().size() - 1)},
      {"bmp header alone", truncated(bmp(), 60)},
      {"bmp signature alone", text("BM")},
      {"zero-sized gif", gif(0, 0)},
      // Formats the decoder knows but the library does not accept.
      {"tga-like bytes", Data{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3}},
      {"pnm", text("P6\n1 1\n255\n\x01\x02\x03")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Image::fromData(c.bytes).has_value());
  }
}

TEST(Image, AbsurdSizesAreRefusedBeforeDecoding) {
  // Each claims a picture far larger than its bytes; decoded, the middle one would need ~400 MB.
  struct Case {
    unsigned width, height;
    bool accepted;
  };
  // The sizes pass through 16-bit fields in gif(), so maximumDimension + 1 has to stay within
  // 65535 for the file to claim what the case says.
  const std::vector<Case> cases = {
      {Image::maximumDimension, 1, true},
      {Image::maximumDimension + 1, 1, false},
      {1, Image::maximumDimension + 1, false},
      {8000, 6000, false},  // each side allowed, 48 million pixels not
      {4000, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto image = Image::fromData(gif(c.width, c.height));
    EXPECT_EQ(image.has_value(), c.accepted);
    if (image) {
      EXPECT_EQ(image->width(), static_cast<int>(c.width));
      // Widening to size_t first keeps the product out of unsigned int. For 4000x3 it is 48000
      // bytes, the whole screen, although the frame holds a single pixel.
      EXPECT_EQ(image->rgbaPixels().size(), std::size_t{c.width} * c.height * 4);
    }
  }
}

TEST(Image, EqualityFollowsTheBytes) {
  auto a = Image::fromData(png());
  auto b = Image::fromData(png());
  auto c = Image::fromData(bmp());
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_FALSE(*a == *c);  // same pixels, other bytes
  Image copy = *a;
  EXPECT_EQ(copy, *a);
  EXPECT_EQ(copy.rgbaPixels(), a->rgbaPixels());
}

}  // namespace
}  // namespace omcore

namespace omcore {
namespace {

TEST(ImageJpeg, AnImageEncodesAsAJpegOfItsSize) {
  const auto image = Image::fromData(png());
  ASSERT_TRUE(image);
  // Includes both ends of the range and a value below it: -3.0 must still give a readable JPEG,
  // not a failure.
  for (double quality : {0.0, 0.5, 1.0, -3.0}) {
    SCOPED_TRACE(quality);
    const auto jpeg = image->jpegData(quality);
    ASSERT_TRUE(jpeg);
    const auto decoded = Image::fromData(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format(), Image::Format::jpeg);
    EXPECT_EQ(decoded->width(), 3);
    EXPECT_EQ(decoded->height(), 2);
  }
}

}  // namespace
}  // namespace omcore
