#pragma once

// The operations of the offline stores on component values: the registry of components kept
// offline ("om_offline_component"), the metadata table of saved components
// ("om_offline_component_meta") and the offline catalogue over both.
//
// They are the database owner's and the metadata table's operations, written as free functions of
// the same names whose first argument is that owner: `manager.addComponentForOffline(c, ui, meta)`
// reads `addComponentForOffline(manager, c, ui, meta)`. Storage keeps the tables, the SQL and the
// row readers, keyed by names and the component type's raw value; the component values live here.
//
// Every promise settles once, on the promise library's default queue. A null manager is a
// `UsageError`, thrown at the call.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/app/FormInfo.h"
#include "omcore/app/OfflineComponent.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore {

// ---------------------------------------------------------------------------------------------
// The registry.

/// Replaces the component's registration with a fresh one (new id, the present as its last sync
/// time, offline-capable) holding the UTF-8 bytes of `uiJson` and `metaJson`; the app link name
/// stands in for an absent app display name. The tables recorded for the earlier registration move
/// to the new one. One transaction: a failure leaves the earlier registration as it was.
OMCORE_API Promise<void> addComponentForOffline(const std::shared_ptr<const DBManager>& manager,
                                                const ComponentProtocol& component, std::string uiJson,
                                                std::string metaJson);
/// Registers each of `components` whose names (owner, app link name, link name) have no
/// registration yet, as `addComponentForOffline` with empty UI and meta texts would, in one
/// transaction; a registration that exists keeps its id, texts, offline-capable flag and last sync
/// time. Names given twice are registered once, as the first of them. Answers how many were added.
OMCORE_API Promise<std::int64_t> addMissingComponentsForOffline(const std::shared_ptr<const DBManager>& manager,
                                                                const std::vector<Component>& components);
/// Every readable registration, most recently added first; rows that cannot be read are left out.
OMCORE_API Promise<std::vector<OfflineComponent>> getAllOfflineComponents(const std::shared_ptr<const DBManager>& manager);
/// The readable registrations of one app.
OMCORE_API Promise<std::vector<OfflineComponent>> getOfflineComponents(const std::shared_ptr<const DBManager>& manager,
                                                                       std::string appOwner, std::string appLinkName);
/// The readable registrations last added more than 24 hours ago.
OMCORE_API Promise<std::vector<OfflineComponent>> getUnsyncedComponents(const std::shared_ptr<const DBManager>& manager);
/// Marks the component's registration as not offline-capable (until it is added again).
OMCORE_API Promise<void> updateComponentAsNotOfflineCapable(const std::shared_ptr<const DBManager>& manager,
                                                            const ComponentProtocol& component);
/// Deletes the component's registration and its recorded table rows (the tables themselves stay);
/// rejects with `OfflineError::noRecordFound` when it is not registered.
OMCORE_API Promise<void> deleteComponent(const std::shared_ptr<const DBManager>& manager,
                                         const ComponentProtocol& component);

// ---------------------------------------------------------------------------------------------
// The metadata table. Synchronous on the connection given; database failures throw the storage
// layer's `Error` (holding `SQLiteError`).

/// A row's key is the owner, app link name, link name and the raw value of the type, joined with
/// "_" ("owner1_sales_orders_1" for a form, "owner1_sales_orders_2" for a report of the same
/// names). Names holding "_" can give two components one key (app "sales" with form
/// "orders_2024", app "sales_orders" with form "2024"), so the row of a key is the component's
/// only when its stored owner, app link name, link name and type are the component's. A row of
/// the key that another component wrote is none of this component's to every operation below: it
/// is never replaced, read, counted or removed for it.
///
/// Stores `meta` for the component, replacing its earlier row wholly. A row of the key that is
/// another's stays as it is and the save is refused with
/// `FormError::offlineError("<key> belongs to <kind> <owner>/<app>/<link>")` for a form and
/// `OfflineError::createTableErrorForReport` for any other component.
OMCORE_API void insert(const OfflineComponentMetaTable& table, SQLiteConnection& db, const Data& meta,
                       const ComponentProtocol& for_);
/// The stored meta and the component rebuilt from its row. Throws `OfflineError::noRecordFound`
/// when the component has no row (its key has none, or another component's) and
/// `OfflineError::invalidRow` when its row cannot be read as a component (a type that is no
/// component type among them).
OMCORE_API std::pair<Data, Component> fetchMeta(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                                const ComponentProtocol& for_);
/// Deletes the component's row; a component without one is no error, and a row of its key that
/// another component wrote stays.
OMCORE_API void removeMeta(const OfflineComponentMetaTable& table, SQLiteConnection& db, const ComponentProtocol& for_);
/// Whether the component (of its own kind) has a row; false when its key is another's.
OMCORE_API bool isComponentSavedInOffline(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                          const ComponentProtocol& component);
/// Every row as a `Component`, in the database's order; one row that cannot be read throws
/// `OfflineError::invalidRow` for the whole list.
OMCORE_API std::vector<Component> fetchComponents(const OfflineComponentMetaTable& table, SQLiteConnection& db);
/// The forms saved for one app (its `workSpaceName` and `appLinkName`), each as a `FormInfo` with
/// its app display name. A row that cannot be read throws the storage layer's error for the whole
/// list (`OfflineError::invalidRow` for a row without owner or app link name).
OMCORE_API std::vector<FormInfo> fetchFormComponents(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                                     const ApplicationProtocol& for_);
/// Every row, of whatever kind, as a `FormInfo` (whose kind is always form).
OMCORE_API std::vector<FormInfo> fetchFormComponents(const OfflineComponentMetaTable& table, SQLiteConnection& db);

// ---------------------------------------------------------------------------------------------
// The catalogue.

/// `fetchMeta` of the manager's metadata table, on the default queue (`OfflineError::noRecordFound`
/// for a component whose key another component holds).
OMCORE_API Promise<std::pair<Data, Component>> fetchComponentMeta(const std::shared_ptr<const DBManager>& manager,
                                                                  const ComponentProtocol& for_);
/// `insert` into the manager's metadata table, on the calling thread: true when written, false
/// when it failed or was refused (nothing is reported).
OMCORE_API bool updateComponentMeta(const std::shared_ptr<const DBManager>& manager, const Data& meta,
                                    const ComponentProtocol& component);
/// `fetchFormComponents(for:)` of the manager's metadata table, on the default queue.
OMCORE_API Promise<std::vector<FormInfo>> fetchAvailableFormsInOffline(const std::shared_ptr<const DBManager>& manager,
                                                                       const ApplicationProtocol& for_);
/// `fetchFormComponents()`: every saved component as a form, reports and pages included.
OMCORE_API Promise<std::vector<FormInfo>> fetchAvailableFormsInOffline(const std::shared_ptr<const DBManager>& manager);
/// The forms saved for one app, each with the number of its entries stored offline: the rows of
/// the entry table the entry store gives the form (its escaped owner, app link name and link name,
/// see `FormOfflineTable::getTableName`), counted through `DBManager::totalRecordCount`, in the
/// order of the forms. An entry table that does not exist yet, or whose name is recorded as
/// another component's table, counts 0; a form whose names cannot make a table name rejects with
/// `SQLiteError::invalidIdentifier`, and any other failing count rejects the whole list.
OMCORE_API Promise<std::vector<std::pair<FormInfo, std::int64_t>>> fetchAvailableFormsInOfflineWithRecordCount(
    const std::shared_ptr<const DBManager>& manager, const ApplicationProtocol& for_);
/// The saved forms that hold an entry table of their own (as recorded when the table was made),
/// each as a `FormInfo` read from its meta row, in the order the tables were recorded: what a
/// synchronisation visits. A report, a page, or a form whose entry table name is another
/// component's is never among them; a recorded form without a meta row is left out.
OMCORE_API Promise<std::vector<FormInfo>> fetchFormsWithEntryTables(const std::shared_ptr<const DBManager>& manager);
/// Every registration as a `Component` of a light app (owner, app link name, app display name or
/// the empty text), in the registry's order, offline-capable or not.
OMCORE_API Promise<std::vector<Component>> fetchComponentsAvailableInOffline(
    const std::shared_ptr<const DBManager>& manager);

}  // namespace omcore
