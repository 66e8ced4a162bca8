#include "omcore/platform/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace omcore {
namespace {

struct Base64Pair {
  std::string bytes;
  std::string text;
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const Base64Pair pairs[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.text);
    EXPECT_EQ(base64Encode(dataFromString(pair.bytes)), pair.text);
    const auto decoded = base64Decode(pair.text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(stringFromData(*decoded), pair.bytes);
  }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
  Data all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<std::uint8_t>(byte));
  // Every length modulo three, so each padding form carries every byte at every position.
  for (std::size_t cut = 0; cut < 3; ++cut) {
    const Data bytes(all.begin() + static_cast<std::ptrdiff_t>(cut), all.end());
    const std::string text = base64Encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64Decode(text), bytes);
  }
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  const char* refused[] = {
      "Zg",        // padding left out
      "Zg=",       // padding short
      "Zh==",      // bits after the last byte are not zero
      "Zm9=",      // the same with one padding character
      "Zm-v",      // the URL-safe alphabet
      "Zm_v",      //
      "Zm9v\n",    // a line break
      " Zm9v",     // a blank
      "Zg==Zg==",  // padding inside the text
      "Z=g=",      // "=" before a letter
      "====",      // padding alone
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64Decode(text).has_value());
  }
  EXPECT_FALSE(base64Decode(std::string_view("Zm9v\0abc", 8)).has_value());
}

}  // namespace
}  // namespace omcore
