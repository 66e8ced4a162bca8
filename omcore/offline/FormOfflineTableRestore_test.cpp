/*
 * Checks how stored offline rows are turned back into a filled form. The tests of stored entries
 * first call savedForm so that the tables exist, then insert raw column texts into the main and
 * child tables, run fillForm and read the values of the form it returns. Writing the rows by hand
 * lets a test choose the exact stored text without going through the code that stores a form.
 * Media files have to be in mediaFolder before fillForm runs, since the expected bytes come from
 * them. The fillForm that takes a JSON record and the media path helper are static and need no
 * row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/offline/FormOfflineTable.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/OfflineEntryFixture.h"

namespace omcore {
namespace {

using testing::await;
using testing::kChild;
using testing::kMain;
using testing::offlineEntryForm;
namespace fs = std::filesystem;
using FormOfflineTableRestoreTest = testing::OfflineEntryStoreTest;

// The link name and component id make the column name Home_40 used in the rows below. The tests
// reach the parts by position: 0 is the first line, 1 the second, 2 the country. Both choices show
// the same text "Land" under different keys, so a lookup by text alone has two candidates and the
// order decides.
constexpr const char* kAddress = R"({"type": 30, "link_name": "Home", "display_name": "Home", "form_component_id": 40,
  "subfields": [{"column_name": "address_line_1", "display_name": "Line 1", "link_name": "address_line_1"},
                {"column_name": "address_line_2", "display_name": "Line 2", "link_name": "address_line_2"},
                {"column_name": "country", "display_name": "Country", "link_name": "country",
                 "choices": [{"key": "X1", "value": "Land"}, {"key": "X2", "value": "Land"}]}]})";

// Only the given columns are set, so the other columns of the inserted row are NULL. The texts are
// keyed by column name, such as Title_11, and not by link name.
SQLRow entryRow(const std::string& id, const std::vector<std::pair<std::string, std::string>>& texts) {
  SQLRow row{{"om_record_id", id}};
  for (const auto& [column, text] : texts) row.set(column, text);
  return row;
}

// The reference points into a thread-local value, which keeps it valid after the return but only
// until the next call on the same thread overwrites it. The link name must exist in the form,
// because the result of getField is dereferenced unchecked.
const SingleSelectChoiceFieldValue& single(const Form& form, const char* linkName) {
  static thread_local InputValues value;
  value = getValue(*form.getField(linkName));
  return std::get<InputValues::SingleSelectChoiceFieldValueCase>(value.value).fieldValue;
}

// Returns copies. A changed part reaches the form only after setValue puts the list into the field
// and setField puts the field into the form.
std::vector<SubField> parts(const Form& form, const char* linkName) {
  return std::get<InputValues::CompositeFieldValueCase>(getValue(*form.getField(linkName)).value).fieldValue;
}

TEST_F(FormOfflineTableRestoreTest, StoredTextsComeBackIntoTheFields) {
  const Form form = savedForm(kAddress);
  // The country part offers the choices the form gives it; the stored text names the first by its
  // display text.
  const auto countries = std::get<SingleSelectChoiceSubField>(parts(form, "Home")[2]).fieldValue.choices;
  ASSERT_FALSE(countries.empty());
  const Choice country = countries.front();
  // An ofstream does not create missing folders; without this step the write would fail silently
  // and the photo would have no bytes to restore.
  fs::create_directories(mediaFolder());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // fillForm reads them.
  std::ofstream(mediaFolder() / "5_photo.png") << "not an image";
  // The texts cover different decodings: a plain text, a choice with an HTML entity, an empty
  // selection, an address lacking one part, and two media paths of which only the photo has a
  // file.
  manager->db().insert(kMain, entryRow("E1", {{"Title_11", "Back"},
                                              {"Agree_15", "TRUE"},
                                              {"Color_16", R"({"key":"k9","value":"A &amp; B"})"},
                                              {"Tags_17", "[]"},
                                              {"Phone_18", R"({"countryCode":"+91","number":"98765"})"},
                                              {"Home_40", JSON{{"address_line_1", "Main St"}, {"country", country.value}}.dump()},
                                              {"Photo_21", "OMCoreFramework/acme_crm_lead/5_photo.png"},
                                              {"Upload_22", "OMCoreFramework/acme_crm_lead/6_gone.pdf"}}));
  // The starting form differs from the row on purpose: Agree is true and the second address line
  // holds "Flat 2". Both must give way, which shows that restoring replaces values and does not
  // merge them.
  Form start = testing::offlineEntryWith(form, "Agree", InputValues::decisionFieldValue(true));
  Field home = *start.getField("Home");
  auto homeParts = parts(start, "Home");
  std::get<TextSubField>(homeParts[1]).fieldValue = TextFieldValue("Flat 2");
  start.setField(setValue(home, homeParts));

  const Form restored = store().fillForm(start, OfflineRecord{"E1", {}, {}});
  EXPECT_EQ(getValue(*restored.getField("Title")), InputValues::textFieldValue("Back"));
  EXPECT_EQ(getValue(*restored.getField("Email")), InputValues::textFieldValue(""));  // NULL column
  // A stored true is the lower-case text "true", so "TRUE" does not count as one and the starting
  // true becomes false.
  EXPECT_EQ(getValue(*restored.getField("Agree")), InputValues::decisionFieldValue(false));
  const auto& color = single(restored, "Color");
  ASSERT_TRUE(color.selectedChoice);
  EXPECT_EQ(color.selectedChoice->key, "k9");
  EXPECT_EQ(color.selectedChoice->value, "A & B");
  EXPECT_EQ(color.choices, single(form, "Color").choices);
  EXPECT_TRUE(std::get<InputValues::MultiSelectChoiceFieldValueCase>(getValue(*restored.getField("Tags")).value)
                  .fieldValue.selectedChoices.empty());

  const auto address = parts(restored, "Home");
  EXPECT_EQ(std::get<TextSubField>(address[0]).fieldValue.value(), "Main St");
  EXPECT_EQ(std::get<TextSubField>(address[1]).fieldValue.value(), "");  // no "address_line_2": cleared
  ASSERT_TRUE(std::get<SingleSelectChoiceSubField>(address[2]).fieldValue.selectedChoice);
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(address[2]).fieldValue.selectedChoice->key, country.key);

  const auto photo = std::get<InputValues::ImageFieldValueCase>(getValue(*restored.getField("Photo")).value).fieldValue;
  EXPECT_EQ(photo.fileName, std::optional<std::string>("5_photo.png"));
  // The content is no real image, yet it comes back byte for byte and also serves as the
  // thumbnail.
  EXPECT_EQ(photo.fileData, testing::dataOf("not an image"));
  EXPECT_EQ(photo.thumbnailData, testing::dataOf("not an image"));
  const auto upload = std::get<InputValues::MediaFieldValueCase>(getValue(*restored.getField("Upload")).value).fieldValue;
  // The file name is the last part of the stored path and is set even when no such file exists;
  // only the data stays empty.
  EXPECT_EQ(upload.fileName, std::optional<std::string>("6_gone.pdf"));
  EXPECT_FALSE(upload.fileData);
  // The caller's form is unchanged.
  EXPECT_EQ(getValue(*start.getField("Title")), InputValues::textFieldValue(""));
}

// The two empty-looking texts differ: "[]" is a stored answer with nothing selected and clears the
// field, while "" counts as no answer and leaves the starting selection alone.
TEST_F(FormOfflineTableRestoreTest, AStoredEmptySelectionClearsButAnEmptyTextLeavesTheField) {
  const Form form = savedForm();
  const auto tags = [](const Form& of) {
    return std::get<InputValues::MultiSelectChoiceFieldValueCase>(getValue(*of.getField("Tags")).value).fieldValue;
  };
  MultiSelectChoiceFieldValue picked = tags(form);
  ASSERT_FALSE(picked.choices.empty());
  picked.selectedChoices = {picked.choices.front()};
  const Form start = testing::offlineEntryWith(form, "Tags", InputValues::multiSelectChoiceFieldValue(picked));
  // The number is the count of selected tags expected after filling. It also makes the record id,
  // giving E0 and E1, so the two rows do not clash on their key.
  const std::vector<std::pair<std::string, std::size_t>> cases{{"[]", 0}, {"", 1}};
  for (const auto& [stored, selected] : cases) {
    SCOPED_TRACE("stored \"" + stored + "\"");
    const std::string id = "E" + std::to_string(selected);
    manager->db().insert(kMain, entryRow(id, {{"Tags_17", stored}}));
    EXPECT_EQ(tags(store().fillForm(start, OfflineRecord{id, {}, {}})).selectedChoices.size(), selected);
  }
}

TEST_F(FormOfflineTableRestoreTest, AStoredCountryTheFieldNoLongerOffersIsKeptAsChosen) {
  const Form form = savedForm(kAddress);
  manager->db().insert(kMain, entryRow("E1", {{"Home_40", JSON{{"country", "Atlantis &amp; Co"}}.dump()}}));
  // The form starts with an offered country selected: the stored one replaces it.
  Form start = form;
  auto homeParts = parts(start, "Home");
  // A reference into homeParts, so the selection made through it is part of the list handed to
  // setValue below.
  auto& country = std::get<SingleSelectChoiceSubField>(homeParts[2]).fieldValue;
  country.selectedChoice = country.choices.front();
  start.setField(setValue(*start.getField("Home"), homeParts));

  const Form restored = store().fillForm(start, OfflineRecord{"E1", {}, {}});
  const auto address = parts(restored, "Home");
  const auto& kept = std::get<SingleSelectChoiceSubField>(address[2]).fieldValue.selectedChoice;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value, "Atlantis & Co");
  // An address stores the country's text without a key. When no offered choice has that text, the
  // decoded text becomes both key and value.
  EXPECT_EQ(kept->key, "Atlantis & Co");
}

TEST_F(FormOfflineTableRestoreTest, AnUnreadableColumnLeavesOnlyItsField) {
  const Form form = savedForm();
  manager->db().insert(kMain, entryRow("E1", {{"Title_11", "Back"}}));
  // The tables were made from the narrower form, so Remarks_30 has no column in them and reading
  // it fails for this one field.
  const Form wider = offlineEntryForm(R"({"type": 2, "link_name": "Remarks", "form_component_id": 30})");
  const Form start = testing::offlineEntryWith(wider, "Remarks", InputValues::textFieldValue("kept"));
  // Has to exist before fillForm runs, or the message about the missing column would not be
  // captured.
  testing::DiagnosticsCapture diagnostics;
  const Form restored = store().fillForm(start, OfflineRecord{"E1", {}, {}});
  EXPECT_EQ(getValue(*restored.getField("Title")), InputValues::textFieldValue("Back"));
  EXPECT_EQ(getValue(*restored.getField("Remarks")), InputValues::textFieldValue("kept"));
  EXPECT_EQ(diagnostics.messages("offline").size(), 1u);
  // No row: the form as given.
  EXPECT_EQ(getValue(*store().fillForm(start, OfflineRecord{"NONE", {}, {}}).getField("Remarks")),
            InputValues::textFieldValue("kept"));
}

TEST_F(FormOfflineTableRestoreTest, AHostRecordFillsTextsAndChoicesOnly) {
  const Form form = testing::offlineEntryWith(offlineEntryForm(), "Agree", InputValues::decisionFieldValue(true));
  // The record is keyed by link names, not by column names. The number 42 is not a text, so Title
  // stays empty.
  const JSON record = JSON::parse(R"({"Title": 42, "Email": "a@b.test", "Agree": "false",
      "Color": "{\"key\":\"k1\"}", "Phone": "{\"countryCode\":\"+91\",\"number\":\"1\"}", "Hint": "<b>x</b>"})");
  const Form filled = FormOfflineTable::fillForm(form, record);
  EXPECT_EQ(getValue(*filled.getField("Title")), InputValues::textFieldValue(""));
  EXPECT_EQ(getValue(*filled.getField("Email")), InputValues::textFieldValue("a@b.test"));
  // Decisions are not taken from such a record: the starting true survives the "false" in it.
  EXPECT_EQ(getValue(*filled.getField("Agree")), InputValues::decisionFieldValue(true));
  EXPECT_FALSE(single(filled, "Color").selectedChoice);  // a choice without "value" does not decode
  EXPECT_EQ(filled.fields().size(), form.fields().size());
}

TEST_F(FormOfflineTableRestoreTest, SubformRowsComeBackAsNewRows) {
  const Form form = testing::OfflineEntryStoreTest::withRows(savedForm(), {"existing"});
  fs::create_directories(mediaFolder());
  std::ofstream(mediaFolder() / "7_a.png") << "bytes";
  manager->db().insert(kMain, entryRow("E1", {}));
  manager->db().insert(kChild, SQLRow{{"om_record_id", "C1"}, {"om_main_record_id", "E1"}, {"Item_51", "one"},
                                      {"Pic_54", "OMCoreFramework/acme_crm_lead/7_a.png"},
                                      {"Ship_56", R"({"address_line_1":"A &amp; B","country":"A &amp; B"})"},
                                      {"Done_53", "true"}});
  manager->db().insert(kChild, SQLRow{{"om_record_id", "C2"}, {"om_main_record_id", "E1"}, {"Item_51", "two"}});

  // The same entry is filled twice so that the row ids of the two results can be compared; each
  // fill makes its own.
  const Form first = store().fillForm(form, OfflineRecord{"E1", {}, {}});
  const Form second = store().fillForm(form, OfflineRecord{"E1", {}, {}});
  const auto* rows = first.getField("Items")->typeCast<SubFormField>();
  // The stored rows only: the form's own row ("existing") is not the entry's.
  ASSERT_EQ(rows->getEntriesCount(), 2);
  const SubFormEntry& row = rows->getEntries()[0];
  EXPECT_EQ(rows->getEntryIndices().at(row.entryId), 0);
  EXPECT_EQ(rows->getEntryIndices().at(rows->getEntries()[1].entryId), 1);
  EXPECT_NE(row.entryId, second.getField("Items")->typeCast<SubFormField>()->getEntries()[0].entryId);

  // A cell's path contains the id of its row, so it can only be built after the row is known. A
  // missing cell makes at() throw, which fails the test.
  const auto cell = [&](const char* field) -> const FieldValue& { return row.entry.at(FieldAccessPath::subFormField("Items", row.entryId, field)); };
  EXPECT_EQ(std::get<TextFieldValue>(cell("Item")).value(), "one");
  const auto& picture = std::get<ImageFieldValue>(cell("Pic"));
  EXPECT_EQ(picture.sourcePath(), std::optional<std::string>(std::string(FormOfflineTable::sharedImageSourcePathPrefix) + "7_a.png"));
  EXPECT_EQ(picture.fileData, testing::dataOf("bytes"));
  EXPECT_EQ(std::get<DecisionFieldValue>(cell("Done")).value, true);
  const auto ship = [&](const char* part) -> const FieldValue& {
    return row.entry.at(FieldAccessPath::subFormCompositeField("Ship", "Items", row.entryId, part));
  };
  // Inside a row's address the text part keeps its entity as stored, while the country, being a
  // choice, has it decoded.
  EXPECT_EQ(std::get<TextFieldValue>(ship("address_line_1")).value(), "A &amp; B");
  EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(ship("country")).selectedChoice->value, "A & B");
  // The child table has no column for RowSeq, and filling adds no cell for it.
  EXPECT_FALSE(row.entry.count(FieldAccessPath::subFormField("Items", row.entryId, "RowSeq")));
}

TEST_F(FormOfflineTableRestoreTest, StoredRowsReplaceTheRowsOfTheFormGiven) {
  // Called only to create the tables; the forms in the cases share its names and therefore read
  // the same tables.
  savedForm();
  manager->db().insert(kMain, entryRow("E1", {}));
  manager->db().insert(kChild, SQLRow{{"om_record_id", "C1"}, {"om_main_record_id", "E1"}, {"Item_51", "stored"}});
  manager->db().insert(kMain, entryRow("E2", {}));
  struct Case {
    const char* name;
    Form form;
  };
  const std::vector<Case> cases{
      {"a new form with two blank default rows", offlineEntryForm({}, "acme", "crm", "lead", 2)},
      {"a form holding a row", testing::OfflineEntryStoreTest::withRows(offlineEntryForm(), {"given"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a row at the start, the checks below could not tell replaced rows from added ones.
    ASSERT_GT(c.form.getField("Items")->typeCast<SubFormField>()->getEntriesCount(), 0);
    const Form restored = store().fillForm(c.form, OfflineRecord{"E1", {}, {}});
    const auto* rows = restored.getField("Items")->typeCast<SubFormField>();
    ASSERT_EQ(rows->getEntriesCount(), 1);
    const SubFormEntry& row = rows->getEntries()[0];
    EXPECT_EQ(rows->getEntryIndices().at(row.entryId), 0);
    const auto item = FieldAccessPath::subFormField("Items", row.entryId, "Item");
    EXPECT_EQ(std::get<TextFieldValue>(row.entry.at(item)).value(), "stored");
    // An entry stored without rows comes back without rows.
    const Form withoutRows = store().fillForm(c.form, OfflineRecord{"E2", {}, {}});
    EXPECT_EQ(withoutRows.getField("Items")->typeCast<SubFormField>()->getEntriesCount(), 0);
  }
}

TEST(FormOfflineTableCells, MediaSourcePaths) {
  ImageFieldValue image(std::nullopt, std::nullopt, std::nullopt, "a.png", std::nullopt, std::nullopt, std::nullopt);
  // The words before the file name are literal placeholders in the path, not values taken from a
  // form.
  const auto filledImage = std::get<ImageFieldValue>(FormOfflineTable::fillSourceAccessPathForMediaField(image));
  EXPECT_EQ(filledImage.sourcePath(), std::optional<std::string>("/sharedBy/appLinkName/viewLinkName/fieldName/image/a.png"));
  MediaFieldValue file(std::nullopt, "dir/a.pdf");
  // A file gets its bare name as source path: the folder is dropped, so "dir/a.pdf" gives "a.pdf".
  const auto filledFile = std::get<MediaFieldValue>(FormOfflineTable::fillSourceAccessPathForMediaField(file));
  EXPECT_EQ(filledFile.sourcePath(), std::optional<std::string>("a.pdf"));
  const FieldValue text = TextFieldValue("x");
  EXPECT_EQ(std::get<TextFieldValue>(FormOfflineTable::fillSourceAccessPathForMediaField(text)).value(), "x");
}

}  // namespace
}  // namespace omcore
