#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "omcore/form/model/FieldType.h"
#include "omcore/platform/Export.h"

// The parsed form of a choice field's criteria text: a tree of condition nodes that the field
// keeps (`logicalCondition`). The criteria parser builds it and the host may render it into an
// SQLite WHERE clause; both live above this layer. Here are only the node types, as immutable
// values shared by every copy of a form.

namespace omcore {

/// The kind of a field named in a criteria text; it decides how a compared value is typed.
struct OMCORE_API CriteriaDetails {
  FieldType fieldType = FieldType::singleLine;

  friend bool operator==(const CriteriaDetails&, const CriteriaDetails&) = default;
};

/// A comparison of a date column with a fixed or relative date. Twelve cases carry a count of
/// units (days, weeks, months or years); the others carry nothing. Case names keep the spelling of
/// the criteria language's date operators, `yesturday` and `tommorrow` included.
class OMCORE_API DateOperator {
 public:
  enum class Case {
    // Counted cases.
    last_n_days,
    next_n_days,
    last_n_week,
    next_n_week,
    last_n_month,
    next_n_month,
    last_n_year,
    next_n_year,
    days_ago,
    week_ago,
    month_ago,
    year_ago,
    // Plain cases.
    Is,
    IsNot,
    IsNotEmpty,
    IsEmpty,
    between,
    after,
    before,
    yesturday,
    today,
    tommorrow,
    last7days,
    last_30_days,
    last_60_days,
    last_90_days,
    last_120_days,
    next_7_days,
    next_30_days,
    next_60_days,
    next_90_days,
    next_120_days,
    last_month,
    this_month,
    next_month,
    current_prev_month,
    current_next_month,
    last_year,
    current_year,
    next_year,
    last_2_year,
    next_2_year,
    current_prev_year,
    current_next_year,
    this_week,
    last_week,
    next_week,
    current_prev_week,
    current_next_week,
  };

  /// Whether `kind` carries a count (the twelve cases from `last_n_days` to `year_ago`).
  static constexpr bool isCounted(Case kind) noexcept { return kind <= Case::year_ago; }

  /// A plain case; a counted case throws `UsageError`, since its count would be missing.
  explicit DateOperator(Case kind);
  /// A counted case with its count; a plain case throws `UsageError`, since it has no count.
  DateOperator(Case kind, std::int64_t count);

  Case kind() const noexcept { return kind_; }
  /// The count of units of a counted case (`noOfDays` or `number`); nothing for a plain case.
  std::optional<std::int64_t> count() const noexcept;

  friend bool operator==(const DateOperator&, const DateOperator&) = default;

 private:
  Case kind_;
  std::int64_t count_ = 0;
};

/// The operator of one comparison of a criteria condition.
class OMCORE_API Operator {
 public:
  enum class Case {
    dateOperator,
    equals,
    notEquals,
    greaterThan,
    lesserThan,
    greaterThanAndEquals,
    lesserThanAndEquals,
    like,
    contains,
    notcontain,
    endWith,
    startwith,
    Is,
    isEmpty,
    notEmpty,
    isNot,
  };

  /// A case without payload; `Case::dateOperator` throws `UsageError` (build it from its
  /// `DateOperator` instead).
  explicit Operator(Case kind);
  /// The `dateOperator` case.
  explicit Operator(DateOperator dateOperator);

  Case kind() const noexcept { return kind_; }
  /// The date operator of the `dateOperator` case; nullptr for the others.
  const DateOperator* dateOperator() const noexcept;

  friend bool operator==(const Operator&, const Operator&) = default;

 private:
  Case kind_;
  std::optional<DateOperator> dateOperator_;
};

/// The connective between the two sides of a `BinaryCondition`.
enum class BinaryOperator { AND, OR };
/// The one operator of a `UnaryCondition`.
enum class UnaryOperator { NOT };
/// Every connective of the criteria language; no node holds it, hosts may.
enum class LogicOp { AND, OR, NOT };

class Condition;
class BinaryCondition;
class UnaryCondition;
class BracketCondition;
class QueryCondition;
class SingleCondition;

/// A node of a criteria tree. The set of node types is closed (the six classes below); code that
/// walks a tree dispatches on `nodeKind()`, or with `visitCondition`, so new operations on trees
/// (rendering, evaluation) are free functions of the layers that need them. Nodes are immutable
/// once built and children are shared: copying a tree, or a field that holds one, copies
/// pointers.
class OMCORE_API LogicalCondition {
 public:
  enum class NodeKind { condition, binary, unary, bracket, query, single };

  virtual ~LogicalCondition();

  NodeKind nodeKind() const noexcept { return nodeKind_; }

  /// The same tree: the same node kinds in the same shape, with equal operators, texts and values.
  friend bool operator==(const LogicalCondition& a, const LogicalCondition& b);

 protected:
  LogicalCondition(const LogicalCondition&) = default;
  LogicalCondition& operator=(const LogicalCondition&) = default;

 private:
  friend class Condition;
  friend class BinaryCondition;
  friend class UnaryCondition;
  friend class BracketCondition;
  friend class QueryCondition;
  friend class SingleCondition;

  explicit LogicalCondition(NodeKind kind) noexcept : nodeKind_(kind) {}

  NodeKind nodeKind_;
};

OMCORE_API bool operator==(const LogicalCondition& a, const LogicalCondition& b);

/// A shared, immutable node; the form every tree holds its children in.
using LogicalConditionPointer = std::shared_ptr<const LogicalCondition>;

/// One comparison of a field's column with a value, typed by the field's kind. The first two
/// members, the column name and the operator, are the same in every case.
class OMCORE_API Condition final : public LogicalCondition {
 public:
  enum class Case { text, int_, real, date, bool_ };

  struct TextCase {
    std::string columnName;
    Operator op;
    std::string value;
    friend bool operator==(const TextCase&, const TextCase&) = default;
  };
  struct IntCase {
    std::string columnName;
    Operator op;
    std::int64_t value = 0;
    friend bool operator==(const IntCase&, const IntCase&) = default;
  };
  struct RealCase {
    std::string columnName;
    Operator op;
    float value = 0;
    friend bool operator==(const RealCase&, const RealCase&) = default;
  };
  struct DateCase {
    std::string columnName;
    Operator op;
    std::string startDate;
    std::optional<std::string> endDate;
    friend bool operator==(const DateCase&, const DateCase&) = default;
  };
  struct BoolCase {
    std::string columnName;
    Operator op;
    bool value = false;
    friend bool operator==(const BoolCase&, const BoolCase&) = default;
  };

  static Condition text(std::string columnName, Operator op, std::string value);
  static Condition int_(std::string columnName, Operator op, std::int64_t value);
  static Condition real(std::string columnName, Operator op, float value);
  static Condition date(std::string columnName, Operator op, std::string startDate,
                        std::optional<std::string> endDate = std::nullopt);
  static Condition bool_(std::string columnName, Operator op, bool value);

  Condition(const Condition&) = default;
  Condition& operator=(const Condition&) = default;

  Case kind() const noexcept { return static_cast<Case>(payload_.index()); }
  /// The payload of case `C`, or nullptr when another case is held.
  template <Case C>
  const auto* getIf() const noexcept {
    return std::get_if<static_cast<std::size_t>(C)>(&payload_);
  }

  const std::string& columnName() const noexcept;
  const Operator& op() const noexcept;

  friend bool operator==(const Condition& a, const Condition& b);

 private:
  using Payload = std::variant<TextCase, IntCase, RealCase, DateCase, BoolCase>;
  explicit Condition(Payload payload);

  Payload payload_;
};
// The friend above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const Condition& a, const Condition& b);

/// Two operands joined by "&&" or "||".
class OMCORE_API BinaryCondition final : public LogicalCondition {
 public:
  /// Both sides are required: a null side throws `UsageError`.
  BinaryCondition(LogicalConditionPointer left, LogicalConditionPointer right, BinaryOperator op);
  BinaryCondition(const BinaryCondition&) = default;
  BinaryCondition& operator=(const BinaryCondition&) = default;

  const LogicalCondition& left() const noexcept { return *left_; }
  const LogicalCondition& right() const noexcept { return *right_; }
  const LogicalConditionPointer& sharedLeft() const noexcept { return left_; }
  const LogicalConditionPointer& sharedRight() const noexcept { return right_; }
  BinaryOperator op() const noexcept { return op_; }

 private:
  LogicalConditionPointer left_;
  LogicalConditionPointer right_;
  BinaryOperator op_;
};

/// A negated operand ("!").
class OMCORE_API UnaryCondition final : public LogicalCondition {
 public:
  /// The operand is required: a null one throws `UsageError`.
  UnaryCondition(UnaryOperator op, LogicalConditionPointer value);
  UnaryCondition(const UnaryCondition&) = default;
  UnaryCondition& operator=(const UnaryCondition&) = default;

  UnaryOperator op() const noexcept { return op_; }
  const LogicalCondition& value() const noexcept { return *value_; }
  const LogicalConditionPointer& sharedValue() const noexcept { return value_; }

 private:
  UnaryOperator op_;
  LogicalConditionPointer value_;
};

/// A bracket group, kept as a node so that it keeps its brackets.
class OMCORE_API BracketCondition final : public LogicalCondition {
 public:
  /// The inner condition is required: a null one throws `UsageError`.
  explicit BracketCondition(LogicalConditionPointer condition);
  BracketCondition(const BracketCondition&) = default;
  BracketCondition& operator=(const BracketCondition&) = default;

  const LogicalCondition& condition() const noexcept { return *condition_; }
  const LogicalConditionPointer& sharedCondition() const noexcept { return condition_; }

 private:
  LogicalConditionPointer condition_;
};

/// A ready condition text, kept as it is.
class OMCORE_API QueryCondition final : public LogicalCondition {
 public:
  explicit QueryCondition(std::string query);
  QueryCondition(const QueryCondition&) = default;
  QueryCondition& operator=(const QueryCondition&) = default;

  const std::string& query() const noexcept { return query_; }

 private:
  std::string query_;
};

/// A node that holds one comparison. The parser builds none (a `Condition` is a node itself);
/// hosts may.
class OMCORE_API SingleCondition final : public LogicalCondition {
 public:
  explicit SingleCondition(Condition condition);
  SingleCondition(const SingleCondition&) = default;
  SingleCondition& operator=(const SingleCondition&) = default;

  const Condition& condition() const noexcept { return condition_; }

 private:
  Condition condition_;
};

/// Calls `visitor` with `node` as its concrete type, and returns what it returns (every overload
/// must return the same type). A walk over a tree calls it again on the children.
template <class Visitor>
decltype(auto) visitCondition(const LogicalCondition& node, Visitor&& visitor) {
  switch (node.nodeKind()) {
    case LogicalCondition::NodeKind::binary:
      return std::forward<Visitor>(visitor)(static_cast<const BinaryCondition&>(node));
    case LogicalCondition::NodeKind::unary:
      return std::forward<Visitor>(visitor)(static_cast<const UnaryCondition&>(node));
    case LogicalCondition::NodeKind::bracket:
      return std::forward<Visitor>(visitor)(static_cast<const BracketCondition&>(node));
    case LogicalCondition::NodeKind::query:
      return std::forward<Visitor>(visitor)(static_cast<const QueryCondition&>(node));
    case LogicalCondition::NodeKind::single:
      return std::forward<Visitor>(visitor)(static_cast<const SingleCondition&>(node));
    case LogicalCondition::NodeKind::condition:
      break;
  }
  return std::forward<Visitor>(visitor)(static_cast<const Condition&>(node));
}

}  // namespace omcore
