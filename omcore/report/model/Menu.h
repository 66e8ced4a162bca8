#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// What a menu item does. Each case has a code, used when the type is read from markup and when
/// two types are compared: `customAction` 0, `add` 1, `edit` 2, `delete_` 3, `duplicate` 4,
/// `export_` 9, `print` 10, `viewRecord` 12, `bulkEdit` 13, `import` 14, `exportPdf` 15.
/// `export_` and `exportPdf` carry an optional custom name, which takes no part in equality. The
/// factory of `import` is `import_()`, kept apart from the module keyword.
class OMCORE_API MenuItemType : public TaggedUnion<MenuItemType> {
 public:
  enum class Case { export_, exportPdf, customAction, add, edit, delete_, duplicate, print, viewRecord, bulkEdit, import };
  struct CustomNameCase {
    std::optional<std::string> customName;
    friend bool operator==(const CustomNameCase&, const CustomNameCase&) = default;
  };
  struct PlainCase {
    friend bool operator==(const PlainCase&, const PlainCase&) = default;
  };

  std::variant<CustomNameCase, CustomNameCase, PlainCase, PlainCase, PlainCase, PlainCase, PlainCase, PlainCase,
               PlainCase, PlainCase, PlainCase>
      value;

  static MenuItemType export_(std::optional<std::string> customName = std::nullopt);
  static MenuItemType exportPdf(std::optional<std::string> customName = std::nullopt);
  static MenuItemType customAction();
  static MenuItemType add();
  static MenuItemType edit();
  static MenuItemType delete_();
  static MenuItemType duplicate();
  static MenuItemType print();
  static MenuItemType viewRecord();
  static MenuItemType bulkEdit();
  static MenuItemType import_();

  /// The case's code.
  int code() const noexcept;
  /// The custom name of `export_` and `exportPdf`; nothing for the other cases.
  std::optional<std::string> customName() const;

  /// Reads markup text: the whole text must be a decimal integer (optional sign, digits), looked
  /// up among the codes; `export_` and `exportPdf` come without a custom name. Anything else
  /// (empty text, letters, 5 to 8, 11, 16) gives nothing.
  static std::optional<MenuItemType> from(std::string_view text);
  /// The case of a code; nothing for a code that names none.
  static std::optional<MenuItemType> fromCode(std::int64_t code);

  /// Equal when the codes are equal.
  friend bool operator==(const MenuItemType& a, const MenuItemType& b) noexcept { return a.code() == b.code(); }

 private:
  explicit MenuItemType(decltype(value) payload);
  template <std::size_t I>
  static MenuItemType plain() {
    return MenuItemType(decltype(value)(std::in_place_index<I>, PlainCase{}));
  }
};

/// "export", "delete" for the two cases spelled with a trailing underscore; the declared name
/// otherwise.
OMCORE_API const char* caseName(MenuItemType::Case type) noexcept;

/// One item of an action menu.
struct OMCORE_API MenuItem {
  MenuItem(std::optional<std::string> displayName, MenuItemType type, std::optional<std::string> functionID);

  /// The label (for a custom action, its display name).
  std::optional<std::string> name;
  MenuItemType type;
  /// For a `customAction` item, the function id of the action it runs.
  std::optional<std::string> functionID;

  /// Names, types (by code) and function ids equal.
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

/// Where a menu is offered. The key of a data block's menus.
enum class MenuPosition { header, footer, bottom, onTap, onLongPress, onLeftSwipe, onRightSwipe };

/// An action menu: its position and items in display order.
struct OMCORE_API Menu {
  MenuPosition position;
  std::vector<MenuItem> actions;

  friend bool operator==(const Menu&, const Menu&) = default;
};

}  // namespace omcore
