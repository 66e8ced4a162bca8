// offline-forms: saves components for offline use and lists what the library's offline registry
// holds, through the library's offline store operations. offline-lookup: keeps a form offline and
// stores every option of one of its lookup fields, page by page, in the field's local table.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "examples/omcore-demo/DemoCommands.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/OfflineLookupData.h"
#include "omcore/form/request/OfflineDynamicLookupAPIService.h"
#include "omcore/offline/OfflineFormService.h"
#include "omcore/storage/DBManager.h"

namespace omcore::demo {
namespace {

bool isKeptAsReport(ComponentType type) {
  switch (type) {
    case ComponentType::report:
    case ComponentType::calendar:
    case ComponentType::summary:
    case ComponentType::grid:
    case ComponentType::spreadSheet:
    case ComponentType::map:
    case ComponentType::timeLine:
    case ComponentType::kanban:
      return true;
    default:
      return false;
  }
}

/// The reply the platform sends for the component: a form's definition, or a report's first page.
Result<Data> fetchOfflineMeta(const DemoSession& session, const Component& component) {
  return awaitPromise<Data>(session, [&] {
    auto transport = std::make_shared<NetworkService>(nullptr, false);
    if (component.type() == ComponentType::form) {
      // The offline download's request: the definition as the add-form service asks for it, with
      // "isOffline", taken raw (nothing parsed, cached or opened).
      return AddFormMetaAPIService(std::make_shared<Component>(component), false, true).executeData();
    }
    Request request(Request::WithPath{URLPathConstants::viewRecords(component.workSpaceName(),
                                                                    component.appLinkName(), component.linkName()),
                                      Parameters(), HTTPMethod::post, true, std::nullopt, false,
                                      component.environmentInfo()});
    return transport->fetchData(request).map([transport](const Data& data) { return data; });
  });
}

/// Saves one component for offline use as the library's offline services do: its meta in the
/// metadata table and its registration with the meta as text.
/// `saved`, when given, receives the component and the meta as stored.
int saveForOffline(const DemoSession& session, const DemoOptions& options, const DemoOptions::OfflineSave& save,
                   DemoOutput& output, std::optional<std::pair<Component, Data>>* saved = nullptr) {
  const std::string path = save.workspace + "/" + save.app + "/" + save.name;
  auto found = session.await<std::vector<Component>>([&](ResultCompletion<std::vector<Component>> done) {
    OMAPIService::fetchComponents(std::make_shared<const Application>(save.workspace, save.app), {save.name},
                                  options.environmentInfo(), std::move(done));
  });
  if (auto error = found.error()) {
    // The components' reader cannot read the platform's refusal of an app it does not have.
    DemoOptions app = options;
    app.appWorkspace = save.workspace;
    app.appLinkName = save.app;
    if (auto status = demoAppNotThere(session, app, "offline-forms --save " + path, output)) return *status;
    return output.error("offline-forms --save " + path, *error);
  }
  if (found.value().empty()) {
    return output.fail(exitUnexpectedAnswer, "offline-forms: " + save.workspace + "/" + save.app +
                                                 " has no component " + save.name);
  }
  const Component component = found.value().front();
  if (component.type() != ComponentType::form && !isKeptAsReport(component.type())) {
    return output.fail(exitUnexpectedAnswer, "offline-forms: " + path + " is a " +
                                                 std::string(caseName(component.type())) +
                                                 ": only forms and reports are kept offline");
  }
  auto meta = fetchOfflineMeta(session, component);
  if (auto error = meta.error()) return output.error("offline-forms --save " + path, *error);

  auto manager = DBManager::shared();
  if (!updateComponentMeta(manager, meta.value(), component)) {
    return output.fail(exitRequestFailed, "offline-forms: the library could not store the meta of " + path);
  }
  const std::string metaText(meta.value().begin(), meta.value().end());
  auto added = awaitPromise<bool>(session, [&] {
    return addComponentForOffline(manager, component, "", metaText).map([] { return true; });
  });
  if (auto error = added.error()) return output.error("offline-forms --save " + path, *error);
  output.line("Saved " + std::string(caseName(component.type())) + " " + path + " for offline use");
  if (saved) saved->emplace(component, meta.value());
  return exitSuccess;
}

/// A stored value as the listing shows it.
std::string offlineLookupText(const SQLValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) return JSON(*real).dump();
  return std::string("<") + sqlStorageClassName(value) + ">";
}

/// A stored value of a date or date-time column (seconds since 1970, as the lookup-data tables keep
/// a date read in the form's own format and the local time zone) as the local date ("2026-01-02")
/// or date and time ("2026-01-02 09:30"); other values and texts that are no number as they are.
std::string offlineLookupDateText(const SQLValue& value, FieldType type) {
  double seconds = 0;
  if (const auto* real = std::get_if<double>(&value)) {
    seconds = *real;
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    char* end = nullptr;
    seconds = std::strtod(text->c_str(), &end);
    if (text->empty() || end != text->c_str() + text->size()) return *text;
  } else {
    return offlineLookupText(value);
  }
  if (!std::isfinite(seconds)) return offlineLookupText(value);
  const std::time_t time = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return offlineLookupText(value);
  char shown[32];
  std::strftime(shown, sizeof shown, type == FieldType::date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M", &local);
  return shown;
}

/// FIELD names a field of the form; SUBFORM.FIELD a field of a subform's rows.
FieldAccessPath offlineLookupPath(const std::string& name) {
  const auto dot = name.find('.');
  if (dot == std::string::npos) return FieldAccessPath::field(name);
  return FieldAccessPath::subFormField(name.substr(0, dot), "", name.substr(dot + 1));
}

}  // namespace

int runOfflineLookup(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const DemoOptions::OfflineSave formSave{options.appWorkspace, options.appLinkName, options.lookupFormLinkName};
  const std::string where = "offline-lookup " + formSave.workspace + "/" + formSave.app + "/" + formSave.name + " " +
                            options.fieldLinkName;
  // The options are stored for a form kept offline: their table belongs to its registration.
  std::optional<std::pair<Component, Data>> saved;
  if (int status = saveForOffline(session, options, formSave, output, &saved); status != exitSuccess) return status;
  const auto& [component, meta] = *saved;
  if (component.type() != ComponentType::form) {
    return output.fail(exitUnexpectedAnswer, where + ": " + formSave.name + " is no form");
  }
  const std::string metaText(meta.begin(), meta.end());
  auto reading = FormParser().parseForm(metaText, component);
  if (!reading) return output.fail(exitRequestFailed, where + ": the platform's reply holds no form definition");
  auto parsed = awaitPromise<Form>(session, [&] { return *reading; });
  if (auto error = parsed.error()) return output.error(where, *error);
  const Form& form = parsed.value();

  const FieldAccessPath path = offlineLookupPath(options.fieldLinkName);
  const auto field = form.getField(path);
  const auto* choice = field ? field->typeCast<ChoiceFieldProtocol>() : nullptr;
  if (choice == nullptr || !choice->isLookupField) {
    return output.fail(exitUnexpectedAnswer, where + ": the form has no lookup field " + options.fieldLinkName);
  }

  // Page after page until one comes back short, each stored before the next is asked for.
  auto manager = DBManager::shared();
  const auto tableName = DynamicLookupTableName::forField(form, path);
  if (!tableName) return output.fail(exitUnexpectedAnswer, where + ": the field's options cannot have a table");
  const std::string& table = *tableName;
  std::int64_t startIndex = 0;
  OfflineDynamicLookupAPIService::Amount stored;
  const auto limits = OfflineDynamicLookupAPIService::limits();
  int pages = 0;
  for (;;) {
    auto page = awaitPromise<CSVModel>(session, [&] {
      return OfflineDynamicLookupAPIService(form, startIndex, FormAccessType::liveForm, path).execute();
    });
    if (auto error = page.error()) return output.error(where, *error);
    // A server that keeps sending full or wide pages must not fill the disk: past the bounds, what
    // was stored of the field goes (only the form's own table: a namesake stays), and so does the
    // space it took.
    if (auto refused = OfflineDynamicLookupAPIService::pageBeyondBounds(page.value(), stored, limits)) {
      (void)awaitPromise<bool>(session, [&] {
        return OfflineFormService(form, {}).deleteDynamicLookupTable(path).map([] { return true; });
      });
      (void)awaitPromise<bool>(session, [&] {
        return manager->reclaimSpace().map([](const SQLiteConnection::ReclaimedSpace&) { return true; });
      });
      return output.error(where, *refused);
    }
    const auto added = OfflineDynamicLookupAPIService::amountOf(page.value());
    stored.rows += added.rows;
    stored.bytes += added.bytes;
    const bool last = added.rows < OfflineDynamicLookupAPIService::pageSize;
    auto stored = awaitPromise<bool>(session, [&] {
      return save(manager, form, path, page.value(), choice->criteriaFieldDetails, startIndex).map([] { return true; });
    });
    if (auto error = stored.error()) return output.error(where, *error);
    ++pages;
    if (last) break;
    startIndex = OfflineDynamicLookupAPIService::nextStartIndex(startIndex);
  }

  const std::int64_t count = manager->db().count(table);
  output.heading("Options of " + formSave.workspace + "/" + formSave.app + "/" + formSave.name + " field " +
                 options.fieldLinkName);
  output.line("  " + std::to_string(count) + (count == 1 ? " option" : " options") + " stored in " + table + " (" +
              std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
  JSON firstRows = JSON::array();
  for (const auto& row : manager->db().query(
           "SELECT * FROM " + DynamicLookupTableName::quotedIdentifier(table) + " ORDER BY rowid LIMIT 3")) {
    JSON item = JSON::object();
    std::string text;
    for (const auto& [column, value] : row.entries()) {
      // A date column is kept as seconds since 1970: the user reads it as a date (the stored
      // number with --trace, and in JSON).
      const auto details = choice->criteriaFieldDetails.find(column);
      const bool date = details != choice->criteriaFieldDetails.end() &&
                        (details->second.fieldType == FieldType::date || details->second.fieldType == FieldType::dateTime);
      const std::string stored = offlineLookupText(value);
      const std::string shown = date && !options.trace ? offlineLookupDateText(value, details->second.fieldType) : stored;
      text += (text.empty() ? "" : ", ") + column + "=" + shown;
      item[column] = stored;
    }
    output.line("  " + text);
    firstRows.push_back(std::move(item));
  }
  output.value(JSON{{"table", table}, {"pages", pages}, {"stored", count}, {"firstRows", std::move(firstRows)}});
  return exitSuccess;
}

int runOfflineForms(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  for (const auto& save : options.offlineSaves) {
    if (int status = saveForOffline(session, options, save, output); status != exitSuccess) return status;
  }

  auto manager = DBManager::shared();
  auto registrations = awaitPromise<std::vector<OfflineComponent>>(
      session, [&] { return getAllOfflineComponents(manager); });
  if (auto error = registrations.error()) return output.error("offline-forms", *error);

  // The stored entries of the saved forms, per app.
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::int64_t>> entries;
  for (const auto& registration : registrations.value()) {
    const auto app = std::make_pair(registration.workSpaceName(), registration.appLinkName());
    if (registration.type() != ComponentType::form || entries.count(app) != 0) continue;
    auto counted = awaitPromise<std::vector<std::pair<FormInfo, std::int64_t>>>(session, [&] {
      return fetchAvailableFormsInOfflineWithRecordCount(manager, Application(app.first, app.second));
    });
    if (auto error = counted.error()) return output.error("offline-forms", *error);
    auto& counts = entries[app];
    for (const auto& [form, count] : counted.value()) counts[form.linkName()] = count;
  }

  output.heading("Kept offline");
  if (registrations.value().empty()) output.line("  nothing");
  JSON list = JSON::array();
  for (const auto& registration : registrations.value()) {
    const std::string kind(caseName(registration.type()));
    JSON item{{"kind", kind},
              {"workspace", registration.workSpaceName()},
              {"app", registration.appLinkName()},
              {"name", registration.linkName()},
              {"displayName", registration.displayName()},
              {"offlineCapable", registration.isOfflineCaptable()},
              {"storedEntries", nullptr}};
    std::string entriesText;
    const auto app = entries.find({registration.workSpaceName(), registration.appLinkName()});
    if (registration.type() == ComponentType::form && app != entries.end()) {
      if (auto count = app->second.find(registration.linkName()); count != app->second.end()) {
        item["storedEntries"] = count->second;
        entriesText = ", " + std::to_string(count->second) + (count->second == 1 ? " stored entry" : " stored entries");
      }
    }
    output.line("  " + kind + " " + registration.workSpaceName() + "/" + registration.appLinkName() + "/" +
                registration.linkName() + " (" + registration.displayName() + "), " +
                (registration.isOfflineCaptable() ? "offline-capable" : "not offline-capable") + entriesText);
    list.push_back(std::move(item));
  }
  output.value(JSON{{"offline", std::move(list)}});
  return exitSuccess;
}

}  // namespace omcore::demo
