#pragma once

// Whose row a key joined from the platform's names holds (internal: not installed, not in the
// umbrella header).
//
// Keys that join names with "_" (the metadata cache's "form_<ws>_<app>_<form>", the offline meta
// table's "<ws>_<app>_<link>_<type>") are what stored files have always used, so they stay; but
// names hold "_" too, and form "acme/sales/orders_2024" and form "acme/sales_orders/2024" join to
// one key. So the owner's kind and names are kept beside the key, and a row is an asker's only
// when they are the asker's: this is the one comparison every store of such keys makes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omcore::detail {

struct KeyOwner {
  /// What the row holds for its owner ("form", "report", "sectionList", or a component type's
  /// raw value as the offline meta table keeps it).
  std::string kind;
  /// The names the key was joined from, in the key's order, as they are.
  std::vector<std::string> names;

  /// The one comparison: same kind and the same names, byte for byte.
  friend bool operator==(const KeyOwner&, const KeyOwner&) = default;

  /// The kind, a space and the names joined with "/": "form acme/sales/orders_2024".
  std::string description() const;

  /// One text that tells every owner apart (each part as its byte length, ":" and its bytes, the
  /// kind first: "4:form4:acme5:sales11:orders_2024"), for a column beside the key.
  std::string storedText() const;
  /// The owner of a stored text; nothing for a text `storedText` does not make.
  static std::optional<KeyOwner> fromStoredText(std::string_view text);
};

}  // namespace omcore::detail
