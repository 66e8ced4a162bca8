#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "omcore/platform/Export.h"

namespace omcore {

/// A rule condition read once: its comparisons and the expression over them. Defined by the rules
/// layer; a form only keeps the readings its rule runs made.
class ParsedRuleCondition;

/// The rule conditions a form's rule runs have read, under their condition text (with its system
/// variables replaced), so that a condition is read once per form. A value that costs a pointer to
/// copy: copies share one immutable map, and keeping a new reading gives this value a map of its
/// own. Safe to copy and read from any thread.
class OMCORE_API RulesLibrary {
 public:
  using Reading = std::shared_ptr<const ParsedRuleCondition>;
  using Map = std::unordered_map<std::string, Reading>;

  /// No readings.
  RulesLibrary();

  std::size_t size() const noexcept;
  bool empty() const noexcept;
  Map::const_iterator begin() const noexcept;
  Map::const_iterator end() const noexcept;

  /// The reading kept for `condition`; null when there is none.
  Reading reading(const std::string& condition) const;
  /// Keeps `reading` for `condition`, in place of one kept before.
  void set(const std::string& condition, Reading reading);
  /// Whether both hold the same map: no reading was kept in either since one was copied from the
  /// other.
  bool sharesStorageWith(const RulesLibrary& other) const noexcept;

 private:
  std::shared_ptr<const Map> map_;
};

}  // namespace omcore
