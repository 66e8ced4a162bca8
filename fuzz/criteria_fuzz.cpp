// The criteria language of choice fields: any text is read into a condition tree or refused with a
// typed error, and every tree that reads renders a WHERE fragment that SQLite accepts, with exactly
// one bound value per placeholder. Nothing may crash, recurse without bound or hang.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "omcore/platform/Error.h"
#include "omcore/form/model/CriteriaError.h"
#include "omcore/rules/CriteriaParser.h"
#include "omcore/rules/CriteriaSQL.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteError.h"

namespace {

omcore::SQLiteConnection& criteriaFuzzDatabase() {
  static const std::unique_ptr<omcore::SQLiteConnection> connection = [] {
    auto made = std::make_unique<omcore::SQLiteConnection>(":memory:");
    made->execute(R"(CREATE TABLE "rows" ("id" INTEGER PRIMARY KEY, "1" TEXT, "2" INTEGER, "3" REAL, "4" TEXT))");
    made->execute(R"(INSERT INTO "rows" VALUES (1, 'a', 2, 0.5, '2026-03-15'))");
    return made;
  }();
  return *connection;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  static const omcore::CriteriaFieldDetails details{
      {"2", {omcore::FieldType::number}}, {"3", {omcore::FieldType::decimal}}, {"4", {omcore::FieldType::date}}};
  static const omcore::JSON fieldDict = {{"om_date_format", "dd.MM.yyyy"}, {"7", "it's 50%_off"}};
  static const omcore::CriteriaMoment moment{omcore::Date::fromMillisecondsSince1970(1773568800000),
                                             *omcore::TimeZone::fromIdentifier("Europe/Berlin"), 2};

  omcore::LogicalConditionPointer tree;
  try {
    tree = omcore::parseCriteria(query, details);
  } catch (const omcore::Error& error) {
    if (!error.is<omcore::CriteriaError>() || !error.as<omcore::CriteriaError>().isParseError()) std::abort();
    return 0;
  }
  (void)omcore::describeCondition(*tree);

  omcore::CriteriaSQL where;
  try {
    where = omcore::sqlQuery(*tree, fieldDict, moment);
  } catch (const omcore::Error& error) {
    // Rendering may refuse a date that does not read or lies out of range, or a column (a number
    // of another script) that is no identifier.
    if (!error.is<omcore::CriteriaError>() && !error.is<omcore::SQLiteError>()) std::abort();
    if (error.is<omcore::SQLiteError>() && error.as<omcore::SQLiteError>().kind != omcore::SQLiteError::Kind::invalidIdentifier) {
      std::abort();
    }
    return 0;
  }
  if (static_cast<std::size_t>(std::count(where.sql.begin(), where.sql.end(), '?')) != where.values.size()) std::abort();
  try {
    (void)criteriaFuzzDatabase().query(R"(SELECT "id" FROM "rows" WHERE )" + where.sql, where.values);
  } catch (const omcore::Error& error) {
    // A column the table lacks is the one failure a fragment may meet here.
    if (!error.is<omcore::SQLiteError>() || error.as<omcore::SQLiteError>().message.find("no such column") == std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
