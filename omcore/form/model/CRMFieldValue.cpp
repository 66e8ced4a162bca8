/*
 * Turns the key-value pairs of a CRM record into one line of display text, and maps modules to
 * their names and back. Constructing a CRMFieldValue stores the id and pairs, then runs the
 * parser, which chooses by module between a person name, a person name with e-mail, and one naming
 * pair. The module functions share a table whose positions are the enumerators' numbers.
 */
#include "omcore/form/model/CRMFieldValue.h"

#include <array>
#include <cstddef>

namespace omcore {

namespace {

// Must follow the order of ModuleType, since the position is the enumerator's number: priceBooks
// is 8 and finds "PriceBooks".
constexpr std::array<std::string_view, 15> kModuleTypeTexts{
    "Leads",    "Accounts", "Potentials", "Contacts",       "Campaigns",   "Cases",    "Solutions", "Products",
    "PriceBooks", "Quotes", "Vendors",    "PurchaseOrders", "SalesOrders", "Invoices", "Users"};

// Casts 0 to 14 at compile time, which relies on the enumerators being numbered from 0 without
// gaps.
constexpr auto kAllModuleTypes = [] {
  std::array<ModuleType, kModuleTypeTexts.size()> modules{};
  for (std::size_t index = 0; index < modules.size(); ++index) modules[index] = static_cast<ModuleType>(index);
  return modules;
}();

/// The one pair that names a record of a module shown by a single field.
std::string_view crmNamingPair(ModuleType module) noexcept {
  switch (module) {
    case ModuleType::accounts:
      return "Account_Name";
    case ModuleType::potentials:
      return "Deal_Name";
    case ModuleType::campaigns:
      return "Campaign_Name";
    case ModuleType::cases:
    case ModuleType::quotes:
    case ModuleType::purchaseOrders:
    case ModuleType::salesOrders:
    case ModuleType::invoices:
      return "Subject";
    case ModuleType::solutions:
      return "Solution_Title";
    case ModuleType::products:
      return "Product_Name";
    case ModuleType::priceBooks:
      return "Price_Book_Name";
    case ModuleType::vendors:
      return "Vendor_Name";
    // parse() handles these three before asking for a naming pair. Naming them instead of writing
    // a default lets a compiler warn when a new module is not covered.
    case ModuleType::leads:
    case ModuleType::contacts:
    case ModuleType::users:
      break;
  }
  return {};
}

std::string joinedCRMParts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) joined += separator;
    joined += parts[index];
  }
  return joined;
}

}  // namespace

// Indexes without a range check, so the argument must be a declared enumerator.
std::string_view rawValue(ModuleType type) noexcept { return kModuleTypeTexts[static_cast<std::size_t>(type)]; }

std::optional<ModuleType> moduleTypeFromRawValue(std::string_view rawValue) noexcept {
  for (std::size_t index = 0; index < kModuleTypeTexts.size(); ++index) {
    if (kModuleTypeTexts[index] == rawValue) return static_cast<ModuleType>(index);
  }
  return std::nullopt;
}

std::span<const ModuleType> allModuleTypes() noexcept { return kAllModuleTypes; }

CRMFieldValue::CRMFieldValue(std::string id, std::vector<Choice> keyValuePairs, ModuleType module)
    : id(std::move(id)), keyValuePairs(std::move(keyValuePairs)) {
  // Runs in the body because the parser reads the pairs through *this, so the member must already
  // be filled; the parameter of the same name has been moved from by then.
  value = CRMRecordValueParser::parse(*this, module);
}

std::string CRMRecordValueParser::parse(const CRMFieldValue& value, ModuleType module) {
  switch (module) {
    case ModuleType::leads:
    case ModuleType::contacts:
      return parseLead(value);
    case ModuleType::users:
      return parseUsers(value);
    default:
      return valueFor(value.keyValuePairs, crmNamingPair(module)).value_or(std::string());
  }
}

std::string CRMRecordValueParser::parseLead(const CRMFieldValue& value) {
  std::vector<std::string> parts;
  if (auto first = valueFor(value.keyValuePairs, "First_Name")) parts.push_back(std::move(*first));
  if (auto last = valueFor(value.keyValuePairs, "Last_Name")) parts.push_back(std::move(*last));
  return joinedCRMParts(parts, " ");
}

std::string CRMRecordValueParser::parseUsers(const CRMFieldValue& value) {
  std::vector<std::string> parts{parseLead(value)};
  if (auto email = valueFor(value.keyValuePairs, "email")) parts.push_back(std::move(*email));
  return joinedCRMParts(parts, " - ");
}

}  // namespace omcore
