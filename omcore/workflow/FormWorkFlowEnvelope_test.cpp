/*
 * Feeds script replies to the controller and to the adapter in front of it, and checks both
 * results of a run: the change set or error in the promise, and what a recording screen was told.
 * Parsed replies come from a table driven through one parameterized body, while the adapter tests
 * start from raw bytes, some of them not JSON. Posts to the screen travel through the main queue,
 * so the tests drain it before they count; a count taken earlier could miss a change set still
 * waiting.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/QuvaUsageLimitModel.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using testing::awaitError;
using testing::settle;

// What a reply should become.
struct EnvelopeCase {
  // Appears in failure messages and, with other characters turned into underscores, as the test's
  // name. It must stay unique after that replacement, because GoogleTest refuses duplicate names.
  const char* name;
  const char* reply;
  // The table fills these members by position, so their order matters: `onUserInput, std::nullopt,
  // false, true` sets `errorMessage`, `interpreted` and then `tasksNotFound`. A new member belongs
  // at the end, with a default.
  WorkFlowType type = WorkFlowType::onUserInput;
  // Fulfilled: the error text of the altered form and whether `error` is the one form task;
  // the interpreter's run is told from the others by a recorded task.
  std::optional<std::string> errorMessage = std::nullopt;
  // Stays false for an empty task list: that run records no task, and only `told` being 1 sets it
  // apart from a plain success.
  bool interpreted = false;
  // Rejected: with "Tasks not found", or with this usage model.
  bool tasksNotFound = false;
  // Either this or `tasksNotFound` makes the case expect a failure; if both were set, the usage
  // error would be the one compared.
  std::optional<QuvaUsageLimitModel> usage = std::nullopt;
  // How many change sets the screen gets.
  std::size_t told = 0;
};

// The 80 and 100 repeat `usage_percent` and `calls_per_month` of the table's replies, so they have
// to change together.
QuvaUsageLimitModel envelopeUsage(bool admin, std::string link = "") {
  QuvaUsageLimitModel model;
  model.percentageLimit = 80;
  model.apiCallsCount = 100;
  model.userType = admin ? QuvaUsageLimitModel::UserType::admin : QuvaUsageLimitModel::UserType::user;
  model.pricingPageURL = std::move(link);
  return model;
}

class ReplyEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(ReplyEnvelope, BecomesItsChangeSetOrFailure) {
  const EnvelopeCase& c = GetParam();
  const Form form = testing::workFlowForm();
  // The controller keeps only a weak reference, so this pointer must live until the queue is
  // drained, or nothing would be recorded.
  auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const FormWorkFlowController controller = testing::workFlowController(form, screen);

  const auto reply = JSON::parse(c.reply);
  const Result<WorkFlowChangeSet> result = settle(controller.executeSorlaWorkFlowOperation(reply, "rec-1", c.type));
  // Needed even though the promise has settled: the post to the screen is a separate block and may
  // still be waiting.
  ASSERT_TRUE(testing::drainMainQueue());

  if (c.tasksNotFound || c.usage) {
    ASSERT_TRUE(result.isFailure()) << c.name;
    const Error expected = c.usage ? Error(FormError::quvaAPIUsageLimitError(*c.usage))
                                   : Error(FormError::parsingError("Tasks not found"));
    EXPECT_EQ(*result.error(), expected) << c.name << ": " << result.error()->description();
  } else {
    ASSERT_TRUE(result.isSuccess()) << c.name << ": " << result.error()->description();
    const WorkFlowChangeSet& changeSet = result.value();
    if (c.interpreted) {
      // The single hide task of the reply shows up here only if the task list was really run; the
      // other fulfilled replies leave this list empty.
      EXPECT_EQ(changeSet.taskType, std::vector{FieldTaskType::fieldHide}) << c.name;
    } else {
      EXPECT_TRUE(changeSet.fieldAccessPathArray.empty()) << c.name;
      // Tests whether an error text is expected, not whether it has characters: the empty error
      // list expects "" and still one form-level task.
      EXPECT_EQ(changeSet.formChangeSet.size(), c.errorMessage ? 1U : 0U) << c.name;
      // A success leaves the form's text untouched, so this relies on the fixture's form starting
      // with an empty error text.
      EXPECT_EQ(changeSet.alteredForm.errorMessage, c.errorMessage.value_or("")) << c.name;
      EXPECT_EQ(changeSet.alteredForm.getUniqueID(), form.getUniqueID()) << c.name;
    }
  }
  // Catches silence and double posts alike. The on-load, row-add and row-delete messages expect 0,
  // the same message in an on-user-input run 1.
  EXPECT_EQ(screen->applied().size(), c.told) << c.name;
  EXPECT_EQ(screen->callsOffMain(), 0) << c.name;
}

// A row with just a name and a reply expects an empty change set and an untold screen. Many rows
// put two keys in one reply to pin down which wins: code 3580 with message "m" must end as a
// message told once, never as a usage error.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyEnvelope,
    ::testing::Values(
        EnvelopeCase{"success", R"({"code":3000})"},
        EnvelopeCase{"success with a message", R"({"code":3000,"message":"ignored"})"},
        EnvelopeCase{"success written with a fraction", R"({"code":3000.0})"},
        EnvelopeCase{"empty tasks with another code", R"({"tasks":[],"code":2000})", WorkFlowType::onUserInput,
                     std::nullopt, false, false, std::nullopt, 1},
        EnvelopeCase{"tasks whatever the code",
                     R"({"code":4000,"message":"m","tasks":[{"task":"hide","field_name":"Title"}]})",
                     WorkFlowType::onUserInput, std::nullopt, true, false, std::nullopt, 1},
        EnvelopeCase{"tasks that are text", R"({"tasks":"hide","code":3000})"},
        EnvelopeCase{"a list with a non-object is no task list", R"({"tasks":[1],"code":3000})"},
        EnvelopeCase{"code as text", R"({"code":"3000"})", WorkFlowType::onUserInput, std::nullopt, false, true},
        EnvelopeCase{"code as a Boolean", R"({"code":true})", WorkFlowType::onUserInput, std::nullopt, false, true},
        EnvelopeCase{"message without code", R"({"message":"m"})", WorkFlowType::onUserInput, std::nullopt, false, true},
        EnvelopeCase{"empty reply", R"({})", WorkFlowType::onUserInput, std::nullopt, false, true},
        EnvelopeCase{"description before message", R"({"code":4000,"description":"d","message":"m"})",
                     WorkFlowType::onUserInput, "d", false, false, std::nullopt, 1},
        EnvelopeCase{"description of another type", R"({"code":4000,"description":7,"message":"m"})",
                     WorkFlowType::onUserInput, "m", false, false, std::nullopt, 1},
        EnvelopeCase{"error list joined with a comma", R"({"code":4000,"error":["a","b"]})", WorkFlowType::formula,
                     "a,b", false, false, std::nullopt, 1},
        EnvelopeCase{"empty error list", R"({"code":4000,"error":[]})", WorkFlowType::onButtonClick, "", false,
                     false, std::nullopt, 1},
        EnvelopeCase{"error as a single text", R"({"code":4000,"error":"a"})", WorkFlowType::onUserInput,
                     std::nullopt, false, true},
        EnvelopeCase{"message in an on-load run", R"({"code":4000,"message":"m"})", WorkFlowType::onLoad, "m"},
        EnvelopeCase{"message in a row-add run", R"({"code":4000,"message":"m"})", WorkFlowType::onAddRow, "m"},
        EnvelopeCase{"message in a row-delete run", R"({"code":4000,"message":"m"})", WorkFlowType::onDeleteRow, "m"},
        EnvelopeCase{"usage limit with a message is a message", R"({"code":3580,"message":"m"})",
                     WorkFlowType::onUserInput, "m", false, false, std::nullopt, 1},
        EnvelopeCase{"usage limit of an admin",
                     R"({"code":3580,"pricing_error_info":{"calls_per_month":100,"usage_percent":80,"is_super_admin":true}})",
                     WorkFlowType::quva, std::nullopt, false, false, envelopeUsage(true)},
        EnvelopeCase{"usage limit of a user with a link",
                     R"({"code":3580,"pricing_error_info":{"calls_per_month":100,"usage_percent":80,"is_super_admin":false,"pricing_help_link":"https://p"}})",
                     WorkFlowType::quva, std::nullopt, false, false, envelopeUsage(false, "https://p")},
        EnvelopeCase{"usage limit without calls", R"({"code":3580,"pricing_error_info":{"usage_percent":80,"is_super_admin":true}})",
                     WorkFlowType::quva, std::nullopt, false, true},
        EnvelopeCase{"usage limit with an empty info", R"({"code":3580,"pricing_error_info":{}})", WorkFlowType::quva,
                     std::nullopt, false, true},
        EnvelopeCase{"usage limit with admin as text",
                     R"({"code":3580,"pricing_error_info":{"calls_per_month":100,"usage_percent":80,"is_super_admin":"true"}})",
                     WorkFlowType::quva, std::nullopt, false, true},
        EnvelopeCase{"another code without a message", R"({"code":4000})", WorkFlowType::onUserInput, std::nullopt,
                     false, true}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in a parameterized test's name, so
      // "code as text" becomes "code_as_text".
      std::string name = info.param.name;
      for (char& c : name) {
        // The cast is required: `std::isalnum` is undefined for a negative `char` value.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// These replies are valid JSON but no objects, so they fail before a key is read: "[]" does not
// count as an empty task list, nor a bare 3000 as the success code.
TEST(ReplyEnvelope, ANonObjectReplyIsUnusable) {
  const FormWorkFlowController controller = testing::workFlowController(testing::workFlowForm());
  for (const char* reply : {"[]", "3000", "\"tasks\"", "null"}) {
    EXPECT_EQ(*awaitError(controller.executeSorlaWorkFlowOperation(JSON::parse(reply), std::nullopt,
                                                                    WorkFlowType::onUserInput)),
              Error(FormError::parsingError("Tasks not found")))
        << reply;
  }
}

// --- The adapter ---------------------------------------------------------------------------------

struct AdapterCase {
  // Raw text, turned into bytes unparsed, so that it can hold an empty body, HTML or JSON that
  // breaks off.
  const char* body;
  Error expected;
};

// Three outcomes are kept apart. Valid JSON that is no object gives the adapter's own parsing
// error, bytes that are no JSON give `invalidJSON`, and {} passes the adapter and fails in the
// controller with "Tasks not found".
TEST(WorkFlowAdapter, BodiesThatAreNoReplyObject) {
  const Form form = testing::workFlowForm();
  const std::vector<AdapterCase> cases{
      {"3000", FormError::parsingError("Sorla Parsing Error")},
      {"[1]", FormError::parsingError("Sorla Parsing Error")},
      {"\"text\"", FormError::parsingError("Sorla Parsing Error")},
      {"<html><body>502</body></html>", CommonError::responseError(ResponseError::invalidJSON)},
      {"", CommonError::responseError(ResponseError::invalidJSON)},
      {"{\"code\":", CommonError::responseError(ResponseError::invalidJSON)},
      {"{}", FormError::parsingError("Tasks not found")},
  };
  for (const AdapterCase& c : cases) {
    // A new screen for each body, so that a post caused by one case cannot show up in the next.
    auto screen = std::make_shared<testing::RecordingFormDelegate>();
    // One fulfilled promise serves both calls below, so the two variants are compared on the same
    // body.
    const auto body = Promise<Data>::fulfilled(dataFromString(c.body));
    const auto chain = FormWorkFlowAdapter::executeSorlaWorkFlowChain(
        body, form, WorkFlowType::onUserInput, std::nullopt, std::nullopt, std::nullopt,
        std::make_shared<FormComponent>(form), screen, FieldAccessPath::field("Title"));
    EXPECT_EQ(*awaitError(chain), c.expected) << c.body;
    // This variant takes no screen, yet must report the same error as the chain.
    const auto actions = FormWorkFlowAdapter::executeSorlaWorkFlowActions(
        body, form, WorkFlowType::onUserInput, std::nullopt, std::nullopt, std::nullopt,
        std::make_shared<FormComponent>(form), FieldAccessPath::field("Title"));
    EXPECT_EQ(*awaitError(actions), c.expected) << c.body;
    // Comes after both runs and before the count; without it, the empty list could merely mean
    // that a post was still queued.
    ASSERT_TRUE(testing::drainMainQueue());
    EXPECT_TRUE(screen->applied().empty()) << c.body;
  }
}

// The body itself fails, so there is no reply to read: the error must arrive unchanged, not
// wrapped as a parsing error.
TEST(WorkFlowAdapter, AFailedBodyKeepsItsErrorAndTellsNobody) {
  const Form form = testing::workFlowForm();
  auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const Error timeout = CommonError::networkError(NetworkError::timeout);
  const auto chain = FormWorkFlowAdapter::executeSorlaWorkFlowChain(
      Promise<Data>::rejected(timeout), form, WorkFlowType::onUserInput, std::nullopt, std::nullopt, std::nullopt,
      std::make_shared<FormComponent>(form), screen, FieldAccessPath::field("Title"));
  EXPECT_EQ(*awaitError(chain), timeout);
  ASSERT_TRUE(testing::drainMainQueue());
  // Zero calls show that no task run began, since such a run would first ask the screen for its
  // current form.
  EXPECT_EQ(screen->currentFormCalls(), 0);
  EXPECT_TRUE(screen->applied().empty());
}

// Sends one reply through both variants. Its code 4000 with a message, in an on-user-input run, is
// a case in which a reachable screen is told, so the silence of the second variant comes from its
// having no screen.
TEST(WorkFlowAdapter, TheChainTellsItsScreenTheActionsVariantNobody) {
  const Form form = testing::workFlowForm();
  const Data reply = dataFromString(R"({"code":4000,"message":"closed"})");
  auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const auto told = testing::await(FormWorkFlowAdapter::executeSorlaWorkFlowChain(
      Promise<Data>::fulfilled(reply), form, WorkFlowType::onUserInput, "rec", "view", std::nullopt,
      std::make_shared<FormComponent>(form), screen, FieldAccessPath::field("Title")));
  EXPECT_EQ(told.alteredForm.errorMessage, "closed");
  const auto silent = testing::await(FormWorkFlowAdapter::executeSorlaWorkFlowActions(
      Promise<Data>::fulfilled(reply), form, WorkFlowType::onUserInput, "rec", "view", std::nullopt,
      std::make_shared<FormComponent>(form), FieldAccessPath::field("Title")));
  EXPECT_EQ(silent.alteredForm.errorMessage, "closed");
  // Drained once, after both runs, so the count of 1 covers the chain's post and would also reveal
  // an extra one from the second variant.
  ASSERT_TRUE(testing::drainMainQueue());
  EXPECT_EQ(screen->applied().size(), 1U);
  EXPECT_EQ(screen->callsOffMain(), 0);
}

}  // namespace
}  // namespace omcore
