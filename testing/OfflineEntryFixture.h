#pragma once

// A form kept offline, for the tests of the offline entry store: workspace "acme", application
// "crm", form "lead", with a field of each stored encoding, the kinds that get no column, and a
// subform "Items" (component id 4711) whose rows hold text, choice, decision, image and address
// cells. The app is flagged offline in the user defaults, so the form is offline capable.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/internal/OfflineEntryHooks.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TestData.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/UserDefaults.h"
#include "testing/FormReaderFixture.h"
#include "testing/OfflineEntryMeta.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore::testing {

/// The form read from the meta as a new live form (with the subform's default rows), with its
/// application flagged offline.
inline Form offlineEntryForm(std::string_view extra = {}, std::string workSpace = "acme", std::string app = "crm",
                             std::string link = "lead", int itemsDefaultRows = 0) {
  UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey(app, workSpace), PropertyValue(true));
  return FormParser()
      .readFormDefinition(std::nullopt, JSONDictionary(JSON::parse(offlineEntryMeta(extra, itemsDefaultRows))),
                          FormAccessType::liveForm, FormReaderComponent(workSpace, app, link), std::nullopt, true)
      .form;
}

/// The form with `value` set into its top-level field `linkName`; a value that does not apply
/// leaves the field and fails the test.
inline Form offlineEntryWith(Form form, const std::string& linkName, const InputValues& value) {
  auto field = form.getField(linkName);
  EXPECT_TRUE(field) << linkName;
  if (!field) return form;
  auto filled = setValueFor(*field, value);
  EXPECT_TRUE(filled) << linkName;
  if (filled) form.setField(*filled);
  return form;
}

/// The host's configuration with `key` as its offline password key (none: no key).
inline void useOfflinePasswordKey(TestFrameworkDelegate& host, std::optional<Data> key) {
  MintaraConfiguration configuration = host.configuration();
  configuration.offlinePasswordKey = std::move(key);
  host.setConfiguration(std::move(configuration));
}

/// The fixture form with a password field "Secret" (31) and a subform "Keys" (4800) whose rows
/// hold a text "Label" (81) and a password "Pin" (82). Built in code: form metas hold no
/// password field the reader accepts.
inline Form offlinePasswordForm() {
  std::vector<Field> fields = offlineEntryForm().fields().toVector();
  fields.push_back(SingleLineField(
      FieldBase{.fieldType = FieldType::password, .linkName = "Secret", .formCompId = 31, .displayName = "Secret"}));
  std::vector<Field> row{
      SingleLineField(FieldBase{.fieldType = FieldType::singleLine, .linkName = "Label", .formCompId = 81}),
      SingleLineField(FieldBase{.fieldType = FieldType::password, .linkName = "Pin", .formCompId = 82})};
  fields.push_back(SubFormField(FieldBase{.fieldType = FieldType::subForm, .linkName = "Keys", .formCompId = 4800},
                                std::move(row), false, false, false, 0, "", "", 0, true, true, {},
                                SubformViewType::Grid, false));
  return Form("acme", "crm", "lead", std::move(fields));
}

/// An entry of `offlinePasswordForm()`: `title`, the password `secret`, and a "Keys" row ("front
/// door") holding `pin` when one is given.
inline Form offlinePasswordEntry(Form form, const std::string& title, const std::string& secret,
                                 const std::optional<std::string>& pin) {
  form = offlineEntryWith(form, "Secret", InputValues::textFieldValue(secret));
  form = offlineEntryWith(form, "Title", InputValues::textFieldValue(title));
  if (!pin) return form;
  Field keys = *form.getField("Keys");
  auto* subForm = keys.edit<SubFormField>();
  SubFormEntry row = subForm->createEmptyEntry();
  row.entry[FieldAccessPath::subFormField("Keys", row.entryId, "Label")] = TextFieldValue("front door");
  row.entry[FieldAccessPath::subFormField("Keys", row.entryId, "Pin")] = TextFieldValue(*pin);
  subForm->appendEntry(row);
  form.setField(keys);
  return form;
}

namespace fs = std::filesystem;

/// Each test with its own database, media folder and no store seams left over.
inline std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline constexpr const char* kMain = "acme_crm_lead";
inline constexpr const char* kChild = "acme_crm_lead_4711";

/// The fixture form's media folder.
inline fs::path offlineEntryMediaFolder() { return FileLocations::documentsDirectory() / "OMCoreFramework" / kMain; }

/// The names of the files in the fixture form's media folder.
inline std::vector<std::string> offlineEntryMediaFiles() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(offlineEntryMediaFolder(), ignored)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

/// The names of the files of the fixture form's media folder that its entries' rows (main and
/// subform rows) name.
inline std::set<std::string> offlineEntryNamedFiles(SQLiteConnection& db) {
  std::set<std::string> names;
  const std::string prefix = std::string("OMCoreFramework/") + kMain + "/";
  for (const char* table : {kMain, kChild}) {
    for (const SQLRow& row : db.select(table)) {
      for (const auto& [column, value] : row) {
        const auto* text = std::get_if<std::string>(&value);
        if (text != nullptr && text->rfind(prefix, 0) == 0) names.insert(text->substr(prefix.size()));
      }
    }
  }
  return names;
}

class OfflineEntryStoreTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    manager = openSharedDatabase();
    detail::forgetCleanedOfflineMediaFolders();
  }
  void TearDown() override {
    detail::setOfflineMediaClock(nullptr);
    detail::setOfflineStoreStepHook(nullptr);
    StorageTest::TearDown();
  }

  Form savedForm(std::string_view extra = {}) {
    Form form = offlineEntryForm(extra);
    EXPECT_TRUE(await(store().saveFormMetaForOffline(dataOf("{\"meta\":{}}"), form)));
    return form;
  }
  FormOfflineTable store() const { return FormOfflineTable(manager); }

  struct ColumnInfo {
    std::string name, type;
    std::int64_t notNull, primaryKey;
    friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
  };
  std::vector<ColumnInfo> columns(const std::string& table) {
    std::vector<ColumnInfo> result;
    for (const SQLRow& row : manager->db().query("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)",
                                                 {SQLValue(table)})) {
      result.push_back({row.get<std::string>("name"), row.get<std::string>("type"), row.get<std::int64_t>("notnull"),
                        row.get<std::int64_t>("pk")});
    }
    return result;
  }
  std::vector<SQLRow> rows(const std::string& table) { return manager->db().query("SELECT * FROM \"" + table + "\""); }
  std::vector<SQLRow> statusRows() { return rows("om_offline_record_action"); }
  fs::path mediaFolder() const { return offlineEntryMediaFolder(); }
  std::vector<std::string> mediaFiles() const { return offlineEntryMediaFiles(); }


 public:
  static ImageFieldValue image(std::string bytes, std::optional<std::string> name) {
    return ImageFieldValue(dataOf(bytes), std::nullopt, std::nullopt, std::move(name), std::nullopt, std::nullopt,
                           std::nullopt);
  }
  /// The form with one subform row per text given, each with an image cell when `withPicture`.
  static Form withRows(Form form, const std::vector<std::string>& items, bool withPicture = false) {
    Field field = *form.getField("Items");
    auto* subForm = field.edit<SubFormField>();
    for (const auto& item : items) {
      SubFormEntry row = subForm->createEmptyEntry();
      row.entry[FieldAccessPath::subFormField("Items", row.entryId, "Item")] = TextFieldValue(item);
      if (withPicture) {
        row.entry[FieldAccessPath::subFormField("Items", row.entryId, "Pic")] = image("row-bytes", "a.png");
      }
      subForm->appendEntry(row);
    }
    form.setField(field);
    return form;
  }


 protected:
  std::shared_ptr<DBManager> manager;
};

}  // namespace omcore::testing
