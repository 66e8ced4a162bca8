/*
 * Exercises the identifier from outside: making, parsing, printing, and use in ordered and hashed
 * containers. The text form links the checks, since made values are printed, inspected character
 * by character and parsed back, and each accepted spelling must yield the same bytes and print in
 * upper case.
 */
#include "omcore/platform/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace omcore {
namespace {

TEST(UUID, MadeIdentifiersAreRandomVersion4InTheUpperCaseForm) {
  // Holds the printed forms, so a repeated identifier would leave fewer than 200 entries at the
  // end.
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const UUID uuid = UUID::make();
    const std::string text = uuid.uuidString();
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t j = 0; j < text.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        EXPECT_EQ(text[j], '-') << text;
      } else {
        EXPECT_NE(std::string("0123456789ABCDEF").find(text[j]), std::string::npos) << text;
      }
    }
    // With hyphens at 13 and 18, index 14 is the high half of byte 6 and index 19 the high half of
    // byte 8.
    EXPECT_EQ(text[14], '4') << text;                                    // version 4: random
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;  // the RFC 4122 variant
    EXPECT_EQ(UUID::fromString(text), uuid);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UUID, ParsesTheCanonicalFormInEitherCaseOnly) {
  const UUID expected(UUID::Bytes{0xE6, 0x21, 0xE1, 0xF8, 0xC3, 0x6C, 0x49, 0x5A, 0x93, 0xFC, 0x0C, 0x24, 0x7A, 0x3E,
                                  0x6E, 0x5F});
  const std::vector<std::pair<std::string, bool>> cases = {
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
      {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
      {"e621E1F8-c36C-495a-93Fc-0C247a3E6e5F", true},
      {"", false},
      {"E621E1F8C36C495A93FC0C247A3E6E5F", false},        // no hyphens
      {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},  // braces
      {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},   // space
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F ", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},     // one digit short
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", false},   // one digit long
      {"E621E1F-8C36C-495A-93FC-0C247A3E6E5F", false},    // hyphen misplaced
      {"E621E1F8-C36C-495A-93FC+0C247A3E6E5F", false},    // wrong separator
      {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},    // not hex
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5\xc3", false},
  };
  for (const auto& [text, valid] : cases) {
    auto parsed = UUID::fromString(text);
    EXPECT_EQ(parsed.has_value(), valid) << text;
    // A failed EXPECT does not end the loop, so `parsed` is tested again before it is
    // dereferenced.
    if (valid && parsed) {
      EXPECT_EQ(*parsed, expected) << text;
      EXPECT_EQ(parsed->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    }
  }
}

TEST(UUID, WorksAsAKey) {
  const UUID a = UUID::make();
  const UUID b = UUID::make();
  // `a` goes in twice; a size of 2 needs equal identifiers to hash alike.
  std::unordered_set<UUID> set{a, b, a};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(UUID() < a || a < UUID() || a == UUID());
}

}  // namespace
}  // namespace omcore
