/*
 * Builds menu item types, gives each its numeric code and reads a type back from a code or from
 * text. Text passes through `from`, which checks that it is one whole integer, then `fromCode`,
 * which calls the matching factory. The factories pick the variant alternative by index, and that
 * index is the position of the case in `Case`, so the enum, the variant and the factories must
 * stay in the same order. The codes are a separate numbering.
 */
#include "omcore/report/model/Menu.h"

#include <charconv>

namespace omcore {

// The alternative is chosen by index because `export_` and `exportPdf` hold the same struct;
// choosing it by type would not compile.
MenuItemType MenuItemType::export_(std::optional<std::string> customName) {
  return MenuItemType(decltype(value)(std::in_place_index<0>, CustomNameCase{std::move(customName)}));
}
MenuItemType MenuItemType::exportPdf(std::optional<std::string> customName) {
  return MenuItemType(decltype(value)(std::in_place_index<1>, CustomNameCase{std::move(customName)}));
}
MenuItemType MenuItemType::customAction() { return plain<2>(); }
MenuItemType MenuItemType::add() { return plain<3>(); }
MenuItemType MenuItemType::edit() { return plain<4>(); }
MenuItemType MenuItemType::delete_() { return plain<5>(); }
MenuItemType MenuItemType::duplicate() { return plain<6>(); }
MenuItemType MenuItemType::print() { return plain<7>(); }
MenuItemType MenuItemType::viewRecord() { return plain<8>(); }
MenuItemType MenuItemType::bulkEdit() { return plain<9>(); }
MenuItemType MenuItemType::import_() { return plain<10>(); }

MenuItemType::MenuItemType(decltype(value) payload) : value(std::move(payload)) {}

// A new case needs an entry here and in `fromCode`, or it cannot be read back.
int MenuItemType::code() const noexcept {
  switch (kind()) {
    case Case::export_:
      return 9;
    case Case::exportPdf:
      return 15;
    case Case::customAction:
      return 0;
    case Case::add:
      return 1;
    case Case::edit:
      return 2;
    case Case::delete_:
      return 3;
    case Case::duplicate:
      return 4;
    case Case::print:
      return 10;
    case Case::viewRecord:
      return 12;
    case Case::bulkEdit:
      return 13;
    case Case::import:
      return 14;
  }
  // Matches no entry of `fromCode`.
  return -1;
}

std::optional<std::string> MenuItemType::customName() const {
  if (const auto* named = getIf<Case::export_>()) return named->customName;
  if (const auto* named = getIf<Case::exportPdf>()) return named->customName;
  return std::nullopt;
}

// Inverse of `code()`, except that a custom name is lost: an `export_` with a name gives 9, and 9
// gives an `export_` without one.
std::optional<MenuItemType> MenuItemType::fromCode(std::int64_t code) {
  switch (code) {
    case 0:
      return customAction();
    case 1:
      return add();
    case 2:
      return edit();
    case 3:
      return delete_();
    case 4:
      return duplicate();
    case 9:
      return export_();
    case 10:
      return print();
    case 12:
      return viewRecord();
    case 13:
      return bulkEdit();
    case 14:
      return import_();
    case 15:
      return exportPdf();
    default:
      return std::nullopt;
  }
}

std::optional<MenuItemType> MenuItemType::from(std::string_view text) {
  std::string_view digits = text;
  // `from_chars` does not accept a leading "+", so "+9" is read as "9".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::int64_t code = 0;
  const auto* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, code);
  // "9a" stops before the "a", and a number too large for 64 bits sets the error; both give
  // nothing.
  if (error != std::errc() || stop != end) return std::nullopt;
  // from_chars takes a leading "-" itself; a second sign ("+-1") is not an integer.
  if (digits.size() != text.size() && digits.front() == '-') return std::nullopt;
  return fromCode(code);
}

MenuItem::MenuItem(std::optional<std::string> displayName, MenuItemType type, std::optional<std::string> functionID)
    : name(std::move(displayName)), type(std::move(type)), functionID(std::move(functionID)) {}

const char* caseName(MenuItemType::Case type) noexcept {
  switch (type) {
    case MenuItemType::Case::export_:
      return "export";
    case MenuItemType::Case::delete_:
      return "delete";
    default:
      return omcore::caseName<MenuItemType::Case>(type);
  }
}

}  // namespace omcore
