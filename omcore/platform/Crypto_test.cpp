/*
 * Checks the MD5 and SHA-256 digests against published examples, and AES-256-GCM sealing for round
 * trips, refusals and wiping. Most sealing tests take their keys from `testKey`, where another
 * first byte gives another key of the right length. Refusals are caught as `Error` and compared
 * with one built from a `SealError` with an empty reason, since `SealError` equality looks at the
 * case alone. One test swaps the process-wide nonce source and has to put the default back, or
 * later sealing would fail.
 */
#include "omcore/platform/Crypto.h"

#include <gtest/gtest.h>

#include "omcore/platform/Error.h"
#include "omcore/platform/internal/SealNonceSource.h"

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
    // The `Data` overload must agree with the text overload on the same bytes.
    EXPECT_EQ(md5Hex(dataFromString(input)), digest) << input;
  }
}

TEST(Crypto, MD5CoversEveryByteIncludingNul) {
  const Data bytes = {0x00, 0xff, 0x00};
  const std::string digest = md5Hex(bytes);
  // The explicit length is needed: a view built from the bare literal would stop at the leading
  // NUL and be empty.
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
  // The inputs differ only after the NUL, so hashing that stopped there would make them equal.
  EXPECT_NE(sha256Hex(std::string_view("a\0b", 3)), sha256Hex(std::string_view("a\0c", 3)));
}

// Counts up from `first`, wrapping at 256: `testKey(1)` holds 1 to 32 and `testKey(2)` holds 2 to
// 33, so they differ at every position.
Data testKey(std::uint8_t first) {
  Data key(sealKeySize);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(first + i);
  return key;
}

TEST(Seal, OpensWhatItSealedWithAFreshNonceEachTime) {
  const Data key = testKey(1);
  for (const std::string& value : {std::string(), std::string("s3cret"), std::string("a\0b", 3), std::string(1000, 'x')}) {
    const Data sealed = sealAES256GCM(key, value, "Secret_31");
    // Sealing adds 28 bytes: "s3cret" gives 12 + 6 + 16 = 34, the empty value 28. The check is
    // fatal because the slices below need a whole nonce.
    ASSERT_EQ(sealed.size(), sealNonceSize + value.size() + sealTagSize);
    EXPECT_EQ(openAES256GCM(key, sealed, "Secret_31"), value);
    const Data again = sealAES256GCM(key, value, "Secret_31");
    EXPECT_NE(again, sealed) << "one value sealed twice must differ";
    // Compares the nonces by themselves, because GCM loses its protection when a nonce repeats
    // under one key.
    EXPECT_NE(Data(again.begin(), again.begin() + sealNonceSize), Data(sealed.begin(), sealed.begin() + sealNonceSize));
    EXPECT_EQ(openAES256GCM(key, again, "Secret_31"), value);
  }
}

TEST(Seal, HoldsNoByteRunOfTheValueInTheClear) {
  const std::string value = "correct horse battery staple";
  const Data sealed = sealAES256GCM(testKey(1), value, "c");
  const std::string bytes(sealed.begin(), sealed.end());
  // Slides a four-byte window over the value. Single bytes would often match the ciphertext by
  // chance; four in a row practically never do.
  for (std::size_t at = 0; at + 4 <= value.size(); ++at) EXPECT_EQ(bytes.find(value.substr(at, 4)), std::string::npos);
}

TEST(Seal, AnythingChangedDoesNotOpen) {
  const Data key = testKey(1);
  const Data sealed = sealAES256GCM(key, "s3cret", "Secret_31");
  struct Case {
    const char* label;
    Data key;
    Data sealed;
    std::string associatedData;
  };
  // Flips the lowest bit of one byte in a copy, so `sealed` stays intact for the other cases.
  const auto flipped = [&](std::size_t at) {
    Data changed = sealed;
    changed[at] ^= 0x01;
    return changed;
  };
  // With 34 sealed bytes, index 0 lies in the nonce, 14 in the ciphertext and 33 in the tag. The
  // short case has 27 bytes, one below the smallest sealed size.
  const std::vector<Case> cases{
      {"another key", testKey(2), sealed, "Secret_31"},
      {"another column", key, sealed, "Secret_32"},
      {"no associated data", key, sealed, ""},
      {"nonce changed", key, flipped(0), "Secret_31"},
      {"ciphertext changed", key, flipped(sealNonceSize + 2), "Secret_31"},
      {"tag changed", key, flipped(sealed.size() - 1), "Secret_31"},
      {"cut short", key, Data(sealed.begin(), sealed.end() - 1), "Secret_31"},
      {"shorter than nonce and tag", key, Data(sealed.begin(), sealed.begin() + sealNonceSize + sealTagSize - 1),
       "Secret_31"},
      {"empty", key, Data{}, "Secret_31"},
  };
  for (const Case& c : cases) {
    try {
      (void)openAES256GCM(c.key, c.sealed, c.associatedData);
      ADD_FAILURE() << c.label << " opened";
    } catch (const Error& error) {
      EXPECT_EQ(error, Error(SealError{SealError::Case::doesNotOpen, ""})) << c.label;
      EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << c.label;
    }
  }
}

TEST(Seal, RefusesKeysOfAnyOtherLength) {
  // 31 and 33 sit on either side of the one accepted length, 32; 16 would be a valid AES-128 key.
  for (std::size_t size : {0u, 16u, 31u, 33u, 64u}) {
    const Data key(size, 7);
    try {
      (void)sealAES256GCM(key, "v", "c");
      ADD_FAILURE() << size << "-byte key sealed";
    } catch (const Error& error) {
      EXPECT_EQ(error, Error(SealError{SealError::Case::badKey, ""})) << size;
    }
    // Forty bytes exceed the 28 of nonce and tag, so the input is not too short to be sealed.
    EXPECT_THROW((void)openAES256GCM(key, Data(40, 0), "c"), Error) << size;
  }
}

TEST(Seal, AFailingRandomSourceSealsNothing) {
  // The destructor restores the default source even if an unexpected exception leaves the test.
  struct Restore {
    ~Restore() { detail::setSealNonceSource(nullptr); }
  } restore;
  detail::setSealNonceSource([](unsigned char*, std::size_t) { return false; });
  try {
    (void)sealAES256GCM(testKey(1), "s3cret", "c");
    ADD_FAILURE() << "sealed without a nonce";
  } catch (const Error& error) {
    EXPECT_EQ(error, Error(SealError{SealError::Case::noRandom, ""}));
  }
  // Restored before the guard does it, because the last check needs a working nonce source.
  detail::setSealNonceSource(nullptr);
  EXPECT_EQ(openAES256GCM(testKey(1), sealAES256GCM(testKey(1), "s3cret", "c"), "c"), "s3cret");
}

TEST(Seal, WipeEmptiesTheBuffers) {
  Data key = testKey(1);
  std::string text = "s3cret";
  wipeSecret(key);
  wipeSecret(text);
  EXPECT_TRUE(key.empty());
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace omcore
