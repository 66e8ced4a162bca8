// The offline façade's catalogue: the cached app list and section lists reduced to what is kept
// offline, and the registry of components kept offline.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/OfflineError.h"
#include "omcore/facade/OMCacheService.h"
#include "omcore/facade/OfflineServices.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/OfflineSyncFixture.h"
#include "testing/SavedReportFixture.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;

// Drives the façade against a real database: a test seeds the cached lists, the registry or the
// older metadata table, calls the façade, then checks the answer or the rows left behind. The
// façade takes no database argument and works on the shared manager, so `manager` has to reach
// that same database for seeded rows to be seen. The listings join two sources, cached JSON
// supplying the content and the registry deciding what stays, so a test of them seeds both unless
// it is about one being absent. The removal tests further down derive from this fixture and also
// check what must survive.
class OfflineCatalogueTest : public testing::StorageTest {
 protected:
  // The base set-up runs first, so the storage environment it prepares is in place before the
  // shared database is opened on it.
  void SetUp() override {
    StorageTest::SetUp();
    manager = openSharedDatabase();
  }

  void cache(const std::string& text, const MetaTableKeys& key) {
    // A failed ASSERT leaves only this helper, not the calling test: the failure is recorded and
    // the test runs on with nothing cached.
    ASSERT_TRUE(manager->updateMeta(testing::dataOf(text), key));
  }
  /// Registers the named component of `app` (workspace, app link name) for offline use.
  void keep(const std::string& workSpace, const std::string& app, const std::string& link) {
    // The helper takes workspace before app, while `FormInfo` takes link name, display name, app,
    // then workspace. The link name doubles as display name, so "stores" is registered as "stores"
    // although the cached section calls it "Stores"; that difference shows later which source a
    // component came from.
    await(OfflineServices::addComponentForOffline(FormInfo(link, link, app, workSpace, {}, {}), "{}", "{}"));
  }

  // Lets a test seed and inspect tables directly, without going through the façade call it is
  // checking.
  std::shared_ptr<DBManager> manager;
};

// Section "sales" holds three components, one of them kept offline; "stock" holds one that is not;
// "empty" holds none.
constexpr const char* kSections = R"({"code":3000,"sections":[
  {"link_name":"sales","display_name":"Sales","is_hidden":"true","icon_details":{"icon_class":"fa fa-chart"},
   "components":[
     {"type":1,"link_name":"order","display_name":"Order"},
     {"type":2,"report_type":5,"link_name":"stores","display_name":"Stores"},
     {"type":1,"link_name":"quote","display_name":"Quote"}]},
  {"link_name":"stock","display_name":"Stock","components":[{"type":1,"link_name":"item","display_name":"Item"}]},
  {"link_name":"empty","display_name":"Empty"}]})";

TEST_F(OfflineCatalogueTest, ASectionKeepsOnlyItsComponentsKeptOfflineUnderItsOwnNameLinkFlagAndIcon) {
  const Application app("acme", "crm");
  cache(kSections, MetaTableKeys::sectionList("acme", "crm", std::nullopt));
  keep("acme", "crm", "stores");
  keep("acme", "crm", "stores");  // a second registration of the same names keeps it once
  keep("acme", "other", "order"); // the same link name in another app is not this one
  keep("beta", "crm", "quote");   // nor in another workspace

  // The unfiltered list, parsed from the same cached text, is the reference for the values that
  // filtering must carry over unchanged.
  const auto cached = OMCacheService::fetchSectionListFromCache(app, std::nullopt);
  ASSERT_TRUE(cached);
  const auto filtered = await(OfflineServices::sectionListAvailableInOffline(app));
  ASSERT_TRUE(filtered);
  // "stock" loses its only component and "empty" never had one, so both are dropped and only
  // "sales" is left of three.
  ASSERT_EQ(filtered->sections().size(), 1u);
  const Section& sales = filtered->sections()[0];
  const Section& original = cached->sections()[0];
  EXPECT_EQ(sales.sectionName(), original.sectionName());
  EXPECT_EQ(sales.sectionLinkName(), "sales");
  EXPECT_TRUE(sales.isHidden());
  ASSERT_NE(sales.icon().getIf<ComponentIcon::Case::iconClass>(), nullptr);
  EXPECT_EQ(*sales.icon().getIf<ComponentIcon::Case::iconClass>(), "fa fa-chart");
  // Of order, stores and quote only "stores" matches on workspace, app and link name together:
  // "order" was kept under app "other" and "quote" under workspace "beta". The double registration
  // of "stores" must not list it twice.
  ASSERT_EQ(sales.components().size(), 1u);
  EXPECT_EQ(sales.components()[0].componentLinkName(), "stores");
  // The section's own component, not the registry's.
  EXPECT_EQ(sales.components()[0].displayName(), "Stores");
  // "stores" is at index 1 of the cached section but at index 0 after filtering. It was registered
  // through a `FormInfo` while the section gives it type 2, so equal types show that the cached
  // component was passed through.
  EXPECT_EQ(sales.components()[0].type(), original.components()[1].type());
  EXPECT_EQ(filtered->application, cached->application);
  EXPECT_EQ(filtered->isConnectionReferenced, cached->isConnectionReferenced);
}

TEST_F(OfflineCatalogueTest, AWholeSectionKeptComesBackWholeInTheCachedOrder) {
  const Application app("acme", "crm");
  cache(kSections, MetaTableKeys::sectionList("acme", "crm", std::nullopt));
  // The registration order deliberately differs from the cached one (quote, order, stores against
  // order, stores, quote), so a result built by walking the registry would fail the order check
  // below.
  for (const char* link : {"item", "quote", "order", "stores"}) keep("acme", "crm", link);
  const auto filtered = await(OfflineServices::sectionListAvailableInOffline(app));
  ASSERT_TRUE(filtered);
  // Two of three sections, because "empty" is dropped even when all the listed components are
  // kept.
  ASSERT_EQ(filtered->sections().size(), 2u);
  EXPECT_EQ(filtered->sections()[0].sectionLinkName(), "sales");
  EXPECT_EQ(filtered->sections()[1].sectionLinkName(), "stock");
  std::vector<std::string> links;
  for (const auto& component : filtered->sections()[0].components()) links.push_back(component.componentLinkName());
  EXPECT_EQ(links, (std::vector<std::string>{"order", "stores", "quote"}));
}

constexpr const char* kApps = R"({"code":3000,"applications":[
    {"link_name":"crm","workspace_name":"acme","application_name":"CRM"},
    {"link_name":"crm","workspace_name":"beta","application_name":"Beta CRM"},
    {"link_name":"hr","workspace_name":"acme"}]})";

TEST_F(OfflineCatalogueTest, AnAppLinkNameInTwoWorkspacesKeepsOnlyTheAppOfTheRegisteredWorkspace) {
  cache(kApps, MetaTableKeys::application());
  // The app list knows nothing of "lead"; any one registered component is enough to keep its app.
  // Two cached apps are called "crm", so matching on the link name alone would return both, and
  // matching on the workspace alone is ruled out by the other listings' tests.
  keep("beta", "crm", "lead");
  const auto apps = await(OfflineServices::applicationsAvailableInOffline());
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->applications.size(), 1u);
  EXPECT_EQ(apps->applications[0].workSpaceName(), "beta");
  EXPECT_EQ(apps->applications[0].appDisplayName(), "Beta CRM");
  const auto all = OMCacheService::fetchAppListFromCache(std::nullopt);
  ASSERT_TRUE(all);
  // List-wide values are not tied to a single app and have to survive the reduction, hence the
  // comparison with the unfiltered list.
  EXPECT_EQ(apps->isSuperAdmin, all->isSuperAdmin);
  EXPECT_EQ(apps->defaultWorkSpace, all->defaultWorkSpace);
}

TEST_F(OfflineCatalogueTest, WithNothingKeptTheListsAreEmptyAndWithNothingCachedThereAreNone) {
  const Application app("acme", "crm");
  // These two calls must come before anything is cached. No cached list gives no value at all,
  // which a caller can tell apart from the empty list checked further down.
  EXPECT_EQ(await(OfflineServices::applicationsAvailableInOffline()), std::nullopt);
  EXPECT_FALSE(await(OfflineServices::sectionListAvailableInOffline(app)).has_value());

  cache(kApps, MetaTableKeys::application());
  cache(kSections, MetaTableKeys::sectionList("acme", "crm", std::nullopt));
  const auto apps = await(OfflineServices::applicationsAvailableInOffline());
  // Stops the test here if there is no list, since the next line dereferences the optional.
  ASSERT_TRUE(apps);
  EXPECT_TRUE(apps->applications.empty());
  const auto sections = await(OfflineServices::sectionListAvailableInOffline(app));
  ASSERT_TRUE(sections);
  EXPECT_TRUE(sections->sections().empty());
}

TEST_F(OfflineCatalogueTest, ARegistryThatCannotBeReadRejectsTheListings) {
  cache(kApps, MetaTableKeys::application());
  cache(kSections, MetaTableKeys::sectionList("acme", "crm", std::nullopt));
  // Both lists are cached first so that the missing registry table is the only possible cause of
  // failure. An unreadable registry has to reject, not pass for one in which nothing is kept.
  manager->db().execute("DROP TABLE om_offline_component");
  EXPECT_TRUE(awaitError(OfflineServices::componentsAvailableInOffline()));
  EXPECT_TRUE(awaitError(OfflineServices::applicationsAvailableInOffline()));
  EXPECT_TRUE(awaitError(OfflineServices::sectionListAvailableInOffline(Application("acme", "crm"))));
}

TEST_F(OfflineCatalogueTest, TheRegistryIsListedPerAppAndTidied) {
  keep("acme", "crm", "lead");
  keep("acme", "crm", "deal");
  keep("acme", "hr", "leave");
  std::vector<std::string> links;
  for (const auto& component : await(OfflineServices::getOfflineComponents(Application("acme", "crm")))) {
    links.push_back(component.linkName());
  }
  // Sorted because this test is about which components belong to the app, not about the order they
  // are returned in.
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"deal", "lead"}));
  EXPECT_EQ(await(OfflineServices::getAllOfflineComponents()).size(), 3u);
  // The three registrations were added moments ago, well inside the 24 hours after which one
  // counts as unsynced.
  EXPECT_TRUE(await(OfflineServices::getUnsyncedOfflineComponents()).empty());
  EXPECT_EQ(await(OfflineServices::componentsAvailableInOffline()).size(), 3u);

  // A freshly built component with the same names is enough: the registration is found by its
  // names, not by an id or by the object that created it.
  await(OfflineServices::deleteComponent(FormInfo("deal", "deal", std::string("crm"), std::string("acme"), {}, {})));
  EXPECT_EQ(await(OfflineServices::getAllOfflineComponents()).size(), 2u);
}

TEST_F(OfflineCatalogueTest, MigrationRegistersTheComponentsOfTheOlderTable) {
  // Run first with the older table empty, to show that migration invents no registrations.
  await(OfflineServices::migrateAllOfflineComponents());
  EXPECT_TRUE(await(OfflineServices::getAllOfflineComponents()).empty());

  const FormInfo lead("lead", "Lead", std::string("crm"), std::string("acme"), {}, {});
  // Writes straight to the older table, leaving the registry alone; this is the state that
  // migration has to pick up.
  insert(OfflineComponentMetaTable(), manager->db(), testing::dataOf("{}"), lead);
  await(OfflineServices::migrateAllOfflineComponents());
  const auto registered = await(OfflineServices::getAllOfflineComponents());
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].linkName(), "lead");
  EXPECT_EQ(registered[0].workSpaceName(), "acme");
  EXPECT_TRUE(registered[0].isOfflineCaptable());
  EXPECT_EQ(registered[0].uiJson(), "");
  // True because of the row inserted above, not because of the migration: the check looks for a
  // stored meta row, and it answers for a form as well as for a report.
  EXPECT_TRUE(OfflineServices::isReportSavedInOffline(lead));
  EXPECT_FALSE(OfflineServices::isReportSavedInOffline(
      FormInfo("never", "Never", std::string("crm"), std::string("acme"), {}, {})));
}

TEST_F(OfflineCatalogueTest, MigrationLeavesEveryExistingRegistrationAsItWasAndAddsOnlyTheMissingOnes) {
  // "lead" is registered with the host's UI text and the download's meta, marked not offline
  // capable, last refreshed long ago; "quote" and a report of the same names as "lead" are only in
  // the older table.
  const FormInfo lead("lead", "Lead", std::string("crm"), std::string("acme"), {}, {});
  const FormInfo quote("quote", "Quote", std::string("crm"), std::string("acme"), {}, {});
  // Shares link name, app and workspace with `lead` and differs in type, to check that migration
  // treats the names as already registered and adds no second row.
  const ReportInfo leadReport(std::nullopt, std::string("acme"), std::string("crm"), "lead", ComponentType::report,
                              std::nullopt, std::nullopt, false, std::nullopt);
  await(OfflineServices::addComponentForOffline(lead, R"({"tile":"blue"})", R"({"meta":{"fields":[]}})"));
  // Together with the backdated sync time below, this gives the row values that a fresh
  // registration would not have, so a migration that overwrote it could not go unnoticed.
  await(updateComponentAsNotOfflineCapable(manager, lead));
  manager->db().execute("UPDATE om_offline_component SET last_sync_time = '1000.5' WHERE link_name = 'lead'");
  // The report goes in ahead of `lead`, so the clash of names is present alongside the form's own
  // row. Pointers to the base type let one loop handle both component classes.
  for (const ComponentProtocol* component : std::vector<const ComponentProtocol*>{&leadReport, &lead, &quote}) {
    insert(OfflineComponentMetaTable(), manager->db(), testing::dataOf("{}"), *component);
  }
  const auto rowsOf = [this](const std::string& link) {
    // Link name alone is a sufficient filter here because the whole test stays within one app of
    // one workspace.
    return manager->db().query("SELECT * FROM om_offline_component WHERE link_name = ?", {link});
  };
  const auto before = rowsOf("lead");
  // Without this, comparing two empty results after the migration would pass and prove nothing.
  ASSERT_EQ(before.size(), 1u);

  await(OfflineServices::migrateAllOfflineComponents());
  // Compares whole rows, id included, so deleting the row and inserting it again under a new id
  // would fail too.
  EXPECT_EQ(rowsOf("lead"), before);
  const auto added = rowsOf("quote");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].get<std::int64_t>("is_offline_capable"), 1);
  EXPECT_EQ(added[0].get<Data>("ui_json"), Data());
  EXPECT_EQ(added[0].get<Data>("meta_json"), Data());

  // A second migration finds everything registered and changes nothing.
  const auto all = manager->db().query("SELECT * FROM om_offline_component ORDER BY id");
  await(OfflineServices::migrateAllOfflineComponents());
  EXPECT_EQ(manager->db().query("SELECT * FROM om_offline_component ORDER BY id"), all);
}

TEST_F(OfflineCatalogueTest, MigrationOfAnEmptyOlderTableFulfilsAtOnceWithoutWriting) {
  keep("acme", "crm", "lead");
  const auto changes = [this] {
    return await(manager->database().perform([](SQLiteConnection& connection) {
      // SQLite's `total_changes()` counts the rows inserted, updated or deleted through a
      // connection since it was opened. The absolute number means nothing here; only the
      // difference between two readings does.
      return connection.query("SELECT total_changes() AS n").at(0).get<std::int64_t>("n");
    }));
  };
  const std::int64_t before = changes();
  const Promise<void> migrated = OfflineServices::migrateAllOfflineComponents();
  // Checked before `await`, which would otherwise hide a promise that is fulfilled only later.
  EXPECT_TRUE(migrated.isFulfilled());
  await(migrated);
  // Stricter than comparing contents: rewriting a row with identical values would still raise the
  // counter.
  EXPECT_EQ(changes(), before);
  EXPECT_EQ(await(OfflineServices::getAllOfflineComponents()).size(), 1u);
}

// ------------------------------------------------------------------------------------------------
// Removing what is kept offline

class OfflineRemovalTest : public OfflineCatalogueTest {
 protected:
  // Returns the registry's own entry, because removal takes an `OfflineComponent` and not the
  // `FormInfo` that was registered.
  OfflineComponent registered(const std::string& link) {
    for (const OfflineComponent& component : await(OfflineServices::getAllOfflineComponents())) {
      if (component.linkName() == link) return component;
    }
    // ADD_FAILURE is used because the ASSERT macros need a function returning void.
    ADD_FAILURE() << "not registered: " << link;
    return await(OfflineServices::getAllOfflineComponents()).front();
  }
  bool isRegistered(const std::string& link) {
    for (const OfflineComponent& component : await(OfflineServices::getAllOfflineComponents())) {
      if (component.linkName() == link) return true;
    }
    return false;
  }
};

TEST_F(OfflineRemovalTest, AFormWithoutStoredMetaIsNotRemovedAndNothingOfItIsDeleted) {
  keep("acme", "crm", "ghost");
  // Made by hand under the workspace_app_link name, so there is a table that could wrongly be
  // dropped.
  manager->db().execute("CREATE TABLE acme_crm_ghost (om_record_id TEXT PRIMARY KEY NOT NULL)");
  const auto error = awaitError(OfflineServices::deleteComponentFromOffline(registered("ghost")));
  ASSERT_TRUE(error && error->is<OfflineError>()) << testing::describe(error);
  // Opening the stored definition is the first step of removing a form. `keep` stored none, so the
  // removal stops there, before any table or registration is touched.
  EXPECT_EQ(error->as<OfflineError>(), OfflineError::noRecordFound);
  EXPECT_TRUE(isRegistered("ghost"));
  EXPECT_TRUE(manager->db().tableExists("acme_crm_ghost"));
}

TEST_F(OfflineRemovalTest, AFormGoesWithItsEntriesAndRegistrationOnceTheTablesAreDropped) {
  const Form form = testing::saveOfflineEntryForm(manager);
  await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, "kept")));
  keep("acme", "crm", "lead");
  keep("acme", "crm", "deal");
  // One form although two components are registered: this listing goes by stored definitions, and
  // "deal" has only a registration.
  ASSERT_EQ(await(OfflineServices::fetchAvailableOfflineForms()).size(), 1U);
  await(OfflineServices::deleteComponentFromOffline(registered("lead")));
  EXPECT_FALSE(isRegistered("lead"));
  EXPECT_TRUE(isRegistered("deal"));
  EXPECT_FALSE(manager->db().tableExists(testing::kMain));
  EXPECT_FALSE(manager->db().tableExists(testing::kChild));
  // Dropping the entry tables is not enough, since an entry also has a status row in this shared
  // table.
  EXPECT_EQ(manager->db().count("om_offline_record_action"), 0);
  // Its stored definition went too: it is neither listed as available nor registered again by a
  // migration, and removing it once more finds nothing to open.
  EXPECT_TRUE(await(OfflineServices::fetchAvailableOfflineForms()).empty());
  // Migration reads the table that holds the definitions, so a definition left behind would bring
  // "lead" back into the registry.
  await(OfflineServices::migrateAllOfflineComponents());
  EXPECT_FALSE(isRegistered("lead"));
  EXPECT_THROW(await(OfflineServices::fetchOfflineForm(form.component())), Error);
}

TEST_F(OfflineRemovalTest, AReportIsRemovedWhenItsDataMetaAndRegistrationHaveAllGone) {
  const auto kept = testing::savedReportComponent("acme", "crm", "orders");
  const ComponentProtocol& report = *kept;
  keep("acme", "crm", "lead");
  await(OfflineServices::addComponentForOffline(report, "{}", "{}"));
  // Its meta and its records, stored as the download stores them.
  auto list = testing::keptListReport(manager, kept);
  ASSERT_TRUE(list);
  list->records = {testing::savedRecord(*list, "r1", {{"status", "open"}})};
  ASSERT_TRUE(await(saveReport(manager, *list)));
  const std::string records = OfflineReportHandler::tableName(report);
  // Shows that the record table exists and is filled, which gives the later check for its absence
  // a meaning.
  ASSERT_EQ(manager->db().count(records), 1);
  ASSERT_TRUE(OfflineServices::isReportSavedInOffline(report));

  // Fetched before the removal and held in a copy, because the second removal below needs it when
  // the registry no longer has it.
  const OfflineComponent registration = registered("orders");
  // The type selects the route: a report loses its registration and saved data, while other kinds
  // go through opening a stored form definition.
  ASSERT_EQ(registration.type(), ComponentType::report);
  await(OfflineServices::deleteComponentFromOffline(registration));
  // Everything is gone when the promise fulfils.
  EXPECT_FALSE(isRegistered("orders"));
  EXPECT_FALSE(OfflineServices::isReportSavedInOffline(report));
  EXPECT_FALSE(manager->db().tableExists(records));
  EXPECT_TRUE(isRegistered("lead"));

  // Removing it again finds nothing left to remove, which is no failure.
  EXPECT_NO_THROW(await(OfflineServices::deleteComponentFromOffline(registration)));
}

}  // namespace
}  // namespace omcore
