// Entries of the sample platform's Site_Visit_Offline stored offline and synchronised against it: bulk
// submits of ten, one "result" element per "data" object, media uploaded first.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineRecordActions.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/platform/UserDefaults.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/OfflineSyncFixture.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

using ::omcore::testing::await;

// Stores form entries in the local offline table, runs the sync against the test's server, then
// compares what the server saved and answered with the rows still in the table. SetUp fetches the
// form and saves its metadata; store() builds entries from that form, so it relies on SetUp having
// run. Both tests keep one order: store, run the sync once, then assert. An accepted entry appears
// on the server and leaves the table, while a refused one stays with its error recorded.
constexpr const char* kSubmitLine = "POST /api/v2/northwind/field-service/form/Site_Visit_Offline -> 200";

class SamplePlatformOfflineSyncTest : public SamplePlatformFormTest {
 protected:
  void SetUp() override {
    SamplePlatformFormTest::SetUp();
    UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("field-service", "northwind"), PropertyValue(true));
    manager = DBManager::shared();
    const FormInfo info("Site_Visit_Offline", "Site Visit (offline)", "field-service", "northwind", std::nullopt, std::nullopt);
    form = delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(info, std::move(done)); }).alteredForm;
    std::ifstream in(SamplePlatformServer::defaultDataDirectory() /
                         "apps/northwind/field-service/forms/Site_Visit_Offline/meta.json",
                     std::ios::binary);
    // The empty braces make the end-of-stream iterator, so the whole file is read. A file that
    // cannot be opened yields an empty string here, not an error.
    const std::string meta((std::istreambuf_iterator<char>(in)), {});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a form
    // that cannot be stored.
    ASSERT_TRUE(form.isOfflineCapable());
    ASSERT_TRUE(await(FormOfflineTable(manager).saveFormMetaForOffline(Data(meta.begin(), meta.end()), form)));
  }

  Form with(Form entry, const std::string& linkName, const InputValues& value) {
    return ::omcore::testing::offlineEntryWith(std::move(entry), linkName, value);
  }
  // Returns the id that insertRecord delivers, which the refusal test later uses to look up the
  // error. An empty technician leaves the field as fetched instead of setting it to an empty text.
  std::string store(const std::string& technician, const std::string& title, bool withMedia = false,
                    std::optional<Location> location = {}) {
    Form entry = with(form, "Title", InputValues::textFieldValue(title));
    if (!technician.empty()) entry = with(entry, "Technician", InputValues::textFieldValue(technician));
    if (withMedia) entry = ::omcore::testing::siteVisitWithMedia(entry, "jpeg-bytes", "site.jpg", "pdf-bytes", "report.pdf");
    entry.geoLocation = location;
    return await(FormOfflineTable(manager).insertRecord(entry));
  }
  std::vector<nlohmann::ordered_json> saved() { return server->savedRecords("northwind", "field-service", "Site_Visit_Offline"); }
  // Compares whole lines, so a submit answered with any status other than 200 is not counted.
  std::size_t submits() {
    const auto lines = answered();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), std::string(kSubmitLine)));
  }
  std::int64_t stored() { return manager->db().count("northwind_field--service_Site-_Visit-_Offline"); }

  std::shared_ptr<DBManager> manager;
  Form form;
};

// Groups of ten turn 25 entries into 10 + 10 + 5, hence three submits.
TEST_F(SamplePlatformOfflineSyncTest, TwentyFiveEntriesGoInSubmitsOfTenTenAndFive) {
  for (int i = 0; i < 25; ++i) store("Sam", "visit " + std::to_string(i), false, i == 0 ? std::optional(Location{51.5, -0.1, {}, {}, {}}) : std::nullopt);
  ::omcore::testing::runSync(manager);
  EXPECT_EQ(submits(), 3u);
  const auto records = saved();
  ASSERT_EQ(records.size(), 25u);
  // With 25 records and 25 distinct titles, each entry arrived exactly once: a repeated one would
  // leave the set smaller than the record count.
  std::set<std::string> titles;
  for (const auto& record : records) {
    titles.insert(record.value("Title", ""));
    EXPECT_EQ(record.value("Technician", ""), "Sam");
  }
  EXPECT_EQ(titles.size(), 25u);
  // Only "visit 0" was stored with a location, so it is found by title and not by its place in the
  // list.
  const auto located = std::find_if(records.begin(), records.end(),
                                    [](const auto& record) { return record.value("Title", "") == "visit 0"; });
  ASSERT_NE(located, records.end());
  EXPECT_TRUE(located->contains("omgeo_location")) << located->dump();
  EXPECT_EQ(stored(), 0);
}

// Both entries fit in one group, so this shows that results apply per entry: the refusal of one
// neither holds back the other nor removes the refused row.
TEST_F(SamplePlatformOfflineSyncTest, AMissingTechnicianIsRefusedWithItsFieldErrorAndKept) {
  const std::string good = store("Sam", "fine", true);
  const std::string refused = store("", "no technician");
  ::omcore::testing::runSync(manager);
  const auto records = saved();
  // Fatal because the checks below index records[0].
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value("Title", ""), "fine");
  // The media went first: the record names the uploaded files.
  EXPECT_NE(records[0]["Photo"].dump().find("/sharedBy/appLinkName/viewLinkName/fieldName/image/"), std::string::npos)
      << records[0].dump();
  EXPECT_NE(records[0]["Checks"].dump().find("Door"), std::string::npos) << records[0].dump();
  EXPECT_EQ(stored(), 1);
  // The error is read back from the database under the refused entry's id, so it must have been
  // written there during the sync.
  const auto failure = fetchErrorMessage(OfflineRecordActionTable(), manager->db(), refused);
  ASSERT_TRUE(failure);
  ASSERT_EQ(failure->fieldErrors().size(), 1u);
  EXPECT_EQ(failure->fieldErrors()[0].fieldAccessPath, FieldAccessPath::field("Technician"));
  EXPECT_EQ(failure->fieldErrors()[0].errorMessage, "Enter a value for Technician");
  (void)good;
}

}  // namespace
}  // namespace omcore::tools
