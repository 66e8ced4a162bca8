#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// A comparison between the two operands of a lookup criterion.
enum class LookupOperation { startsWith, endsWith, contains, doesnotContains, equals, notEquals, invalid, isNull, isNotNull };

/// "startsWith", "endsWith", "contains", "doesnotContains", "==", "!=", "invalid", "is null",
/// "is not null".
OMCORE_API std::string_view rawValue(LookupOperation operation) noexcept;
/// Exact (letter case and spaces included); nothing for any other text.
OMCORE_API std::optional<LookupOperation> lookupOperationFromRawValue(std::string_view rawValue) noexcept;
OMCORE_API std::span<const LookupOperation> allLookupOperations() noexcept;

/// The link from one criterion to the next.
enum class LookupChain { and_, or_, null };

/// "&&", "||", "null".
OMCORE_API std::string_view rawValue(LookupChain chain) noexcept;
/// Exact; nothing for any other text.
OMCORE_API std::optional<LookupChain> lookupChainFromRawValue(std::string_view rawValue) noexcept;
OMCORE_API std::span<const LookupChain> allLookupChains() noexcept;

class LookupCriteriaParser;

/// One criterion: two operands joined by an operation, and the chain to the next criterion (`null`
/// for the last). Made only by `LookupCriteriaParser::parse`.
class OMCORE_API LookupCriteria {
 public:
  const std::string& leftOperand() const noexcept { return leftOperand_; }
  const std::optional<std::string>& rightOperand() const noexcept { return rightOperand_; }
  LookupOperation operations() const noexcept { return operations_; }
  LookupChain nextChain() const noexcept { return nextChain_; }

  friend bool operator==(const LookupCriteria&, const LookupCriteria&) = default;

 private:
  friend class LookupCriteriaParser;
  LookupCriteria(std::string left, std::optional<std::string> right, LookupOperation operation, LookupChain chain);

  std::string leftOperand_;
  std::optional<std::string> rightOperand_;
  LookupOperation operations_;
  LookupChain nextChain_;
};

/// Reads a criteria text of terms joined by "&&" and "||": each term is "left op right", `op` one of
/// the operations' raw texts ("is null" and "is not null" take no right operand). Operands are
/// trimmed of blanks; a right operand in double or single quotes loses them (a chain word inside
/// quotes does not split). A term without a known operation reads as `invalid` with the whole
/// term as its left operand. The empty text, or blanks only, gives no criteria.
class OMCORE_API LookupCriteriaParser {
 public:
  explicit LookupCriteriaParser(std::string criteriaString);

  std::vector<LookupCriteria> parse() const;

  std::string criteriaString;
};

}  // namespace omcore
