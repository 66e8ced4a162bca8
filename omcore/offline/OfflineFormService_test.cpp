/*
 * Runs the download of a form's lookup options into per-field SQLite tables, and the removal of
 * those tables, against canned HTTP replies and a real database. A case usually registers a form,
 * sets the routes, calls getDynamicLookupFields() and waits for the recording delegate to hear the
 * end; it then drains the service's queue and the main queue before comparing events, requests,
 * tables and file sizes. The fixture, the service and the storage helpers all work on the one
 * shared DBManager. The row and byte limits are static, so a case that lowers them has to put the
 * default back. Values that show what the host finds on the report are read before the queues are
 * drained.
 */
#include "omcore/offline/OfflineFormService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/model/OfflineLookupData.h"
#include "omcore/form/request/OfflineDynamicLookupAPIService.h"
#include "omcore/lookup/AdvancedLookupLocalSearch.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "testing/ChildProcess.h"
#include "testing/Latch.h"
#include "testing/LookupOptionPages.h"
#include "testing/OfflineEntryFixture.h"
#include "testing/OfflineSyncFixture.h"
#include "testing/RecordingOfflineDelegate.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::CannedRequest;
using testing::Reply;
using testing::RecordingOfflineDelegate;

// Lookup fields beside the fixture form's own: "Customer" (paged), "Depot" (advanced lookup) and a
// second subform "Parts" whose rows hold the lookup "Product".
constexpr std::string_view kDownloadLookupFields = R"json(
    {"type": 12, "link_name": "Customer", "display_name": "Customer", "form_component_id": 40,
     "is_lookup_field": true, "ref_form": "Customers", "ref_application": "crm"},
    {"type": 12, "link_name": "Depot", "display_name": "Depot", "form_component_id": 41, "is_lookup_field": true,
     "ref_form": "Depots", "ref_application": "crm", "enable_advanced_lookup_search": true},
    {"type": 21, "link_name": "Parts", "display_name": "Parts", "form_component_id": 4800, "default_rows": 0,
     "ref_form": "Parts_Form", "ref_application": "crm", "maximum_rows": 5, "fields": [
       {"type": 1, "link_name": "Note", "form_component_id": 80},
       {"type": 12, "link_name": "Product", "form_component_id": 81, "is_lookup_field": true,
        "ref_form": "Products", "ref_application": "crm"}]})json";

// The smallest form with something to download: one paged lookup and no display fields, so the
// expected page starts and file sizes come from a single field.
constexpr std::string_view kCustomerOnly = R"json(
    {"type": 12, "link_name": "Customer", "display_name": "Customer", "form_component_id": 40,
     "is_lookup_field": true, "ref_form": "Customers", "ref_application": "crm"})json";

// A subform's field is addressed by its dotted name, for example "Parts.Product". The account,
// application and form are fixed, so these routes match requests for acme/crm/lead and no other
// form.
std::string optionsPath(const std::string& field) { return "/api/v2/acme/crm/form/lead/field/" + field + "/getalloptions"; }
std::string displayPath(const std::string& field) { return "/api/v2/acme/crm/form/lead/field/" + field + "/displayfields"; }

// One readable display field. Tests look for its quoted "Name" in what the database gives back, to
// know that the reply was kept.
constexpr const char* kDisplayFields =
    R"({"code":3000,"fields":[{"display_order":1,"type":1,"form_component_id":"9","link_name":"Name","display_name":"Name","separator":""}]})";

// Gives -1 when the request has no such item. Page starts begin at 0, so a missing "from" shows up
// in a comparison instead of passing for the first page.
std::int64_t queryNumber(const CannedRequest& request, const std::string& name) {
  for (const auto& [key, value] : testing::queryItems(request)) {
    if (key == name) return std::stoll(value);
  }
  return -1;
}

class OfflineFormServiceTest : public testing::ServiceTest {
 protected:
  // The base class sets up first and the shared manager is taken afterwards. The crash tests drop
  // this pointer and take the shared manager again, so helpers must go through the member and not
  // keep a copy of it.
  void SetUp() override {
    ServiceTest::SetUp();
    manager = DBManager::shared();
  }

  /// The form, registered as kept offline with its entry tables made.
  Form registeredForm(std::string_view extra) {
    Form form = testing::offlineEntryForm(extra);
    // The meta is a bare "{}" because the tests that register through here do not compare it; the
    // one that does saves its own. saveFormMetaForOffline comes before addComponentForOffline, and
    // its result is checked because the later steps need the entry tables.
    EXPECT_TRUE(testing::await(FormOfflineTable(manager).saveFormMetaForOffline(testing::dataOf("{}"), form)));
    testing::await(addComponentForOffline(manager, form.component(), "", "{}"));
    return form;
  }
  // Settles the lookup instead of awaiting a value, so a form that is not registered gives false
  // and does not fail the test by itself. The names are those of the fixture's form, "lead".
  bool registered() {
    return testing::settle(manager->getOfflineCompoentId("acme", "crm", "lead")).isSuccess();
  }
  /// Answers a field's options: `total` generated options "K<i>"/"Name <i>", paged as the platform
  /// pages them. `onRequest` runs first with the page's start.
  void serveOptions(const std::string& field, std::int64_t total,
                    std::function<void(std::int64_t)> onRequest = nullptr) {
    // Captures by value, since the route is called long after serveOptions has returned. What
    // onRequest itself refers to must still live until the last request has been answered.
    server->on("GET", optionsPath(field), [total, onRequest](const CannedRequest& request) -> testing::CannedReply {
      // The hook runs before the page is built, so it sees the database as it was when the page
      // was asked for, and a hook that blocks holds the reply back.
      const std::int64_t from = queryNumber(request, "from");
      if (onRequest) onRequest(from);
      // A full page holds one row more than "limit": asked with limit 10000, it carries 10001
      // rows, which is why the next start is 10001 and not 10000.
      return Reply::text(200, testing::lookupOptionsPage({"Key", "Name"}, total, from, queryNumber(request, "limit"),
                                                         [](std::int64_t i) {
                                                           return std::vector<std::string>{
                                                               "K" + std::to_string(i), "Name " + std::to_string(i)};
                                                         }));
    });
  }
  // Keeps the order in which the session recorded the requests. One field's pages are asked for
  // one after another, so the list can be compared exactly; requests of other fields are left out.
  std::vector<std::int64_t> startsAskedFor(const std::string& field) const {
    std::vector<std::int64_t> starts;
    for (const auto& request : server->requests()) {
      if (request.path == optionsPath(field)) starts.push_back(queryNumber(request, "from"));
    }
    return starts;
  }
  // A path without a table name gives the text "no table", so that rowsIn can be asked about it
  // all the same and a failure message has something to print.
  std::string tableOf(const Form& form, const FieldAccessPath& path) {
    return DynamicLookupTableName::forField(form, path).value_or("no table");
  }
  // Tells an absent table (-1) from an empty one (0). Tests of dropped tables expect -1, while the
  // entry table after a sync is expected to be there with 0 rows.
  std::int64_t rowsIn(const std::string& table) {
    return manager->db().tableExists(table) ? manager->db().count(table) : -1;
  }
  // Compared with rowsIn: when both give the same number, no option was stored twice where pages
  // meet. The table name goes through quotedIdentifier because SQL cannot bind an identifier as a
  // parameter.
  std::int64_t distinctKeysIn(const std::string& table) {
    return manager->db()
        .query("SELECT COUNT(DISTINCT Key) AS n FROM " + DynamicLookupTableName::quotedIdentifier(table))
        .at(0)
        .get<std::int64_t>("n");
  }

  /// The size of the database's write-ahead log (0 when there is none).
  std::uintmax_t logSize() const {
    // The overload with an error code does not throw when the file is missing, so a log that was
    // removed and one that was truncated both read as 0.
    std::error_code none;
    const auto size = std::filesystem::file_size(manager->path() + "-wal", none);
    return none ? 0 : size;
  }
  /// The pages of SQLite's own list of tables, and the size of a page.
  std::int64_t schemaPages() const {
    // dbstat has a row for each page of a table's b-tree, so counting the rows for sqlite_schema
    // counts its pages. SQLite has to be built with the dbstat table for this.
    return manager->db().query("SELECT count(*) AS n FROM dbstat WHERE name = 'sqlite_schema'").at(0).get<std::int64_t>("n");
  }
  // Cast to the type file_size returns, so that the sums and comparisons with file sizes stay
  // unsigned throughout.
  std::uintmax_t pageSize() const {
    return static_cast<std::uintmax_t>(manager->db().query("PRAGMA page_size").at(0).get<std::int64_t>("page_size"));
  }
  // Pages that belong to the file but hold nothing. Dropping a table puts its pages on this list
  // and leaves the file as long as it was; 0 together with a smaller file shows that the space was
  // really given back.
  std::int64_t freePages() const {
    return manager->db().query("PRAGMA freelist_count").at(0).get<std::int64_t>("freelist_count");
  }

  /// A new session with no routes and no requests, for the next case of a table.
  void freshServer() {
    server = testing::CannedSession::make();
    server->install();
  }

  std::shared_ptr<DBManager> manager;
  // Serves the tests that run one download. Tests that loop over cases make a recorder of their
  // own for each, because a recorder keeps the events it has heard.
  std::shared_ptr<RecordingOfflineDelegate> delegate = std::make_shared<RecordingOfflineDelegate>();
};

// "Depot" is expected in both lists: the advanced list is a subset of the lookups, not a partition
// of them. Within the lookups the order is that of the form, with the subform's field named by a
// path through "Parts". The state is already downloading before anything has been started.
TEST_F(OfflineFormServiceTest, LookupFieldsInFormOrderWithTheAdvancedOnesApart) {
  const OfflineFormService service(testing::offlineEntryForm(kDownloadLookupFields), {});
  const auto [lookups, advanced] = service.getLookupFields();
  EXPECT_EQ(lookups, (std::vector<FieldAccessPath>{FieldAccessPath::field("Customer"), FieldAccessPath::field("Depot"),
                                                   FieldAccessPath::subFormField("Parts", "", "Product")}));
  EXPECT_EQ(advanced, (std::vector<FieldAccessPath>{FieldAccessPath::field("Depot")}));
  EXPECT_EQ(service.componentLinkName(), "lead");
  EXPECT_EQ(service.appLinkName(), "crm");
  EXPECT_EQ(service.state(), OfflineFormAPIState::downloading);
}

// Builds the form from model objects instead of JSON. "Plain" is a dropdown too but no lookup
// field, so it must be missing from both lists, while "Product" must be in each.
TEST_F(OfflineFormServiceTest, ASubformsAdvancedLookupIsInBothLists) {
  DropdownField product(FieldBase{.fieldType = FieldType::dropdown, .linkName = "Product", .formCompId = 81});
  product.isLookupField = true;
  product.enableAdvancedLookupSearch = true;
  DropdownField plain(FieldBase{.fieldType = FieldType::dropdown, .linkName = "Plain", .formCompId = 82});
  const Form form("acme", "crm", "lead",
                  {SubFormField(FieldBase{.fieldType = FieldType::subForm, .linkName = "Parts", .formCompId = 4800},
                                {Field(product), Field(plain)}, false, false, false, 0, "", "", 0, true, true, {},
                                SubformViewType::Grid, false)});
  const auto [lookups, advanced] = OfflineFormService(form, {}).getLookupFields();
  const std::vector<FieldAccessPath> product_{FieldAccessPath::subFormField("Parts", "", "Product")};
  EXPECT_EQ(lookups, product_);
  EXPECT_EQ(advanced, product_);
}

// 25000 options take three pages: rows 0 to 10000, 10001 to 20001, and the last 4998 from 20002.
// The third is shorter than a full page and ends the paging without a fourth request.
TEST_F(OfflineFormServiceTest, AFieldsPagesAreFetchedAndStoredInTurnEachOptionOnce) {
  const Form form = registeredForm(kCustomerOnly);
  const std::string table = tableOf(form, FieldAccessPath::field("Customer"));
  // Rows stored when each page is asked for: a page is asked for only once the one before is in.
  std::vector<std::int64_t> storedWhenAsked;
  std::mutex mutex;
  // Counts the stored rows while the request is being answered. The handler does not run under the
  // test's control, hence the lock around the vector.
  serveOptions("Customer", 25000, [&](std::int64_t) {
    std::lock_guard lock(mutex);
    storedWhenAsked.push_back(rowsIn(table));
  });
  auto service = std::make_shared<OfflineFormService>(form, delegate);
  service->getDynamicLookupFields();
  // The end is awaited first and the main queue drained next, so that a report queued behind the
  // end, such as a second end, would be in the recorder before the events are compared.
  ASSERT_TRUE(delegate->waitForEnd(testing::kWorkTimeout));
  RecordingOfflineDelegate::drainMainQueue();

  // With true, each event carries the form it was reported for, which shows that the three
  // callbacks name the same component. The 1 after "started" is the number of downloads to come.
  EXPECT_EQ(delegate->events(true), (std::vector<std::string>{"started 1 acme/crm/lead", "field acme/crm/lead",
                                                              "completed acme/crm/lead"}));
  EXPECT_TRUE(delegate->allOnMainQueue());
  EXPECT_EQ(startsAskedFor("Customer"), (std::vector<std::int64_t>{0, 10001, 20002}));
  // The first entry is -1 because the table does not exist until the first page is stored. The
  // others equal the start of the page being asked for, so nothing is fetched ahead of what is
  // stored.
  EXPECT_EQ(storedWhenAsked, (std::vector<std::int64_t>{-1, 10001, 20002}));
  EXPECT_EQ(rowsIn(table), 25000);
  EXPECT_EQ(distinctKeysIn(table), 25000);
  for (const auto& request : server->requests()) {
    const auto query = testing::queryItems(request);
    // Asserts the size before indexing, since reading past the end of the vector would be
    // undefined. The positions are fixed on purpose: the order of the query items is part of what
    // is checked.
    ASSERT_GE(query.size(), 3u);
    EXPECT_EQ(query[1], (std::pair<std::string, std::string>{"limit", "10000"}));
    EXPECT_EQ(query[2], (std::pair<std::string, std::string>{"formAccessType", "1"}));
  }
  // A download that completes leaves the form registered; the failing cases further down expect
  // the opposite for a form without entries.
  EXPECT_TRUE(registered());
}

// Calls the fetch for one field directly, with an empty delegate pointer, so paging must not hang
// on anybody listening. 10001 + 10001 + 5 options give two full pages and a last one of 5 rows,
// 20007 in all.
TEST_F(OfflineFormServiceTest, PagingNeedsNoDelegate) {
  const Form form = registeredForm(kCustomerOnly);
  serveOptions("Customer", 10001 + 10001 + 5);
  auto service = std::make_shared<OfflineFormService>(form, std::weak_ptr<OfflineFormServiceProtocol>());
  // The result settles only after the last page is stored, so the requests and rows can be
  // compared right away without draining a queue.
  testing::await(service->makeOfflineChoiceFetch(form, FieldAccessPath::field("Customer"), 0), testing::kWorkTimeout);
  EXPECT_EQ(startsAskedFor("Customer"), (std::vector<std::int64_t>{0, 10001, 20002}));
  EXPECT_EQ(rowsIn(tableOf(form, FieldAccessPath::field("Customer"))), 20007);
}

TEST_F(OfflineFormServiceTest, EveryKindOfLookupFieldIsDownloaded) {
  const Form form = registeredForm(kDownloadLookupFields);
  // Three options fit in one page, so each options path is expected exactly once.
  for (const char* field : {"Customer", "Depot", "Parts.Product"}) serveOptions(field, 3);
  reply("GET", displayPath("Depot"), kDisplayFields);
  auto service = std::make_shared<OfflineFormService>(form, delegate);
  service->getDynamicLookupFields();
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  RecordingOfflineDelegate::drainMainQueue();

  // Advanced-lookup fields count twice: their options and their display fields.
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"started 4", "field", "field", "field", "completed"}));
  EXPECT_TRUE(delegate->allOnMainQueue());
  // A multiset, because the fields are downloaded side by side and their requests have no fixed
  // order, while a request sent twice would still be noticed.
  std::multiset<std::string> asked;
  for (const auto& request : server->requests()) {
    const auto query = testing::queryItems(request);
    // The flag belongs on the options request of the advanced lookup alone. Adding it to the path
    // as text lets one comparison cover both the paths asked for and which of them carried it.
    const bool advancedSearch =
        std::find(query.begin(), query.end(), std::pair<std::string, std::string>{"advanced_lookup_search", "true"}) !=
        query.end();
    asked.insert(request.path + (advancedSearch ? " advanced" : ""));
  }
  EXPECT_EQ(asked, (std::multiset<std::string>{optionsPath("Customer"), optionsPath("Depot") + " advanced",
                                               optionsPath("Parts.Product"), displayPath("Depot")}));
  for (const auto& path : {FieldAccessPath::field("Customer"), FieldAccessPath::field("Depot"),
                           FieldAccessPath::subFormField("Parts", "", "Product")}) {
    EXPECT_EQ(rowsIn(tableOf(form, path)), 3) << tableOf(form, path);
  }
  // Reads the display fields back through the storage function instead of looking at the table, so
  // storing and finding must agree on the table's name.
  const Data kept = testing::await(getDisplayCriteriafromDB(manager, form.component(), FieldAccessPath::field("Depot"), ""));
  EXPECT_NE(std::string(kept.begin(), kept.end()).find("\"Name\""), std::string::npos);
}

// Same rule as for an advanced lookup of the form itself: options and display fields count as 2
// downloads, but the field is reported once.
TEST_F(OfflineFormServiceTest, ASubformsAdvancedLookupIsDownloadedWithItsDisplayFields) {
  constexpr std::string_view kAdvancedInRows = R"json(
    {"type": 21, "link_name": "Parts", "display_name": "Parts", "form_component_id": 4800, "default_rows": 0,
     "ref_form": "Parts_Form", "ref_application": "crm", "maximum_rows": 5, "fields": [
       {"type": 12, "link_name": "Product", "form_component_id": 81, "is_lookup_field": true,
        "ref_form": "Products", "ref_application": "crm", "enable_advanced_lookup_search": true}]})json";
  const Form form = registeredForm(kAdvancedInRows);
  serveOptions("Parts.Product", 3);
  reply("GET", displayPath("Parts.Product"), kDisplayFields);
  auto service = std::make_shared<OfflineFormService>(form, delegate);
  service->getDynamicLookupFields();
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  RecordingOfflineDelegate::drainMainQueue();

  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"started 2", "field", "completed"}));
  const FieldAccessPath product = FieldAccessPath::subFormField("Parts", "", "Product");
  EXPECT_EQ(rowsIn(tableOf(form, product)), 3);
  const Data kept = testing::await(getDisplayCriteriafromDB(manager, form.component(), product, ""));
  EXPECT_NE(std::string(kept.begin(), kept.end()).find("\"Name\""), std::string::npos);

  // The removal is done by a second service that never downloaded anything, so it has to find the
  // display-field table from the form and the database, not from state kept by the first.
  testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
  EXPECT_FALSE(manager->db().tableExists(
      FormAdvanceLookUpDBUitil(form.component(), product, "").displayCriteriaTableName()));
}

// With nothing to wait for, both reports must still come, in order and on the main queue, or the
// host would wait for an end forever.
TEST_F(OfflineFormServiceTest, AFormWithoutLookupFieldsStartsWithNoneAndCompletes) {
  const Form form = registeredForm({});
  auto service = std::make_shared<OfflineFormService>(form, delegate);
  service->getDynamicLookupFields();
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  RecordingOfflineDelegate::drainMainQueue();
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"started 0", "completed"}));
  EXPECT_TRUE(delegate->allOnMainQueue());
  EXPECT_TRUE(server->requests().empty());
}

// Each case breaks one step: reading the options, reading the display fields, storing a page. In
// the first all three fields fail, which makes the single "failed" event a real check and not a
// matter of having one field.
TEST_F(OfflineFormServiceTest, FailuresEndTheDownloadOnceAndUnregisterTheForm) {
  const Error invalidResponse = CommonError::networkError(NetworkError::invalidResponse);
  struct Case {
    const char* name;
    std::string extra;
    std::function<void(testing::CannedSession&)> routes;
    Error error;
  };
  // The status is 200 in every case, so the failure has to be found in the body. In the second
  // case the options are well formed and the display reply lacks "fields"; in the third the CSV
  // can be read, but its column "Bad Name" is refused when the page is stored.
  const std::vector<Case> cases{
      {"an error object instead of CSV", std::string(kDownloadLookupFields),
       [](testing::CannedSession& s) {
         for (const char* field : {"Customer", "Depot", "Parts.Product"}) {
           s.on("GET", optionsPath(field), Reply::json(200, R"({"code":2945,"message":"No access"})"));
         }
         s.on("GET", displayPath("Depot"), Reply::json(200, kDisplayFields));
       },
       invalidResponse},
      {"display fields that cannot be read", std::string(kDownloadLookupFields),
       [](testing::CannedSession& s) {
         for (const char* field : {"Customer", "Depot", "Parts.Product"}) {
           s.on("GET", optionsPath(field), Reply::text(200, "Key\r\n\"k\"\r\n"));
         }
         s.on("GET", displayPath("Depot"), Reply::json(200, R"({"code":3000})"));
       },
       FormError::parsingError("An error occurred.")},
      {"a page that cannot be stored", std::string(kCustomerOnly),
       [](testing::CannedSession& s) {
         s.on("GET", optionsPath("Customer"), Reply::text(200, "Key,Bad Name\r\n\"k\",\"v\"\r\n"));
       },
       Error(ResponseError::invalidString)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Form form = registeredForm(c.extra);
    c.routes(*server);
    auto recorder = std::make_shared<RecordingOfflineDelegate>();
    bool registeredWhenReported = true;
    auto service = std::make_shared<OfflineFormService>(form, recorder);
    service->getDynamicLookupFields();
    ASSERT_TRUE(recorder->waitForEnd(testing::kSettleTimeout));
    // Read before the queues are drained: the registration must be gone by the time the host hears
    // of the failure, not some time later.
    registeredWhenReported = registered();
    // Whatever is still in flight settles through the service's queue and then reports on main.
    CustomQueue::dispatchQueue().sync([] {});
    RecordingOfflineDelegate::drainMainQueue();
    const auto events = recorder->events();
    ASSERT_FALSE(events.empty());
    // Finding "started" at position 0 is a prefix check. The number behind it differs between the
    // cases, 4 for the full set of fields and 1 for "Customer" alone.
    EXPECT_EQ(events.front().rfind("started", 0), 0u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "failed"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "completed"), 0);
    // The whole list is compared, so a second error from a sibling field would fail the test as
    // well as a wrong first one.
    EXPECT_EQ(recorder->errors(), std::vector<Error>{c.error}) << testing::describe(recorder->errors().at(0));
    EXPECT_TRUE(recorder->allOnMainQueue());
    EXPECT_FALSE(registeredWhenReported);
  }
}

// A form that holds stored entries keeps its registration and meta when its lookup data cannot be
// downloaded again (failed or stopped): it is listed as not refreshed, and its entries still go.
TEST_F(OfflineFormServiceTest, AFormHoldingEntriesStaysRegisteredNotRefreshedWhenItsDownloadEnds) {
  // Two independent flags give four cases. The outcome should follow holdsEntries alone; how the
  // download ended changes nothing but the name of the last event.
  struct Case {
    const char* name;
    bool holdsEntries;
    bool terminated;
  };
  for (const Case& c : {Case{"failed, with entries", true, false}, Case{"stopped, with entries", true, true},
                        Case{"failed, without entries", false, false}, Case{"stopped, without entries", false, true}}) {
    SCOPED_TRACE(c.name);
    // Registered by hand and not through registeredForm, because this meta and the UI JSON are
    // compared later with what the database still holds.
    const std::string meta = std::string("{\"meta\":") + testing::offlineEntryMeta(kCustomerOnly) + "}";
    const Form form = testing::offlineEntryForm(kCustomerOnly);
    ASSERT_TRUE(testing::await(FormOfflineTable(manager).saveFormMetaForOffline(testing::dataOf(meta), form)));
    testing::await(addComponentForOffline(manager, form.component(), R"({"tile":"blue"})", meta));
    if (c.holdsEntries) {
      testing::await(FormOfflineTable(manager).insertRecord(
          testing::offlineEntryWith(form, "Title", InputValues::textFieldValue("kept"))));
    }
    server->on("GET", optionsPath("Customer"), Reply::json(200, R"({"code":2945,"message":"No access"})"));
    auto recorder = std::make_shared<RecordingOfflineDelegate>();
    auto service = std::make_shared<OfflineFormService>(form, recorder);
    // Stopped before it starts, so the end is "terminated" whatever the route would have answered.
    if (c.terminated) service->terminate();
    service->getDynamicLookupFields();
    ASSERT_TRUE(recorder->waitForEnd(testing::kSettleTimeout));
    // As the host finds it on the report.
    const bool registeredWhenReported = registered();
    // Taken together with the registration, before draining. A form that holds entries must be
    // listed here as not refreshed as soon as the host hears the end; one without entries must not
    // be listed at all.
    const auto unsynced = testing::await(getUnsyncedComponents(manager));
    CustomQueue::dispatchQueue().sync([] {});
    RecordingOfflineDelegate::drainMainQueue();
    EXPECT_EQ(recorder->events().back(), c.terminated ? "terminated" : "failed");

    EXPECT_EQ(registeredWhenReported, c.holdsEntries);
    EXPECT_EQ(unsynced.size(), c.holdsEntries ? 1u : 0u);
    // The emptiness check keeps the indexing below from reading a missing element when the size
    // expectation above has already failed.
    if (c.holdsEntries && !unsynced.empty()) {
      EXPECT_EQ(unsynced[0].linkName(), "lead");
      EXPECT_EQ(unsynced[0].uiJson(), R"({"tile":"blue"})");
      EXPECT_TRUE(unsynced[0].isOfflineCaptable());
      EXPECT_EQ(testing::await(manager->getOfflineCompoentMetaJson("acme", "crm", "lead")), testing::dataOf(meta));
    }
    // The form's meta and entry tables stay either way (removing them is the host's call).
    EXPECT_EQ(testing::await(fetchComponentMeta(manager, form.component())).first, testing::dataOf(meta));

    if (c.holdsEntries) {
      // The pending entry is still sent, and goes once accepted.
      server->on("POST", testing::kLeadSubmitPath,
                 [](const CannedRequest& request) { return testing::bulkReplyFor(request.bodyString()); });
      // The sync works from the kept registration and entry table, with no successful download of
      // the lookup data before it.
      testing::runSync(manager);
      std::vector<std::string> sent;
      for (const auto& request : server->requests()) {
        if (request.method == "POST") {
          for (const auto& title : testing::bulkTitles(request)) sent.push_back(title);
        }
      }
      // Exactly one title, so the entry was sent and was not sent twice. The entry table must then
      // hold 0 rows: the accepted entry is removed while the table stays.
      EXPECT_EQ(sent, std::vector<std::string>{"kept"});
      EXPECT_EQ(rowsIn(testing::kMain), 0);
    }
    // Clears tables and registration, since the next case registers the same form in the same
    // database and must not find an entry left from this one.
    testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
    // Gone already (the form held no entries) is no matter.
    testing::await(deleteComponent(manager, form.component()).recover([](const Error&) {}));
    freshServer();
  }
}

// A server that ignores "limit", or never stops sending full pages, fills no disk: past its bounds
// a field's download fails, its table goes, and a form holding entries stays registered.
TEST_F(OfflineFormServiceTest, ALookupDownloadStopsAtItsBoundsAndDropsTheFieldsTable) {
  // A total that no case gets near, so each page comes back full and the server never signals the
  // end of the data.
  const std::int64_t everLarger = 1'000'000'000;
  struct Case {
    const char* name;
    std::int64_t rowLimit;
    std::int64_t rowsPerPage;  // asked for "limit" + 1 rows: what a full page holds
    std::vector<std::int64_t> starts;
    std::string message;
    bool holdsEntries;
  };
  // Two bounds are covered. A page of 20000 rows breaks the limit for a single page, 10001, so the
  // download ends on the first request. Full pages of 10001 rows are fine one by one, but with a
  // limit of 25000 the third brings the count to 30003, so three starts are expected.
  const std::vector<Case> cases{
      {"pages of twice the limit", OfflineDynamicLookupAPIService::defaultRowLimit, 20000, {0},
       "Lookup data exceed 10001 rows", false},
      {"pages of twice the limit, a form with entries", OfflineDynamicLookupAPIService::defaultRowLimit, 20000, {0},
       "Lookup data exceed 10001 rows", true},
      {"full pages without end", 25000, 10001, {0, 10001, 20002}, "Lookup data exceed 25000 rows", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Static and shared by all services, so it is set before the download begins and put back
    // after the loop.
    OfflineDynamicLookupAPIService::setRowLimit(c.rowLimit);
    const Form form = registeredForm(kCustomerOnly);
    if (c.holdsEntries) {
      testing::await(FormOfflineTable(manager).insertRecord(
          testing::offlineEntryWith(form, "Title", InputValues::textFieldValue("kept"))));
    }
    const std::string table = tableOf(form, FieldAccessPath::field("Customer"));
    // Ignores the "limit" of the request. The page helper returns one row more than the limit it
    // is given, so rows - 1 makes the page hold exactly rowsPerPage rows: 19999 gives 20000.
    server->on("GET", optionsPath("Customer"), [rows = c.rowsPerPage](const CannedRequest& request) {
      return Reply::text(200, testing::lookupOptionsPage({"Key", "Name"}, everLarger, queryNumber(request, "from"),
                                                         rows - 1, [](std::int64_t i) {
                                                           return std::vector<std::string>{"K" + std::to_string(i),
                                                                                           "N"};
                                                         }));
    });
    auto recorder = std::make_shared<RecordingOfflineDelegate>();
    auto service = std::make_shared<OfflineFormService>(form, recorder);
    service->getDynamicLookupFields();
    ASSERT_TRUE(recorder->waitForEnd(testing::kWorkTimeout));
    // The table is looked for twice, at the report and again after draining. The second look shows
    // that no late work creates it anew once it was dropped.
    const std::int64_t rowsWhenReported = rowsIn(table);
    const bool registeredWhenReported = registered();
    CustomQueue::dispatchQueue().sync([] {});
    RecordingOfflineDelegate::drainMainQueue();

    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"started 1", "failed"}));
    EXPECT_EQ(recorder->errors(), std::vector<Error>{Error(FormError::offlineError(c.message))});
    EXPECT_EQ(startsAskedFor("Customer"), c.starts);
    EXPECT_EQ(rowsWhenReported, -1);
    EXPECT_EQ(rowsIn(table), -1);
    // The failure is the same in both of the first two cases; a stored entry alone decides whether
    // the registration stays.
    EXPECT_EQ(registeredWhenReported, c.holdsEntries);
    testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
    // Gone already (the form held no entries) is no matter.
    testing::await(deleteComponent(manager, form.component()).recover([](const Error&) {}));
    freshServer();
  }
  // Put back for the tests that follow, which page through more rows than some of these cases
  // allow.
  OfflineDynamicLookupAPIService::setRowLimit(OfflineDynamicLookupAPIService::defaultRowLimit);
}

// Rows alone do not bound the disk: pages of wide options stop at the field's bound in bytes. A
// download that failed gives the dropped table's space back and empties the log, so the files are
// no larger than before it; one that completed empties the log too.
TEST_F(OfflineFormServiceTest, WideOptionsStopAtTheByteBoundAndTheFilesShrinkBack) {
  // 25000 options of about 96 bytes: 2,388,890 bytes in all, 1,909,082 in the first two pages.
  const std::string wide(90, 'w');
  struct Case {
    const char* name;
    std::int64_t byteLimit;
    std::vector<std::string> events;
    std::vector<std::int64_t> starts;
    std::int64_t rowsAfter;
  };
  // The bytes counted are those of the key and the value, without quotes or separators. Two pages
  // come to 1,909,082, under the bound of 2,000,000, and the third passes it, so all three starts
  // are seen in both cases. The larger bound lets the full 2,388,890 through.
  const std::vector<Case> cases{
      {"past the bound in the third page", 2'000'000, {"started 1", "failed"}, {0, 10001, 20002}, -1},
      {"within the bound", 4'000'000, {"started 1", "field", "completed"}, {0, 10001, 20002}, 25000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineDynamicLookupAPIService::setByteLimit(c.byteLimit);
    const Form form = registeredForm(kCustomerOnly);
    const std::string table = tableOf(form, FieldAccessPath::field("Customer"));
    server->on("GET", optionsPath("Customer"), [wide](const CannedRequest& request) {
      return Reply::text(200, testing::lookupOptionsPage({"Key", "Name"}, 25000, queryNumber(request, "from"),
                                                         queryNumber(request, "limit"), [wide](std::int64_t i) {
                                                           return std::vector<std::string>{"K" + std::to_string(i),
                                                                                           wide};
                                                         }));
    });
    // Gives a clean baseline: without it, free pages left by an earlier case would make the file
    // look larger beforehand and hide growth. The assertion on the log makes sure the size of the
    // main file tells the whole story.
    testing::await(manager->reclaimSpace());
    const std::string database = manager->path();
    const auto databaseBefore = std::filesystem::file_size(database);
    ASSERT_EQ(logSize(), 0u);
    auto recorder = std::make_shared<RecordingOfflineDelegate>();
    auto service = std::make_shared<OfflineFormService>(form, recorder);
    service->getDynamicLookupFields();
    ASSERT_TRUE(recorder->waitForEnd(testing::kWorkTimeout));
    // As the host finds the files on the report.
    const auto databaseWhenReported = std::filesystem::file_size(database);
    const auto logWhenReported = logSize();
    CustomQueue::dispatchQueue().sync([] {});
    RecordingOfflineDelegate::drainMainQueue();

    EXPECT_EQ(recorder->events(), c.events);
    EXPECT_EQ(startsAskedFor("Customer"), c.starts);
    EXPECT_EQ(rowsIn(table), c.rowsAfter);
    EXPECT_EQ(logWhenReported, 0u);
    // A negative rowsAfter marks the failing case, since rowsIn gives -1 for a dropped table.
    if (c.rowsAfter < 0) {
      EXPECT_EQ(recorder->errors(),
                std::vector<Error>{Error(FormError::offlineError("Lookup data exceed 2000000 bytes"))});
      EXPECT_LE(databaseWhenReported, databaseBefore);
      // The size alone could match by chance of earlier growth; an empty free list shows that no
      // dropped page is still held in the file.
      EXPECT_EQ(freePages(), 0);
    } else {
      // With the log at 0, the rows must already be in the main file, which therefore has to be
      // larger by more than 2,000,000 bytes. This also shows that the smaller size in the other
      // case is not simply a file that was not written yet.
      EXPECT_GT(databaseWhenReported, databaseBefore + 2'000'000);
    }
    // Taking the form off offline use gives the space of its tables back too.
    testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
    // Holds for both cases. For the completed one it is the real check, because its 25000 rows
    // were still in the file until this removal.
    EXPECT_LE(std::filesystem::file_size(database), databaseBefore);
    EXPECT_EQ(logSize(), 0u);
    EXPECT_EQ(freePages(), 0);
    testing::await(deleteComponent(manager, form.component()).recover([](const Error&) {}));
    freshServer();
  }
  OfflineDynamicLookupAPIService::setByteLimit(OfflineDynamicLookupAPIService::defaultByteLimit);
}

// When one field of a form cannot be downloaded (an error reply, the form's byte bound, the host
// stopping it), its siblings' tables go with its own, pages still on their way are not stored, and
// the space is given back before the host hears the one end: the files are no larger than before.
TEST_F(OfflineFormServiceTest, OneFieldThatFailsTakesItsSiblingsTablesWithIt) {
  // 15000 options of about 96 bytes per field: 1,440,000 bytes, 960,096 in a first page.
  const std::string wide(90, 'w');
  // Decides how the routes below behave: the third field answers with an error, stops the service,
  // or serves wide pages like the others until the shared byte count is passed.
  enum class Ending { errorReply, byteBound, stopped };
  struct Case {
    const char* name;
    Ending ending;
    std::int64_t byteLimit;
    std::string end;
    // Empty when the host stops the download: that end is reported as "terminated" and carries no
    // error.
    std::optional<Error> error;
  };
  // The byte bound counts for the form as a whole. Each field has about 1.4 million bytes, under
  // 2,500,000, but two of them together are already past it, so a count kept for each field alone
  // would let this case complete.
  const std::vector<Case> cases{
      {"a field's reply is an error", Ending::errorReply, OfflineDynamicLookupAPIService::defaultByteLimit, "failed",
       Error(CommonError::networkError(NetworkError::invalidResponse))},
      // Each field alone is within the bound; together they are past it.
      {"the fields together pass the form's byte bound", Ending::byteBound, 2'500'000, "failed",
       Error(FormError::offlineError("Lookup data exceed 2500000 bytes"))},
      {"the host stops it", Ending::stopped, OfflineDynamicLookupAPIService::defaultByteLimit, "terminated",
       std::nullopt},
  };
  const std::vector<FieldAccessPath> fields{FieldAccessPath::field("Customer"), FieldAccessPath::field("Depot"),
                                            FieldAccessPath::subFormField("Parts", "", "Product")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineDynamicLookupAPIService::setByteLimit(c.byteLimit);
    const Form form = registeredForm(kDownloadLookupFields);
    const std::string displayTable =
        FormAdvanceLookUpDBUitil(form.component(), FieldAccessPath::field("Depot"), "").displayCriteriaTableName();
    auto recorder = std::make_shared<RecordingOfflineDelegate>();
    auto service = std::make_shared<OfflineFormService>(form, recorder);
    // Shared by all three fields. With 15000 options a field has two pages, starting at 0 and at
    // 10001.
    const auto widePage = [wide](const CannedRequest& request) {
      return Reply::text(200, testing::lookupOptionsPage({"Key", "Name"}, 15000, queryNumber(request, "from"),
                                                         queryNumber(request, "limit"), [wide](std::int64_t i) {
                                                           return std::vector<std::string>{"K" + std::to_string(i),
                                                                                           wide};
                                                         }));
    };
    // Customer and Depot store their first pages (each second page is asked for only then); the
    // second pages are answered only once the end is reported, so they arrive after it.
    auto secondPagesAsked = std::make_shared<testing::Latch>(2);
    for (const char* sibling : {"Customer", "Depot"}) {
      // Capturing with [=] copies the case behind the reference and shares ownership of the
      // recorder and the latch, so a handler that is still blocked does not depend on the
      // variables of the loop.
      server->on("GET", optionsPath(sibling), [=](const CannedRequest& request) -> testing::CannedReply {
        // A second page blocks its handler until the end has been reported, which forces the reply
        // to arrive late. In the byte-bound case nothing is held back, because there the pages
        // themselves must bring about the end.
        if (c.ending != Ending::byteBound && queryNumber(request, "from") > 0) {
          secondPagesAsked->countDown();
          recorder->waitForEnd(testing::kWorkTimeout);
        }
        return widePage(request);
      });
    }
    server->on("GET", optionsPath("Parts.Product"), [=](const CannedRequest& request) -> testing::CannedReply {
      if (c.ending == Ending::byteBound) return widePage(request);
      // Holds the third field back until both siblings have stored a page; otherwise the end could
      // come before there was any table to drop and the test would prove nothing.
      secondPagesAsked->waitFor(testing::kWorkTimeout);
      if (c.ending == Ending::stopped) {
        // The stop is asked for before the page is returned, so this reply is valid data that
        // arrives after the stop and must not be stored.
        service->terminate();
        return widePage(request);
      }
      return Reply::json(200, R"({"code":2945,"message":"No access"})");
    });
    reply("GET", displayPath("Depot"), kDisplayFields);
    // Done after the routes are set and right before the start, so the sizes and the page count
    // that follow describe the database with the form registered and no lookup table in it.
    testing::await(manager->reclaimSpace());
    const auto databaseBefore = std::filesystem::file_size(manager->path());
    ASSERT_EQ(logSize(), 0u);
    const std::int64_t schemaPagesBefore = schemaPages();

    service->getDynamicLookupFields();
    ASSERT_TRUE(recorder->waitForEnd(testing::kWorkTimeout));
    // As the host finds the database on the report.
    std::vector<std::string> tablesWhenReported;
    // Collects names instead of counting, so a failure says which table was still there when the
    // host was told.
    for (const auto& path : fields) {
      if (manager->db().tableExists(tableOf(form, path))) tablesWhenReported.push_back(tableOf(form, path));
    }
    if (manager->db().tableExists(displayTable)) tablesWhenReported.push_back(displayTable);
    const auto databaseWhenReported = std::filesystem::file_size(manager->path());
    const auto logWhenReported = logSize();
    const bool registeredWhenReported = registered();
    // SQLite's own list of tables may keep a page it grew by while they existed.
    const auto schemaGrowth =
        static_cast<std::uintmax_t>(std::max<std::int64_t>(0, schemaPages() - schemaPagesBefore)) * pageSize();
    // The second pages held back arrive now and go nowhere.
    for (int round = 0; round < 4; ++round) {
      RecordingOfflineDelegate::drainMainQueue();
      CustomQueue::dispatchQueue().sync([] {});
      // Work that does nothing: waiting for it means waiting until the database has got past what
      // was queued before it.
      testing::await(manager->database().perform([](SQLiteConnection&) {}));
    }

    // A field whose last page was stored before the end may have been reported.
    auto events = recorder->events();
    // Removes however many "field" events there are, since their number depends on timing, and
    // leaves the start and the single end to be compared exactly.
    std::erase(events, "field");
    EXPECT_EQ(events, (std::vector<std::string>{"started 4", c.end}));
    EXPECT_EQ(recorder->errors(), c.error ? std::vector<Error>{*c.error} : std::vector<Error>{});
    EXPECT_EQ(tablesWhenReported, std::vector<std::string>{});
    EXPECT_LE(databaseWhenReported, databaseBefore + schemaGrowth);
    // Keeps the allowance above honest: the list of tables may have grown by one page at the most,
    // so the file cannot keep the space of dropped rows under that name.
    EXPECT_LE(schemaGrowth, pageSize());
    EXPECT_EQ(logWhenReported, 0u);
    EXPECT_FALSE(registeredWhenReported);
    // In the byte-bound case it depends on timing which pages were asked for before the end, so
    // the starts are compared only where the latch fixes them.
    if (c.ending != Ending::byteBound) {
      // Both siblings had stored a page before the end, and neither stored its second.
      EXPECT_EQ(startsAskedFor("Customer"), (std::vector<std::int64_t>{0, 10001}));
      EXPECT_EQ(startsAskedFor("Depot"), (std::vector<std::int64_t>{0, 10001}));
    }
    for (const auto& path : fields) EXPECT_EQ(rowsIn(tableOf(form, path)), -1) << tableOf(form, path);
    EXPECT_FALSE(manager->db().tableExists(displayTable));
    // The ownership records must go together with the tables. A record left behind would name a
    // table that no longer exists.
    for (const auto kind : {detail::GeneratedTableKind::lookupData, detail::GeneratedTableKind::displayCriteria}) {
      EXPECT_TRUE(detail::GeneratedTableOwners::list(manager->db(), kind).empty());
    }
    testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
    freshServer();
  }
  OfflineDynamicLookupAPIService::setByteLimit(OfflineDynamicLookupAPIService::defaultByteLimit);
}

// The start is still reported, with its count of 4, so the host sees a start and an end as in any
// other download. No request may go out, and the form, which holds no entries, loses its
// registration.
TEST_F(OfflineFormServiceTest, TerminatedBeforeItStartsStoresNothingAndReportsOnce) {
  const Form form = registeredForm(kDownloadLookupFields);
  auto service = std::make_shared<OfflineFormService>(form, delegate);
  service->terminate();
  service->getDynamicLookupFields();
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  CustomQueue::dispatchQueue().sync([] {});
  RecordingOfflineDelegate::drainMainQueue();
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"started 4", "terminated"}));
  EXPECT_TRUE(delegate->allOnMainQueue());
  EXPECT_TRUE(server->requests().empty());
  EXPECT_FALSE(registered());
  EXPECT_EQ(service->state(), OfflineFormAPIState::terminate);
}

// The stop falls between request and reply. The replies are complete and readable, so an absent
// table shows that they were discarded and not that they failed.
TEST_F(OfflineFormServiceTest, TerminatedWhilePagesAreOnTheWayStoresNoneOfThem) {
  const Form form = registeredForm(kDownloadLookupFields);
  std::shared_ptr<OfflineFormService> service = std::make_shared<OfflineFormService>(form, delegate);
  // Every field's request is in, then the host asks to stop, then the replies go out.
  testing::Latch allAsked(3);
  testing::Latch stopAsked(1);
  std::atomic<bool> stopped{false};
  for (const char* field : {"Customer", "Depot", "Parts.Product"}) {
    serveOptions(field, 3, [&](std::int64_t) {
      allAsked.countDown();
      allAsked.waitFor(testing::kSettleTimeout);
      // exchange returns the old value, so exactly one handler finds false and calls terminate().
      // The others wait on stopAsked, which opens only after that call has returned, so no options
      // page goes out ahead of the stop.
      if (!stopped.exchange(true)) {
        service->terminate();
        stopAsked.countDown();
      }
      stopAsked.waitFor(testing::kSettleTimeout);
    });
  }
  reply("GET", displayPath("Depot"), kDisplayFields);
  service->getDynamicLookupFields();
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  // Confirms that the situation really came about: all three requests were in. It also matters for
  // lifetime, since the handlers hold references to the latches and the flag of this function.
  ASSERT_TRUE(allAsked.waitFor(testing::kSettleTimeout));
  CustomQueue::dispatchQueue().sync([] {});
  RecordingOfflineDelegate::drainMainQueue();
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"started 4", "terminated"}));
  for (const auto& path : {FieldAccessPath::field("Customer"), FieldAccessPath::field("Depot"),
                           FieldAccessPath::subFormField("Parts", "", "Product")}) {
    EXPECT_EQ(rowsIn(tableOf(form, path)), -1);
  }
  EXPECT_FALSE(registered());
}

// The tables are asserted to exist before the removal; without that, their absence afterwards
// would also be met by a download that stored nothing.
TEST_F(OfflineFormServiceTest, DeletingTheFormsTablesDropsLookupDisplayAndEntryTables) {
  const Form form = registeredForm(kDownloadLookupFields);
  for (const char* field : {"Customer", "Depot", "Parts.Product"}) serveOptions(field, 2);
  reply("GET", displayPath("Depot"), kDisplayFields);
  auto download = std::make_shared<OfflineFormService>(form, delegate);
  download->getDynamicLookupFields();
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  const std::string displayTable =
      FormAdvanceLookUpDBUitil(form.component(), FieldAccessPath::field("Depot"), "").displayCriteriaTableName();
  ASSERT_TRUE(manager->db().tableExists(displayTable));
  ASSERT_TRUE(manager->db().tableExists(testing::kMain));

  // A service made only to remove, without a delegate, as the offline façade makes one.
  testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
  for (const auto& path : {FieldAccessPath::field("Customer"), FieldAccessPath::field("Depot"),
                           FieldAccessPath::subFormField("Parts", "", "Product")}) {
    EXPECT_FALSE(manager->db().tableExists(tableOf(form, path))) << tableOf(form, path);
  }
  EXPECT_FALSE(manager->db().tableExists(displayTable));
  EXPECT_FALSE(manager->db().tableExists(testing::kMain));
  EXPECT_FALSE(manager->db().tableExists(testing::kChild));
}

// The removal must not depend on the form having lookups: the entry tables go as well. Running it
// twice shows that it can be repeated, which the clean-up at the end of other tests relies on.
TEST_F(OfflineFormServiceTest, DeletingTheTablesOfAFormWithoutLookupsDropsItsEntryTables) {
  const Form form = registeredForm({});
  ASSERT_TRUE(manager->db().tableExists(testing::kMain));
  testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
  EXPECT_FALSE(manager->db().tableExists(testing::kMain));
  EXPECT_FALSE(manager->db().tableExists(testing::kChild));
  // Nothing to drop is no failure either.
  testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
}

TEST_F(OfflineFormServiceTest, ATableOfTheLookupsNameThatWasNotMadeForTheFormStays) {
  // Made for another form, or by nobody the library knows: neither is the form's to drop.
  const Form form = registeredForm(kCustomerOnly);
  const std::string table = tableOf(form, FieldAccessPath::field("Customer"));
  // Made with plain SQL, so the table has the name the field would use but no record of an owner.
  // The name alone must not be enough to drop it.
  manager->db().execute("CREATE TABLE " + DynamicLookupTableName::quotedIdentifier(table) + " (Key TEXT)");
  manager->db().execute("INSERT INTO " + DynamicLookupTableName::quotedIdentifier(table) + " VALUES ('kept')");
  // Both ways of dropping are tried, for the one field and for the whole form. Neither fails; each
  // leaves the table and its row alone, while the entry tables of the form are still removed.
  testing::await(OfflineFormService(form, {}).deleteDynamicLookupTable(FieldAccessPath::field("Customer")));
  testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
  EXPECT_EQ(rowsIn(table), 1);
  EXPECT_FALSE(manager->db().tableExists(testing::kMain));
}

TEST_F(OfflineFormServiceTest, AnOlderFolderGivesEachFormOnlyTheDisplayFieldTablesOfItsOwnAdvancedLookups) {
  constexpr std::string_view kAdvancedCustomer = R"json(
    {"type": 12, "link_name": "Customer", "display_name": "Customer", "form_component_id": 40,
     "is_lookup_field": true, "ref_form": "Customers", "ref_application": "crm",
     "enable_advanced_lookup_search": true})json";
  const FieldAccessPath customer = FieldAccessPath::field("Customer");
  // "lead" and "lead_2", both kept offline with their display fields: the names of lead's tables
  // begin those of lead_2's.
  std::vector<Form> forms;
  std::vector<std::string> displayTables;
  // "lead" is a prefix of "lead_2", so matching tables to forms by the beginning of their names
  // would give lead the tables of both. The exact owner of each table is checked below.
  for (const char* link : {"lead", "lead_2"}) {
    const Form form = testing::offlineEntryForm(kAdvancedCustomer, "acme", "crm", link);
    ASSERT_TRUE(testing::await(FormOfflineTable(manager).saveFormMetaForOffline(
        testing::dataOf(testing::offlineEntryReply(kAdvancedCustomer)), form)));
    testing::await(addComponentForOffline(manager, form.component(), "", ""));
    ASSERT_TRUE(testing::await(
        storeDisplayCriteriaJsonOffline(manager, form.component(), customer, testing::dataOf(kDisplayFields), "")));
    forms.push_back(form);
    displayTables.push_back(FormAdvanceLookUpDBUitil(form.component(), customer, "").displayCriteriaTableName());
  }
  // The folder as a version without table owners left it, opened by a configured library.
  manager->db().execute("DROP TABLE om_table_owners");
  // Has to come before createTablesReportingFailure(): assigning owners needs to know the advanced
  // lookups of the stored forms, and this puts that knowledge in place for storage.
  installOfflineFormsIntoStorage();
  testing::await(manager->createTablesReportingFailure());
  // find gives nothing for a table without a record, so it is asserted before its owner is read.
  // Each table must belong to the form it was stored for, not merely to some form.
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const auto owned = detail::GeneratedTableOwners::find(manager->db(), displayTables[i]);
    ASSERT_TRUE(owned) << displayTables[i];
    EXPECT_EQ(owned->owner, detail::TableOwner::form("acme", "crm", forms[i].linkName())) << displayTables[i];
  }

  // lead_2 downloads its display fields again, and removing lead leaves them.
  EXPECT_TRUE(testing::await(
      storeDisplayCriteriaJsonOffline(manager, forms[1].component(), customer, testing::dataOf(kDisplayFields), "")));
  testing::await(OfflineFormService(forms[0], {}).deleteFormRelatedTables());
  EXPECT_FALSE(manager->db().tableExists(displayTables[0]));
  EXPECT_TRUE(manager->db().tableExists(displayTables[1]));
  const Data kept = testing::await(getDisplayCriteriafromDB(manager, forms[1].component(), customer, ""));
  EXPECT_NE(std::string(kept.begin(), kept.end()).find("\"Name\""), std::string::npos);
  // Leaves no function installed for the tests that run after this one in the same process.
  detail::installStoredFormAdvancedLookupFields(nullptr);
}

// Carries the folder from the parent to the child process. Its presence is also what tells the
// child test that it was started on purpose.
constexpr const char* kCrashRootVariable = "OMCORE_LOOKUP_DOWNLOAD_CRASH_ROOT";

// The child's part of the test below: runs only when started by it, in the folder it names.
class OfflineFormServiceCrashChild : public OfflineFormServiceTest {};

TEST_F(OfflineFormServiceCrashChild, DownloadsUntilKilled) {
  const char* root = std::getenv(kCrashRootVariable);
  // In an ordinary run of the whole suite the variable is not set, and the test is skipped instead
  // of killing the test process.
  if (root == nullptr) GTEST_SKIP() << "started by OfflineFormServiceTest only";
  // The fixture has already opened a database in its own folder. Both references to it are let go
  // before the root is changed, so that the next call of shared() opens the one in the parent's
  // folder.
  manager.reset();
  DBManager::setShared(nullptr);
  ASSERT_FALSE(FileLocations::setRoot(root));
  manager = DBManager::shared();
  ASSERT_TRUE(manager->createTables().wait(testing::kSettleTimeout));
  // Once two fields have each stored their first page (each asks for its second only then), the
  // process dies.
  auto firstPagesStored = std::make_shared<testing::Latch>(2);
  for (const char* field : {"Customer", "Parts.Product"}) {
    // Only a request for a second page arrives at the latch, and whoever gets through kills the
    // process. Both fields then have 10001 rows stored and their second pages unanswered, which is
    // the state the parent checks.
    serveOptions(field, 25000, [firstPagesStored](std::int64_t from) {
      if (from > 0 && firstPagesStored->arriveAndWaitFor(testing::kSettleTimeout)) testing::killThisProcess();
    });
  }
  serveOptions("Depot", 3);
  reply("GET", displayPath("Depot"), kDisplayFields);
  auto service = std::make_shared<OfflineFormService>(testing::offlineEntryForm(kDownloadLookupFields), delegate);
  service->getDynamicLookupFields();
  delegate->waitForEnd(testing::kWorkTimeout);
  // Reached only if the process is still alive, so a download that ends or a wait that times out
  // counts as a failure and not as a quiet success.
  FAIL() << "the download ended before the process was killed";
}

// Removing a form finds its lookup tables by their record: those of a download the process died in
// (recorded in the transaction that made them, before their rows), and one a field of an earlier
// definition left, which the stored definition no longer names.
TEST_F(OfflineFormServiceTest, RemovingTheFormDropsEveryLookupTableRecordedAsItsEvenAfterACrash) {
  const Form form = registeredForm(kDownloadLookupFields);
  // An earlier definition of the same form, with a lookup "Region" that the current one lacks. Its
  // table can be found through the ownership record but not through the fields of the form being
  // removed.
  const Form former = testing::offlineEntryForm(R"json(
    {"type": 12, "link_name": "Region", "display_name": "Region", "form_component_id": 42,
     "is_lookup_field": true, "ref_form": "Regions", "ref_application": "crm"})json");
  const FieldAccessPath region = FieldAccessPath::field("Region");
  testing::await(save(manager, former, region, CSVModel{{"Key"}, {{"north"}, {"south"}}}, {}, 0));
  ASSERT_EQ(rowsIn(tableOf(former, region)), 2);
  // The baseline already includes the two rows of "Region", so the size at the end has to come
  // down to it with every lookup table gone.
  testing::await(manager->reclaimSpace());
  const auto databaseBefore = std::filesystem::file_size(manager->path());
  // Lets go of the database before the child opens the same folder.
  manager.reset();
  DBManager::setShared(nullptr);  // the child writes; this process looks afterwards

  // The child's own folders go inside this test's, so that they go with it.
  const auto childTemporary = root.path() / "child";
  std::filesystem::create_directories(childTemporary);
  ASSERT_TRUE(testing::runChildTest("OfflineFormServiceCrashChild.DownloadsUntilKilled",
                                    {std::string(kCrashRootVariable) + "=" + root.path().string(),
                                     "TMPDIR=" + childTemporary.string()}));
  manager = DBManager::shared();
  const FieldAccessPath customer = FieldAccessPath::field("Customer");
  const FieldAccessPath product = FieldAccessPath::subFormField("Parts", "", "Product");
  // Exactly one full page each: what was stored before the kill is kept, and nothing of the second
  // page is there.
  EXPECT_EQ(rowsIn(tableOf(form, customer)), 10001);
  EXPECT_EQ(rowsIn(tableOf(form, product)), 10001);
  // The process died before any end was reached, so nothing took the registration away.
  EXPECT_TRUE(registered());

  testing::await(OfflineFormService(form, {}).deleteFormRelatedTables());
  // Each table name is worked out from the definition that has the field: "Region" from the former
  // one, the rest from the current one. "Depot" is listed too, although the kill may have come
  // before or after its table was made.
  for (const auto& [table, path] : {std::pair{form, customer}, std::pair{form, product},
                                    std::pair{form, FieldAccessPath::field("Depot")}, std::pair{former, region}}) {
    EXPECT_EQ(rowsIn(tableOf(table, path)), -1) << tableOf(table, path);
  }
  for (const auto kind : {detail::GeneratedTableKind::lookupData, detail::GeneratedTableKind::displayCriteria}) {
    EXPECT_TRUE(detail::GeneratedTableOwners::list(manager->db(), kind).empty());
  }
  EXPECT_LE(std::filesystem::file_size(manager->path()), databaseBefore);
  EXPECT_EQ(logSize(), 0u);
}

// Two different situations: a field the form does not have gives an error, since no table name can
// be formed, while a known field whose table was never made is dropped without complaint.
TEST_F(OfflineFormServiceTest, AFieldWithoutATableNameCannotBeDropped) {
  const OfflineFormService service(testing::offlineEntryForm(kCustomerOnly), {});
  EXPECT_EQ(testing::awaitError(service.deleteDynamicLookupTable(FieldAccessPath::field("NoSuchField"))),
            Error(FormError::offlineError("Invalid Table Name")));
  testing::await(service.deleteDynamicLookupTable(FieldAccessPath::field("Customer")));
}

}  // namespace
}  // namespace omcore
