/*
 * Checks how a form's failure response is kept as JSON text and read back. `jsonStringFrom` writes
 * the text, `decode` turns it into a stored record or nothing, and `failureResponse` rebuilds the
 * response from that record. The tests cover the exact JSON written, a round trip through all
 * three calls, and which texts `decode` accepts.
 */
#include "omcore/offline/OfflineFormErrorResponse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "omcore/platform/JSON.h"

namespace omcore {
namespace {

TEST(OfflineFormErrorResponse, AFieldPathKeepsOnlyItsLinkName) {
  const FailureResponse failure("Refused", {FieldError{FieldAccessPath::field("f1"), "Required"}}, {});
  const auto text = OfflineFormErrorResponse::jsonStringFrom(failure);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find('\n'), std::string::npos);
  const JSON json = JSON::parse(*text);
  EXPECT_EQ(json["errorMessage"], "Refused");
  // Compares the whole object, so a key written for a part the path lacks, even as null, fails
  // here.
  EXPECT_EQ(json["fieldErrors"][0]["fieldAccessPathDict"], JSON::parse(R"({"fieldType":0,"linkName":"f1"})"));
  EXPECT_EQ(json["fieldErrors"][0]["message"], "Required");

  // An absent message is written as "" rather than null, which matters because `decode` refuses a
  // null `errorMessage`.
  const auto none = OfflineFormErrorResponse::jsonStringFrom(FailureResponse(std::nullopt, {}, {}));
  EXPECT_EQ(JSON::parse(*none), JSON::parse(R"({"errorMessage":"","fieldErrors":[]})"));
}

TEST(OfflineFormErrorResponse, EveryPathKindRoundTrips) {
  const std::vector<FieldError> errors{
      {FieldAccessPath::field("Title"), "a"},
      {FieldAccessPath::compositeField("Name", "first_name"), "b"},
      {FieldAccessPath::subFormField("Items", "row7", "Qty"), "c"},
      {FieldAccessPath::subFormCompositeField("Ship", "Items", "row8", "country"), "d"},
  };
  const FailureResponse failure("An Error Occurred", errors, {});
  const auto stored = OfflineFormErrorResponse::decode(*OfflineFormErrorResponse::jsonStringFrom(failure));
  ASSERT_TRUE(stored);
  const FailureResponse back = OfflineFormErrorResponse::failureResponse(*stored);
  EXPECT_EQ(back.message(), std::optional<std::string>("An Error Occurred"));
  // Vector equality also checks order; the distinct messages "a" to "d" tie each path to its own
  // error.
  EXPECT_EQ(back.fieldErrors(), errors);
  EXPECT_TRUE(back.openURLTasks().empty());
}

TEST(OfflineFormErrorResponse, ReadingTakesWholeRecordsOnly) {
  struct Case {
    const char* text;
    bool decodes;
  };
  // Unknown keys are ignored and a null `entryId` is accepted, but a wrongly typed value is
  // refused, not converted: `"0"` is no `fieldType` and 5 no `linkName`. One bad field error fails
  // the whole text.
  const std::vector<Case> cases{
      {R"({"errorMessage":"m","fieldErrors":[{"message":"x","fieldAccessPathDict":{"fieldType":2,"linkName":"S"}}]})",
       true},
      {R"({"fieldErrors":[],"errorMessage":"m","extra":1})", true},
      {R"({"errorMessage":"m","fieldErrors":[{"message":"x","fieldAccessPathDict":{"fieldType":0,"entryId":null}}]})",
       true},
      {R"({"errorMessage":"m","fieldErrors":[{"message":"x","fieldAccessPathDict":{"fieldType":4}}]})", false},
      {R"({"errorMessage":"m","fieldErrors":[{"message":"x","fieldAccessPathDict":{"fieldType":"0"}}]})", false},
      {R"({"errorMessage":"m","fieldErrors":[{"message":"x","fieldAccessPathDict":{"fieldType":1,"linkName":5}}]})",
       false},
      {R"({"errorMessage":"m"})", false},
      {R"({"errorMessage":null,"fieldErrors":[]})", false},
      {"", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OfflineFormErrorResponse::decode(c.text).has_value(), c.decodes);
  }
  // A subform path without its row reads with an empty row id.
  const auto stored = OfflineFormErrorResponse::decode(cases[0].text);
  // With `fieldType` 2, `linkName` "S" names the subform, and the missing inner field name reads
  // as empty too.
  EXPECT_EQ(OfflineFormErrorResponse::failureResponse(*stored).fieldErrors()[0].fieldAccessPath,
            FieldAccessPath::subFormField("S", "", ""));
}

}  // namespace
}  // namespace omcore
