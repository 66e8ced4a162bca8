/*
 * Checks `linkScheme` and `isScriptCapableAddress` against tables of addresses and expected
 * answers. The first table covers how a scheme is found, the second which addresses count as able
 * to run script, including ones disguised by case, tabs or control bytes.
 */
#include "omcore/page/internal/LinkSchemes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace omcore::detail {
namespace {

TEST(LinkSchemes, ReadsTheSchemeAsABrowserDoes) {
  // In the third row the control byte and the space are trimmed and the tab and line break
  // dropped, which leaves "JavaScript" before the colon. "page.html?next=javascript:x" has none
  // because "?" cannot be part of a scheme and comes before the first colon.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://x.test", "https"},
      {"HTTP://x.test", "http"},
      {"\x01 Java\tScr\nipt:x", "javascript"},
      {"  mailto:a@x.test  ", "mailto"},
      {"tel:+49", "tel"},
      {"a+b-c.d:x", "a+b-c.d"},
      // No scheme: a relative address.
      {"/path:x", std::nullopt},
      {"page.html?next=javascript:x", std::nullopt},
      {"#Form:orders", std::nullopt},
      {"1abc:x", std::nullopt},
      {"", std::nullopt},
      // ":x" is a relative path, not an empty scheme.
      {":x", std::nullopt},
  };
  for (const auto& [address, scheme] : cases) EXPECT_EQ(linkScheme(address), scheme) << address;
}

TEST(LinkSchemes, OnlyAddressesThatCanRunScriptAreScriptCapable) {
  // "data:,plain" counts as capable because the type between "data:" and the comma is empty, so it
  // is no image.
  const std::vector<std::pair<std::string, bool>> cases = {
      // Refused.
      {"javascript:alert(1)", true},
      {" JaVa\tScRiPt:alert(1)", true},
      {"\x0Ejavascript:alert(1)", true},
      {"vbscript:msgbox(1)", true},
      {"VBScript:x", true},
      {"file:///etc/passwd", true},
      {"FILE://host/share", true},
      {"data:text/html,<script>alert(1)</script>", true},
      {"data:,plain", true},
      {"DATA:application/xhtml+xml;base64,PGI+", true},
      // An SVG image is a document that can hold script.
      {"data:image/svg+xml,<svg onload=alert(1)>", true},
      {"data: IMAGE/SVG+XML;base64,PHN2Zz4=", true},
      // Kept: every other scheme, and relative addresses.
      {"data:image/png;base64,iVBORw0KGgo=", false},
      {"DATA:image/gif,GIF89a", false},
      {"data: image/jpeg;base64,/9j/", false},
      {"https://x.test/a", false},
      {"http://x.test", false},
      {"mailto:a@x.test", false},
      {"tel:+4912345", false},
      {"sms:+4912345?body=hi", false},
      {"ftp://files.x.test/a.txt", false},
      {"mintara-image://platform.test/x", false},
      {"/relative/javascript:x", false},
      {"#top", false},
      {"", false},
  };
  // The address is streamed so that a failure names its row.
  for (const auto& [address, capable] : cases) EXPECT_EQ(isScriptCapableAddress(address), capable) << address;
}

}  // namespace
}  // namespace omcore::detail
