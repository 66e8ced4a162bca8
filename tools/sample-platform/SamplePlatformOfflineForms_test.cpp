// Forms of the sample platform made available offline through the form façade: Site_Visit_Offline
// with its lookup data (25,000 generated customers in three pages, the advanced-lookup sites with
// their display fields), and Site_Visit, whose on-load script keeps it online.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/lookup/AdvancedLookupLocalSearch.h"
#include "omcore/offline/OfflineFormService.h"
#include "omcore/platform/UserDefaults.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/RecordingOfflineDelegate.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

using ::omcore::testing::RecordingOfflineDelegate;

// Makes sample forms available offline and checks what reaches the local database, the delegate
// and the list of offline components. SetUp turns on the offline flag of the application before a
// test fetches, then keeps the shared DBManager for looking into the stored tables. The fetch
// overload used here delivers an OfflineFormService, while the progress of the lookup download is
// followed through the recording delegate. One test waits for that download and counts its rows
// and requests; the other expects a refusal that leaves nothing registered.
class SamplePlatformOfflineFormsTest : public SamplePlatformFormTest {
 protected:
  void SetUp() override {
    SamplePlatformFormTest::SetUp();
    UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("field-service", "northwind"), PropertyValue(true));
    manager = DBManager::shared();
  }

  // Returns -1 when the field has no table name or the table does not exist, so a missing table is
  // told apart from an empty one, which gives 0.
  std::int64_t rowsOf(const Form& form, const FieldAccessPath& path) {
    const auto table = DynamicLookupTableName::forField(form, path);
    return table && manager->db().tableExists(*table) ? manager->db().count(*table) : -1;
  }

  std::shared_ptr<DBManager> manager;
  std::shared_ptr<RecordingOfflineDelegate> delegate = std::make_shared<RecordingOfflineDelegate>();
};

TEST_F(SamplePlatformOfflineFormsTest, SiteVisitOfflineIsKeptWithEveryCustomerAndSite) {
  const FormInfo info("Site_Visit_Offline", "Site Visit (offline)", "field-service", "northwind", std::nullopt,
                      std::nullopt);
  const auto service = delivered<std::shared_ptr<OfflineFormService>>(
      [&](auto done) { OMFormAPIService::fetch(info, std::string("{}"), delegate, std::move(done)); });
  // Receiving the service is not taken as the end of the download: the test waits for the
  // delegate's end, then drains the main queue before it compares the recorded events.
  ASSERT_TRUE(delegate->waitForEnd(::omcore::testing::kWorkTimeout));
  RecordingOfflineDelegate::drainMainQueue();

  // Site counts twice: its options and its display fields.
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"started 3", "field", "field", "completed"}));
  const Form& form = service->form();
  EXPECT_EQ(rowsOf(form, FieldAccessPath::field("Customer")), 25000);
  EXPECT_EQ(rowsOf(form, FieldAccessPath::field("Site")), 3);
  const auto customers = DynamicLookupTableName::forField(form, FieldAccessPath::field("Customer"));
  ASSERT_TRUE(customers);
  // Key C25000 lies beyond 20002, so finding it shows that the third page was stored as well. The
  // table name is quoted into the text because SQL cannot bind an identifier as a parameter; the
  // key is bound.
  const auto last = manager->db().query("SELECT Customer_Name FROM " +
                                        DynamicLookupTableName::quotedIdentifier(*customers) +
                                        " WHERE Key = ?", {SQLValue(std::string("C25000"))});
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last.front().get<std::string>("Customer_Name"), "Customer 25000");

  // Three pages (from 0, 10001 and 20002) that neither overlap nor leave a gap.
  const auto lines = answered();
  const std::string page = "GET /api/v2/northwind/field-service/form/Site_Visit_Offline/field/Customer/getalloptions";
  // rfind with position 0 matches at the start of the line alone, so whatever follows the path,
  // such as the status, does not affect the count.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(page, 0) == 0; }),
            3);
  // Together with the row count of 25000 above, 25000 distinct keys mean that no customer was
  // stored twice where pages meet.
  const auto distinct = manager->db().query("SELECT COUNT(DISTINCT Key) AS n FROM " +
                                            DynamicLookupTableName::quotedIdentifier(*customers));
  EXPECT_EQ(distinct.at(0).get<std::int64_t>("n"), 25000);
  const Data displayFields = ::omcore::testing::await(
      getDisplayCriteriafromDB(manager, form.component(), FieldAccessPath::field("Site"), ""));
  EXPECT_FALSE(displayFields.empty());
  const auto registered = ::omcore::testing::await(getAllOfflineComponents(manager));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered.front().linkName(), "Site_Visit_Offline");
}

TEST_F(SamplePlatformOfflineFormsTest, SiteVisitWithItsOnLoadScriptIsNotKeptOffline) {
  const FormInfo info("Site_Visit", "Site Visit", "field-service", "northwind", std::nullopt, std::nullopt);
  auto delivery = ::omcore::testing::deliver<std::shared_ptr<OfflineFormService>>(
      [&](auto done) { OMFormAPIService::fetch(info, std::nullopt, delegate, std::move(done)); });
  // The refusal must come before any offline work shows: no component is registered and the
  // delegate has heard no event, not even a start.
  EXPECT_EQ(delivery.result.error(), std::optional<Error>(FormError::notOfflineCapable()));
  EXPECT_TRUE(::omcore::testing::await(getAllOfflineComponents(manager)).empty());
  EXPECT_TRUE(delegate->events().empty());
}

}  // namespace
}  // namespace omcore::tools
