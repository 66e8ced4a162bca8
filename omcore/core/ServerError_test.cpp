/*
 * Checks decoding of server error bodies, both from bytes and from parsed JSON. Failures are
 * caught as the general Error and compared with the exact parsing or response error, so the kind
 * of failure and the key it names are both pinned down.
 */
#include "omcore/core/ServerError.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// The extra key "x" must be ignored, and wrapping the result in an Error must keep the server's
// text.
TEST(ServerError, DecodesCodeAndDescription) {
  ServerError error = ServerError::decode(dataFromString(R"({"code": 2890, "description": "Invalid record", "x": 1})"));
  EXPECT_EQ(error, (ServerError{2890, "Invalid record"}));
  EXPECT_EQ(Error(error).description(), "ServerError 2890: Invalid record");
}

TEST(ServerError, BothKeysAreRequiredAndTyped) {
  struct Case {
    const char* json;
    ParsingError expected;
  };
  // Each object here has one defect, so the expected error does not depend on which key is read
  // first.
  const Case cases[] = {
      {R"({"code": 2890})", ParsingError::valueNotFound("description")},
      {R"({"description": "x"})", ParsingError::valueNotFound("code")},
      {R"({"code": null, "description": "x"})", ParsingError::valueNotFound("code")},
      {R"({"code": "2890", "description": "x"})", ParsingError::valueTypeMismatch("code")},
      {R"({"code": true, "description": "x"})", ParsingError::valueTypeMismatch("code")},
      {R"({"code": 1.5, "description": "x"})", ParsingError::valueTypeMismatch("code")},
      {R"({"code": 1, "description": 5})", ParsingError::valueTypeMismatch("description")},
      {R"([1, 2])", ParsingError::valueTypeMismatch("")},
  };
  for (const Case& c : cases) {
    // Adds the JSON of the current row to a failure message, since the rows share the same
    // assertions.
    SCOPED_TRACE(c.json);
    try {
      (void)ServerError::decode(JSON::parse(c.json));
      // Without this line a row that decodes without an error would pass unnoticed.
      ADD_FAILURE() << "decoded";
    } catch (const Error& e) {
      EXPECT_EQ(e, c.expected) << e.description();
    }
  }
}

// 3000.0 has no fractional part and counts as integral, while 1.5 in the table above does not. The
// empty description shows that text may be empty as long as it is present.
TEST(ServerError, IntegralFloatingCodeDecodes) {
  EXPECT_EQ(ServerError::decode(JSON::parse(R"({"code": 3000.0, "description": ""})")).code, 3000);
}

TEST(ServerError, BytesThatAreNotJSONFailAsInvalidJSON) {
  try {
    (void)ServerError::decode(dataFromString("<html>oops</html>"));
    ADD_FAILURE() << "decoded";
  } catch (const Error& e) {
    EXPECT_EQ(e, ResponseError::invalidJSON);
  }
}

}  // namespace
}  // namespace omcore
