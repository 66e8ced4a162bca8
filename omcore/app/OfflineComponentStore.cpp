#include "omcore/app/OfflineComponentStore.h"

#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ThemeColor.h"
#include "omcore/storage/OfflineComponentRecord.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "omcore/storage/internal/KeyOwner.h"
#include "omcore/storage/internal/OfflineComponentMetaRows.h"

namespace omcore {

namespace detail {

/// Builds the registry's values from its stored rows; the one maker of `OfflineComponent`.
struct OfflineComponentRows {
  static std::vector<OfflineComponent> components(const std::vector<OfflineComponentRecord>& records) {
    std::vector<OfflineComponent> components;
    components.reserve(records.size());
    for (const auto& record : records) components.push_back(OfflineComponent(record));
    return components;
  }
};

}  // namespace detail

OfflineComponent::OfflineComponent(const OfflineComponentRecord& record)
    : type_(componentTypeFromRawValue(record.componentType).value_or(ComponentType::form)),
      id_(record.id),
      workSpaceName_(record.appOwner),
      appLinkName_(record.appLinkName),
      appDisplayname_(record.appDisplayName),
      linkName_(record.linkName),
      displayName_(record.displayName),
      lastSyncTime_(record.lastSyncTime),
      isOfflineCaptable_(record.isOfflineCapable),
      uiJson_(record.uiJson),
      metaJson_(record.metaJson) {}

namespace {

const DBManager& offlineStoreManager(const std::shared_ptr<const DBManager>& manager) {
  if (!manager) throw Error(UsageError{"No database manager was given to an offline store operation"});
  return *manager;
}

Promise<std::vector<OfflineComponent>> offlineComponentsOf(Promise<std::vector<OfflineComponentRecord>> records) {
  return records.map(detail::OfflineComponentRows::components);
}

// A light app of the names and display name, everything else at the defaults.
Component offlineStoreComponent(const std::string& appOwner, const std::string& appLinkName,
                                std::optional<std::string> appDisplayName, const std::string& linkName,
                                const std::string& displayName, ComponentType type) {
  return Component(std::make_shared<const Application>(appOwner, appLinkName, std::move(appDisplayName)), linkName,
                   displayName, type, false, ThemeColor::one, std::nullopt, std::nullopt, std::nullopt);
}

OfflineComponentRegistration offlineRegistration(const ComponentProtocol& component, std::string uiJson,
                                                 std::string metaJson) {
  return OfflineComponentRegistration{component.workSpaceName(), component.appLinkName(), component.appDisplayname(),
                                      component.linkName(),      component.displayName(), rawValue(component.type()),
                                      std::move(uiJson),         std::move(metaJson)};
}

OfflineComponentMetaTable::Entry metaTableEntry(const ComponentProtocol& component) {
  return OfflineComponentMetaTable::Entry{component.workSpaceName(),  component.appLinkName(),
                                          component.appDisplayname(), component.linkName(),
                                          component.displayName(),    rawValue(component.type())};
}

std::string getUniqueKey(const OfflineComponentMetaTable::Entry& from) {
  return OfflineComponentMetaTable::uniqueKey(from.appOwner, from.appLinkName, from.linkName, from.type);
}

// Whose a meta row is: its type's raw value and the three names its key joins.
detail::KeyOwner metaRowOwner(std::int64_t type, std::string appOwner, std::string appLinkName, std::string linkName) {
  return detail::KeyOwner{std::to_string(type), {std::move(appOwner), std::move(appLinkName), std::move(linkName)}};
}

// The key joins the names with "_", which names hold too: app "sales" with form "orders_2024" and
// app "sales_orders" with form "2024" share one. So the row of a key is the component's only when
// its stored owner, app link name, link name and type are the component's, compared as every store
// of joined keys compares its owners (`detail::KeyOwner`). Every reader, writer and remover of a
// component's row asks it.
//
// The other component holding the key ("form owner1/sales/orders_2024"), or nothing when the row
// is the component's. A row whose names cannot be read, or whose type is no component type, tells
// of no other component: it is the key's own broken row, which a save replaces and a read reports
// as an invalid row.
std::optional<std::string> metaRowHolder(const OfflineComponentMetaTable& table, const SQLRow& row,
                                         const OfflineComponentMetaTable::Entry& asked) {
  std::optional<OfflineComponentMetaTable::StoredNames> stored;
  try {
    stored = table.readNames(row);
  } catch (const Error&) {
    return std::nullopt;
  }
  const auto storedType = row.getIf<std::int64_t>(table.type.name());
  const auto kind = storedType ? componentTypeFromRawValue(*storedType) : std::nullopt;
  // A type that is no component type tells no kind: only the names decide.
  auto holder = metaRowOwner(kind ? *storedType : asked.type, std::move(stored->appOwner),
                             std::move(stored->appLinkName), std::move(stored->linkName));
  if (holder == metaRowOwner(asked.type, asked.appOwner, asked.appLinkName, asked.linkName)) return std::nullopt;
  holder.kind = kind ? caseName(*kind) : std::string_view("component");
  return holder.description();
}

// The component's own row (with its meta unless `withMeta` is false); nothing when its key has no
// row or another component's.
std::optional<SQLRow> ownMetaRow(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                 const OfflineComponentMetaTable::Entry& component, bool withMeta = true) {
  auto row = detail::offlineMetaRow(table, db, getUniqueKey(component), withMeta);
  if (!row || metaRowHolder(table, *row, component)) return std::nullopt;
  return row;
}

// A listed row as a component: every read that fails, and a type that is no component type, make
// the row invalid.
Component componentFromMetaRow(const OfflineComponentMetaTable& table, const SQLRow& row) {
  try {
    auto names = table.readNames(row);
    auto type = componentTypeFromRawValue(row.get(table.type));
    if (!type) throw Error(OfflineError::invalidRow);
    return offlineStoreComponent(names.appOwner, names.appLinkName, std::move(names.appDisplayName), names.linkName,
                                 names.displayName, *type);
  } catch (const Error&) {
    throw Error(OfflineError::invalidRow);
  }
}

// The stored meta of the component and the component rebuilt from its row; a key another
// component holds is no row of this one.
std::pair<Data, Component> offlineMetaOf(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                         const OfflineComponentMetaTable::Entry& component) {
  auto row = ownMetaRow(table, db, component);
  if (!row) throw Error(OfflineError::noRecordFound);
  Data meta = row->get(table.meta_data);
  return {std::move(meta), componentFromMetaRow(table, *row)};
}

// A listed row as a form descriptor: the five texts, whatever the stored kind. A row without owner
// or app link name is refused, so that the descriptor never takes the host file's names instead.
FormInfo formInfoFromMetaRow(const OfflineComponentMetaTable& table, const SQLRow& row) {
  auto names = table.readNames(row);
  if (names.appOwner.empty() || names.appLinkName.empty()) throw Error(OfflineError::invalidRow);
  FormInfo info(names.linkName, names.displayName, names.appLinkName, names.appOwner, std::nullopt, std::nullopt);
  info.setAppDisplayname(std::move(names.appDisplayName));
  return info;
}

std::vector<FormInfo> formInfosFromMetaRows(const OfflineComponentMetaTable& table, const std::vector<SQLRow>& rows) {
  std::vector<FormInfo> forms;
  forms.reserve(rows.size());
  for (const auto& row : rows) forms.push_back(formInfoFromMetaRow(table, row));
  return forms;
}

// The rows of an entry table; 0 while nothing of that name exists.
Promise<std::int64_t> entryTableCount(const std::shared_ptr<const DBManager>& manager, const std::string& table) {
  return manager->totalRecordCount(table).recover([manager, table](const Error& error) {
    const bool statementFailed = error.is<SQLiteError>() && error.as<SQLiteError>().kind == SQLiteError::Kind::statementFailed;
    if (!statementFailed) return Promise<std::int64_t>::rejected(error);
    return manager->database()
        .perform([table](SQLiteConnection& connection) {
          // Anything of that name (a view too) exists, and then its failure is a real one.
          return !connection.query("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE", {table}).empty();
        })
        .map([error](bool exists) -> std::int64_t {
          if (exists) throw error;
          return 0;
        });
  });
}

// The number of entries stored for one form: the rows of the table the entry store gives that
// form; 0 while it does not exist, or when its name is another component's table.
Promise<std::int64_t> offlineEntryCount(const std::shared_ptr<const DBManager>& manager, const FormInfo& form) {
  const auto name = detail::GeneratedTableNames::formEntries(form.workSpaceName(), form.appLinkName(), form.linkName());
  if (!name) {
    return Promise<std::int64_t>::rejected(Error(SQLiteError::invalidIdentifier(
        "no entry table can be named for the form \"" + form.linkName() + "\"")));
  }
  const std::string table = *name;
  const auto owner = detail::TableOwner::form(form.workSpaceName(), form.appLinkName(), form.linkName());
  return manager->database()
      .perform([table, owner](SQLiteConnection& connection) {
        const auto recorded = detail::GeneratedTableOwners::find(connection, table);
        return !recorded || recorded->owner == owner;
      })
      .then([manager, table](bool ours) {
        if (!ours) return Promise<std::int64_t>::fulfilled(0);
        return entryTableCount(manager, table);
      });
}

// Pairs each form with its count, in the order given.
Promise<std::vector<std::pair<FormInfo, std::int64_t>>> getTotalCountList(const std::shared_ptr<const DBManager>& manager,
                                                                         const std::vector<FormInfo>& from) {
  std::vector<Promise<std::int64_t>> counts;
  counts.reserve(from.size());
  for (const auto& form : from) counts.push_back(offlineEntryCount(manager, form));
  return all(std::move(counts)).map([from](const std::vector<std::int64_t>& numbers) {
    std::vector<std::pair<FormInfo, std::int64_t>> pairs;
    pairs.reserve(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) pairs.emplace_back(from[i], numbers[i]);
    return pairs;
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The registry.

Promise<void> addComponentForOffline(const std::shared_ptr<const DBManager>& manager, const ComponentProtocol& component,
                                     std::string uiJson, std::string metaJson) {
  return offlineStoreManager(manager).replaceOfflineRegistration(
      offlineRegistration(component, std::move(uiJson), std::move(metaJson)));
}

Promise<std::int64_t> addMissingComponentsForOffline(const std::shared_ptr<const DBManager>& manager,
                                                     const std::vector<Component>& components) {
  std::vector<OfflineComponentRegistration> registrations;
  registrations.reserve(components.size());
  for (const Component& component : components) registrations.push_back(offlineRegistration(component, "", ""));
  return offlineStoreManager(manager).addMissingOfflineRegistrations(std::move(registrations));
}

Promise<std::vector<OfflineComponent>> getAllOfflineComponents(const std::shared_ptr<const DBManager>& manager) {
  return offlineComponentsOf(offlineStoreManager(manager).offlineRegistrations());
}

Promise<std::vector<OfflineComponent>> getOfflineComponents(const std::shared_ptr<const DBManager>& manager,
                                                            std::string appOwner, std::string appLinkName) {
  return offlineComponentsOf(
      offlineStoreManager(manager).offlineRegistrations(std::move(appOwner), std::move(appLinkName)));
}

Promise<std::vector<OfflineComponent>> getUnsyncedComponents(const std::shared_ptr<const DBManager>& manager) {
  return offlineComponentsOf(offlineStoreManager(manager).unsyncedOfflineRegistrations());
}

Promise<void> updateComponentAsNotOfflineCapable(const std::shared_ptr<const DBManager>& manager,
                                                 const ComponentProtocol& component) {
  return offlineStoreManager(manager).markOfflineRegistrationNotOfflineCapable(
      component.workSpaceName(), component.appLinkName(), component.linkName());
}

Promise<void> deleteComponent(const std::shared_ptr<const DBManager>& manager, const ComponentProtocol& component) {
  const DBManager& owner = offlineStoreManager(manager);
  return owner.getOfflineCompoentId(component.workSpaceName(), component.appLinkName(), component.linkName())
      .then([manager](std::int64_t id) { return manager->deleteComponentFromOffline(id); });
}

// ---------------------------------------------------------------------------------------------
// The metadata table.

void insert(const OfflineComponentMetaTable& table, SQLiteConnection& db, const Data& meta,
            const ComponentProtocol& for_) {
  const auto entry = metaTableEntry(for_);
  db.transaction(TransactionMode::immediate, [&] {
    // A row of the key that another component wrote stays, and so does everything stored under it.
    if (const auto row = detail::offlineMetaRow(table, db, getUniqueKey(entry), false)) {
      if (const auto other = metaRowHolder(table, *row, entry)) {
        if (for_.type() == ComponentType::form) {
          throw Error(FormError::offlineError(getUniqueKey(entry) + " belongs to " + *other));
        }
        throw Error(OfflineError::createTableErrorForReport);
      }
    }
    detail::replaceOfflineMetaRow(table, db, meta, entry);
  });
}

std::pair<Data, Component> fetchMeta(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                     const ComponentProtocol& for_) {
  return offlineMetaOf(table, db, metaTableEntry(for_));
}

void removeMeta(const OfflineComponentMetaTable& table, SQLiteConnection& db, const ComponentProtocol& for_) {
  const auto entry = metaTableEntry(for_);
  db.transaction(TransactionMode::immediate, [&] {
    if (ownMetaRow(table, db, entry, false)) detail::removeOfflineMetaRow(table, db, getUniqueKey(entry));
  });
}

bool isComponentSavedInOffline(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                               const ComponentProtocol& component) {
  return ownMetaRow(table, db, metaTableEntry(component), false).has_value();
}

std::vector<Component> fetchComponents(const OfflineComponentMetaTable& table, SQLiteConnection& db) {
  std::vector<Component> components;
  for (const auto& row : table.listedRows(db)) components.push_back(componentFromMetaRow(table, row));
  return components;
}

std::vector<FormInfo> fetchFormComponents(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                          const ApplicationProtocol& for_) {
  return formInfosFromMetaRows(
      table, table.listedRows(db, for_.workSpaceName(), for_.appLinkName(), rawValue(ComponentType::form)));
}

std::vector<FormInfo> fetchFormComponents(const OfflineComponentMetaTable& table, SQLiteConnection& db) {
  return formInfosFromMetaRows(table, table.listedRows(db));
}

// ---------------------------------------------------------------------------------------------
// The catalogue.

Promise<std::pair<Data, Component>> fetchComponentMeta(const std::shared_ptr<const DBManager>& manager,
                                                       const ComponentProtocol& for_) {
  offlineStoreManager(manager);
  // The body runs later, on the default queue: it keeps the names, not the caller's component.
  return Promise<std::pair<Data, Component>>(Promises::defaultQueue(),
                                             [manager, entry = metaTableEntry(for_)](auto resolve, auto) {
                                               resolve(offlineMetaOf(OfflineComponentMetaTable(), manager->db(), entry));
                                             });
}

bool updateComponentMeta(const std::shared_ptr<const DBManager>& manager, const Data& meta,
                         const ComponentProtocol& component) {
  const DBManager& owner = offlineStoreManager(manager);
  try {
    insert(OfflineComponentMetaTable(), owner.db(), meta, component);
  } catch (const Error&) {
    return false;
  }
  return true;
}

Promise<std::vector<FormInfo>> fetchAvailableFormsInOffline(const std::shared_ptr<const DBManager>& manager,
                                                            const ApplicationProtocol& for_) {
  offlineStoreManager(manager);
  return Promise<std::vector<FormInfo>>(
      Promises::defaultQueue(),
      [manager, owner = for_.workSpaceName(), app = for_.appLinkName()](auto resolve, auto) {
        const OfflineComponentMetaTable table;
        resolve(formInfosFromMetaRows(
            table, table.listedRows(manager->db(), owner, app, rawValue(ComponentType::form))));
      });
}

Promise<std::vector<FormInfo>> fetchAvailableFormsInOffline(const std::shared_ptr<const DBManager>& manager) {
  offlineStoreManager(manager);
  return Promise<std::vector<FormInfo>>(Promises::defaultQueue(), [manager](auto resolve, auto) {
    resolve(fetchFormComponents(OfflineComponentMetaTable(), manager->db()));
  });
}

Promise<std::vector<std::pair<FormInfo, std::int64_t>>> fetchAvailableFormsInOfflineWithRecordCount(
    const std::shared_ptr<const DBManager>& manager, const ApplicationProtocol& for_) {
  return fetchAvailableFormsInOffline(manager, for_).then(
      [manager](const std::vector<FormInfo>& forms) { return getTotalCountList(manager, forms); });
}

Promise<std::vector<FormInfo>> fetchFormsWithEntryTables(const std::shared_ptr<const DBManager>& manager) {
  offlineStoreManager(manager);
  return Promise<std::vector<FormInfo>>(Promises::defaultQueue(), [manager](auto resolve, auto) {
    SQLiteConnection& db = manager->db();
    const OfflineComponentMetaTable table;
    std::vector<FormInfo> forms;
    for (const auto& owned : detail::GeneratedTableOwners::list(db, detail::GeneratedTableKind::formEntries)) {
      if (owned.owner.kind != detail::TableOwner::Kind::form) continue;
      const OfflineComponentMetaTable::Entry form{owned.owner.appOwner, owned.owner.appLinkName, std::nullopt,
                                                  owned.owner.linkName, "", rawValue(ComponentType::form)};
      if (const auto row = ownMetaRow(table, db, form, false)) forms.push_back(formInfoFromMetaRow(table, *row));
    }
    resolve(std::move(forms));
  });
}

Promise<std::vector<Component>> fetchComponentsAvailableInOffline(const std::shared_ptr<const DBManager>& manager) {
  return getAllOfflineComponents(manager).map([](const std::vector<OfflineComponent>& registrations) {
    std::vector<Component> components;
    components.reserve(registrations.size());
    for (const auto& registration : registrations) {
      components.push_back(offlineStoreComponent(registration.workSpaceName(), registration.appLinkName(),
                                                 registration.appDisplayname().value_or(""), registration.linkName(),
                                                 registration.displayName(), registration.type()));
    }
    return components;
  });
}

}  // namespace omcore
