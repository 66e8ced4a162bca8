/*
 * Runs the decryption service against a scripted server and checks the request, the column that
 * comes back and the reading of various reply values. The fixture builds a masked field value, a
 * record with just an id and a report, which together determine the expected path and query.
 * Successful replies are compared as record values, failing ones by their exact error, and a
 * missing report must fail before anything reaches the server.
 */
#include "omcore/report/services/DecryptionAPIService.h"

#include <gtest/gtest.h>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

class DecryptionTest : public testing::ServiceTest {
 protected:
  static constexpr const char* kPath = "/mobileapi/v2/acme/orders/view/All_Orders/decrypt";
  static std::shared_ptr<const ReportInfo> ordersReport() {
    return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders", ComponentType::report,
                                              std::nullopt, std::nullopt, false, std::nullopt);
  }
  // The toggle and the hidden flag are both set on purpose: the first must be gone from the
  // result, the second must survive, which shows that only the toggle is reset.
  static RecordValue encrypted(ColumnType type) {
    Column column("Email", "E-mail", type, ColumnProperty::none(), true, true, ColumnAccessType::report);
    column.toggleEncryptedField = true;
    column.isHidden = true;
    return RecordValue{column, RecordValueKind::text("*****")};
  }
  static Record record12() {
    Record record;
    record.recordID = "12";
    return record;
  }
  testing::Delivery<RecordValue> run(const DecryptionAPIService& service) {
    return testing::deliver<RecordValue>([&](auto completion) { loadAPI(service, completion); });
  }
};

TEST_F(DecryptionTest, AsksForTheFieldOfTheRecordAndClearsTheEncryptionToggle) {
  reply("GET", kPath, R"({"code":3000,"value":"jane@example.test"})");
  auto delivery = run(DecryptionAPIService(encrypted(ColumnType::email), record12(), ordersReport()));
  ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
  // The reply must be parsed and delivered on the default queue, not on whichever thread received
  // it.
  EXPECT_TRUE(delivery.onDefaultQueue);
  auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, kPath);
  auto items = testing::queryItems(request);
  // The language items may follow, so only a minimum is required; asserting it first keeps the two
  // index accesses below within bounds.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"labelName", "Email"}));
  EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"recLinkId", "12"}));
  EXPECT_TRUE(request.body.empty());

  // The masked "*****" must be replaced by the reply's text, while the column's names and hidden
  // flag come through from the original value.
  const RecordValue& plain = *delivery.result.resolve();
  EXPECT_EQ(plain.value, RecordValueKind::text("jane@example.test"));
  EXPECT_EQ(plain.column().linkName, "Email");
  EXPECT_EQ(plain.column().displayName, "E-mail");
  EXPECT_TRUE(plain.column().isHidden);
  EXPECT_EQ(plain.column().toggleEncryptedField, std::nullopt);
}

TEST_F(DecryptionTest, RepliesAreReadAsTheColumnsValue) {
  struct Case {
    const char* name;
    ColumnType type;
    const char* reply;
    std::optional<RecordValueKind> expected;  // nothing: fails
    std::optional<Error> error;
  };
  // The failures arise at different stages. An array is refused as invalid JSON by the object
  // reader before parse is called, and an object without "value" is refused by parse itself. The
  // subform reply does have a "value", so its error comes from the record parser, which misses
  // that key inside the row {"x":1}. A null, in contrast, is a present value and reads as the
  // empty text.
  const std::vector<Case> cases = {
      {"text", ColumnType::singleline, R"({"value":"plain"})", RecordValueKind::text("plain"), std::nullopt},
      {"number as text", ColumnType::singleline, R"({"value":42})", RecordValueKind::text("42"), std::nullopt},
      {"null reaches the value reader", ColumnType::singleline, R"({"value":null})", RecordValueKind::text(""),
       std::nullopt},
      {"no value, even with success", ColumnType::singleline, R"({"code":3000})", std::nullopt,
       Error(ParsingError::valueNotFound("value"))},
      {"not an object", ColumnType::singleline, R"(["value"])", std::nullopt, Error(ResponseError::invalidJSON)},
      {"subform rows without value", ColumnType::subForm, R"({"value":[{"x":1}]})", std::nullopt,
       Error(ParsingError::valueNotFound("value"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply("GET", kPath, c.reply);
    auto delivery = run(DecryptionAPIService(encrypted(c.type), record12(), ordersReport()));
    if (c.expected) {
      ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
      EXPECT_EQ(delivery.result.resolve()->value, *c.expected);
    } else {
      EXPECT_EQ(delivery.result.error(), c.error) << testing::describe(delivery.result.error());
    }
  }
}

// The constructor accepts the null report and the error appears only when the service runs; the
// empty request list shows that it failed before sending.
TEST_F(DecryptionTest, WithoutAReportNothingIsSent) {
  auto delivery = run(DecryptionAPIService(encrypted(ColumnType::email), record12(), nullptr));
  EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace omcore
