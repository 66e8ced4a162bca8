/*
 * Checks the related-records and the aggregate-summary services against a test server, from the
 * query items they send to the values and errors they deliver. Replies are registered for the
 * paths in `testing::reportRoutes`, and the helpers `related` and `summary` build a service, load
 * it and return its delivery. The first fixture keeps the record and block fixed, so that tests
 * vary the base report and the configuration. Its configuration is filled on purpose with state
 * that must not reach the server.
 */
#include "omcore/report/services/RelatedRecordsAPI.h"

#include <gtest/gtest.h>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/report/services/AggregateSummaryAPIService.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;

// One related record with a file on the platform: its download carries the record and block it
// was fetched for.
const std::string kRelatedRecordsReply = R"({"code":3000,
  "meta":{"linkname":"Invoices","displayname":"Invoices","totalrecords":1,"customrecordsummary":false,"view_type":9,
          "permissions":{"edit":true},
          "columns":[{"labelname":"No","displayname":"No","type":"TEXT"},
                     {"labelname":"Scan","displayname":"Scan","type":"FILE_UPLOAD"}]},
  "submeta":{"recordcount":1},
  "data":[{"ID":"501","No":"INV-1","Scan":"/files/inv-1.pdf"}]})";

// The identifier "blk-2" and the view id "9001" are what the request carries and what the parsed
// records must point back to. "blk" differs from "blk-2" so that sending the wrong identifier
// would show.
DataBlock relatedTestBlock() {
  DataBlock block;
  block.identifier = "blk-2";
  block.baseidentifier = "blk";
  block.blockType = DataBlock::BlockType::related;
  block.viewID = "9001";
  return block;
}

class RelatedRecordsAPITest : public testing::ReportServiceTest {
 protected:
  testing::Delivery<ListReport> related(std::shared_ptr<const ComponentProtocol> base,
                                        const ListReportAPIConfiguration& configuration) {
    return testing::deliver<ListReport>([&](auto completion) {
      loadAPI(RelatedRecordsAPI(std::move(base), "r42", relatedTestBlock(), configuration), completion);
    });
  }
  // Sets a record ID, a custom filter, a query text and a column, none of which may appear in a
  // related-records request. Of this configuration only the device type shows up there, iPad as
  // "3".
  static ReportAPIConfiguration stateful() {
    ReportQueryItems items;
    items.selectedCustomFilter = CustomFilter("7", "Mine");
    ReportAPIConfiguration info(std::string("ignored"), std::nullopt, ReportAPIConfiguration::DeviceType::iPad, {},
                                items, std::string("Stage=Won"), nullptr);
    info.columns = {Column("A", "A", ColumnType::singleline, ColumnProperty::none(), true, true,
                           ColumnAccessType::report)};
    return info;
  }
};

TEST_F(RelatedRecordsAPITest, PagesByIndexOnlineAndFromTheFirstOffline) {
  reply("POST", routes::relatedRecords, kRelatedRecordsReply);
  struct Case {
    ListReportAPIConfiguration::FetchMode mode;
    std::string from;
  };
  // Both paged modes start at 51, yet only the online one sends it. The offline modes fall back to
  // "1", and the cursor "c" is not sent at all.
  const std::vector<Case> cases = {
      {ListReportAPIConfiguration::FetchMode::online(51, 50), "51"},
      {ListReportAPIConfiguration::FetchMode::offlineFromTo(51, 50), "1"},
      {ListReportAPIConfiguration::FetchMode::offlineRecordCursor(std::string("c")), "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto delivery = related(testing::reportRoutesInfo(), ListReportAPIConfiguration(c.mode, stateful()));
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    // The exact list is compared, so an additional item fails the test as surely as a missing one.
    // The record is "r42", given to the service, not the "ignored" of the configuration.
    EXPECT_EQ(request.path, routes::relatedRecords);
    // No query state, query text, columns or record of the configuration.
    EXPECT_EQ(testing::queryItems(request), (testing::QueryList{{"deviceType", "3"},
                                                                {"viewmeta", "true"},
                                                                {"recLinkID", "r42"},
                                                                {"blockIdentifier", "blk-2"},
                                                                {"relatedViewId", "9001"},
                                                                {"fromIDX", c.from},
                                                                {"om_language", "fr"},
                                                                {"om_locale", "de"}}));
  }
}

TEST_F(RelatedRecordsAPITest, RecordsReferBackToTheRecordAndBlockTheyWereFetchedFor) {
  reply("POST", routes::relatedRecords, kRelatedRecordsReply);
  auto delivery =
      related(testing::reportRoutesInfo(),
              ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50), stateful()));
  // The reply is parsed and delivered on the default queue, which callers have to expect.
  EXPECT_TRUE(delivery.onDefaultQueue);
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  const ListReport& page = delivery.result.value();
  ASSERT_EQ(page.records.size(), 1u);
  const auto* file = page.records[0].recordValue("Scan").value.getIf<RecordFile>();
  // Covers both a value that is no file and a file without service properties, before the pointer
  // is followed below.
  ASSERT_TRUE(file && file->apiServiceProperties);
  EXPECT_EQ(file->apiServiceProperties->baseRecordID, "r42");
  EXPECT_EQ(file->apiServiceProperties->relatedBlockReportID, "9001");
  ASSERT_TRUE(file->apiServiceProperties->datablock);
  EXPECT_EQ(file->apiServiceProperties->datablock->identifier, "blk-2");
  // The component is the base report "orders", not the report "Invoices" that the reply describes.
  EXPECT_EQ(file->apiServiceProperties->component->linkName(), "orders");
}

TEST_F(RelatedRecordsAPITest, RepliesThatAreNoListPageFail) {
  // Same route as the list base, but of calendar type, so that a calendar reply is read
  // successfully as a calendar and fails only at the service's own check for a list.
  const auto calendarBase = std::make_shared<const ReportInfo>(std::nullopt, "acme", "sales", "orders",
                                                               ComponentType::calendar, std::nullopt, std::nullopt,
                                                               false, std::nullopt);
  struct Case {
    std::shared_ptr<const ComponentProtocol> base;
    std::string body;
    Error error;
  };
  // Three stages of failure: a report of the wrong kind, a JSON object without "meta", whose
  // parser error passes through unchanged, and a body that is not JSON.
  const std::vector<Case> cases = {
      {calendarBase, std::string(testing::kCalendarReportReply), ReportError::invalidReportType()},
      {testing::reportRoutesInfo(), R"({"code":2930,"description":"gone"})", ParsingError::valueNotFound("meta")},
      {testing::reportRoutesInfo(), "<html>", Error(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    // The calendar reply is long; its first 30 characters are enough to tell the cases apart.
    SCOPED_TRACE(c.body.substr(0, 30));
    reply("POST", routes::relatedRecords, c.body);
    auto delivery = related(c.base, ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50),
                                                               ReportAPIConfiguration::defaultConfiguration()));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.error)) << testing::describe(delivery.result.error());
  }
  // A null base report throws from the constructor, before there is a promise that could carry the
  // error, so no delivery is involved here.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([] {
    RelatedRecordsAPI service(nullptr, "r", DataBlock{},
                              ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50),
                                                         ReportAPIConfiguration::defaultConfiguration()));
  }));
}

class AggregateSummaryAPIServiceTest : public testing::ReportServiceTest {
 protected:
  testing::Delivery<std::vector<AggregateSummaryInfo>> summary(const ReportAPIConfiguration& configuration) {
    return testing::deliver<std::vector<AggregateSummaryInfo>>([&](auto completion) {
      loadAPI(AggregateSummaryAPIService(*testing::reportRoutesInfo(), configuration), completion);
    });
  }
};

TEST_F(AggregateSummaryAPIServiceTest, RepliesAsATable) {
  struct Case {
    std::string body;
    // Nothing here means that the reply must fail with `error`. Inside a pair, nothing means that
    // the column has no sum.
    std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> columnsAndSums;
    std::optional<Error> error;
  };
  // An empty "colAggrData" succeeds with no columns, and a column with only "AVG" is kept without
  // a sum. The missing key is a parser error, while "7" is valid JSON but no object and so counts
  // as invalid JSON.
  const std::vector<Case> cases = {
      {routes::aggregateSummaryReply, {{{"Amount", std::string("20")}}}, std::nullopt},
      {R"({"colAggrData":[]})", {{}}, std::nullopt},
      {R"({"colAggrData":[{"COL_NAME":"Qty","AVG":"2"}]})", {{{"Qty", std::nullopt}}}, std::nullopt},
      {R"({"code":2930,"message":"gone"})", std::nullopt, ParsingError::valueNotFound("colAggrData")},
      {"7", std::nullopt, Error(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    reply("GET", routes::aggregateSummary, c.body);
    auto delivery = summary(ReportAPIConfiguration::defaultConfiguration());
    // Stands before the branch because rejections must arrive on the default queue as well.
    EXPECT_TRUE(delivery.onDefaultQueue);
    if (!c.columnsAndSums) {
      EXPECT_EQ(delivery.result.error(), c.error) << testing::describe(delivery.result.error());
      continue;
    }
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    // Reduced to name and sum, the two fields the table states.
    std::vector<std::pair<std::string, std::optional<std::string>>> got;
    for (const auto& info : delivery.result.value()) got.emplace_back(info.columnName, info.sum);
    EXPECT_EQ(got, *c.columnsAndSums);
  }
}

TEST_F(AggregateSummaryAPIServiceTest, SendsOnlyTheQueryItems) {
  reply("GET", routes::aggregateSummary, routes::aggregateSummaryReply);
  // The record ID, the device type and the query text "a=1" are set here, yet the request holds
  // nothing but the language items.
  auto info = ReportAPIConfiguration(std::string("r1"), std::nullopt, ReportAPIConfiguration::DeviceType::iPhone, {},
                                     std::nullopt, std::string("a=1"), nullptr);
  ASSERT_TRUE(summary(info).result.isSuccess());
  EXPECT_EQ(testing::queryItems(server->requests().back()), (testing::QueryList{{"om_language", "fr"}, {"om_locale", "de"}}));

  ReportQueryItems items;
  // The filter value has the id "1" and the name "New"; the id is what is sent, giving "Stage:1;".
  items.selectedFilters = {{Filter{"Stage", "Stage", {{"1", "New"}}, std::nullopt, std::nullopt, std::nullopt}}};
  // Assigned after construction, so `setCriteria` keeps the false it got when there were no query
  // items. The filter is sent all the same.
  info.queryItems = items;
  ASSERT_TRUE(summary(info).result.isSuccess());
  EXPECT_EQ(testing::queryItems(server->requests().back()),
            (testing::QueryList{{"filterVal", "Stage:1;"}, {"om_language", "fr"}, {"om_locale", "de"}}));
}

}  // namespace
}  // namespace omcore
