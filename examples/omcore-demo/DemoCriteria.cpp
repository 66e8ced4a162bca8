// The criteria subcommand: a choice field's criteria text read into its condition tree and rendered
// into a WHERE fragment with bound values. It needs no platform.

#include <nlohmann/json.hpp>

#include <type_traits>

#include "examples/omcore-demo/DemoCommands.h"
#include "omcore/core/DateFormatter.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/rules/CriteriaParser.h"
#include "omcore/rules/CriteriaSQL.h"

namespace omcore::demo {
namespace {

// A date operator is shown on two levels: "operator" holds the fixed word "dateOperator" and the
// key of that name holds the kind. "count" is left out, not set to null, when the operator has
// none.
JSON criteriaOperatorJSON(const Operator& op) {
  if (const DateOperator* date = op.dateOperator()) {
    JSON json{{"operator", "dateOperator"}, {"dateOperator", caseName(date->kind())}};
    if (auto count = date->count()) json["count"] = *count;
    return json;
  }
  return JSON{{"operator", caseName(op.kind())}};
}

// Mirrors the tree as nested objects by calling itself on the children of each node. The branches
// are `if constexpr` because the visitor is compiled once per node type, and a call such as left()
// would not compile for a node without it.
JSON criteriaTreeJSON(const LogicalCondition& node) {
  return visitCondition(node, [](const auto& concrete) -> JSON {
    using Node = std::decay_t<decltype(concrete)>;
    if constexpr (std::is_same_v<Node, BinaryCondition>) {
      return JSON{{"node", "binary"}, {"op", concrete.op() == BinaryOperator::AND ? "AND" : "OR"},
                  {"left", criteriaTreeJSON(concrete.left())}, {"right", criteriaTreeJSON(concrete.right())}};
    } else if constexpr (std::is_same_v<Node, UnaryCondition>) {
      return JSON{{"node", "unary"}, {"op", "NOT"}, {"value", criteriaTreeJSON(concrete.value())}};
    } else if constexpr (std::is_same_v<Node, BracketCondition>) {
      return JSON{{"node", "bracket"}, {"condition", criteriaTreeJSON(concrete.condition())}};
    } else if constexpr (std::is_same_v<Node, QueryCondition>) {
      return JSON{{"node", "query"}, {"query", concrete.query()}};
    } else if constexpr (std::is_same_v<Node, SingleCondition>) {
      return JSON{{"node", "single"}, {"condition", criteriaTreeJSON(concrete.condition())}};
    } else {
      // Reached by whatever node type the tests above did not name, and treated as a Condition.
      // The operator's keys are merged into the same object, so column, operator and value stand
      // side by side.
      JSON json{{"node", "condition"}, {"case", ""}, {"columnName", concrete.columnName()}};
      json.update(criteriaOperatorJSON(concrete.op()));
      switch (concrete.kind()) {
        case Condition::Case::text:
          json["case"] = "text";
          // `template` is required because the type of `concrete` depends on the lambda's
          // parameter. The pointer is used untested, relying on kind() having just named this
          // case.
          json["value"] = concrete.template getIf<Condition::Case::text>()->value;
          break;
        case Condition::Case::int_:
          json["case"] = "int";
          json["value"] = concrete.template getIf<Condition::Case::int_>()->value;
          break;
        case Condition::Case::real:
          json["case"] = "real";
          json["value"] = concrete.template getIf<Condition::Case::real>()->value;
          break;
        case Condition::Case::date: {
          const auto* date = concrete.template getIf<Condition::Case::date>();
          json["case"] = "date";
          json["startDate"] = date->startDate;
          // A date condition with only one date keeps the "endDate" key, as null.
          json["endDate"] = date->endDate ? JSON(*date->endDate) : JSON(nullptr);
          break;
        }
        case Condition::Case::bool_:
          json["case"] = "bool";
          json["value"] = concrete.template getIf<Condition::Case::bool_>()->value;
          break;
      }
      return json;
    }
  });
}

// Binary data is shown by its size alone, so three bytes give {"bytes": 3}; other values keep
// their own JSON type.
JSON criteriaValueJSON(const SQLValue& value) {
  return std::visit(
      [](const auto& v) -> JSON {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>) {
          return nullptr;
        } else if constexpr (std::is_same_v<V, Data>) {
          return JSON{{"bytes", v.size()}};
        } else {
          return v;
        }
      },
      value);
}

// Tries the raw values from 0 up to caseCount, which needs the enumerators to be numbered without
// gaps. The comparison is exact, so "Number" does not find "number".
std::optional<FieldType> criteriaFieldTypeNamed(const std::string& name) {
  for (std::int64_t raw = 0; raw < static_cast<std::int64_t>(caseCount<FieldType>); ++raw) {
    if (name == caseName(static_cast<FieldType>(raw))) return static_cast<FieldType>(raw);
  }
  return std::nullopt;
}

}  // namespace

// Starts from the current moment and replaces only what the options give. Bad options return
// before anything is printed, and the criteria text is parsed and rendered before the heading
// appears.
int runCriteria(const DemoOptions& options, DemoOutput& output) {
  CriteriaMoment moment = CriteriaMoment::current();
  if (options.zone) {
    auto zone = TimeZone::fromIdentifier(*options.zone);
    if (!zone) {
      return output.usageError("--zone wants a time zone such as Europe/Berlin or UTC, not " + *options.zone);
    }
    // Must be set before --now is read, because that text is a local time in this zone:
    // 2026-03-15T10:00:00 with Europe/Berlin is 09:00 UTC.
    moment.timeZone = *zone;
  }
  if (options.now) {
    DateFormatter formatter;
    // A fixed locale keeps the reading of the pattern independent of the machine's regional
    // settings.
    formatter.setLocale(Locale("en_US_POSIX"));
    formatter.setTimeZone(moment.timeZone);
    formatter.setDateFormat("yyyy-MM-dd'T'HH:mm:ss");
    auto now = formatter.date(*options.now);
    if (!now) {
      return output.usageError("--now wants a local time such as 2026-03-15T10:00:00, not " + *options.now);
    }
    moment.now = *now;
  }
  if (options.weekStart) moment.firstWeekday = *options.weekStart;

  CriteriaFieldDetails details;
  // The types are resolved before parsing because parseCriteria takes them as input. The first
  // unknown type name ends the run.
  for (const auto& [name, typeName] : options.criteriaFieldTypes) {
    auto type = criteriaFieldTypeNamed(typeName);
    if (!type) {
      return output.usageError("--field wants a field type such as number, decimal or date, not " + typeName);
    }
    details[name] = CriteriaDetails{*type};
  }
  JSON fieldDict = JSON::object();
  if (options.dateFormat) fieldDict["om_date_format"] = *options.dateFormat;

  // Declared outside the try blocks since the output below uses both. Parsing and rendering are
  // caught separately so that the label tells which of them failed.
  LogicalConditionPointer tree;
  CriteriaSQL where;
  try {
    tree = parseCriteria(options.criteriaText, details);
  } catch (const Error& error) {
    return output.error("criteria", error);
  }
  try {
    where = sqlQuery(*tree, fieldDict, moment);
  } catch (const Error& error) {
    return output.error("criteria rendering", error);
  }

  // The array serves both the printed line and the JSON value, so the two cannot differ.
  JSON values = JSON::array();
  for (const SQLValue& value : where.values) values.push_back(criteriaValueJSON(value));
  output.heading("Criteria " + options.criteriaText);
  output.line("  at: " + iso8601String(moment.now) + " (" + moment.timeZone.identifier() + "), weeks start on day " +
              std::to_string(moment.firstWeekday));
  output.line("  tree: " + describeCondition(*tree));
  output.line("  where: " + where.sql);
  output.line("  values: " + values.dump());
  output.value(JSON{{"tree", criteriaTreeJSON(*tree)}, {"sql", where.sql}, {"values", values}});
  return exitSuccess;
}

}  // namespace omcore::demo
