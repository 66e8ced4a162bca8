// Bulk submit replies as a damaged or hostile server might send them, read and applied to a group
// of three stored entries of the fixture form. Nothing may crash or hang, and no entry may leave
// the store without a success at its own position of the reply.
//
// Input: the reply's body.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/request/OfflineSubmitModel.h"
#include "omcore/formservices/FormSubmitResponseParser.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/UserDefaults.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteConnection.h"
#include "testing/FormReaderFixture.h"
#include "testing/OfflineEntryMeta.h"

namespace {

constexpr std::size_t kEntries = 3;

struct Store {
  std::shared_ptr<omcore::DBManager> manager;
  omcore::Form form;
};

Store& store() {
  static Store* made = [] {
    using namespace omcore;
    char folder[] = "/tmp/omcore-bulk-replies-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    if (FileLocations::setRoot(folder)) std::abort();
    static const std::string root = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("crm", "acme"), PropertyValue(true));
    auto* fixture = new Store();
    fixture->manager = DBManager::shared();
    fixture->manager->createTablesReportingFailure().wait();
    fixture->form = FormParser()
                        .readFormDefinition(std::nullopt, JSONDictionary(JSON::parse(testing::offlineEntryMeta())),
                                            FormAccessType::liveForm, testing::FormReaderComponent("acme", "crm", "lead"),
                                            std::nullopt, true)
                        .form;
    const std::string meta = "{\"meta\":{}}";
    if (!FormOfflineTable(fixture->manager).saveFormMetaForOffline(Data(meta.begin(), meta.end()), fixture->form).wait()) {
      std::abort();
    }
    return fixture;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace omcore;
  Store& fixture = store();
  const FormOfflineTable table(fixture.manager);
  OfflineSubmitModel model;
  model.form = fixture.form;
  for (std::size_t i = 0; i < kEntries; ++i) {
    model.recordIDs.push_back(table.insertRecord(fixture.form).wait());
    model.formRecords.push_back(fixture.form.fields().toVector());
    model.addedLocations.emplace_back();
  }
  const std::vector<SubmitResponse> responses =
      FormSubmitResponseParser(fixture.form, std::nullopt).parseBulkSubmit(Data(data, data + size));
  try {
    table.updateEntriesFrom(model, responses).wait();
  } catch (const Error&) {
    // A failed apply leaves the group as it was; checked below like any other outcome.
  }
  SQLiteConnection& db = fixture.manager->db();
  for (std::size_t i = 0; i < kEntries; ++i) {
    const auto id = SQLColumn<std::string>(std::string(FormOfflineTable::recordIDColumn)) == model.recordIDs[i];
    const bool gone = db.count("acme_crm_lead", id) == 0;
    const bool confirmed = i < responses.size() && responses[i].isSuccess();
    if (gone && !confirmed) std::abort();
    if (!gone) table.deleteRecord(model.recordIDs[i], fixture.form).wait();
  }
  return 0;
}
