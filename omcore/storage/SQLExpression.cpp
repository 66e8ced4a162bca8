/*
 * Builds WHERE conditions as an immutable tree of shared nodes and turns that tree into SQL text
 * plus a list of values. Column names are quoted as the leaves are made, so a bad name throws
 * while the condition is built and not when it is rendered. The operators make a new root that
 * shares the operands' nodes, which leaves both operands usable. Rendering walks the tree from
 * left to right and adds to text and bindings in the same step, which keeps each "?" in line with
 * its value.
 */
#include "omcore/storage/SQLExpression.h"

#include <variant>

namespace omcore {

// The kind decides which fields count: op and value belong to compare alone, and a negation keeps
// its operand in left while right stays null.
struct SQLCondition::Node {
  enum class Kind { compare, isNull, isNotNull, conjunction, disjunction, negation };
  Kind kind;
  std::string column;  // quoted
  SQLOperator op = SQLOperator::equal;
  SQLValue value;
  std::shared_ptr<const Node> left;
  std::shared_ptr<const Node> right;
};

namespace {

using Node = SQLCondition::Node;

// With a bound NULL, "=" would yield NULL and match no row, hence the IS forms. The ordering
// operators and LIKE have no such form, so with NULL they match nothing.
const char* operatorText(SQLOperator op, bool null) {
  switch (op) {
    case SQLOperator::equal: return null ? " IS ?" : " = ?";
    case SQLOperator::notEqual: return null ? " IS NOT ?" : " <> ?";
    case SQLOperator::less: return " < ?";
    case SQLOperator::lessOrEqual: return " <= ?";
    case SQLOperator::greater: return " > ?";
    case SQLOperator::greaterOrEqual: return " >= ?";
    case SQLOperator::like: return " LIKE ?";
  }
  return " = ?";
}

void renderNode(const Node& node, std::string& sql, std::vector<SQLValue>& bindings) {
  switch (node.kind) {
    case Node::Kind::compare:
      sql += node.column;
      sql += operatorText(node.op, std::holds_alternative<std::nullptr_t>(node.value));
      // NULL is pushed too, because its IS form still holds a "?".
      bindings.push_back(node.value);
      return;
    case Node::Kind::isNull:
      sql += node.column + " IS NULL";
      return;
    case Node::Kind::isNotNull:
      sql += node.column + " IS NOT NULL";
      return;
    case Node::Kind::conjunction:
    case Node::Kind::disjunction:
      // AND binds tighter than OR in SQL, so the brackets keep the tree's grouping: (a || b) && c
      // becomes ((a OR b) AND c).
      sql += '(';
      renderNode(*node.left, sql, bindings);
      sql += node.kind == Node::Kind::conjunction ? " AND " : " OR ";
      renderNode(*node.right, sql, bindings);
      sql += ')';
      return;
    case Node::Kind::negation:
      sql += "NOT (";
      renderNode(*node.left, sql, bindings);
      sql += ')';
      return;
  }
}

}  // namespace

SQLCondition::SQLCondition(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

SQLCondition::SQLCondition(std::string_view column, SQLOperator op, SQLValue value)
    : node_(std::make_shared<const Node>(Node{Node::Kind::compare, quotedSQLIdentifier(column), op, std::move(value), {}, {}})) {}

SQLCondition SQLCondition::isNull(std::string_view column) {
  return SQLCondition(std::make_shared<const Node>(Node{Node::Kind::isNull, quotedSQLIdentifier(column), {}, {}, {}, {}}));
}

SQLCondition SQLCondition::isNotNull(std::string_view column) {
  return SQLCondition(std::make_shared<const Node>(Node{Node::Kind::isNotNull, quotedSQLIdentifier(column), {}, {}, {}, {}}));
}

SQLCondition operator&&(const SQLCondition& a, const SQLCondition& b) {
  return SQLCondition(std::make_shared<const Node>(Node{Node::Kind::conjunction, {}, {}, {}, a.node_, b.node_}));
}

SQLCondition operator||(const SQLCondition& a, const SQLCondition& b) {
  return SQLCondition(std::make_shared<const Node>(Node{Node::Kind::disjunction, {}, {}, {}, a.node_, b.node_}));
}

SQLCondition operator!(const SQLCondition& a) {
  return SQLCondition(std::make_shared<const Node>(Node{Node::Kind::negation, {}, {}, {}, a.node_, {}}));
}

void SQLCondition::render(std::string& sql, std::vector<SQLValue>& bindings) const { renderNode(*node_, sql, bindings); }

}  // namespace omcore
