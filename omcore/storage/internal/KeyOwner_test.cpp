/*
 * Checks the stored text from both sides: owners that are easily confused must give different
 * texts and read back equal, and texts that break the writer's form must read as nothing. The
 * exact text is pinned as well, since a writer and reader changed together would still agree with
 * each other.
 */
#include "omcore/storage/internal/KeyOwner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace omcore::detail {
namespace {

// Owners that any join of their parts with a separator would confuse, each kept apart by its
// stored text and read back whole.
TEST(KeyOwner, EveryOwnerHasItsOwnStoredTextAndReadsBackFromIt) {
  using namespace std::string_literals;
  // The "1:b" and "a1:" names imitate a length prefix, the empty names differ only in their place,
  // and the s suffix keeps the bytes after the zero byte, which a plain literal would cut off.
  const std::vector<KeyOwner> owners{
      {"form", {"acme", "sales", "orders_2024"}},
      {"form", {"acme", "sales_orders", "2024"}},
      {"form", {"acme_sales", "orders", "2024"}},
      {"report", {"acme", "sales", "orders_2024"}},
      {"sectionList", {"acme", "crm_stage"}},
      {"sectionList", {"acme", "crm", "stage"}},
      {"form", {"a", "1:b"}},
      {"form", {"a1:", "b"}},
      {"form", {"a", "", "b"}},
      {"form", {"a", "b", ""}},
      {"form", {}},
      {"", {"form"}},
      {"downloadedImage", {"https://h.test/a b.png?x='1'"}},
      {"demouser", {"caf\xC3\xA9", "\xFF\x00zero"s}},
  };
  std::set<std::string> texts;
  for (const auto& owner : owners) {
    SCOPED_TRACE(owner.description());
    const std::string text = owner.storedText();
    EXPECT_TRUE(texts.insert(text).second) << text;
    EXPECT_EQ(KeyOwner::fromStoredText(text), owner);
  }
  EXPECT_EQ(KeyOwner({"form", {"acme", "sales", "orders_2024"}}).storedText(), "4:form4:acme5:sales11:orders_2024");
  EXPECT_EQ(KeyOwner({"form", {"acme", "sales", "orders_2024"}}).description(), "form acme/sales/orders_2024");
}

TEST(KeyOwner, ATextNotMadeByTheWriterReadsAsNoOwner) {
  // Some break one rule each: "4:form5:acme" promises five bytes and has four, "4:form4:acme:"
  // ends in a part without a length, and 18446744073709551616 is 2^64, one more than a 64-bit size
  // can hold.
  for (const char* text : {"", "form", ":form", "4form", "5:form", "4:form5:acme", "04:form", "+4:form", "-4:form",
                           "4:form4:acme:", "18446744073709551616:x", "4:form 4:acme"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(KeyOwner::fromStoredText(text), std::nullopt);
  }
}

}  // namespace
}  // namespace omcore::detail
