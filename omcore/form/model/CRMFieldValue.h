#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/FieldValueType.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"

// A record of a connected CRM service, as a CRM field offers and holds it, and the one line of
// text the form shows for it.

namespace omcore {

/// The CRM module a CRM field draws its records from.
enum class ModuleType {
  leads,
  accounts,
  potentials,
  contacts,
  campaigns,
  cases,
  solutions,
  products,
  priceBooks,
  quotes,
  vendors,
  purchaseOrders,
  salesOrders,
  invoices,
  users,
};

/// The module's name: "Leads", "Accounts", "Potentials", ... "PriceBooks", "PurchaseOrders".
OMCORE_API std::string_view rawValue(ModuleType type) noexcept;
/// Exact, case-sensitive; nothing for any other text.
OMCORE_API std::optional<ModuleType> moduleTypeFromRawValue(std::string_view rawValue) noexcept;
/// Every module, in order.
OMCORE_API std::span<const ModuleType> allModuleTypes() noexcept;

/// One CRM record: its id, its fields as key-value pairs (`key` the CRM field name, `value` its
/// text) and the display text the form shows for it. The module it came from is not kept.
///
/// There is no equality of its own: values that hold CRM records compare them by `id` and `value`.
struct OMCORE_API CRMFieldValue {
  static constexpr FieldValueType type = FieldValueType::crm;

  /// The display text.
  std::string value;
  /// The CRM record id.
  std::string id;
  std::vector<Choice> keyValuePairs;

  CRMFieldValue() = default;
  /// Stores the id and the pairs, and builds the display text from the pairs for `module`.
  CRMFieldValue(std::string id, std::vector<Choice> keyValuePairs, ModuleType module);
};

/// Builds a CRM record's display text from its pairs. A pair is found by its field name compared
/// with both sides lower-cased, the first match winning; a missing pair contributes nothing, so
/// the text is never an error.
struct OMCORE_API CRMRecordValueParser {
  /// Leads and contacts: the person name; users: the person name and e-mail; every other module:
  /// the value of its one naming pair ("Account_Name", "Deal_Name", "Subject", ...), or "".
  static std::string parse(const CRMFieldValue& value, ModuleType module);
  /// "First_Name" then "Last_Name", those present (empty ones too), joined by one blank.
  static std::string parseLead(const CRMFieldValue& value);
  /// The person name (even when empty), then "email" when present, joined by " - ".
  static std::string parseUsers(const CRMFieldValue& value);
};

}  // namespace omcore
