// One page of a lookup field's options, 10,000 rows of 6 columns, stored through the lookup-data
// table (`save(manager, form, fieldAccessPath, csvModel, fieldDetails, index)`: drop, create, one
// prepared insert for every row, the registration row, one commit), against the same work written
// directly with SQLiteCpp in one transaction, on files set up alike (WAL, synchronous = NORMAL) in
// the same run. The line after the table gives the ratio of the two.

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omcore/form/model/Form.h"
#include "omcore/form/model/OfflineLookupData.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/DBManager.h"
#include "bench/RecordingReporter.h"
#include "testing/TempDir.h"

namespace {

constexpr int lookupRowCount = 10000;

omcore::testing::TempDir& lookupFolder() {
  static omcore::testing::TempDir instance("omcore-bench");
  return instance;
}

const omcore::CSVModel& lookupPage() {
  static const omcore::CSVModel page = [] {
    omcore::CSVModel model{{"Key", "Name", "City", "Price", "Count", "Note"}, {}};
    for (int index = 0; index < lookupRowCount; ++index) {
      const std::string n = std::to_string(index);
      model.values.push_back({"30000000" + n, "Customer " + n, "City " + std::to_string(index % 97),
                              std::to_string(index % 1000) + ".25", n, "Note for option " + n});
    }
    return model;
  }();
  return page;
}

void BM_BareSQLiteCppPage(benchmark::State& state) {
  SQLite::Database db((lookupFolder().path() / "bare.sqlite").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 10000);
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA synchronous = NORMAL");
  for (auto _ : state) {
    SQLite::Transaction transaction(db);
    db.exec("DROP TABLE IF EXISTS \"om_main_ws1_app1_city_42\"");
    db.exec("CREATE TABLE \"om_main_ws1_app1_city_42\" (\"Key\" TEXT, \"Name\" TEXT, \"City\" TEXT, \"Price\" REAL, "
            "\"Count\" INTEGER, \"Note\" TEXT)");
    SQLite::Statement insert(db, "INSERT INTO \"om_main_ws1_app1_city_42\" (\"Key\", \"Name\", \"City\", \"Price\", "
                                 "\"Count\", \"Note\") VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& row : lookupPage().values) {
      for (int column = 0; column < 6; ++column) insert.bind(column + 1, row[column]);
      insert.exec();
      insert.reset();
    }
    transaction.commit();
  }
}

void BM_LookupDataPage(benchmark::State& state) {
  omcore::FileLocations::setRoot(lookupFolder().path());
  auto manager = omcore::DBManager::shared();
  manager->createTables().wait();
  omcore::NumberField city(omcore::FieldBase{.fieldType = omcore::FieldType::number, .linkName = "city", .formCompId = 42});
  const omcore::Form form("ws1", "app1", "orders", {omcore::Field(city)});
  manager->replaceOfflineRegistration(
      omcore::OfflineComponentRegistration{"ws1", "app1", std::nullopt, "orders", "Orders", 1, "ui", "{}"}).wait();
  const omcore::LookupFieldDetails details{{"Price", omcore::CriteriaDetails{omcore::FieldType::currency}},
                                           {"Count", omcore::CriteriaDetails{omcore::FieldType::number}}};
  const auto path = omcore::FieldAccessPath::field("city");
  for (auto _ : state) {
    // The fetch service hands over the page it has just read; the copy stands in for that read.
    state.PauseTiming();
    omcore::CSVModel page = lookupPage();
    state.ResumeTiming();
    try {
      omcore::save(manager, form, path, std::move(page), details, 0).wait();
    } catch (const omcore::Error& error) {
      state.SkipWithError(error.description().c_str());
      return;
    }
  }
}

BENCHMARK(BM_BareSQLiteCppPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LookupDataPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  const int status = omcore::bench::runRatioBenchmarks(argc, argv, "BM_BareSQLiteCppPage", "BM_LookupDataPage",
                                                       "lookup-data page of 10000 rows x 6 columns / bare SQLiteCpp loop",
                                                       1.5);
  // The shared database closes before its folder goes.
  omcore::DBManager::setShared(nullptr);
  return status;
}
