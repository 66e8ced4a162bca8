/*
 * Builds the nodes of a criteria tree and compares whole trees by value. Constructors check their
 * input before a node exists: counted date cases need a count, plain ones refuse it, and nodes
 * that wrap others refuse null operands. The accessors can therefore dereference children without
 * a check. Comparison descends both trees in step, from the node kind through the operators to the
 * leaf payloads.
 */
#include "omcore/form/model/CriteriaCondition.h"

#include <type_traits>

#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// Runs inside the member initialisers, so a null operand throws before the node is complete, and
// left(), value() and condition() can return references. The node name only goes into the error
// text.
LogicalConditionPointer requiredCriteriaOperand(LogicalConditionPointer operand, const char* node) {
  if (operand == nullptr) throw Error(UsageError{std::string(node) + " needs an operand, not a null node"});
  return operand;
}

}  // namespace

DateOperator::DateOperator(Case kind) : kind_(kind) {
  if (isCounted(kind)) throw Error(UsageError{"DateOperator: a counted case needs its count"});
}

DateOperator::DateOperator(Case kind, std::int64_t count) : kind_(kind), count_(count) {
  if (!isCounted(kind)) throw Error(UsageError{"DateOperator: a plain case carries no count"});
}

Operator::Operator(Case kind) : kind_(kind) {
  // Accepting this case here would leave dateOperator_ empty while kind_ says dateOperator.
  if (kind == Case::dateOperator) throw Error(UsageError{"Operator: the date case is built from its DateOperator"});
}

std::optional<std::int64_t> DateOperator::count() const noexcept {
  // count_ is 0 in plain cases too, so the case decides: last_n_days built with 0 gives 0, today
  // gives nothing.
  return isCounted(kind_) ? std::optional<std::int64_t>(count_) : std::nullopt;
}

Operator::Operator(DateOperator dateOperator) : kind_(Case::dateOperator), dateOperator_(dateOperator) {}

const DateOperator* Operator::dateOperator() const noexcept { return dateOperator_ ? &*dateOperator_ : nullptr; }

LogicalCondition::~LogicalCondition() = default;

Condition::Condition(Payload payload) : LogicalCondition(NodeKind::condition), payload_(std::move(payload)) {}

bool operator==(const Condition& a, const Condition& b) { return a.payload_ == b.payload_; }

Condition Condition::text(std::string columnName, Operator op, std::string value) {
  return Condition(TextCase{std::move(columnName), std::move(op), std::move(value)});
}

Condition Condition::int_(std::string columnName, Operator op, std::int64_t value) {
  return Condition(IntCase{std::move(columnName), std::move(op), value});
}

Condition Condition::real(std::string columnName, Operator op, float value) {
  return Condition(RealCase{std::move(columnName), std::move(op), value});
}

Condition Condition::date(std::string columnName, Operator op, std::string startDate,
                          std::optional<std::string> endDate) {
  return Condition(DateCase{std::move(columnName), std::move(op), std::move(startDate), std::move(endDate)});
}

Condition Condition::bool_(std::string columnName, Operator op, bool value) {
  return Condition(BoolCase{std::move(columnName), std::move(op), value});
}

const std::string& Condition::columnName() const noexcept {
  // Compiles only because each alternative has a columnName member. The explicit reference return
  // type avoids a copy of the string; the reference stays tied to the payload of this condition.
  return std::visit([](const auto& payload) -> const std::string& { return payload.columnName; }, payload_);
}

const Operator& Condition::op() const noexcept {
  return std::visit([](const auto& payload) -> const Operator& { return payload.op; }, payload_);
}

BinaryCondition::BinaryCondition(LogicalConditionPointer left, LogicalConditionPointer right, BinaryOperator op)
    : LogicalCondition(NodeKind::binary),
      left_(requiredCriteriaOperand(std::move(left), "BinaryCondition")),
      right_(requiredCriteriaOperand(std::move(right), "BinaryCondition")),
      op_(op) {}

UnaryCondition::UnaryCondition(UnaryOperator op, LogicalConditionPointer value)
    : LogicalCondition(NodeKind::unary), op_(op), value_(requiredCriteriaOperand(std::move(value), "UnaryCondition")) {}

QueryCondition::QueryCondition(std::string query) : LogicalCondition(NodeKind::query), query_(std::move(query)) {}

SingleCondition::SingleCondition(Condition condition)
    : LogicalCondition(NodeKind::single), condition_(std::move(condition)) {}

BracketCondition::BracketCondition(LogicalConditionPointer condition)
    : LogicalCondition(NodeKind::bracket),
      condition_(requiredCriteriaOperand(std::move(condition), "BracketCondition")) {}

bool operator==(const LogicalCondition& a, const LogicalCondition& b) {
  // Subtrees shared by both sides end the walk here without being descended into.
  if (&a == &b) return true;
  // A bracket around a node thus differs from the bare node, even with equal content.
  if (a.nodeKind() != b.nodeKind()) return false;
  // Same kind on both sides, so each overload casts `b` to its own type.
  return visitCondition(a, [&b]<class Node>(const Node& node) -> bool {
    const auto& other = static_cast<const Node&>(b);
    if constexpr (std::is_same_v<Node, Condition>) {
      // Picks the Condition overload, which compares payloads; the base overload would come back
      // to this line without end.
      return node == other;
    } else if constexpr (std::is_same_v<Node, BinaryCondition>) {
      // Operands are compared as base nodes, so this recurses. Sides are matched by position: a
      // AND b differs from b AND a.
      return node.op() == other.op() && node.left() == other.left() && node.right() == other.right();
    } else if constexpr (std::is_same_v<Node, UnaryCondition>) {
      return node.op() == other.op() && node.value() == other.value();
    } else if constexpr (std::is_same_v<Node, BracketCondition>) {
      return node.condition() == other.condition();
    } else if constexpr (std::is_same_v<Node, QueryCondition>) {
      return node.query() == other.query();
    } else {
      return node.condition() == other.condition();
    }
  });
}

}  // namespace omcore
