#include "omcore/platform/Crypto.h"

#include <gtest/gtest.h>

namespace omcore {
namespace {

TEST(Crypto, MD5MatchesTheReferenceTestSuite) {
  // The test suite published with the algorithm (RFC 1321, appendix A.5).
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : cases) {
    EXPECT_EQ(md5Hex(input), digest) << input;
    EXPECT_EQ(md5Hex(dataFromString(input)), digest) << input;
  }
}

TEST(Crypto, MD5CoversEveryByteIncludingNul) {
  const Data bytes = {0x00, 0xff, 0x00};
  const std::string digest = md5Hex(bytes);
  EXPECT_EQ(digest, md5Hex(std::string_view("\0\xff\0", 3)));
  EXPECT_NE(digest, md5Hex(Data{0x00, 0xff}));
  EXPECT_NE(digest, md5Hex(""));
  EXPECT_EQ(digest.size(), 32u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Crypto, SHA256MatchesThePublishedExamples) {
  // The examples published with the algorithm (FIPS 180-2, appendix B) and the empty input.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& [input, digest] : cases) {
    EXPECT_EQ(sha256Hex(input), digest) << input;
    EXPECT_EQ(sha256Hex(dataFromString(input)), digest) << input;
  }
  EXPECT_NE(sha256Hex(std::string_view("a\0b", 3)), sha256Hex(std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace omcore
