#pragma once

// The synchronisation's tests: the offline entry form of OfflineEntryFixture.h saved with its meta
// (so a run can rebuild it), entries stored through the store, a bulk submit answered per "data"
// object, and a run awaited through its completion.

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/offline/internal/OfflineEntryHooks.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/FakePlatformServer.h"
#include "testing/OfflineEntryFixture.h"
#include "testing/ServiceTest.h"

namespace omcore::testing {

inline constexpr const char* kLeadSubmitPath = "/api/v2/acme/crm/form/lead";
inline constexpr const char* kPhotoUpload = "/api/v2/acme/crm/form/lead/Photo/uploadfile";
inline constexpr const char* kFileUpload = "/api/v2/acme/crm/form/lead/Upload/uploadfile";
inline constexpr const char* kCellUpload = "/api/v2/acme/crm/form/lead/Items.Pic/uploadfile";

/// A form field upload's reply naming the stored file `path`.
inline Reply uploaded(const std::string& path) {
  return Reply::json(200, JSON{{"code", 3000}, {"data", JSON{{"filepath", path}}}}.dump());
}

/// The reply of a bulk submit: one "result" element per "data" object, a new ID for each, or a
/// refusal with a field error for an entry whose "Title" begins with "bad".
inline Reply bulkReplyFor(const std::string& requestBody) {
  const JSON body = JSON::parse(requestBody, nullptr, false);
  JSON results = JSON::array();
  static std::atomic<int> nextID{1000};
  if (body.is_object() && body.contains("data") && body["data"].is_array()) {
    for (const JSON& entry : body["data"]) {
      const std::string title = entry.contains("Title") && entry["Title"].is_string() ? entry["Title"].get<std::string>() : "";
      if (title.rfind("bad", 0) == 0) {
        results.push_back(JSON{{"code", 2001}, {"alert_message", "Bad"}, {"error", JSON{{"Title", "Bad title"}}}});
      } else {
        results.push_back(JSON{{"code", 3000}, {"data", JSON{{"ID", std::to_string(nextID++)}}}});
      }
    }
  }
  return Reply::json(200, JSON{{"result", results}}.dump());
}

/// The number of "data" objects of a bulk submit's body.
inline std::size_t bulkEntries(const RecordedRequest& request) {
  const JSON body = JSON::parse(request.bodyString(), nullptr, false);
  return body.is_object() && body.contains("data") && body["data"].is_array() ? body["data"].size() : 0;
}

/// The "Title" of each "data" object of a bulk submit's body.
inline std::vector<std::string> bulkTitles(const RecordedRequest& request) {
  std::vector<std::string> titles;
  const JSON body = JSON::parse(request.bodyString(), nullptr, false);
  if (!body.is_object() || !body.contains("data")) return titles;
  for (const JSON& entry : body["data"]) {
    titles.push_back(entry.contains("Title") && entry["Title"].is_string() ? entry["Title"].get<std::string>() : "");
  }
  return titles;
}

/// Saves the fixture form with its whole meta, as making it available offline does.
inline Form saveOfflineEntryForm(const std::shared_ptr<DBManager>& manager, std::string link = "lead",
                                 int itemsDefaultRows = 0) {
  Form form = offlineEntryForm({}, "acme", "crm", link, itemsDefaultRows);
  const std::string meta = std::string("{\"meta\":") + offlineEntryMeta({}, itemsDefaultRows) + "}";
  EXPECT_TRUE(await(FormOfflineTable(manager).saveFormMetaForOffline(Data(meta.begin(), meta.end()), form)));
  return form;
}

/// An entry of the fixture form titled `title`; with media, a photo, a file and one subform row
/// with a picture.
inline Form offlineEntry(const Form& form, const std::string& title, bool withMedia = false) {
  Form entry = offlineEntryWith(form, "Title", InputValues::textFieldValue(title));
  if (withMedia) {
    entry = offlineEntryWith(entry, "Photo",
                             InputValues::imageFieldValue(OfflineEntryStoreTest::image("photo-bytes", "p.jpg")));
    entry = offlineEntryWith(entry, "Upload",
                             InputValues::mediaFieldValue(MediaFieldValue(dataOf("pdf-bytes"), std::string("doc.pdf"))));
    entry = OfflineEntryStoreTest::withRows(entry, {"row"}, true);
  }
  return entry;
}

/// `entry` of the sample platform's Site_Visit_Offline with its media: the photo and report given,
/// and one Checks row ("Door") with a picture.
inline Form siteVisitWithMedia(Form entry, const std::string& photo, const std::string& photoName,
                               const std::string& report, const std::string& reportName) {
  entry = offlineEntryWith(entry, "Photo", InputValues::imageFieldValue(OfflineEntryStoreTest::image(photo, photoName)));
  entry = offlineEntryWith(entry, "Report",
                           InputValues::mediaFieldValue(MediaFieldValue(dataOf(report), std::string(reportName))));
  Field checks = *entry.getField("Checks");
  auto* rows = checks.edit<SubFormField>();
  SubFormEntry row = rows->createEmptyEntry();
  row.entry[FieldAccessPath::subFormField("Checks", row.entryId, "Item")] = TextFieldValue("Door");
  row.entry[FieldAccessPath::subFormField("Checks", row.entryId, "Evidence")] =
      OfflineEntryStoreTest::image("evidence", "door.png");
  rows->appendEntry(row);
  entry.setField(checks);
  return entry;
}

/// A service test whose shared database keeps the fixture form offline, saved with its whole meta.
class KeptOfflineFormTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    manager = DBManager::shared();
    detail::forgetCleanedOfflineMediaFolders();
    form = saveOfflineEntryForm(manager);
  }
  void TearDown() override {
    detail::setOfflineStoreStepHook(nullptr);
    ServiceTest::TearDown();
  }

  /// The status of the entry's row; nothing without one.
  std::optional<std::int64_t> status(const std::string& id) {
    auto row = manager->db().selectFirst("om_offline_record_action",
                                         SQLSelect{.where = SQLColumn<std::string>("record_id") == id});
    if (!row) return std::nullopt;
    return row->get<std::int64_t>("status");
  }

  std::shared_ptr<DBManager> manager;
  Form form;
};

/// Runs one synchronisation and waits for its completion.
inline void runSync(const std::shared_ptr<DBManager>& manager) {
  auto [done, resolver] = Promise<void>::pending();
  FormOfflineHandler(manager).syncOfflineRecords([resolver = resolver] { resolver.fulfill(); });
  await(done);
}

}  // namespace omcore::testing
