/*
 * Turns a criteria tree into a SQLite WHERE fragment with bound values and, separately, into a
 * compact text for logs and tests. Both walk the tree recursively through visitCondition, which
 * hands a node over as its concrete type. The renderer appends to one CriteriaSQL from left to
 * right, adding placeholders and values in step, since the two are matched by order alone. A leaf
 * condition first settles its column and value, then applies a substitution, and only then picks
 * the SQL for its operator. Host-written query text is checked and then copied in as it stands.
 */
#include "omcore/rules/CriteriaSQL.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "omcore/platform/Error.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/form/model/CriteriaError.h"
#include "omcore/storage/SQLLike.h"

namespace omcore {
namespace {

/// The shortest text that reads back as the same single-precision number, with ".0" after a whole
/// number ("5.0", "0.5", "1e+20").
std::string criteriaRealText(float value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the string is cut at the end pointer it returns; on an
  // error the result is empty.
  std::string result(text, error == std::errc() ? end : text);
  if (std::isfinite(value) && result.find_first_of(".e") == std::string::npos) result += ".0";
  return result;
}

/// The column of a field name: the part after its last "." (empty pieces dropped; a name of dots
/// only is taken whole).
std::string criteriaColumnOf(const std::string& name) {
  // For "12..34." the last character that is no dot is at 5 and the dot before it at 3, so the two
  // characters from 4 on remain: "34". An empty name also takes the early return and is left to
  // the identifier check.
  const auto end = name.find_last_not_of('.');
  if (end == std::string::npos) return name;
  const auto dot = name.rfind('.', end);
  return name.substr(dot == std::string::npos ? 0 : dot + 1, end - (dot == std::string::npos ? 0 : dot + 1) + 1);
}

/// Refuses a host-written condition text that could reach outside its place in the fragment: a
/// second statement, a parameter marker (which would shift the bound values), a comment, or a
/// quote or bracket left open or closed too often.
void requireCriteriaQueryText(const std::string& query) {
  // This throws on each call, so the code after a refusal does not run; below, i is never set to
  // npos. The position is -1, as there is no offset in a parsed query to report.
  const auto refuse = [&](const std::string& why) {
    throw Error(CriteriaError{CriteriaError::Kind::invalidQuery, -1, why});
  };
  int depth = 0;
  for (std::size_t i = 0; i < query.size(); ++i) {
    const char c = query[i];
    // Quoted runs are skipped whole, so the checks below see only what lies outside them: 'a;b'
    // passes, a bare ; does not.
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const std::size_t end = query.find(close, i + 1);
      if (end == std::string::npos) refuse("a quote is left open");
      i = end;  // a doubled quote is two quoted runs in a row
      continue;
    }
    if (c == ';' || c == '?' || c == ':' || c == '@' || c == '$') refuse(std::string("\"") + c + "\" outside quotes");
    if ((c == '-' || c == '/') && i + 1 < query.size() && query[i + 1] == (c == '-' ? '-' : '*')) refuse("a comment");
    if (c == '\0') refuse("a NUL character");
    if (c == '(') ++depth;
    // Testing at each ")" catches brackets that balance only in total: "1 = 1) OR (1 = 1" ends at
    // depth 0 but drops to -1 on the way, where it would close a bracket of the surrounding SQL.
    if (c == ')' && --depth < 0) refuse("a \")\" closes more than the text opened");
  }
  if (depth != 0) refuse("a \"(\" is left open");
}

// Keeps references to the dictionary and the moment, so both must outlive it; sqlQuery uses it as
// a temporary within one statement. The renderNode overloads call render again for their child
// nodes.
class CriteriaRenderer {
 public:
  CriteriaRenderer(const JSON& fieldDict, const CriteriaMoment& moment) : fieldDict_(fieldDict), moment_(moment) {
    if (fieldDict_.is_object()) {
      auto format = fieldDict_.find("om_date_format");
      if (format != fieldDict_.end() && format->is_string()) dateFormat_ = format->get<std::string>();
    }
  }

  void render(const LogicalCondition& node, CriteriaSQL& out) const {
    visitCondition(node, [&](const auto& concrete) { renderNode(concrete, out); });
  }

 private:
  void renderNode(const BinaryCondition& node, CriteriaSQL& out) const {
    renderOperand(node.left(), node.op(), out);
    out.sql += node.op() == BinaryOperator::AND ? " AND " : " OR ";
    renderOperand(node.right(), node.op(), out);
  }
  /// SQL binds AND tighter than OR, so only an OR under an AND needs brackets to keep the tree's
  /// grouping (an AND under an OR, and a chain of one kind, read the same without).
  void renderOperand(const LogicalCondition& child, BinaryOperator parent, CriteriaSQL& out) const {
    // A bracket node is not binary, so an OR that already sits in one is not wrapped a second
    // time.
    const auto* binary = child.nodeKind() == LogicalCondition::NodeKind::binary ? static_cast<const BinaryCondition*>(&child) : nullptr;
    const bool bracket = binary != nullptr && parent == BinaryOperator::AND && binary->op() == BinaryOperator::OR;
    if (bracket) out.sql += '(';
    render(child, out);
    if (bracket) out.sql += ')';
  }
  void renderNode(const UnaryCondition& node, CriteriaSQL& out) const {
    // NOT binds tighter than AND and OR in SQL, so without these brackets NOT (a AND b) would read
    // as (NOT a) AND b.
    out.sql += "NOT (";
    render(node.value(), out);
    out.sql += ')';
  }
  void renderNode(const BracketCondition& node, CriteriaSQL& out) const {
    out.sql += '(';
    render(node.condition(), out);
    out.sql += ')';
  }
  void renderNode(const QueryCondition& node, CriteriaSQL& out) const {
    requireCriteriaQueryText(node.query());
    out.sql += node.query();
  }
  void renderNode(const SingleCondition& node, CriteriaSQL& out) const { renderNode(node.condition(), out); }

  /// The substitution for a value text, when fieldDict has a text under it.
  const std::string* substitution(const std::string& valueText) const {
    if (!fieldDict_.is_object()) return nullptr;
    auto entry = fieldDict_.find(valueText);
    if (entry == fieldDict_.end() || !entry->is_string()) return nullptr;
    // The pointer leads into fieldDict_ and is no copy, so it stays valid only while that
    // dictionary is alive and unchanged.
    return entry->get_ptr<const std::string*>();
  }

  void renderNode(const Condition& condition, CriteriaSQL& out) const {
    const std::string columnName = criteriaColumnOf(condition.columnName());
    // The name is checked before the operator is looked at, so a bad column throws even for
    // conditions that bind no value.
    const std::string column = quotedSQLIdentifier(columnName);
    const Operator& op = condition.op();

    // The value as text (what substitutions are keyed by) and as the value to bind.
    std::string valueText;
    SQLValue value;
    std::optional<std::string> endDate;
    bool isDate = false;
    switch (condition.kind()) {
      case Condition::Case::text: valueText = condition.getIf<Condition::Case::text>()->value; value = valueText; break;
      case Condition::Case::int_: {
        const std::int64_t number = condition.getIf<Condition::Case::int_>()->value;
        valueText = std::to_string(number);
        value = number;
        break;
      }
      case Condition::Case::real: {
        // This text is also the lookup key, so a real 5 looks for "5.0" where an integer 5 looks
        // for "5".
        valueText = criteriaRealText(condition.getIf<Condition::Case::real>()->value);
        // The decimal the text shows, not the float's binary neighbour: 0.1 compares as 0.1.
        double number = 0;
        std::from_chars(valueText.data(), valueText.data() + valueText.size(), number);
        value = number;
        break;
      }
      case Condition::Case::date: {
        const auto* date = condition.getIf<Condition::Case::date>();
        valueText = date->startDate;
        value = valueText;
        // The end date is used as the condition holds it; only the start date goes through the
        // substitution below.
        endDate = date->endDate;
        isDate = true;
        break;
      }
      case Condition::Case::bool_:
        // A boolean is bound as the text "true" or "false", not as 1 or 0.
        valueText = condition.getIf<Condition::Case::bool_>()->value ? "true" : "false";
        value = valueText;
        break;
    }
    // A replacement is bound as text even where the condition held a number, and it is not looked
    // up again. For a date condition it has to match the date pattern wherever the operator reads
    // the date.
    if (const std::string* replacement = substitution(valueText)) {
      valueText = *replacement;
      value = valueText;
    }

    if (const DateOperator* dateOperator = op.dateOperator()) {
      // Only a date condition has a date pattern and an end date of its own.
      appendDateOperatorSQL(out, columnName, *dateOperator, valueText, isDate ? endDate : std::nullopt,
                            isDate ? dateFormat_ : std::string(), moment_);
      return;
    }

    // Cases that break set this and reach the shared ending, while those with SQL of their own
    // return, so it is not null when used.
    const char* comparison = nullptr;
    switch (op.kind()) {
      case Operator::Case::equals: comparison = "="; break;
      case Operator::Case::notEquals: comparison = "<>"; break;
      case Operator::Case::greaterThan: comparison = ">"; break;
      case Operator::Case::lesserThan: comparison = "<"; break;
      case Operator::Case::greaterThanAndEquals: comparison = ">="; break;
      case Operator::Case::lesserThanAndEquals: comparison = "<="; break;
      case Operator::Case::Is: comparison = "IS"; break;
      case Operator::Case::isNot: comparison = "IS NOT"; break;
      // renderOperand puts no brackets around a leaf, so this one brings its own to keep the OR
      // together under an AND. The condition's value plays no part.
      case Operator::Case::isEmpty: out.sql += "(" + column + " IS NULL OR " + column + " = '')"; return;
      case Operator::Case::notEmpty: out.sql += "(" + column + " IS NOT NULL AND " + column + " <> '')"; return;
      case Operator::Case::like:
        out.sql += column + " LIKE ?";
        out.values.emplace_back(valueText);
        return;
      case Operator::Case::contains:
      case Operator::Case::notcontain:
      case Operator::Case::startwith:
      case Operator::Case::endWith: {
        // The value's own wildcards are escaped with the backslash that the ESCAPE clause names,
        // so the two must change together. The outer % are added afterwards and stay wildcards:
        // "ab" binds as ab% for startwith, %ab for endWith and %ab% for the other two.
        const std::string literal = sqlLikeLiteral(valueText);
        const bool anyBefore = op.kind() != Operator::Case::startwith;
        const bool anyAfter = op.kind() != Operator::Case::endWith;
        out.sql += column + (op.kind() == Operator::Case::notcontain ? " NOT LIKE ? ESCAPE '\\'" : " LIKE ? ESCAPE '\\'");
        out.values.emplace_back((anyBefore ? "%" : "") + literal + (anyAfter ? "%" : ""));
        return;
      }
      case Operator::Case::dateOperator: return;  // handled above
    }
    if (isDate) {
      // A date compared with <, >=, ... compares days, as the date operators do.
      out.sql += "date(" + column + ") " + comparison + " ?";
      // ISO days have a fixed width, so comparing them as text orders them by date. With the
      // pattern dd.MM.yyyy, 15.06.2024 is bound as 2024-06-15; a text the pattern does not read
      // throws.
      out.values.emplace_back(readCriteriaDate(valueText, dateFormat_, moment_).isoText());
      return;
    }
    out.sql += column + " " + comparison + " ?";
    out.values.push_back(std::move(value));
  }

  const JSON& fieldDict_;
  const CriteriaMoment& moment_;
  std::string dateFormat_;
};

// JSON quoting escapes inner quotes and backslashes, so a value cannot be confused with the
// notation around it.
std::string criteriaQuoted(const std::string& text) { return JSON(text).dump(); }

std::string describeCriteriaOperator(const Operator& op) {
  if (const DateOperator* date = op.dateOperator()) {
    std::string text = std::string("dateOperator(") + caseName(date->kind());
    if (auto count = date->count()) text += " " + std::to_string(*count);
    return text + ")";
  }
  return caseName(op.kind());
}

void describeCriteriaNode(const LogicalCondition& node, std::string& out) {
  // The lambda is compiled once per node type, so the branches need if constexpr: a plain if would
  // demand members such as left() from types that lack them.
  visitCondition(node, [&](const auto& concrete) {
    using Node = std::decay_t<decltype(concrete)>;
    if constexpr (std::is_same_v<Node, BinaryCondition>) {
      out += concrete.op() == BinaryOperator::AND ? "AND(" : "OR(";
      describeCriteriaNode(concrete.left(), out);
      out += ", ";
      describeCriteriaNode(concrete.right(), out);
      out += ')';
    } else if constexpr (std::is_same_v<Node, UnaryCondition>) {
      out += "NOT(";
      describeCriteriaNode(concrete.value(), out);
      out += ')';
    } else if constexpr (std::is_same_v<Node, BracketCondition>) {
      out += '(';
      describeCriteriaNode(concrete.condition(), out);
      out += ')';
    } else if constexpr (std::is_same_v<Node, QueryCondition>) {
      out += "query(" + criteriaQuoted(concrete.query()) + ")";
    } else if constexpr (std::is_same_v<Node, SingleCondition>) {
      out += "single(";
      describeCriteriaNode(concrete.condition(), out);
      out += ')';
    } else {
      const std::string head = concrete.columnName() + " " + describeCriteriaOperator(concrete.op()) + " ";
      switch (concrete.kind()) {
        case Condition::Case::text:
          out += "text(" + head + criteriaQuoted(concrete.template getIf<Condition::Case::text>()->value) + ")";
          break;
        case Condition::Case::int_:
          out += "int(" + head + std::to_string(concrete.template getIf<Condition::Case::int_>()->value) + ")";
          break;
        case Condition::Case::real:
          out += "real(" + head + criteriaRealText(concrete.template getIf<Condition::Case::real>()->value) + ")";
          break;
        case Condition::Case::date: {
          const auto* date = concrete.template getIf<Condition::Case::date>();
          out += "date(" + head + criteriaQuoted(date->startDate);
          if (date->endDate) out += ".." + criteriaQuoted(*date->endDate);
          out += ")";
          break;
        }
        case Condition::Case::bool_:
          out += "bool(" + head + (concrete.template getIf<Condition::Case::bool_>()->value ? "true" : "false") + ")";
          break;
      }
    }
  });
}

}  // namespace

CriteriaSQL sqlQuery(const LogicalCondition& tree, const JSON& fieldDict, const CriteriaMoment& moment) {
  CriteriaSQL fragment;
  // If a node throws, the partly filled fragment is discarded and the caller gets only the error.
  CriteriaRenderer(fieldDict, moment).render(tree, fragment);
  return fragment;
}

std::string describeCondition(const LogicalCondition& tree) {
  std::string text;
  describeCriteriaNode(tree, text);
  return text;
}

}  // namespace omcore
