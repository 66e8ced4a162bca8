/*
 * Tests how a lookup field's options are fetched as CSV pages for offline use: the request sent,
 * the reading of replies, the paging bounds, and the path into the database. The request and reply
 * tests are tables of cases run against a fake server, which needs its reply registered before the
 * service executes. The paging tests call static functions on hand-built pages and need no server.
 * The row and byte limits are static state shared by all tests in the process, so the test that
 * changes them puts the defaults back. The end-to-end test joins fetching and saving and reads the
 * rows back with SQL.
 */
#include "omcore/form/request/OfflineDynamicLookupAPIService.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/OfflineLookupData.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/storage/DBManager.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;
using testing::Reply;
using Rows = std::vector<std::vector<std::string>>;

// The three fields differ in what the request should show: City is a lookup with the advanced
// search on and a currency criterion, Shop is a lookup without that search, and Qty is no choice
// field at all.
Form offlineLookupForm() {
  DropdownField city(FieldBase{.fieldType = FieldType::dropdown, .linkName = "City", .formCompId = 7});
  city.isLookupField = true;
  city.enableAdvancedLookupSearch = true;
  city.criteriaFieldDetails = {{"Price", CriteriaDetails{FieldType::currency}}};
  DropdownField shop(FieldBase{.fieldType = FieldType::dropdown, .linkName = "Shop", .formCompId = 8});
  shop.isLookupField = true;
  NumberField qty(FieldBase{.fieldType = FieldType::number, .linkName = "Qty", .formCompId = 9});
  return Form("acme", "sales", "orders", {Field(city), Field(shop), Field(qty)});
}

// The path of the City field's options, shared by the request cases, the `page` helper and the
// end-to-end test, so it must match the names given in `offlineLookupForm`.
const std::string cityPath = "/api/v2/acme/sales/form/orders/field/City/getalloptions";

class OfflineDynamicLookupAPIServiceTest : public testing::ServiceTest {
 protected:
  // Registers the reply first and then runs one fetch of City's first page, so a reply case
  // differs from the others only in what the server answers.
  Result<CSVModel> page(const Reply& reply) {
    server->on("GET", cityPath, reply);
    return testing::settle(
        OfflineDynamicLookupAPIService(offlineLookupForm(), 0, FormAccessType::liveForm, FieldAccessPath::field("City"))
            .execute());
  }
};

TEST_F(OfflineDynamicLookupAPIServiceTest, RequestsAsATable) {
  struct Case {
    const char* name;
    FieldAccessPath path;
    std::int64_t from;
    FormAccessType access;
    std::string sentPath;
    QueryList query;
  };
  // The search flag is expected for City in the main form only; the subform path ends in City too,
  // but names a field this form does not hold, so the flag is absent. The name "a/b?c" must arrive
  // as "a%2Fb%3Fc": unescaped, the slash would add a path segment and the question mark would
  // start the query.
  const std::vector<Case> cases{
      {"advanced lookup search on", FieldAccessPath::field("City"), 0, FormAccessType::liveForm, cityPath,
       {{"from", "0"}, {"limit", "10000"}, {"formAccessType", "1"}, {"advanced_lookup_search", "true"},
        {"om_language", "fr"}, {"om_locale", "de"}}},
      {"a later page without the search", FieldAccessPath::field("Shop"), 10001, FormAccessType::editForm,
       "/api/v2/acme/sales/form/orders/field/Shop/getalloptions",
       {{"from", "10001"}, {"limit", "10000"}, {"formAccessType", "3"}, {"om_language", "fr"}, {"om_locale", "de"}}},
      {"not a choice field", FieldAccessPath::field("Qty"), 0, FormAccessType::liveForm,
       "/api/v2/acme/sales/form/orders/field/Qty/getalloptions",
       {{"from", "0"}, {"limit", "10000"}, {"formAccessType", "1"}, {"om_language", "fr"}, {"om_locale", "de"}}},
      {"a subform's field the form lacks", FieldAccessPath::subFormField("Rows", "", "City"), 20002,
       FormAccessType::liveForm, "/api/v2/acme/sales/form/orders/field/Rows.City/getalloptions",
       {{"from", "20002"}, {"limit", "10000"}, {"formAccessType", "1"}, {"om_language", "fr"}, {"om_locale", "de"}}},
      {"a name with path characters", FieldAccessPath::field("a/b?c"), 0, FormAccessType::liveForm,
       "/api/v2/acme/sales/form/orders/field/a%2Fb%3Fc/getalloptions",
       {{"from", "0"}, {"limit", "10000"}, {"formAccessType", "1"}, {"om_language", "fr"}, {"om_locale", "de"}}},
  };
  // Every case expects this choice back as "om_language"; "om_locale" is a separate value and
  // stays "de".
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->on("GET", c.sentPath, Reply::text(200, "Key\n\"k\"\n"));
    // The server keeps its requests from one case to the next, so the count is compared with the
    // one taken just before the fetch. This proves that exactly one request was sent, and that
    // `back()` below belongs to this case.
    const auto before = server->requests().size();
    auto result = testing::settle(OfflineDynamicLookupAPIService(offlineLookupForm(), c.from, c.access, c.path).execute());
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    ASSERT_EQ(server->requests().size(), before + 1);
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, c.sentPath);
    EXPECT_EQ(queryItems(request), c.query);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }
}

TEST_F(OfflineDynamicLookupAPIServiceTest, RepliesAsATable) {
  const Error invalidResponse = CommonError::networkError(NetworkError::invalidResponse);
  // Each case fills either `page` or `error`, never both; the loop below picks its check by
  // whether `page` is set.
  struct Case {
    const char* name;
    Reply reply;
    std::optional<CSVModel> page;
    std::optional<Error> error;
  };
  // A reply counts as an error only if it parses as a JSON object with a "code" key, whatever its
  // value: null is enough, and a leading space does not matter. Other JSON, or broken JSON, is
  // read as CSV and becomes a single header. In the first case a backslash before a quote stands
  // for the quote itself. An empty body gives no headers and one empty row, while headers alone
  // give no rows. The byte E9 followed by a quote is not valid UTF-8.
  const std::vector<Case> cases{
      {"CSV with CR LF lines", Reply::text(200, "Key,Price\r\n\"k1\",\"9.5\"\r\n\"k\\\"2\",\"\"\r\n"),
       CSVModel{{"Key", "Price"}, {{"k1", "9.5"}, {"k\"2", ""}}}, std::nullopt},
      {"headers alone", Reply::text(200, "Key,Price"), CSVModel{{"Key", "Price"}, {}}, std::nullopt},
      {"an empty body", Reply::text(200, ""), CSVModel{{}, {{}}}, std::nullopt},
      {"an error object", Reply::json(200, R"({"code":2945,"message":"no access"})"), std::nullopt, invalidResponse},
      {"an error object with a null code", Reply::json(200, R"( {"code":null})"), std::nullopt, invalidResponse},
      {"an object without a code is text", Reply::json(200, R"({"message":"x"})"),
       CSVModel{{R"({"message":"x"})"}, {}}, std::nullopt},
      {"a list is text", Reply::json(200, R"([{"code":1}])"), CSVModel{{R"([{"code":1}])"}, {}}, std::nullopt},
      {"a broken object is text", Reply::text(200, R"({"code":)"), CSVModel{{R"({"code":)"}, {}}, std::nullopt},
      {"not UTF-8", Reply::text(200, "Key\n\"caf\xe9\"\n"), std::nullopt, invalidResponse},
      {"status 400", Reply::text(400, "Key\n"), std::nullopt, CommonError::networkError(NetworkError::emptyResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = page(c.reply);
    if (c.page) {
      ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
      EXPECT_EQ(result.value(), *c.page);
    } else {
      EXPECT_EQ(result.error(), c.error) << testing::describe(result.error());
    }
  }
}

// Percent-encoding cannot help here as it does for "a/b?c": dots are unreserved characters in a
// URL, and a segment "." or ".." is resolved as a step in the path. Such names must therefore fail
// before a request goes out.
TEST_F(OfflineDynamicLookupAPIServiceTest, NamesThatCannotBeASegmentSendNothing) {
  for (const auto& path : {FieldAccessPath::field(".."), FieldAccessPath::field(".")}) {
    auto result = testing::settle(
        OfflineDynamicLookupAPIService(offlineLookupForm(), 0, FormAccessType::liveForm, path).execute());
    EXPECT_EQ(result.error(), std::optional<Error>(RequestError::invalidURL));
  }
  EXPECT_TRUE(server->requests().empty());
}

// With a limit of 10000 and both ends included, the page from 0 covers indexes 0 to 10000, which
// is 10001 rows. The next page starts at 10001 and the one after at 10001 + 10001 = 20002; a step
// of 10000 would fetch the boundary row twice.
TEST(OfflineDynamicLookupPaging, NextStartIndexSkipsOnePastThePage) {
  EXPECT_EQ(OfflineDynamicLookupAPIService::nextStartIndex(0), 10001);
  EXPECT_EQ(OfflineDynamicLookupAPIService::nextStartIndex(10001), 20002);
}

TEST(OfflineDynamicLookupPaging, APageBeyondItsBoundsIsRefusedWithTheBoundItCrossed) {
  // `rows` rows of one stored value `cell` each, and a value past the one header that is not stored.
  const auto pageOf = [](std::int64_t rows, const std::string& cell) {
    // The second value has no header above it. If its ten bytes were counted, the cases that meet
    // a byte bound exactly would be refused.
    CSVModel page;
    page.headers = {"Key"};
    page.values.assign(static_cast<std::size_t>(rows), std::vector<std::string>{cell, "not stored"});
    return page;
  };
  // Builds the expected error with the bound that was crossed, not the amount that was reached.
  const auto exceed = [](std::int64_t n, const char* unit) {
    return std::optional<Error>(FormError::offlineError("Lookup data exceed " + std::to_string(n) + " " + unit));
  };
  using Amount = OfflineDynamicLookupAPIService::Amount;
  constexpr std::int64_t bytes = OfflineDynamicLookupAPIService::defaultByteLimit;
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // At 100 bytes a cell, ten rows hold exactly 1000 stored bytes, which the byte cases below are
  // built around.
  const std::string wide(100, 'w');
  struct Case {
    std::int64_t rows;
    std::string cell;
    Amount storedBefore;
    Amount limits;
    std::optional<Error> refused;
  };
  // The total is what was stored before plus this page: 989,999 + 10,001 = 1,000,000 just fits,
  // while 990,000 + 10,001 is one row too many. Bytes work alike: 900 + 10 × 100 = 1900 fits a
  // limit of 1900. With the largest 64-bit value already stored, adding one more byte would
  // overflow, so that case needs a comparison that avoids the plain sum.
  const std::vector<Case> cases{
      {10001, "k", {0, 0}, {1'000'000, bytes}, std::nullopt},  // a full page: "from" to "from" + "limit", both included
      {10002, "k", {0, 0}, {1'000'000, bytes}, exceed(10001, "rows")},  // more than asked for
      {20000, "k", {0, 0}, {1'000'000, bytes}, exceed(10001, "rows")},
      {10001, "k", {989'999, 0}, {1'000'000, bytes}, std::nullopt},  // exactly the bound in all
      {10001, "k", {990'000, 0}, {1'000'000, bytes}, exceed(1'000'000, "rows")},
      {0, "k", {1'000'000, 0}, {1'000'000, bytes}, std::nullopt},
      {1, "k", {0, 0}, {0, bytes}, exceed(0, "rows")},
      {0, "k", {0, 0}, {0, bytes}, std::nullopt},
      {20000, "k", {0, 0}, {5, bytes}, exceed(10001, "rows")},  // the page's own bound is told first
      // Bytes: of the stored values only, the field's in all.
      {10, wide, {0, 0}, {1'000'000, 1000}, std::nullopt},  // exactly the bound
      {10, wide, {0, 1}, {1'000'000, 1000}, exceed(1000, "bytes")},
      {10, wide, {0, 0}, {1'000'000, 999}, exceed(999, "bytes")},
      {10, wide, {5, 900}, {1'000'000, 1900}, std::nullopt},
      {1, "", {0, 0}, {1'000'000, 0}, std::nullopt},  // an empty text costs no byte
      {1, "k", {0, 0}, {1'000'000, 0}, exceed(0, "bytes")},
      {1, "k", {0, most}, {1'000'000, most}, exceed(most, "bytes")},  // no overflow at the edge
      {10001, wide, {990'000, 0}, {1'000'000, 10}, exceed(1'000'000, "rows")},  // rows are told before bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.cell.size()) + " bytes after " +
                 std::to_string(c.storedBefore.rows) + "/" + std::to_string(c.storedBefore.bytes) + " of " +
                 std::to_string(c.limits.rows) + "/" + std::to_string(c.limits.bytes));
    EXPECT_EQ(OfflineDynamicLookupAPIService::pageBeyondBounds(pageOf(c.rows, c.cell), c.storedBefore, c.limits),
              c.refused);
  }
}

// All four rows count, the empty one included. The bytes are 2 + 3 for the first row, 1 for the
// second and 1 + 1 for the third, 8 in all; the third row's last value lies past the two headers
// and adds nothing.
TEST(OfflineDynamicLookupPaging, APageCountsItsRowsAndTheBytesOfTheValuesItStores) {
  CSVModel page;
  page.headers = {"Key", "Name"};
  page.values = {{"ab", "cde"}, {"x"}, {"1", "2", "past the headers"}, {}};
  EXPECT_EQ(OfflineDynamicLookupAPIService::amountOf(page), (OfflineDynamicLookupAPIService::Amount{4, 8}));
  EXPECT_EQ(OfflineDynamicLookupAPIService::amountOf(CSVModel{}), (OfflineDynamicLookupAPIService::Amount{0, 0}));
}

TEST(OfflineDynamicLookupPaging, TheHostSetsTheBoundsOfAFieldsOptions) {
  // Pairs a setter with its getter through function pointers, so that both limits go through the
  // same steps.
  struct Bound {
    const char* name;
    void (*set)(std::int64_t) noexcept;
    std::int64_t (*get)() noexcept;
    std::int64_t byDefault;
  };
  for (const Bound& bound :
       {Bound{"rows", &OfflineDynamicLookupAPIService::setRowLimit, &OfflineDynamicLookupAPIService::rowLimit, 1'000'000},
        Bound{"bytes", &OfflineDynamicLookupAPIService::setByteLimit, &OfflineDynamicLookupAPIService::byteLimit,
              256 * 1024 * 1024}}) {
    SCOPED_TRACE(bound.name);
    // Holds only while no earlier test in the process has left another limit behind.
    EXPECT_EQ(bound.get(), bound.byDefault);
    bound.set(250);
    EXPECT_EQ(bound.get(), 250);
    // A negative limit is stored as 0, which still accepts an empty page but no row.
    bound.set(-3);
    EXPECT_EQ(bound.get(), 0);
    bound.set(bound.byDefault);
    EXPECT_EQ(bound.get(), bound.byDefault);
  }
  // Two different values, so that rows and bytes swapped in `limits()` would show.
  OfflineDynamicLookupAPIService::setRowLimit(7);
  OfflineDynamicLookupAPIService::setByteLimit(9);
  EXPECT_EQ(OfflineDynamicLookupAPIService::limits(), (OfflineDynamicLookupAPIService::Amount{7, 9}));
  // Later tests in the same process would otherwise run with limits of 7 rows and 9 bytes.
  OfflineDynamicLookupAPIService::setRowLimit(OfflineDynamicLookupAPIService::defaultRowLimit);
  OfflineDynamicLookupAPIService::setByteLimit(OfflineDynamicLookupAPIService::defaultByteLimit);
}

// The page as it travels over HTTP and HTTPS from the server into the field's table.
class OfflineDynamicLookupEndToEndTest : public testing::EndToEndTest {};
OMCORE_END_TO_END_SCHEMES(OfflineDynamicLookupEndToEndTest);

TEST_P(OfflineDynamicLookupEndToEndTest, APageTravelsIntoTheFieldsTable) {
  const Form form = offlineLookupForm();
  auto manager = DBManager::shared();
  // The registration carries the same owner, app and form names as `offlineLookupForm`, and is
  // awaited before the page is saved.
  testing::await(manager->replaceOfflineRegistration(
      OfflineComponentRegistration{"acme", "sales", std::nullopt, "orders", "Orders", 1, "ui", "{}"}));
  // "007" checks that a key keeps its leading zeros, and "x" that a text which is no number
  // survives in the Price column, although its criterion is a currency.
  server->on("GET", cityPath, Reply::text(200, "Key,Price\r\n\"k1\",\"9.5\"\r\n\"007\",\"x\"\r\n"));

  const auto path = FieldAccessPath::field("City");
  auto fetched =
      testing::settle(OfflineDynamicLookupAPIService(form, 0, FormAccessType::liveForm, path).execute());
  ASSERT_TRUE(fetched.isSuccess()) << testing::describe(fetched.error());
  const auto* city = form.getField(path)->typeCast<ChoiceFieldProtocol>();
  testing::await(save(manager, form, path, fetched.value(), city->criteriaFieldDetails, 0));

  const std::string table = *DynamicLookupTableName::forField(form, path);
  Rows rows;
  // A table name cannot be bound as an SQL parameter, so it goes into the statement as a quoted
  // identifier. The cast lets Price be read as text however SQLite stored it, and ordering by
  // rowid compares the rows in a fixed order.
  for (const auto& row : manager->db().query("SELECT Key, CAST(Price AS TEXT) AS Price FROM " +
                                             DynamicLookupTableName::quotedIdentifier(table) + " ORDER BY rowid")) {
    rows.push_back({row.get<std::string>("Key"), row.get<std::string>("Price")});
  }
  EXPECT_EQ(rows, (Rows{{"k1", "9.5"}, {"007", "x"}}));
  const auto request = onlyRequest();
  EXPECT_EQ(request.path, cityPath);
}

}  // namespace
}  // namespace omcore
