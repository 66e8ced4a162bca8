/*
 * Checks the façade's list, calendar, map and kanban fetches and its read of a cached list against
 * a test server. A test sets the reply for the one route these fetches share, calls the façade,
 * and inspects the delivered result together with the queue it arrived on. Replies are replaced as
 * a test goes on, so each belongs to the fetches that follow it. The cache test also relies on its
 * order: it reads before anything is stored, then stores a page, then tries to disturb it.
 */
#include "omcore/facade/OMReportAPIService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;

// The names are fixed, so descriptors of different types or environments still address the same
// report. The cache test depends on this: its descriptors share one stored entry.
ReportInfo facadeReportOfType(ComponentType type, std::optional<EnvironmentInfo> environment = std::nullopt) {
  return ReportInfo(std::nullopt, "acme", "sales", "orders", type, std::string("Sales"), std::string("Orders"), false,
                    std::move(environment));
}

ListReportAPIConfiguration facadeFirstPage() {
  return ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50),
                                    ReportAPIConfiguration::defaultConfiguration());
}

// The defaults describe an answer that never came: no report, not on the default queue, no calls.
// A test that checks the call count therefore fails on a timeout as well.
struct FacadeCacheAnswer {
  std::optional<ListReport> report;
  bool onDefaultQueue = false;
  int calls = 0;
};

class OMReportAPIServiceTest : public testing::ReportServiceTest {
 protected:
  // Turns the callback into a returned value by blocking until it has run or the settle timeout
  // has passed. The counter and the promise are shared with the callback, so a callback that comes
  // after the timeout still finds them alive.
  FacadeCacheAnswer fromCache(const ReportInfo& report) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto answered = std::make_shared<std::promise<FacadeCacheAnswer>>();
    OMReportAPIService::fetchListReportFromCache(report, [calls, answered](std::optional<ListReport> value) {
      // A promise can be set once, and a second set_value would throw. fetch_add returns the count
      // before this call, so the first call sees 0 and answers, while a later one is merely
      // counted.
      if (calls->fetch_add(1) == 0) {
        // The queue is examined inside the callback, since the waiting test runs elsewhere and
        // could not tell afterwards.
        answered->set_value({std::move(value), Promises::defaultQueue().isCurrent(), 1});
      }
    });
    auto future = answered->get_future();
    if (future.wait_for(testing::kSettleTimeout) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    auto answer = future.get();
    // A second call would come on the same queue soon after; give it the chance to show.
    (void)testing::settle(Promise<int>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(0); }));
    // Replaces the 1 stored by the callback with the count after the wait, so a completion called
    // twice shows up here as 2.
    answer.calls = calls->load();
    return answer;
  }
  // The cache flag says whether the fetched page is to be stored for later reads from the cache.
  testing::Delivery<ListReport> list(const ReportInfo& report, bool cache) {
    return testing::deliver<ListReport>([&](auto completion) {
      OMReportAPIService::fetchListReport(report, facadeFirstPage(), completion, cache);
    });
  }
};

// The four kinds are fetched through the same route, so the reply is exchanged before each fetch.
// A value that appears in the matching fixture, such as a display name, shows that the right reply
// was read.
TEST_F(OMReportAPIServiceTest, EachKindAnswersOnceOnTheDefaultQueue) {
  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  auto listed = list(facadeReportOfType(ComponentType::report), false);
  // Fatal, because the checks below read the value, which a failed result does not have.
  ASSERT_TRUE(listed.result.isSuccess()) << testing::describe(listed.result.error());
  EXPECT_TRUE(listed.onDefaultQueue);
  EXPECT_FALSE(listed.inline_);
  EXPECT_EQ(listed.result.value().records.size(), 3u);

  reply("POST", routes::viewRecords, std::string(testing::kCalendarReportReply));
  auto calendar = testing::deliver<CalendarReport>([&](auto completion) {
    OMReportAPIService::fetchCalendarReport(facadeReportOfType(ComponentType::calendar),
                                            CalendarReportAPIConfiguration(5, 2024), completion);
  });
  ASSERT_TRUE(calendar.result.isSuccess()) << testing::describe(calendar.result.error());
  EXPECT_TRUE(calendar.onDefaultQueue);
  EXPECT_EQ(calendar.result.value().baseReport.meta.displayName, "Site Visits");

  reply("POST", routes::viewRecords, std::string(testing::kMapReportReply));
  auto map = testing::deliver<MapReport>([&](auto completion) {
    OMReportAPIService::fetchMapReport(facadeReportOfType(ComponentType::map),
                                       MapReportAPIConfiguration(std::string("12.5"), std::string("77.25"),
                                                                 std::string("10"), std::string("km")),
                                       completion);
  });
  ASSERT_TRUE(map.result.isSuccess()) << testing::describe(map.result.error());
  EXPECT_TRUE(map.onDefaultQueue);
  EXPECT_EQ(map.result.value().baseReport.meta.displayName, "Store Map");

  reply("POST", routes::viewRecords, std::string(testing::kKanbanReportReply));
  auto kanban = testing::deliver<KanbanReport>([&](auto completion) {
    OMReportAPIService::fetchKanbanReport(facadeReportOfType(ComponentType::kanban),
                                          KanbanReportAPIConfiguration(std::nullopt, 1, 20), completion);
  });
  ASSERT_TRUE(kanban.result.isSuccess()) << testing::describe(kanban.result.error());
  EXPECT_TRUE(kanban.onDefaultQueue);
  EXPECT_EQ(kanban.result.value().kanbanGroupedField, "Stage");
  // Four fetches, four requests: none of them sent a second one.
  EXPECT_EQ(server->requestCount(), 4u);
}

TEST_F(OMReportAPIServiceTest, AReplyOfAnotherKindIsAReportTypeError) {
  reply("POST", routes::viewRecords, std::string(testing::kCalendarReportReply));
  // The calendar descriptor has the calendar reply read as what it is. The error then comes from
  // the list operation, which was handed a report of another kind.
  auto listed = list(facadeReportOfType(ComponentType::calendar), false);
  EXPECT_EQ(listed.result.error(), std::optional<Error>(ReportError::invalidReportType()));

  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  // The same mismatch the other way round: a list, properly read, reaches the calendar operation.
  auto calendar = testing::deliver<CalendarReport>([&](auto completion) {
    OMReportAPIService::fetchCalendarReport(facadeReportOfType(ComponentType::report),
                                            CalendarReportAPIConfiguration(5, 2024), completion);
  });
  EXPECT_EQ(calendar.result.error(), std::optional<Error>(ReportError::invalidReportType()));
  EXPECT_TRUE(calendar.onDefaultQueue);

  // A component that is no report kind fails in the parser with the same error.
  auto pivot = testing::deliver<MapReport>([&](auto completion) {
    OMReportAPIService::fetchMapReport(facadeReportOfType(ComponentType::pivotTable), MapReportAPIConfiguration(),
                                       completion);
  });
  EXPECT_EQ(pivot.result.error(), std::optional<Error>(ReportError::invalidReportType()));
}

/// A reply fixture whose meta states another view type.
std::string facadeReplyWithViewType(std::string_view reply, int viewType) {
  // The ordered variant keeps the fixture's keys in their order, so the reply differs from the
  // fixture in its view type and not in its layout.
  auto json = nlohmann::ordered_json::parse(reply);
  json["meta"]["view_type"] = viewType;
  return json.dump();
}

TEST_F(OMReportAPIServiceTest, TheKindTheReplyStatesMustBeTheOperationsKind) {
  // The descriptor chooses how the reply is read; the reply's meta says what the report is. A
  // reply that is another kind than the operation's fails, even when it reads as that kind.
  struct Case {
    const char* name;
    // Selects the façade method in the switch below, independently of the descriptor, so a row can
    // set the two against the reply's own view type.
    Report::Case operation;
    ComponentType descriptor;
    std::string reply;
    bool accepted;
  };
  // The rewritten fixtures keep their bodies and change just the number, which isolates its
  // effect. The list fixture passes with 3 or 11 and fails with 7; the calendar fixture passes
  // with 10 and fails with 5.
  const std::vector<Case> cases = {
      {"a kanban board read as a list", Report::Case::list, ComponentType::report,
       std::string(testing::kKanbanReportReply), false},
      {"a map read as a list", Report::Case::list, ComponentType::report, std::string(testing::kMapReportReply), false},
      {"a calendar read as a list", Report::Case::list, ComponentType::report,
       std::string(testing::kCalendarReportReply), false},
      {"a pivot table read as a list", Report::Case::list, ComponentType::report,
       facadeReplyWithViewType(testing::kListReportReply, 7), false},
      {"a summary is a list", Report::Case::list, ComponentType::summary,
       facadeReplyWithViewType(testing::kListReportReply, 3), true},
      {"a grid is a list", Report::Case::list, ComponentType::report,
       facadeReplyWithViewType(testing::kListReportReply, 11), true},
      {"a map read as a calendar", Report::Case::calendar, ComponentType::calendar,
       facadeReplyWithViewType(testing::kCalendarReportReply, 5), false},
      {"a timeline is a calendar", Report::Case::calendar, ComponentType::calendar,
       facadeReplyWithViewType(testing::kCalendarReportReply, 10), true},
      {"a kanban board read as a map", Report::Case::map, ComponentType::map,
       facadeReplyWithViewType(testing::kMapReportReply, 4), false},
      {"a list read as a kanban board", Report::Case::kanban, ComponentType::kanban,
       facadeReplyWithViewType(testing::kKanbanReportReply, 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply("POST", routes::viewRecords, c.reply);
    const ReportInfo report = facadeReportOfType(c.descriptor);
    std::optional<Error> error;
    bool onDefaultQueue = false;
    // Generic, as the deliveries carry different report types. It keeps what the checks after the
    // switch need, the error and the queue, and drops the report.
    auto note = [&](const auto& delivery) {
      error = delivery.result.error();
      onDefaultQueue = delivery.onDefaultQueue;
    };
    // The façade has a separate method and completion type for each kind, so the operation has to
    // be chosen by a switch rather than passed as a value.
    switch (c.operation) {
      case Report::Case::list:
        note(list(report, false));
        break;
      case Report::Case::calendar:
        note(testing::deliver<CalendarReport>([&](auto completion) {
          OMReportAPIService::fetchCalendarReport(report, CalendarReportAPIConfiguration(5, 2024), completion);
        }));
        break;
      case Report::Case::map:
        note(testing::deliver<MapReport>([&](auto completion) {
          OMReportAPIService::fetchMapReport(report, MapReportAPIConfiguration(), completion);
        }));
        break;
      case Report::Case::kanban:
        note(testing::deliver<KanbanReport>([&](auto completion) {
          OMReportAPIService::fetchKanbanReport(report, KanbanReportAPIConfiguration(std::nullopt, 1, 20), completion);
        }));
        break;
    }
    EXPECT_TRUE(onDefaultQueue);
    // An accepted row expects no error at all; a refused one expects exactly the report type
    // error, so a failure for another reason does not count as a refusal.
    EXPECT_EQ(error, c.accepted ? std::nullopt : std::optional<Error>(ReportError::invalidReportType()))
        << testing::describe(error);
  }
}

TEST_F(OMReportAPIServiceTest, ACachedPageReadsBackWhateverTheEnvironment) {
  const auto production = facadeReportOfType(ComponentType::report);
  const auto stage = facadeReportOfType(ComponentType::report, EnvironmentInfo{Environment::stage, std::string("7")});

  // Never cached: nothing.
  auto nothing = fromCache(production);
  EXPECT_FALSE(nothing.report);
  EXPECT_EQ(nothing.calls, 1);
  EXPECT_TRUE(nothing.onDefaultQueue);

  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  // Stored through the stage descriptor alone, then read through both descriptors below:
  // production finding the page shows that the environment is no part of the key.
  ASSERT_TRUE(list(stage, true).result.isSuccess());
  for (const auto& reader : {production, stage}) {
    auto cached = fromCache(reader);
    ASSERT_TRUE(cached.report);
    EXPECT_EQ(cached.calls, 1);
    EXPECT_TRUE(cached.onDefaultQueue);
    ASSERT_EQ(cached.report->records.size(), 3u);
    EXPECT_EQ(cached.report->records[0].recordID, "3001");
  }

  // An error reply, or a page not asked to be cached, never replaces it.
  reply("POST", routes::viewRecords, R"({"code":2930,"description":"gone"})");
  // Caching is asked for here, so it is the failure of the reply that keeps the stored page in
  // place.
  EXPECT_FALSE(list(production, true).result.isSuccess());
  reply("POST", routes::viewRecords, std::string(testing::kGroupedListReportReply));
  // The opposite case: a good reply, with caching off. It is a grouped report, different from the
  // stored one, so an unwanted write would show in the comparison below.
  ASSERT_TRUE(list(production, false).result.isSuccess());
  const auto key = MetaTableKeys::report({"acme", "sales", "orders"});
  // Compares the stored bytes with the first reply's text, so the entry must be the body as
  // received and not a re-encoded form.
  EXPECT_EQ(MintaraMetaTable().fetchMeta(key), testing::dataOf(std::string(testing::kListReportReply)));

  // Stored bytes that do not read as a list, or whose report is another kind, answer nothing.
  for (const std::string& stored : {std::string("not json"), std::string(R"({"code":3000})"),
                                    std::string(testing::kKanbanReportReply)}) {
    // Writes straight to the database under the report's key, since the façade would not store
    // such bytes itself. Each round overwrites the previous entry.
    ASSERT_TRUE(DBManager::shared()->updateMeta(testing::dataOf(stored), key));
    // The three entries fail at different points: the first is no JSON, the second is JSON without
    // a report, and the third is a kanban board where a list is wanted.
    EXPECT_FALSE(fromCache(production).report) << stored;
  }
}

}  // namespace
}  // namespace omcore
