/*
 * Follows offline entries through their whole life on a database and a media folder: naming, table
 * creation, storing, updating and deleting. Saving a form's meta creates the main table and the
 * subform's child table; insertRecord then writes the media files, the main row, the child rows
 * and a status row, so the meta has to be saved first. The checks read tables and folder directly
 * instead of asking the store for its own result. Hooks from the detail namespace fix the clock
 * used in media names, make a store fail at a chosen step, or forget which folders were already
 * cleaned.
 */
#include "omcore/offline/FormOfflineTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/offline/internal/OfflineEntryHooks.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteError.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/OfflineEntryFixture.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::await;
using testing::awaitError;
using testing::dataOf;
using testing::offlineEntryForm;
using testing::offlineEntryWith;

using FormOfflineTableTest = testing::OfflineEntryStoreTest;
using testing::fileText;
using testing::kChild;
using testing::kMain;

// ------------------------------------------------------------------------------------------------
// Names and tables

TEST_F(FormOfflineTableTest, NamesEscapeTheirPartsSoNoTwoFormsShareATable) {
  EXPECT_EQ(FormOfflineTable::getTableName("acme", "crm", "lead"), "acme_crm_lead");
  // Joined by plain underscores, both would read "a_b_c_f" and two forms would write into one
  // table. Escaping the underscores inside a part keeps the names apart.
  EXPECT_NE(FormOfflineTable::getTableName("a_b", "c", "f"), FormOfflineTable::getTableName("a", "b_c", "f"));
  const Form form = offlineEntryForm();
  EXPECT_EQ(FormOfflineTable::getTableName(form), kMain);
  // A column is named by link name and component id, here Email and 12.
  EXPECT_EQ(FormOfflineTable::getColumnName(**form.getField("Email")), "Email_12");
  // A subform's table is named after the main table followed by the subform's component id.
  EXPECT_EQ(FormOfflineTable::getSubformTableName(kMain, **form.getField("Items")), kChild);

  // The name ends up in SQL and in the media folder's path, so quotes, spaces, path steps and an
  // empty part are refused outright.
  for (const std::string bad : {"a\"; DROP TABLE x; --", "", "a b", "a'b", "../x"}) {
    SCOPED_TRACE(bad);
    try {
      FormOfflineTable::getTableName("acme", bad, "lead");
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      ASSERT_TRUE(error.is<FormError>());
      EXPECT_EQ(*error.getIf<FormError>(), FormError::offlineError("Invalid Table Name"));
    }
  }
}

TEST_F(FormOfflineTableTest, SavingTheMetaCreatesTheSchema) {
  savedForm();
  // Compared as an ordered list: the library's own columns come first, then the fields in form
  // order, all as TEXT. The subform Items has no column here, since its rows go into the child
  // table.
  EXPECT_EQ(columns(kMain), (std::vector<ColumnInfo>{
                                {"om_record_id", "TEXT", 1, 1},
                                {"om_added_location", "TEXT", 0, 0},
                                {"Title_11", "TEXT", 0, 0},
                                {"Email_12", "TEXT", 0, 0},
                                {"Agree_15", "TEXT", 0, 0},
                                {"Color_16", "TEXT", 0, 0},
                                {"Tags_17", "TEXT", 0, 0},
                                {"Phone_18", "TEXT", 0, 0},
                                {"Name_19", "TEXT", 0, 0},
                                {"Site_20", "TEXT", 0, 0},
                                {"Photo_21", "TEXT", 0, 0},
                                {"Upload_22", "TEXT", 0, 0},
                            }));
  // Each child row has its own id and also names the main record it belongs to, which is how rows
  // are found again for an entry.
  EXPECT_EQ(columns(kChild), (std::vector<ColumnInfo>{
                                 {"om_record_id", "TEXT", 1, 1},
                                 {"om_main_record_id", "TEXT", 1, 0},
                                 {"Item_51", "TEXT", 0, 0},
                                 {"Kind_52", "TEXT", 0, 0},
                                 {"Done_53", "TEXT", 0, 0},
                                 {"Pic_54", "TEXT", 0, 0},
                                 {"Ship_56", "TEXT", 0, 0},
                             }));
  // The meta went in with the tables.
  EXPECT_EQ(manager->db().count("om_offline_component_meta"), 1);
}

TEST_F(FormOfflineTableTest, ASecondCreateAltersNothingAndANewFieldAddsOneColumn) {
  Form form = savedForm();
  std::vector<std::string> statements;
  // The callback collects the text of the statements run on this database. It refers to a local
  // list, so it must be removed before that list goes out of scope.
  manager->db().setTrace([&](std::string_view sql) { statements.emplace_back(sql); });
  FormOfflineTable::createTable(manager->db(), kMain, form.fields().toVector(), false);
  for (const auto& sql : statements) EXPECT_EQ(sql.find("ALTER"), std::string::npos) << sql;

  // Stored before the table is widened, so that there is an older row in which to look at the new
  // column.
  await(store().insertRecord(form));
  const Form wider = offlineEntryForm(R"({"type": 2, "link_name": "Remarks", "form_component_id": 30})");
  // Drops what the first createTable and the insert left in the list; the count below is about the
  // wider form alone.
  statements.clear();
  FormOfflineTable::createTable(manager->db(), kMain, wider.fields().toVector(), false);
  int alters = 0;
  for (const auto& sql : statements) alters += sql.find("ALTER") != std::string::npos;
  manager->db().setTrace(nullptr);
  EXPECT_EQ(alters, 1);
  EXPECT_EQ(columns(kMain).back().name, "Remarks_30");
  // The older row is kept, and its value in the added column is NULL rather than an empty text.
  EXPECT_EQ(rows(kMain).at(0).get<std::optional<std::string>>("Remarks_30"), std::nullopt);
}

TEST_F(FormOfflineTableTest, AFormThatCannotBeKeptOfflineGetsNoTable) {
  struct Case {
    const char* name;
    Form form;
  };
  // One password field is enough to make the whole form unfit for offline use, although its other
  // fields are unchanged.
  std::vector<Field> withPassword = offlineEntryForm().fields().toVector();
  withPassword.push_back(
      SingleLineField(FieldBase{.fieldType = FieldType::password, .linkName = "Secret", .formCompId = 31}));
  const std::vector<Case> cases{
      {"password field", Form("acme", "crm", "lead", withPassword)},
      {"bad link name", offlineEntryForm({}, "acme", "crm", "le ad")},
      {"link name holding SQL", offlineEntryForm({}, "acme", "crm", "a\"; DROP TABLE x; --")},
      {"app not offline", offlineEntryForm()},
  };
  // The target named by the link name that holds SQL. If that text were ever executed, this table
  // would disappear and the count of schema objects would drop.
  manager->db().execute("CREATE TABLE x (a TEXT)");
  const auto tables = [&] {
    return manager->db().query("SELECT COUNT(*) AS n FROM sqlite_master").at(0).get<std::int64_t>("n");
  };
  const std::int64_t before = tables();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is switched off for the whole app and stays off, so this case has to be the last in
    // the list; a case after it would be refused for this reason and not for its own.
    if (std::string(c.name) == "app not offline") {
      UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("crm", "acme"), PropertyValue(false));
    }
    // A refused form gives false here and not an error; the reporting variant further down tells
    // the reason.
    EXPECT_FALSE(await(store().saveFormMetaForOffline(dataOf("{}"), c.form)));
    EXPECT_FALSE(manager->db().tableExists(kMain));
    EXPECT_EQ(manager->db().count("om_offline_component_meta"), 0);
    EXPECT_EQ(tables(), before);  // nothing made, nothing dropped
  }
}

TEST_F(FormOfflineTableTest, AFailingTableStepRollsTheMetaBack) {
  // A table of the child's name with another shape makes the ALTER of a missing column fail: a
  // view cannot be altered.
  manager->db().execute("CREATE VIEW \"acme_crm_lead_4711\" AS SELECT 1 AS om_record_id");
  const Form form = offlineEntryForm();
  EXPECT_FALSE(await(store().saveFormMetaForOffline(dataOf("{}"), form)));
  // The main table itself is fine, yet it must not remain when the child table fails. Otherwise
  // the form would have storage for entries but none for their rows.
  EXPECT_FALSE(manager->db().tableExists(kMain));
  EXPECT_EQ(manager->db().count("om_offline_component_meta"), 0);
}

TEST_F(FormOfflineTableTest, SavingTheMetaReportsWhyNothingWasSaved) {
  std::vector<Field> withPassword = offlineEntryForm().fields().toVector();
  withPassword.push_back(
      SingleLineField(FieldBase{.fieldType = FieldType::password, .linkName = "Secret", .formCompId = 31}));
  // Where the plain call yields false, this one fails with the cause, so that a caller can tell an
  // unfit form from a bad name or a database error.
  EXPECT_EQ(awaitError(store().saveFormMetaForOfflineReportingFailure(dataOf("{}"), Form("acme", "crm", "lead", withPassword))),
            Error(FormError::notOfflineCapable()));
  EXPECT_EQ(awaitError(store().saveFormMetaForOfflineReportingFailure(dataOf("{}"), offlineEntryForm({}, "acme", "crm", "le ad"))),
            Error(FormError::offlineError("Invalid Table Name")));
  // Something of the subform table's name that the library did not make for the form.
  manager->db().execute("CREATE VIEW \"acme_crm_lead_4711\" AS SELECT 1 AS om_record_id");
  EXPECT_EQ(awaitError(store().saveFormMetaForOfflineReportingFailure(dataOf("{}"), offlineEntryForm())),
            Error(FormError::offlineError("acme_crm_lead_4711 belongs to another component")));
  EXPECT_FALSE(manager->db().tableExists(kMain));
  // The form's own subform table that cannot be widened (a view now): the database's error.
  manager->db().execute("DROP VIEW \"acme_crm_lead_4711\"");
  // Records the child table's name as owned by this form. The ownership check then passes and the
  // work goes on to the view, where the database itself refuses the change.
  detail::GeneratedTableOwners::claim(manager->db(), kChild, detail::GeneratedTableKind::subFormRows,
                                      detail::TableOwner::form("acme", "crm", "lead"), Error(OfflineError::noRecordFound));
  manager->db().execute("CREATE VIEW \"acme_crm_lead_4711\" AS SELECT 1 AS om_record_id");
  const auto failed = awaitError(store().saveFormMetaForOfflineReportingFailure(dataOf("{}"), offlineEntryForm()));
  // The error is dereferenced next, so its absence has to end the test here.
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->is<SQLiteError>()) << failed->description();
  EXPECT_FALSE(manager->db().tableExists(kMain));
  EXPECT_EQ(manager->db().count("om_offline_component_meta"), 0);
}

// ------------------------------------------------------------------------------------------------
// Storing

TEST_F(FormOfflineTableTest, ColumnTextsOfEveryEncoding) {
  const JSON unselectedPrefixName = JSON::parse(R"({"first_name": "", "last_name": "Lee"})");
  struct Case {
    const char* field;
    InputValues value;
    std::string stored;
  };
  SingleSelectChoiceFieldValue red;
  red.selectedChoice = Choice("k1", "Red");
  MultiSelectChoiceFieldValue none;
  // Texts are stored as typed: the "&" in "Fish & chips" is not turned into an entity. Choices,
  // phone numbers and links become compact JSON, and an empty multiple selection becomes "[]".
  const std::vector<Case> cases{
      {"Title", InputValues::textFieldValue("Fish & chips"), "Fish & chips"},
      {"Agree", InputValues::decisionFieldValue(true), "true"},
      {"Color", InputValues::singleSelectChoiceFieldValue(red), R"({"key":"k1","value":"Red"})"},
      {"Tags", InputValues::multiSelectChoiceFieldValue(none), "[]"},
      {"Phone", InputValues::phoneNumberFieldValue("+91", "98765"), R"({"countryCode":"+91","number":"98765"})"},
      {"Site", InputValues::urlFieldValue("https://x.test", "X", "x"),
       R"({"url":"https://x.test","title":"X","linkname":"x"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Form form = offlineEntryWith(offlineEntryForm(), c.field, c.value);
    // The value goes through the field first, so the text is checked for what the field really
    // holds and not for the bare input.
    EXPECT_EQ(FormOfflineTable::sqlValueFrom(getValue(*form.getField(c.field))), c.stored);
  }
  // Nothing chosen, the defaults as stored.
  const Form blank = offlineEntryForm();
  EXPECT_EQ(FormOfflineTable::sqlValueFrom(getValue(*blank.getField("Agree"))), "false");
  // An unselected single choice is stored as an empty text, unlike the "[]" of a multiple choice
  // with nothing selected.
  EXPECT_EQ(FormOfflineTable::sqlValueFrom(getValue(*blank.getField("Color"))), "");
  // A name with its prefix unselected has no "prefix"; an untyped first name is stored empty.
  Field name = *blank.getField("Name");
  auto parts = std::get<InputValues::CompositeFieldValueCase>(getValue(name).value).fieldValue;
  // Part 2 is the last name. Parts 0 and 1 are left as the blank form has them.
  std::get<TextSubField>(parts[2]).fieldValue = TextFieldValue("Lee");
  name = setValue(name, parts);
  // Both sides are parsed, so the order of the keys does not matter, but an extra "prefix" key
  // would fail the comparison.
  EXPECT_EQ(JSON::parse(FormOfflineTable::sqlValueFrom(getValue(name))), unselectedPrefixName);
}

TEST_F(FormOfflineTableTest, StoringWritesTheRowsTheStatusRowAndTheMedia) {
  Form form = savedForm();
  form = offlineEntryWith(form, "Title", InputValues::textFieldValue("Hello"));
  form = offlineEntryWith(form, "Photo", InputValues::imageFieldValue(image("png-bytes", std::nullopt)));
  // No file name is given here, nor for the photo above, so both files fall back to default names.
  Field upload = setValue(*form.getField("Upload"), MediaFieldValue(dataOf("doc"), std::nullopt));
  form.setField(upload);
  form = withRows(form, {"one", "two", "three"});
  // A media file's name begins with the clock's number. Fixing the clock makes the full names
  // predictable.
  detail::setOfflineMediaClock([] { return std::int64_t{1700000000123}; });

  const std::string id = await(store().insertRecord(form));
  const auto main = rows(kMain);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0].get<std::string>("om_record_id"), id);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(main[0].get<std::optional<std::string>>("om_added_location"), std::nullopt);
  EXPECT_EQ(main[0].get<std::string>("Title_11"), "Hello");
  // The column holds a relative path through the form's own folder, not the bytes. Both files can
  // carry the same number because the rest of their names differs.
  EXPECT_EQ(main[0].get<std::string>("Photo_21"), "OMCoreFramework/acme_crm_lead/1700000000123_default_name.png");
  EXPECT_EQ(main[0].get<std::string>("Upload_22"), "OMCoreFramework/acme_crm_lead/1700000000123_default_file");
  // An untouched link is still stored as an object with three empty texts, not as an empty column.
  EXPECT_EQ(main[0].get<std::string>("Site_20"), R"({"url":"","title":"","linkname":""})");

  const auto children = rows(kChild);
  ASSERT_EQ(children.size(), 3u);
  // A set drops duplicates, so its size of three at the end proves that no two rows share an id.
  std::set<std::string> childIDs;
  for (const auto& row : children) {
    EXPECT_EQ(row.get<std::string>("om_main_record_id"), id);
    childIDs.insert(row.get<std::string>("om_record_id"));
    // A new row's address has an empty street and no country chosen.
    EXPECT_EQ(row.get<std::string>("Ship_56"), R"({"address_line_1":""})");
  }
  EXPECT_EQ(childIDs.size(), 3u);
  EXPECT_EQ(children[1].get<std::string>("Item_51"), "two");

  const auto status = statusRows();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].get<std::string>("record_id"), id);
  EXPECT_EQ(status[0].get<std::int64_t>("status"), 0);
  // A new entry has an empty error message and not NULL.
  EXPECT_EQ(status[0].get<std::optional<std::string>>("om_error_message"), std::optional<std::string>(""));
  EXPECT_EQ(status[0].get<std::string>("form_table_name"), kMain);

  struct stat info {};
  ASSERT_EQ(::stat(mediaFolder().c_str(), &info), 0);
  // The mask removes the file type bits from st_mode. Only the owner may enter the folder, and
  // below, only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0700);
  ASSERT_EQ(::stat((mediaFolder() / "1700000000123_default_file").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(FormOfflineTableTest, ALocationIsStoredAsPrettyJSON) {
  Form form = savedForm();
  form.geoLocation = Location{12.5, 77.25, {}, {}, {}};
  await(store().insertRecord(form));
  const auto text = rows(kMain).at(0).get<std::string>("om_added_location");
  // A line break appears only in the indented form of JSON. The content is compared after parsing,
  // so the exact indentation is left open.
  EXPECT_NE(text.find('\n'), std::string::npos);
  EXPECT_EQ(JSON::parse(text), JSON::parse(R"({"lat": 12.5, "lon": 77.25})"));
}

TEST_F(FormOfflineTableTest, MediaNamesNeverCollideOrLeaveTheFolder) {
  Form form = savedForm();
  form = offlineEntryWith(form, "Photo", InputValues::imageFieldValue(image("first", "a.png")));
  form = withRows(form, {"row"}, true);  // the row's picture is "a.png" too
  // With the clock stuck at 5, both pictures would be named 5_a.png. The second one moves to the
  // next free number and becomes 6_a.png, so neither overwrites the other.
  detail::setOfflineMediaClock([] { return std::int64_t{5}; });
  await(store().insertRecord(form));
  EXPECT_THAT(mediaFiles(), UnorderedElementsAre("5_a.png", "6_a.png"));
  EXPECT_EQ(rows(kMain).at(0).get<std::string>("Photo_21"), "OMCoreFramework/acme_crm_lead/5_a.png");
  EXPECT_EQ(rows(kChild).at(0).get<std::string>("Pic_54"), "OMCoreFramework/acme_crm_lead/6_a.png");
  EXPECT_EQ(fileText(mediaFolder() / "5_a.png"), "first");

  // Only the last part of the given name is used: "../../x" becomes 5_x inside the folder. The
  // number 5 is free again because no 5_x exists yet.
  Form escaping = offlineEntryWith(savedForm(), "Photo", InputValues::imageFieldValue(image("x", "../../x")));
  await(store().insertRecord(escaping));
  EXPECT_THAT(mediaFiles(), UnorderedElementsAre("5_a.png", "6_a.png", "5_x"));
}

TEST_F(FormOfflineTableTest, AFailedStoreLeavesNoRowAndNoFile) {
  Form form = offlineEntryWith(savedForm(), "Photo", InputValues::imageFieldValue(image("bytes", "a.png")));
  form = withRows(form, {"one", "two"}, true);

  // Failing after the child rows: the transaction rolls back and the files go.
  detail::setOfflineStoreStepHook([](std::string_view step) {
    if (step == "child row") throw Error(FormError::offlineError("injected"));
  });
  EXPECT_TRUE(awaitError(store().insertRecord(form)));
  // Has to be removed before the next part, which would otherwise fail because of the hook and not
  // because of the folder.
  detail::setOfflineStoreStepHook(nullptr);
  EXPECT_THAT(rows(kMain), IsEmpty());
  EXPECT_THAT(rows(kChild), IsEmpty());
  EXPECT_THAT(statusRows(), IsEmpty());
  EXPECT_THAT(mediaFiles(), IsEmpty());

  // A folder that cannot be made (a file holds its name): the store fails before any row.
  fs::remove_all(mediaFolder());
  // An ordinary file now has the folder's name, so the folder cannot be created. The real folder
  // had to be removed first to free the name.
  std::ofstream(mediaFolder()) << "not a folder";
  EXPECT_TRUE(awaitError(store().insertRecord(form)));
  EXPECT_THAT(rows(kMain), IsEmpty());
  EXPECT_THAT(statusRows(), IsEmpty());
  // The failed store does not delete or replace the file that stands in its way.
  EXPECT_EQ(fileText(mediaFolder()), "not a folder");
}

TEST_F(FormOfflineTableTest, AFormRegisteredWithoutItsEntryTablesIsRefusedAsNotKeptOffline) {
  // Registered with its definition as a lookup-data download alone does it: no entry tables.
  Form form = offlineEntryWith(offlineEntryForm(), "Photo", InputValues::imageFieldValue(image("bytes", "a.png")));
  form = withRows(form, {"one"}, true);
  ASSERT_TRUE(updateComponentMeta(manager, dataOf("{\"meta\":{}}"), form.component()));
  await(addComponentForOffline(manager, form.component(), "", "{\"meta\":{}}"));
  // Confirms the starting point: the component is registered, but its main table does not exist.
  ASSERT_FALSE(manager->db().tableExists(kMain));

  // It has no entries to read, and none can be stored, rewritten or deleted.
  EXPECT_THAT(store().fetchOfflineRecords(kMain, form.fields().toVector()), IsEmpty());
  // Storing, updating and deleting all fail with this same error. Reading, by contrast, gives an
  // empty list and no error.
  const Error notKept(OfflineError::noRecordFound);
  EXPECT_EQ(awaitError(store().insertRecord(form)), notKept);
  EXPECT_EQ(awaitError(store().updateRecord("SOME-ID", kMain, form.fields().toVector())), notKept);
  EXPECT_EQ(awaitError(store().deleteRecord("SOME-ID", form)), notKept);
  EXPECT_FALSE(manager->db().tableExists(kMain));
  EXPECT_THAT(statusRows(), IsEmpty());
  // The form carries pictures, so this shows that a refused store leaves no media behind, whether
  // or not the folder itself was made.
  EXPECT_TRUE(!fs::exists(mediaFolder()) || fs::is_empty(mediaFolder()));

  // Once its definition is saved offline with its tables, the same entry is stored.
  ASSERT_TRUE(await(store().saveFormMetaForOffline(dataOf("{\"meta\":{}}"), form)));
  const std::string id = await(store().insertRecord(form));
  ASSERT_EQ(rows(kMain).size(), 1u);
  EXPECT_EQ(rows(kMain)[0].get<std::string>("om_record_id"), id);
  EXPECT_EQ(rows(kChild).size(), 1u);
  EXPECT_EQ(statusRows().size(), 1u);
}

TEST_F(FormOfflineTableTest, RowsToBeDeletedAreNotStored) {
  Form form = withRows(savedForm(), {"keep", "drop"});
  // A copy of the field. The changes below reach the form only through setField, which therefore
  // has to come after updateEntry.
  Field field = *form.getField("Items");
  auto* subForm = field.edit<SubFormField>();
  SubFormEntry dropped = subForm->getEntries()[1];
  // The row stays in the subform and is only marked, so leaving it out is the work of
  // insertRecord.
  dropped.entryType = SubFormEntryType::delete_;
  subForm->updateEntry(dropped);
  form.setField(field);
  await(store().insertRecord(form));
  const auto children = rows(kChild);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].get<std::string>("Item_51"), "keep");
}

TEST_F(FormOfflineTableTest, UpdatingRewritesColumnsAndRowsAndDropsReplacedFiles) {
  Form form = offlineEntryWith(savedForm(), "Photo", InputValues::imageFieldValue(image("old", "old.png")));
  form = withRows(form, {"one", "two"});
  const std::string id = await(store().insertRecord(form));
  ASSERT_EQ(mediaFiles().size(), 1u);

  Form edited = offlineEntryWith(offlineEntryForm(), "Photo", InputValues::imageFieldValue(image("new", "new.png")));
  edited = offlineEntryWith(edited, "Title", InputValues::textFieldValue("edited"));
  edited = withRows(edited, {"three"});
  // The child rows are replaced as a whole, not matched one by one: "one" and "two" go and "three"
  // is added. The replaced picture's file goes as well.
  await(store().updateRecord(id, kMain, edited.fields().toVector()));

  const auto main = rows(kMain);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0].get<std::string>("Title_11"), "edited");
  const auto children = rows(kChild);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].get<std::string>("Item_51"), "three");
  ASSERT_EQ(mediaFiles().size(), 1u);
  // The clock is not fixed here, so only the end of the name can be checked.
  EXPECT_THAT(mediaFiles()[0], ::testing::EndsWith("_new.png"));
  // An update keeps the entry's single status row and adds no second one.
  EXPECT_EQ(statusRows().size(), 1u);

  // An id without a row changes nothing and keeps no file.
  await(store().updateRecord("NO-SUCH-ID", kMain, edited.fields().toVector()));
  // The edited form carries a picture, so an update without a matching row could leave a stray
  // file; the count of one shows that it does not.
  EXPECT_EQ(rows(kMain).size(), 1u);
  EXPECT_EQ(mediaFiles().size(), 1u);
}

TEST_F(FormOfflineTableTest, DeletingRemovesRowsStatusRowAndFiles) {
  Form form = offlineEntryWith(savedForm(), "Photo", InputValues::imageFieldValue(image("x", "a.png")));
  form = withRows(form, {"one"}, true);
  const std::string kept = await(store().insertRecord(form));
  const std::string gone = await(store().insertRecord(form));
  // Two entries with two pictures each, one in the main row and one in the child row.
  ASSERT_EQ(mediaFiles().size(), 4u);

  await(store().deleteRecord(gone, form));
  ASSERT_EQ(rows(kMain).size(), 1u);
  EXPECT_EQ(rows(kMain)[0].get<std::string>("om_record_id"), kept);
  EXPECT_EQ(rows(kChild).size(), 1u);
  ASSERT_EQ(statusRows().size(), 1u);
  // The two files of the remaining entry survive although both entries were stored from the same
  // form, since each store writes files of its own.
  EXPECT_EQ(mediaFiles().size(), 2u);
  await(store().deleteRecord(gone, form));  // a second time is harmless

  // Removes what is left at once: both tables, the status rows and the whole media folder,
  // including the files of the entry still stored.
  await(store().deleteFormRecordTable(form));
  EXPECT_FALSE(manager->db().tableExists(kMain));
  EXPECT_FALSE(manager->db().tableExists(kChild));
  EXPECT_THAT(statusRows(), IsEmpty());
  EXPECT_FALSE(fs::exists(mediaFolder()));
}

TEST_F(FormOfflineTableTest, FilesNoRowNamesGoAtTheFirstStoreOfAProcess) {
  Form form = offlineEntryWith(savedForm(), "Photo", InputValues::imageFieldValue(image("x", "a.png")));
  await(store().insertRecord(form));
  std::ofstream(mediaFolder() / "99_orphan.png") << "left by a crash";
  std::ofstream(mediaFolder() / ".99_orphan.png.tmp-abc123") << "half";
  // A folder is cleaned once per process, and the insert above already counted as that once.
  // Forgetting it makes the next store behave like the first of a new process.
  detail::forgetCleanedOfflineMediaFolders();
  // This entry has no media of its own, so the number of files afterwards depends on the cleaning
  // alone.
  await(store().insertRecord(offlineEntryForm()));
  // The picture named by the first row stays, while the finished orphan and the half-written
  // temporary file are gone.
  EXPECT_EQ(mediaFiles().size(), 1u);
  EXPECT_EQ(rows(kMain).size(), 2u);
}

TEST_F(FormOfflineTableTest, PhoneNumbersForDisplay) {
  // The code and the number are joined without a space: "+91" and "98765" give "+9198765".
  EXPECT_EQ(FormOfflineTable::getPhoneNumber(R"({"countryCode":"+91","number":"98765"})"), "+9198765");
  // JSON without a number gives nothing to show, not the bare country code.
  EXPECT_EQ(FormOfflineTable::getPhoneNumber(R"({"countryCode":"+91"})"), std::nullopt);
  // Text that is not JSON passes through unchanged.
  EXPECT_EQ(FormOfflineTable::getPhoneNumber("98765"), "98765");
  EXPECT_EQ(FormOfflineTable::getPhoneNumber("+91 98765 43210").value_or("").substr(0, 3), "+91");
}

}  // namespace
}  // namespace omcore
