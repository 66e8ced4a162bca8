/*
 * Checks what `AddressElements` derives from its six texts: the joined text, the counts and
 * predicates, the JSON members of the query and the trimmed free text. Expected values are
 * literals, except in the escaping check, which parses the output back and compares the texts. The
 * tests share no state, so they can run in any order.
 */
#include "omcore/reference/AddressElements.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "omcore/platform/JSON.h"

namespace omcore {
namespace {

AddressElements addressElementsOf(std::string line1, std::string line2, std::string city, std::string state,
                           std::string postalCode, std::string country) {
  // Aggregate initialization goes by position, so this order has to match the order the struct
  // declares its members in. All six are strings, so a swapped pair would still compile.
  return AddressElements{std::move(line1), std::move(line2), std::move(city),
                         std::move(state), std::move(postalCode), std::move(country)};
}

TEST(AddressElements, DerivedValues) {
  struct Case {
    AddressElements elements;
    std::string stringValue;
    bool isEmpty;
    bool isValid;
    int count;
    bool onlyRegional;
  };
  // The rows hold the predicates apart: two lines alone are neither empty nor valid, while a lone
  // "P" is valid. "L1", "L2" and "C" count 3 against 2 lines, so they are not only regional.
  const std::vector<Case> cases = {
      // The country comes before the postal code.
      {addressElementsOf("L1", "", "C", "S", "P", "K"), "L1, C, S, K, P", false, true, 5, false},
      {addressElementsOf("L1", "L2", "C", "S", "P", "K"), "L1, L2, C, S, K, P", false, true, 6, false},
      {addressElementsOf("L1", "L2", "", "", "", ""), "L1, L2", false, false, 2, true},
      {addressElementsOf("", "L2", "", "", "", ""), "L2", false, false, 1, true},
      {addressElementsOf("L1", "", "", "", "", ""), "L1", false, false, 1, true},
      {addressElementsOf("L1", "L2", "C", "", "", ""), "L1, L2, C", false, true, 3, false},
      {addressElementsOf("", "", "", "", "", ""), "", true, false, 0, false},
      {addressElementsOf("", "", "", "", "P", ""), "P", false, true, 1, false},
      {addressElementsOf("", "", "", "", "", "K"), "K", false, true, 1, false},
      {addressElementsOf("", "", "", "S", "", ""), "S", false, true, 1, false},
  };
  for (const auto& c : cases) {
    // The expected text names the failing row.
    SCOPED_TRACE(c.stringValue);
    EXPECT_EQ(c.elements.stringValue(), c.stringValue);
    EXPECT_EQ(c.elements.isEmpty(), c.isEmpty);
    EXPECT_EQ(c.elements.isValid(), c.isValid);
    EXPECT_EQ(c.elements.numberOfValidElements(), c.count);
    EXPECT_EQ(c.elements.containsOnlyRegionalElements(), c.onlyRegional);
  }
}

TEST(AddressElements, QueryStringWritesTheSetPartsAsJSONMembers) {
  EXPECT_EQ(addressElementsOf("L1", "L2", "C", "S", "P", "K").queryString(),
            R"("street":"L1, L2","city":"C","state":"S","postalcode":"P","country":"K")");
  EXPECT_EQ(addressElementsOf("", "L2", "Springfield", "", "12345", "").queryString(),
            R"("street":"L2","city":"Springfield","postalcode":"12345")");
  // The writer gives "{}" here, and cutting off both braces leaves an empty text.
  EXPECT_EQ(addressElementsOf("", "", "", "", "", "").queryString(), "");

  // Quotes and backslashes stay inside their strings: the object has exactly the members set.
  const std::vector<std::string> hostile = {R"(x","api_key":"stolen)", R"(a\)", R"(\",\"alevel\":\"0)",
                                            "line\nbreak", "}", "ü \u2028"};
  for (const auto& text : hostile) {
    SCOPED_TRACE(text);
    auto elements = addressElementsOf(text, "", text, "", "", "");
    // `queryString()` leaves out the braces, so they are put back before parsing.
    auto object = nlohmann::ordered_json::parse("{" + elements.queryString() + "}");
    // An unescaped quote in the first text would end "street" early and bring in a member
    // "api_key", so the count would no longer be 2.
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(object["street"], text);
    EXPECT_EQ(object["city"], text);
  }
}

TEST(AddressElements, RegionalValueJoinsTheTrimmedLines) {
  EXPECT_EQ(addressElementsOf("5 Elm Street", "", "", "", "", "").regionalValue(), "5 Elm Street ");
  EXPECT_EQ(addressElementsOf("  5 Elm Street\n", "\t Block 4 \u00A0", "", "", "", "").regionalValue(), "5 Elm Street Block 4");
  EXPECT_EQ(addressElementsOf("", "Block 4", "", "", "", "").regionalValue(), " Block 4");
  // U+2029 and U+3000 are trimmed at the ends, while the blank inside "a b" stays.
  EXPECT_EQ(addressElementsOf("\u2029a b\u3000", "", "", "", "", "").regionalValue(), "a b ");
}

}  // namespace
}  // namespace omcore
