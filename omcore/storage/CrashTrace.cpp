/*
 * Keeps a list of crash traces, three strings each, as one JSON array under a single metadata key.
 * Adding a trace reads the whole list, appends to it and writes it back inside one transaction, so
 * the stored order is oldest first. Both the writer and the reader decode through
 * `crashTracesFromJSONData`, and both treat an undecodable list as empty.
 */
#include "omcore/storage/CrashTrace.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/JSON.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"

namespace omcore {

namespace {
// These keys are part of the stored form: after a rename, lists already stored would no longer
// decode and would count as empty.
constexpr const char* kSymbolName6 = "symbolName6";
constexpr const char* kSymbolName7 = "symbolName7";
constexpr const char* kSymbolName8 = "symbolName8";
}  // namespace

CrashTrace::CrashTrace(std::string symbol6, std::string symbol7, std::string symbol8)
    : symbolName6(std::move(symbol6)), symbolName7(std::move(symbol7)), symbolName8(std::move(symbol8)) {}

void CrashTrace::writeCrashTraceOnDB(const CrashTrace& trace) {
  try {
    auto manager = DBManager::shared();
    SQLiteConnection& db = manager->db();
    // An immediate transaction takes SQLite's write lock before the read; a deferred one would ask
    // for it only at the first write and could be refused then.
    db.transaction(TransactionMode::immediate, [&] {
      // Read in the transaction that writes, so no other writer's trace falls between the two. A
      // stored list that is not one reads as none and is replaced; a read that fails writes nothing.
      auto stored = MintaraMetaTable().fetchMeta(db, MetaTableKeys::crashTrace());
      std::vector<CrashTrace> traces;
      if (stored) {
        if (auto decoded = detail::crashTracesFromJSONData(*stored)) traces = std::move(*decoded);
      }
      traces.push_back(trace);
      auto data = detail::jsonData(traces);
      // Text that cannot be encoded leaves the stored list as it was.
      if (!data) return;
      manager->updateMeta(*data, MetaTableKeys::crashTrace());
    });
  } catch (const Error& error) {
    detail::warn("database", "crash trace not stored: " + error.description());
  }
}

namespace detail {

std::vector<CrashTrace> storedCrashTraces() {
  std::optional<Data> bytes;
  try {
    bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::crashTrace());
  } catch (const Error&) {
    return {};  // a database that cannot be read holds no traces the host could use
  }
  if (!bytes) return {};
  auto traces = crashTracesFromJSONData(*bytes);
  if (!traces) return {};
  return std::move(*traces);
}

// Decoding is all or nothing: one element that lacks a key or holds a non-string rejects the list.
// Extra keys are ignored.
std::optional<std::vector<CrashTrace>> crashTracesFromJSONData(const Data& data) {
  const JSON json = decodeJSON(data);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<CrashTrace> traces;
  traces.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_object()) return std::nullopt;
    // The returned pointer refers into `json`, so it is valid only while that value lives.
    const auto text = [&element](const char* key) -> const std::string* {
      auto found = element.find(key);
      if (found == element.end() || !found->is_string()) return nullptr;
      return found->get_ptr<const std::string*>();
    };
    const std::string* six = text(kSymbolName6);
    const std::string* seven = text(kSymbolName7);
    const std::string* eight = text(kSymbolName8);
    if (!six || !seven || !eight) return std::nullopt;
    traces.emplace_back(*six, *seven, *eight);
  }
  return traces;
}

// Starting from an explicit array makes an empty list encode as `[]` and not `null`, which the
// decoder would reject.
std::optional<Data> jsonData(const std::vector<CrashTrace>& traces) {
  JSON json = JSON::array();
  for (const auto& trace : traces) {
    json.push_back(JSON{{kSymbolName6, trace.symbolName6}, {kSymbolName7, trace.symbolName7},
                        {kSymbolName8, trace.symbolName8}});
  }
  try {
    const std::string text = json.dump();  // throws on text that is not UTF-8
    return Data(text.begin(), text.end());
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace detail

}  // namespace omcore
