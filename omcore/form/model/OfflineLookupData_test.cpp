/*
 * Stores pages in a real database and reads the tables back with SQL, so column types, padding,
 * dates, replacement, failures and ordering are checked as they were stored. The fixture pins the
 * locale and time zone, builds a small form and turns stored values into tagged texts that can be
 * compared. A form has to be registered before its pages can be stored, so tests do that first.
 * The date text is also checked on its own, without a database.
 */
#include "omcore/form/model/OfflineLookupData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/TimeZone.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/Locale.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/Latch.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
using Rows = std::vector<std::vector<std::string>>;

class OfflineLookupDataTest : public testing::StorageTest {
 protected:
  // Dates are read with the current locale and time zone, so both are fixed here; under UTC
  // "02-01-1970" is 86400 seconds on whatever machine runs the test.
  void SetUp() override {
    StorageTest::SetUp();
    Locale::setCurrent(Locale("en_US"));
    TimeZone::setCurrent(TimeZone::fromIdentifier("UTC"));
    manager = openSharedDatabase();
  }
  // The locale and time zone are set outside the fixture object and would outlast it, so they are
  // cleared to keep them from reaching later tests.
  void TearDown() override {
    Locale::setCurrent(std::nullopt);
    TimeZone::setCurrent(std::nullopt);
    StorageTest::TearDown();
  }

  // Forms built with different links keep the same two fields and ids, which lets a test make two
  // forms that claim one "city" table. The day-first date format makes "02-01-1970" the second of
  // January.
  static Form lookupForm(std::string formLink = "orders") {
    FormSettings settings;
    settings.dateFormat = "dd-MM-yyyy";
    NumberField city(FieldBase{.fieldType = FieldType::number, .linkName = "city", .formCompId = 42});
    NumberField shop(FieldBase{.fieldType = FieldType::number, .linkName = "shop", .formCompId = 43});
    return Form("ws1", "app1", std::move(formLink), {Field(city), Field(shop)}, settings);
  }
  void registerForm(const Form& form) {
    await(manager->replaceOfflineRegistration(
        OfflineComponentRegistration{form.workSpaceName, form.appLinkName, std::nullopt, form.linkName(), "Orders", 1, "ui", "{}"}));
  }
  // The optional is read without a check, so `field` must name a field that has a table name;
  // "missing", used in a failure case below, would not do.
  static std::string tableOf(const Form& form, const char* field) {
    return *DynamicLookupTableName::forField(form, FieldAccessPath::field(field));
  }
  // Every row of the table as texts, in insertion order; nothing when there is no such table.
  std::optional<Rows> storedRows(const std::string& table) {
    if (!manager->db().tableExists(table)) return std::nullopt;
    Rows rows;
    // A table name cannot be bound as a parameter, so it is quoted and joined into the statement.
    for (const auto& row : manager->db().query("SELECT * FROM " + DynamicLookupTableName::quotedIdentifier(table) + " ORDER BY rowid")) {
      auto& texts = rows.emplace_back();
      for (const auto& [column, value] : row.entries()) {
        if (const auto* text = std::get_if<std::string>(&value)) {
          texts.push_back(*text);
        } else if (const auto* real = std::get_if<double>(&value)) {
          // The prefix keeps a number apart from a text with the same digits: 9.5 becomes
          // "real:9.500000", as `std::to_string` writes six decimals, while the text "9.5" stays
          // bare.
          texts.push_back("real:" + std::to_string(*real));
        } else {
          texts.push_back(std::string("other:") + sqlStorageClassName(value));
        }
      }
    }
    return rows;
  }

  // "Key" and "Extra" are left out on purpose of these details, so pages using them also cover
  // headers that fall back to TEXT.
  static const LookupFieldDetails& exampleDetails() {
    static const LookupFieldDetails details{{"Price", CriteriaDetails{FieldType::currency}},
                                            {"When", CriteriaDetails{FieldType::date}}};
    return details;
  }

  std::shared_ptr<DBManager> manager;
};

TEST_F(OfflineLookupDataTest, StoresTheExamplePageWithTypesDatesPaddingAndCutting) {
  const Form form = lookupForm();
  registerForm(form);
  // The first row fits the four headers, the second is padded with three empty values, and the
  // third loses "cut" and keeps "bad" because it is no date.
  const CSVModel page{{"Key", "Price", "When", "Extra"},
                      {{"k1", "9.5", "02-01-1970", "007"}, {"k2"}, {"k3", "1", "bad", "x", "cut"}}};
  await(save(manager, form, FieldAccessPath::field("city"), page, exampleDetails(), 0));

  const std::string table = tableOf(form, "city");
  std::vector<std::pair<std::string, std::string>> declared;
  for (const auto& row : manager->db().query("SELECT name, type FROM pragma_table_info(?)", {table})) {
    declared.emplace_back(row.get<std::string>("name"), row.get<std::string>("type"));
  }
  EXPECT_EQ(declared, (std::vector<std::pair<std::string, std::string>>{
                          {"Key", "TEXT"}, {"Price", "REAL"}, {"When", "TEXT"}, {"Extra", "TEXT"}}));
  // SQLite converts number-like text in a REAL column, so "9.5" and "1" come back as reals, while
  // the padded "" stays text there.
  EXPECT_EQ(storedRows(table), (Rows{{"k1", "real:9.500000", "86400.0", "007"},
                                     {"k2", "", "", ""},
                                     {"k3", "real:1.000000", "bad", "x"}}));
  const auto side = manager->db().query("SELECT id, table_name, type FROM offline_app_tables");
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0].get<std::string>("table_name"), table);
  EXPECT_EQ(side[0].get<std::string>("type"), "dynamic_lookup");
  EXPECT_EQ(side[0].get<std::int64_t>("id"), await(manager->getOfflineCompoentId("ws1", "app1", "orders")));
}

TEST_F(OfflineLookupDataTest, ThreeHeaderPageOfACurrencyAndADateField) {
  const Form form = lookupForm();
  registerForm(form);
  // "007" sits in a TEXT column and keeps its zeros, and "bad" under the currency header stays
  // text because it cannot be converted. The epoch day itself must give "0.0", not an empty value.
  const CSVModel page{{"Key", "Price", "When"},
                      {{"k1", "9.5", "02-01-1970"}, {"007", "bad", "bad"}, {"k2"}, {"k3", "1", "01-01-1970", "cut"}}};
  await(save(manager, form, FieldAccessPath::field("shop"), page, exampleDetails(), 0));
  const std::string table = tableOf(form, "shop");
  std::vector<std::pair<std::string, std::string>> declared;
  for (const auto& row : manager->db().query("SELECT name, type FROM pragma_table_info(?)", {table})) {
    declared.emplace_back(row.get<std::string>("name"), row.get<std::string>("type"));
  }
  EXPECT_EQ(declared, (std::vector<std::pair<std::string, std::string>>{{"Key", "TEXT"}, {"Price", "REAL"}, {"When", "TEXT"}}));
  EXPECT_EQ(storedRows(table), (Rows{{"k1", "real:9.500000", "86400.0"},
                                     {"007", "bad", "bad"},
                                     {"k2", "", ""},
                                     {"k3", "real:1.000000", "0.0"}}));
}

TEST_F(OfflineLookupDataTest, DatesFollowTheDeviceTimeZoneAndWholeTextOnly) {
  // The sign in "Etc/GMT-1" is reversed from everyday use. Local midnight comes an hour before UTC
  // midnight, so 86400 becomes 82800 and 0 becomes -3600.
  TimeZone::setCurrent(TimeZone::fromIdentifier("Etc/GMT-1"));  // one hour east of UTC
  const Form form = lookupForm();
  registerForm(form);
  const CSVModel page{{"Key", "When"}, {{"a", "02-01-1970"}, {"b", "02-01-1970 extra"}, {"c", ""}, {"d", "01-01-1970"}}};
  await(save(manager, form, FieldAccessPath::field("city"), page, exampleDetails(), 0));
  EXPECT_EQ(storedRows(tableOf(form, "city")),
            (Rows{{"a", "82800.0"}, {"b", "02-01-1970 extra"}, {"c", ""}, {"d", "-3600.0"}}));
}

TEST(LookupDataDateText, ShortestRoundTripWithADecimal) {
  EXPECT_EQ(lookupDataDateText(86400), "86400.0");
  EXPECT_EQ(lookupDataDateText(0), "0.0");
  EXPECT_EQ(lookupDataDateText(-1.5), "-1.5");
  EXPECT_EQ(lookupDataDateText(1700000000.25), "1700000000.25");
  // A value this large would be shorter with an exponent, so this case holds the output to fixed
  // notation.
  EXPECT_EQ(lookupDataDateText(1e15), "1000000000000000.0");
}

TEST_F(OfflineLookupDataTest, FirstPageReplacesLaterPagesAppend) {
  const Form form = lookupForm();
  registerForm(form);
  const auto path = FieldAccessPath::field("city");
  const std::string table = tableOf(form, "city");
  await(save(manager, form, path, CSVModel{{"Key"}, {{"a"}, {"b"}}}, {}, 0));
  // Any index of 1 or more appends, so 10001 adds "c" after the first two rows; the -1 below
  // counts as a first page and replaces all three.
  await(save(manager, form, path, CSVModel{{"Key"}, {{"c"}}}, {}, 10001));
  EXPECT_EQ(storedRows(table), (Rows{{"a"}, {"b"}, {"c"}}));
  await(save(manager, form, path, CSVModel{{"Key"}, {{"d"}}}, {}, -1));
  EXPECT_EQ(storedRows(table), (Rows{{"d"}}));
  // A first page without rows still replaces the table, so the result is an existing, empty table
  // and not a missing one.
  await(save(manager, form, path, CSVModel{{"Key"}, {}}, {}, 0));
  EXPECT_EQ(storedRows(table), Rows{});
  // Each first page records the table again; the later page records nothing.
  EXPECT_EQ(manager->db().count("offline_app_tables"), 3);
}

TEST_F(OfflineLookupDataTest, FailuresRejectWithInvalidStringAndLeaveTheTableAsItWas) {
  const Form form = lookupForm();
  registerForm(form);
  const auto path = FieldAccessPath::field("city");
  const std::string table = tableOf(form, "city");
  // This row is the baseline: each failing case must leave it as the only one in the table.
  await(save(manager, form, path, CSVModel{{"Key"}, {{"kept"}}}, {}, 0));
  const auto registryBefore = manager->db().count("om_offline_component");

  // Cases that leave out `expected` get the invalid-string error from its default initializer;
  // only the refusals for a table held by another form name their own.
  struct Case {
    const char* title;
    Form form;
    FieldAccessPath path;
    CSVModel page;
    std::int64_t index;
    Error expected = Error(ResponseError::invalidString);
  };
  // The field id 99 gives this form a table name of its own, so the case fails for lack of
  // registration and not because the table is taken.
  Form unregistered = lookupForm("other");
  unregistered.setField(Field(NumberField(FieldBase{.fieldType = FieldType::number, .linkName = "city", .formCompId = 99})));
  // SQLite compares column names without regard to case, so "Key" and "key" count as repeated. The
  // later page with "Other" fails because the stored table has only "Key".
  const std::vector<Case> cases{
      {"form not registered", unregistered, path, CSVModel{{"Key"}, {{"new"}}}, 0},
      // A main-form field's table is named without the form, so this is the very same table: the
      // other form's, which is refused before anything is touched.
      {"another form's table", lookupForm("other"), path, CSVModel{{"Key"}, {{"new"}}}, 0,
       Error(FormError::offlineError(table + " belongs to another component"))},
      {"another form's table on a later page", lookupForm("other"), path, CSVModel{{"Key"}, {{"new"}}}, 5,
       Error(FormError::offlineError(table + " belongs to another component"))},
      {"hostile header", form, path, CSVModel{{"Key\"; DROP TABLE om_offline_component; --"}, {{"x"}}}, 0},
      {"hostile header on a later page", form, path, CSVModel{{"Key\"; DROP TABLE om_offline_component; --"}, {{"x"}}}, 5},
      {"repeated header", form, path, CSVModel{{"Key", "key"}, {{"x", "y"}}}, 0},
      {"no header", form, path, CSVModel{{}, {{"x"}}}, 0},
      {"later page of another column", form, path, CSVModel{{"Other"}, {{"x"}}}, 5},
      {"field without table name", form, FieldAccessPath::field("missing"), CSVModel{{"Key"}, {{"x"}}}, 0},
  };
  // The cases share one database and run in order, so the checks after each one also prove the
  // starting state for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto error = awaitError(save(manager, c.form, c.path, c.page, {}, c.index));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, c.expected) << error->description();
    EXPECT_EQ(storedRows(table), (Rows{{"kept"}}));
    EXPECT_FALSE(manager->db().tableExists(tableOf(unregistered, "city")));
    EXPECT_EQ(manager->db().count("om_offline_component"), registryBefore);
    // Only the baseline page was ever recorded, so a count above 1 would mean that a failed page
    // left its record behind.
    EXPECT_EQ(manager->db().count("offline_app_tables"), 1);
  }
}

TEST_F(OfflineLookupDataTest, UnregisteredFormKeepsEarlierRowsOfTheField) {
  Form form = lookupForm();
  registerForm(form);
  const auto path = FieldAccessPath::field("city");
  await(save(manager, form, path, CSVModel{{"Key"}, {{"old1"}, {"old2"}}}, {}, 0));
  await(manager->deleteComponentFromOffline(await(manager->getOfflineCompoentId("ws1", "app1", "orders"))));
  // The new page has an extra column and index 0, so a replacement that was not undone would show
  // up as a lost or reshaped table.
  const auto error = awaitError(save(manager, form, path, CSVModel{{"Key", "Name"}, {{"new", "n"}}}, {}, 0));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, Error(ResponseError::invalidString));
  EXPECT_EQ(storedRows(tableOf(form, "city")), (Rows{{"old1"}, {"old2"}}));
}

TEST_F(OfflineLookupDataTest, TwoFieldsStoredAtOnceFromTwoThreads) {
  const Form form = lookupForm();
  registerForm(form);
  constexpr int pages = 20;
  // Each thread fills its own vector, so the lists need no lock; they are read only after both
  // joins. Page 0 replaces the table and later pages use 10001, 20002 and so on, which append.
  auto store = [&](const char* field, std::vector<Promise<void>>& out) {
    for (int page = 0; page < pages; ++page) {
      out.push_back(save(manager, form, FieldAccessPath::field(field),
                         CSVModel{{"Key"}, {{std::string(field) + std::to_string(page)}}}, {}, page == 0 ? 0 : page * 10001));
    }
  };
  std::vector<Promise<void>> cityPages;
  std::vector<Promise<void>> shopPages;
  std::thread city([&] { store("city", cityPages); });
  std::thread shop([&] { store("shop", shopPages); });
  city.join();
  shop.join();
  for (const auto& promise : cityPages) await(promise);
  for (const auto& promise : shopPages) await(promise);
  // No page waits for the one before it, so matching rows show that each field's pages were stored
  // in call order and that neither field's rows reached the other's table.
  for (const char* field : {"city", "shop"}) {
    Rows expected;
    for (int page = 0; page < pages; ++page) expected.push_back({std::string(field) + std::to_string(page)});
    EXPECT_EQ(storedRows(tableOf(form, field)), expected) << field;
  }
}

}  // namespace
}  // namespace omcore
