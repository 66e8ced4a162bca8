/*
 * Checks how stored column texts become the values shown in a list of offline entries. Most rows
 * are written straight into the tables, past the store's own encoding, so that exact and even
 * malformed texts can be tried. fetchOfflineRecords() then decodes each column according to its
 * field and attaches the subform rows that belong to the entry. The last test needs no database
 * and covers the titles and removal on the record types themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineRecord.h"
#include "testing/OfflineEntryFixture.h"

namespace omcore {
namespace {

using testing::await;
using testing::kChild;
using testing::kMain;
using testing::offlineEntryForm;
using Value = OfflineRecordValue::Value;
using FormOfflineTableReadingTest = testing::OfflineEntryStoreTest;

/// Writes one entry row with the given column texts (the rest NULL) and returns its id.
std::string putRow(DBManager& manager, const std::string& id, const std::vector<std::pair<std::string, std::string>>& texts) {
  // Goes directly to the database, so the texts needn't be ones that insertRecord() would write.
  SQLRow row{{"om_record_id", id}};
  for (const auto& [column, text] : texts) row.set(column, text);
  manager.db().insert(kMain, row);
  return id;
}

TEST_F(FormOfflineTableReadingTest, StoredTextsAsDisplayValues) {
  const Form form = savedForm();
  putRow(*manager, "E1",
         {{"Title_11", "Hello"},
          {"Agree_15", "false"},
          {"Color_16", R"({"key":"k1","value":"A &amp; B"})"},
          {"Tags_17", R"([{"key":"r","value":"Red"},{"key":"b","value":"Blue"}])"},
          {"Phone_18", R"({"countryCode":"+91","number":"98765"})"},
          {"Name_19", R"({"first_name":"Ann","last_name":"Lee"})"},
          {"Site_20", R"(<a href="https://x.test" title="X">x</a>)"},
          {"Photo_21", ""},
          {"Upload_22", "OMCoreFramework/acme_crm_lead/5_a.pdf"}});
  // om_main_record_id ties a subform row to its entry, here E1.
  manager->db().insert(kChild, SQLRow{{"om_record_id", "C1"}, {"om_main_record_id", "E1"}, {"Item_51", "one"},
                                      {"Ship_56", R"({"district_city":"Pune","country":"India"})"},
                                      {"Pic_54", "OMCoreFramework/acme_crm_lead/6_p.png"}});
  // Belongs to a different entry and must not turn up among the rows of E1.
  manager->db().insert(kChild, SQLRow{{"om_record_id", "C2"}, {"om_main_record_id", "OTHER"}, {"Item_51", "x"}});

  const auto records = store().fetchOfflineRecords(kMain, form.fields().toVector());
  ASSERT_EQ(records.size(), 1u);
  const OfflineRecord& record = records[0];
  EXPECT_EQ(record.recordID, "E1");
  // Upload and image columns hold paths relative to this folder; the display value carries the
  // full path.
  const std::string documents = FileLocations::documentsDirectory().string();
  struct Case {
    const char* linkName;
    Value value;
  };
  // Choices show their value and not their key, with HTML entities decoded, and several are joined
  // by a comma. The phone number is the country code followed directly by the number: "+91" and
  // "98765" give "+9198765". Name parts are joined by a space.
  const std::vector<Case> cases{
      {"Title", Value::text("Hello")},
      {"Email", Value::text("")},  // NULL column
      {"Agree", Value::text("false")},
      {"Color", Value::text("A & B")},
      {"Tags", Value::text("Red,Blue")},
      {"Phone", Value::text("+9198765")},
      {"Name", Value::text("Ann Lee")},
      {"Site", Value::link("https://x.test", "X", "x")},
      {"Photo", Value::text("")},
      {"Upload", Value::file(documents + "/OMCoreFramework/acme_crm_lead/5_a.pdf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linkName);
    const auto value = record.getValue(c.linkName);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->value, c.value);
  }
  EXPECT_EQ(record.getValue("Email")->fieldLinkname, "Email");
  EXPECT_EQ(record.getValue("Title")->fieldLinkname, "Title");
  EXPECT_FALSE(record.getValue("Seq"));   // auto-number
  EXPECT_FALSE(record.getValue("Hint"));  // notes

  const auto items = record.getValue("Items");
  ASSERT_TRUE(items);
  const auto& rows = std::get<Value::Subform>(items->value.value).records;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].recordID, "C1");
  // The address parts that are present are joined by a comma, with no gaps for the absent ones.
  EXPECT_EQ(rows[0].getValue("Ship")->value, Value::text("Pune,India"));
  EXPECT_EQ(rows[0].getValue("Pic")->value, Value::image(documents + "/OMCoreFramework/acme_crm_lead/6_p.png"));
}

// A text that lacks a needed part, such as a choice without "value" or a phone without
// "countryCode", shows as empty text and doesn't end the read. The same goes for an upload path
// that climbs out of its folder with "..".
TEST_F(FormOfflineTableReadingTest, UndecodableTextsShowEmpty) {
  const Form form = savedForm();
  putRow(*manager, "E1",
         {{"Color_16", R"({"key":"k1"})"},
          {"Tags_17", R"([{"key":"r"}])"},
          {"Phone_18", R"({"number":"98765"})"},
          {"Name_19", "not json"},
          {"Site_20", "plain"},
          {"Upload_22", "../../etc/passwd"}});
  const auto record = store().fetchOfflineRecords(kMain, form.fields().toVector()).at(0);
  for (const char* linkName : {"Color", "Tags", "Phone", "Name", "Site", "Upload"}) {
    SCOPED_TRACE(linkName);
    EXPECT_EQ(record.getValue(linkName)->value, Value::text(""));
  }
}

TEST_F(FormOfflineTableReadingTest, StoredEntriesReadBackAndRowsByID) {
  Form form = savedForm();
  form = testing::offlineEntryWith(form, "Title", InputValues::textFieldValue("Stored"));
  const std::string id = await(store().insertRecord(form));
  EXPECT_EQ(store().fetchOfflineRecords(kMain, form.fields().toVector()).at(0).getPrimaryTitle(), "Stored");
  // getRow() gives the raw row, so values are looked up by column name and not by link name.
  const auto row = store().getRow(id, form);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->get<std::string>("Title_11"), "Stored");
  // An unknown id is an ordinary empty result.
  EXPECT_FALSE(store().getRow("NO-ROW", form));
  // A form without tables reads nothing (the failure goes to the diagnostics).
  EXPECT_FALSE(store().getRow(id, offlineEntryForm({}, "acme", "crm", "other")));
  // A column the table lacks ends the read with the database's error.
  const Form wider = offlineEntryForm(R"({"type": 2, "link_name": "Remarks", "form_component_id": 30})");
  // Unlike getRow() above, this read passes the failure on to the caller.
  EXPECT_THROW(store().fetchOfflineRecords(kMain, wider.fields().toVector()), Error);
}

TEST(OfflineRecord, TitlesAndRemoval) {
  OfflineRecord record{"R1", {}, {}};
  // Only non-empty texts count for titles. The link is skipped, "Ann" becomes the primary title,
  // the empty text is passed over, and "Lee" and "42" form the secondary one; "x" comes too late
  // to be used.
  for (const Value& value : {Value::link("u", "t", "l"), Value::text("Ann"), Value::text(""), Value::text("Lee"),
                             Value::text("42"), Value::text("x")}) {
    record.values.push_back(OfflineRecordValue{"f", value});
  }
  EXPECT_EQ(record.getPrimaryTitle(), "Ann");
  EXPECT_EQ(record.getSecondaryTitle(), "Lee, 42");
  // With no values, the primary title is absent while the secondary is an empty string.
  EXPECT_EQ(OfflineRecord{}.getPrimaryTitle(), std::nullopt);
  EXPECT_EQ(OfflineRecord{}.getSecondaryTitle(), "");

  OfflineReport report{Form(), {OfflineRecord{"A", {}, {}}, OfflineRecord{"B", {}, {}}, OfflineRecord{"A", {}, {}}}};
  // Removes just the first match: A, B, A becomes B, A.
  report.deleteRecord(OfflineRecord{"A", {}, {}});
  ASSERT_EQ(report.records.size(), 2u);
  EXPECT_EQ(report.records[0].recordID, "B");
  // A record that isn't in the report leaves it unchanged.
  report.deleteRecord(OfflineRecord{"Z", {}, {}});
  EXPECT_EQ(report.records.size(), 2u);
}

}  // namespace
}  // namespace omcore
