/*
 * Checks `BlueprintInfoParser` on replies built as JSON text. Small helpers wrap a transition or a
 * button list in a full reply, so a case spells out the part it is about. One test reads a
 * complete blueprint field by field; the other runs a table in which each row expects either an
 * error or the buttons of a single transition.
 */
#include "omcore/collaboration/BlueprintInfo.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// `transitions` is the inside of the array, without brackets. `head` holds the fields before it,
// replaced as a whole when a case needs one missing; the default gives the blueprint id as a
// number, which the parser must accept too.
std::string blueprintReply(const std::string& transitions,
                           const std::string& head = R"("blueprint_id":1234,"blueprint_field":"Stage","current_stage":"Open")") {
  return R"({"blueprint_info":{)" + head + R"(,"transitions":[)" + transitions + "]}}";
}

// A valid transition apart from `buttons`, so an error in a case using it comes from the button
// list.
std::string withButtons(const std::string& buttons) {
  return R"({"transition_id":"T1","display_name":"Close","confirmation_message":{"content":"Sure?","buttons":[)" +
         buttons + "]}}";
}

BlueprintInfo parseBlueprint(const std::string& reply) { return BlueprintInfoParser(JSONDictionary(JSON::parse(reply))).parse(); }

// Drops the parsed value and keeps what was thrown; `std::nullopt` stands for a successful parse.
std::optional<Error> blueprintError(const std::string& reply) {
  return testing::thrownError([&] { (void)parseBlueprint(reply); });
}

// The first transition fills each optional part and the second omits them, with a confirmation
// that is a text instead of an object. The ids are not compared, because `id_` is private and this
// test is no friend of the classes.
TEST(BlueprintInfoParser, ReadsStageTransitionsAndConfirmations) {
  const auto blueprint = parseBlueprint(blueprintReply(
      R"({"transition_id":"T1","display_name":"<b>Close</b>","description":"Ends it","is_completed":"true",)"
      R"("confirmation_message":{"content":"Sure?","buttons":[{"label":"Yes","type":1},{"label":"No","type":2}]}},)"
      R"({"transition_id":"T2","display_name":"Hold","confirmation_message":"text only"})"));
  EXPECT_EQ(blueprint.name, "Stage");
  EXPECT_EQ(blueprint.stage, "Open");
  ASSERT_EQ(blueprint.transitions.size(), 2u);
  const auto& close = blueprint.transitions[0];
  // Plain text, handed over as received.
  EXPECT_EQ(close.displayName, "<b>Close</b>");
  EXPECT_EQ(close.description, std::optional<std::string>("Ends it"));
  EXPECT_TRUE(close.isCompleted);
  ASSERT_TRUE(close.confirmation.has_value());
  EXPECT_EQ(close.confirmation->confirmationText, "Sure?");
  EXPECT_EQ(close.confirmation->buttons,
            (std::vector<Transition::Confirmation::Button>{{"Yes", AlertStyle::default_}, {"No", AlertStyle::cancel}}));
  const auto& hold = blueprint.transitions[1];
  EXPECT_EQ(hold.description, std::nullopt);
  EXPECT_FALSE(hold.isCompleted);
  EXPECT_FALSE(hold.confirmation.has_value());
  EXPECT_STREQ(caseName(AlertStyle::default_), "default");
  EXPECT_STREQ(caseName(AlertStyle::cancel), "cancel");
}

TEST(BlueprintInfoParser, ReplyTable) {
  // `buttons` is looked at just for rows without `error`, so failing rows leave it at its default.
  struct Case {
    const char* name;
    std::string reply;
    std::optional<Error> error;
    std::vector<Transition::Confirmation::Button> buttons = {};
  };
  // Rows that succeed must hold exactly one transition with a confirmation, as the loop below
  // asserts. The "no buttons" row shows that an empty list still yields a confirmation, while "no
  // type" shows that a button lacking its type is not quietly given the default style.
  const std::vector<Case> cases = {
      {"no current stage", blueprintReply(R"({"transition_id":"T1","display_name":"Close"})",
                                          R"("blueprint_id":"1","blueprint_field":"Stage")"),
       Error(ParsingError::valueNotFound("current_stage"))},
      {"label 5", blueprintReply(withButtons(R"({"label":5,"type":1})")), std::nullopt,
       {{"5", AlertStyle::default_}}},
      {"label 2.5", blueprintReply(withButtons(R"({"label":2.5,"type":"2"})")), std::nullopt,
       {{"2.5", AlertStyle::cancel}}},
      {"type 2 is cancel", blueprintReply(withButtons(R"({"label":"No","type":2})")), std::nullopt,
       {{"No", AlertStyle::cancel}}},
      {"no buttons", blueprintReply(withButtons("")), std::nullopt, {}},
      {"no type", blueprintReply(withButtons(R"({"label":"No"})")), Error(ParsingError::valueNotFound("type"))},
      {"a Boolean label", blueprintReply(withButtons(R"({"label":true,"type":1})")),
       Error(ParsingError::valueNotFound("label"))},
      {"a confirmation without content",
       blueprintReply(R"({"transition_id":"T1","display_name":"C","confirmation_message":{"buttons":[]}})"),
       Error(ParsingError::valueNotFound("content"))},
      {"a transition without id", blueprintReply(R"({"display_name":"C"})"),
       Error(ParsingError::valueNotFound("transition_id"))},
      {"transitions of another shape", R"({"blueprint_info":{"blueprint_id":"1","blueprint_field":"S",)"
                                       R"("current_stage":"O","transitions":[1]}})",
       Error(ParsingError::valueNotFound("transitions"))},
      {"no blueprint", R"({"code":2999})", Error(ParsingError::valueNotFound("blueprint_info"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = blueprintError(c.reply);
    if (c.error) {
      EXPECT_EQ(error, c.error) << testing::describe(error);
      continue;
    }
    ASSERT_EQ(error, std::nullopt) << testing::describe(error);
    // Parsed a second time, since `blueprintError` discarded the value. The size is asserted
    // before element 0 is used.
    const auto blueprint = parseBlueprint(c.reply);
    ASSERT_EQ(blueprint.transitions.size(), 1u);
    ASSERT_TRUE(blueprint.transitions[0].confirmation.has_value());
    EXPECT_EQ(blueprint.transitions[0].confirmation->buttons, c.buttons);
  }
}

}  // namespace
}  // namespace omcore
