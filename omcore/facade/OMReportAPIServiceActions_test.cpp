// The report façade's views, counts, related records, summaries, record actions, exports, audit
// and decryption, each checked against the request its service sends, and its one answer on the
// default queue.

#include "omcore/facade/OMReportAPIService.h"

#include <gtest/gtest.h>

#include <functional>

#include "omcore/core/MintaraError.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

// Supplies the sample arguments the tests below share. The server they check comes from the base
// fixture, so a test first sets the reply it needs, then makes a façade call, then reads back the
// request that was recorded.
class ReportFacadeActions : public testing::ServiceTest {
 protected:
  // The three names given here reappear in the request paths the tests expect: "acme", "field" and
  // "All_Jobs" become /acme/field/view/All_Jobs or /acme/field/report/All_Jobs. Changing one of
  // them means changing those paths too.
  static ReportInfo jobsReport() {
    return ReportInfo(std::nullopt, "acme", "field", "All_Jobs", ComponentType::report, std::nullopt, std::nullopt,
                      false, std::nullopt);
  }
  // The column is flagged as encrypted and the value is a mask. The plain address the decrypt case
  // expects can therefore come only from the server's reply, never from the value passed in.
  static RecordValue encryptedEmail() {
    Column column("Email", "Email", ColumnType::email, ColumnProperty::none(), true, true, ColumnAccessType::report);
    column.toggleEncryptedField = true;
    return RecordValue{column, RecordValueKind::text("***")};
  }
  // Sets the ID alone and leaves the other fields at their defaults, which is enough for the audit
  // and decrypt cases.
  static Record job(const char* id) {
    Record record;
    record.recordID = id;
    return record;
  }
};

TEST_F(ReportFacadeActions, EachOperationSendsItsServicesRequestAndAnswersOnceOnTheDefaultQueue) {
  // One reply serves all seven operations, so it carries the keys of several kinds of response at
  // once. Its "value" is the text the decrypt case compares with; removing a key may break a case
  // other than the one being edited.
  server->onAnyRequest([](const testing::RecordedRequest&) {
    return Reply::json(200, R"({"code":3000,"success":true,"result":[],"tasks":[],"value":"plain@example.test"})");
  });
  // A row pairs a façade call with the method and path it must produce. The calls answer with
  // different response types, so each is wrapped in a function that reduces its delivery to a bool
  // and the rows fit in one vector.
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::function<bool()> call;  // answered with success, once, on the default queue
  };
  // Generic, because the result type differs from case to case. The error text is added as a
  // failure of its own, since the bool handed back would not say why a case failed. An answer that
  // came inline, or off the default queue, makes the case false even when the result is a success.
  auto succeeded = [](const auto& delivery) {
    if (delivery.result.error()) ADD_FAILURE() << testing::describe(delivery.result.error());
    return delivery.result.error() == std::nullopt && delivery.onDefaultQueue && !delivery.inline_;
  };
  const auto config = ReportAPIConfiguration::defaultConfiguration();
  const std::vector<Case> cases = {
      {"custom action", "POST", "/api/v2/acme/field/view/All_Jobs/action/Close_Job/execute",
       [&] {
         auto d = testing::deliver<CustomActionResponse>([&](auto c) {
           OMReportAPIService::performCustomAction("Close_Job", {"1", "2"}, jobsReport(), c);
         });
         return succeeded(d);
       }},
      {"delete", "DELETE", "/api/v2/acme/field/view/All_Jobs",
       [&] {
         auto d = testing::deliver<DeleteResponse>(
             [&](auto c) { OMReportAPIService::deleteRecords({"1"}, jobsReport(), c); });
         return succeeded(d);
       }},
      {"duplicate", "POST", "/api/v2/acme/field/view/All_Jobs/record/duplicate",
       [&] {
         auto d = testing::deliver<bool>([&](auto c) { OMReportAPIService::duplicateRecords({"1"}, jobsReport(), c); });
         // The answer itself must be true as well. The order matters: the value is dereferenced
         // only after success is established, as a failed result has none to read.
         return succeeded(d) && *d.result.resolve();
       }},
      {"export", "GET", "/api/v2/acme/field/report/All_Jobs/export",
       [&] {
         auto d = testing::deliver<Data>([&](auto c) {
           OMReportAPIService::exportReport(jobsReport(), ReportExportAPI::ActionType::allRecords(), config,
                                            ExportConfiguration::config(ExportFileType::csv, "jobs"), c);
         });
         return succeeded(d);
       }},
      {"record summary", "GET", "/mobileapi/v2/acme/field/view/All_Jobs/7/getrecordsummary",
       [&] {
         auto d = testing::deliver<Data>([&](auto c) {
           OMReportAPIService::exportCustomRecordSummary("7", jobsReport(), true, AuditActionType::print, c);
         });
         return succeeded(d);
       }},
      {"audit", "POST", "/mobileapi/v2/acme/field/report/All_Jobs/audit",
       [&] {
         auto d = testing::deliver<bool>([&](auto c) {
           // Two records are passed so that the count checked after the loop has a definite value,
           // 2.
           OMReportAPIService::auditLog(AuditActionType::export_, jobsReport(), {job("1"), job("2")}, config, c);
         });
         return succeeded(d) && *d.result.resolve();
       }},
      {"decrypt", "GET", "/mobileapi/v2/acme/field/view/All_Jobs/decrypt",
       [&] {
         auto d = testing::deliver<RecordValue>([&](auto c) {
           OMReportAPIService::decryptValue(encryptedEmail(), job("7"), std::make_shared<const ReportInfo>(jobsReport()), c);
         });
         // Compares the decrypted value, not just the success: the "***" passed in must have been
         // replaced by the reply's "value". The success check comes first because it guards the
         // dereference.
         bool plain = succeeded(d) && d.result.resolve()->value == RecordValueKind::text("plain@example.test");
         return plain;
       }},
  };
  // Counts the requests expected so far. It is raised before each comparison, so after the third
  // case the server must hold exactly 3: a call that sent nothing or sent twice stops the test
  // there.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call());
    // Fatal, unlike the checks around it: with a wrong count, the last request might belong to an
    // earlier case and the comparisons below would mislead.
    ASSERT_EQ(server->requests().size(), ++sent);
    EXPECT_EQ(server->requests().back().method, c.method);
    EXPECT_EQ(server->requests().back().path, c.path);
  }
  // The audit counts the records it is given.
  for (const auto& request : server->requests()) {
    // The server keeps the requests of the whole table, so the audit's is picked out by its path.
    if (request.path != "/mobileapi/v2/acme/field/report/All_Jobs/audit") continue;
    auto items = testing::queryItems(request);
    // Guards the index below. The count is looked up by position, as the second query item, so a
    // change in the order of the audit's parameters fails this check too.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"record_count", "2"}));
  }
}

// No reply is set up here, because none of these calls may reach the server. The image and
// location refusals are also checked to arrive inline, in contrast to the answers of the test
// above, which must not.
TEST_F(ReportFacadeActions, RefusalsBeforeSendingAnswerAtOnce) {
  // A single line text column is neither an image nor a media field, so both downloads below
  // refuse the value by its column.
  Column text("Name", "Name", ColumnType::singleline, ColumnProperty::none(), true, true, ColumnAccessType::report);
  auto image = testing::deliver<Data>([&](auto c) {
    OMReportAPIService::downloadImage(RecordValue{text, RecordValueKind::text("x")}, "1", c);
  });
  EXPECT_EQ(image.result.error(), std::optional<Error>(ReportError::invalidRecordValue()));
  EXPECT_TRUE(image.inline_);
  auto media = testing::deliver<Data>(
      [&](auto c) { OMReportAPIService::downloadMedia(RecordValue{text, RecordValueKind::text("x")}, c); });
  EXPECT_EQ(media.result.error(), std::optional<Error>(ReportError::invalidRecordValue()));
  auto places = testing::deliver<std::vector<LocationInfo>>(
      [&](auto c) { OMReportAPIService::fetchLocations("Paris", 5, c); });
  EXPECT_EQ(places.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  EXPECT_TRUE(places.inline_);
  // The ID is a condition rather than a plain record ID. Put into a selection as it stands, it
  // could match records other than 1, so the whole deletion must be refused as an invalid request.
  auto deletion = testing::deliver<DeleteResponse>(
      [&](auto c) { OMReportAPIService::deleteRecords({"1 || ID != 0"}, jobsReport(), c); });
  EXPECT_EQ(deletion.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  // Checked once at the end, so it covers the four calls together.
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(ReportFacadeActions, ViewsCountsRelatedRecordsAndSummaries) {
  const auto config = ReportAPIConfiguration::defaultConfiguration();
  std::string replyBody;
  // The handler holds the body by reference: assigning replyBody before a call changes the next
  // answer without registering a new handler.
  server->onAnyRequest([&replyBody](const testing::RecordedRequest&) { return Reply::json(200, replyBody); });
  DataBlock block;
  block.identifier = "Visits";
  block.baseidentifier = "b1";
  block.viewID = "901";

  replyBody = std::string(testing::kListReportReply);
  auto view = testing::deliver<ComponentData>([&](auto c) { OMReportAPIService::fetchView(jobsReport(), c); });
  ASSERT_TRUE(view.result.resolve()) << testing::describe(view.result.error());
  EXPECT_EQ(view.result.resolve()->kind(), ComponentData::Case::report);
  EXPECT_EQ(server->requests().back().path, "/mobileapi/v2/acme/field/view/All_Jobs/viewrecords");

  replyBody = R"({"code":3000,"url":"https://platform.test/pivot/jobs"})";
  auto pivot = testing::deliver<std::string>([&](auto c) { OMReportAPIService::fetchPivotUrl(jobsReport(), c); });
  EXPECT_EQ(pivot.result.resolve(), std::optional<std::string>("https://platform.test/pivot/jobs"))
      << testing::describe(pivot.result.error());

  // The server sends the count as text, and the façade answers it as a 64-bit integer: "42"
  // becomes 42.
  replyBody = R"({"code":3000,"result":{"records_count":"42"}})";
  auto count = testing::deliver<std::int64_t>(
      [&](auto c) { OMReportAPIService::fetchTotalRecordsCount(jobsReport(), config, c); });
  EXPECT_EQ(count.result.resolve(), std::optional<std::int64_t>(42)) << testing::describe(count.result.error());
  EXPECT_EQ(server->requests().back().path, "/api/v2/acme/field/report/All_Jobs/recordcount");

  replyBody = R"({"code":3000,"colAggrData":[{"COL_NAME":"Amount","SUM":"1330"}]})";
  auto summary = testing::deliver<std::vector<AggregateSummaryInfo>>([&](auto c) {
    OMReportAPIService::fetchAggregateSummaryInfo(std::make_shared<const ReportInfo>(jobsReport()), config, c);
  });
  ASSERT_TRUE(summary.result.resolve()) << testing::describe(summary.result.error());
  ASSERT_EQ(summary.result.resolve()->size(), 1u);
  // The sum, unlike the record count above, stays text as the server sent it.
  EXPECT_EQ(summary.result.resolve()->front().sum, "1330");
  EXPECT_EQ(server->requests().back().path, "/api/v2/acme/field/report/All_Jobs/showsummary");

  // Related records: the first page from 1; the next from the records shown plus one.
  replyBody = std::string(testing::kListReportReply);
  // A missing parameter gives "(none)", so a failed comparison shows that it was absent rather
  // than empty.
  auto fromIDX = [](const testing::RecordedRequest& request) {
    for (const auto& [name, value] : testing::queryItems(request)) {
      if (name == "fromIDX") return value;
    }
    return std::string("(none)");
  };
  auto first = testing::deliver<ListReport>(
      [&](auto c) { OMReportAPIService::fetchRelatedReport("7", jobsReport(), block, config, c); });
  ASSERT_TRUE(first.result.resolve()) << testing::describe(first.result.error());
  EXPECT_EQ(server->requests().back().path, "/mobileapi/v2/acme/field/view/All_Jobs/getrelatedrecords");
  EXPECT_EQ(fromIDX(server->requests().back()), "1");
  ListReport shown = *first.result.resolve();
  shown.records.assign(50, shown.records.front());
  // With 50 records shown, the next page must start at 50 + 1 = 51. The position follows from the
  // report handed in, not from a page number kept by the façade.
  auto more = testing::deliver<ListReport>([&](auto c) {
    OMReportAPIService::loadMoreRecordsInRelatedReport(shown, "7", jobsReport(), block, config, c);
  });
  ASSERT_TRUE(more.result.resolve()) << testing::describe(more.result.error());
  EXPECT_EQ(fromIDX(server->requests().back()), "51");
  // The reply holds three records, so a result merged with those shown would have 53. Joining the
  // pages is left to the caller.
  EXPECT_EQ(more.result.resolve()->records.size(), 3u) << "the new page alone";
  EXPECT_TRUE(more.onDefaultQueue);

  // A null component is answered through the completion as an invalid request.
  auto noComponent = testing::deliver<std::vector<AggregateSummaryInfo>>(
      [&](auto c) { OMReportAPIService::fetchAggregateSummaryInfo(nullptr, config, c); });
  EXPECT_EQ(noComponent.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
}

}  // namespace
}  // namespace omcore
