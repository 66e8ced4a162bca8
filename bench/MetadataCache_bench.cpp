// 10,000 metadata entries of 2 KB written and read back through the metadata cache (DBManager's
// updateMeta and MintaraMetaTable's read on the synchronous connection), against the same loop
// written directly with SQLiteCpp (one prepared statement each for the write and the read), on
// files set up alike (WAL, synchronous = NORMAL) in the same run. The line after the table gives the
// ratio of the two. A third benchmark reads through the promise-based fetchMeta, for reference.

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omcore/platform/FileLocations.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "bench/RecordingReporter.h"
#include "testing/TempDir.h"

namespace {

// Two timed loops put the same keys and payloads through a table and back, one on a hand-opened
// SQLiteCpp connection and one through the shared DBManager, while a third times reads alone.
// Index i picks both key i and payload i from lists that are built once and only read afterwards.
// The databases live in one temporary folder, a function-local static that outlasts main(), so
// main() lets go of the shared manager in its last callback.
constexpr int entryCount = 10000;
constexpr std::size_t entrySize = 2048;

omcore::testing::TempDir& folder() {
  static omcore::testing::TempDir instance("omcore-bench");
  return instance;
}

const std::vector<std::string>& keys() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (int index = 0; index < entryCount; ++index) all.push_back("https://h.test/images/" + std::to_string(index) + ".png");
    return all;
  }();
  return texts;
}

// Byte `at` holds (index + at) % 251, so entry(250) starts 250, 0, 1 and neighbouring entries
// differ; the remainder is at most 250 and fits a byte.
omcore::Data entry(int index) {
  omcore::Data bytes(entrySize);
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<std::uint8_t>((index + at) % 251);
  return bytes;
}

const std::vector<omcore::Data>& entries() {
  static const std::vector<omcore::Data> all = [] {
    std::vector<omcore::Data> made;
    for (int index = 0; index < entryCount; ++index) made.push_back(entry(index));
    return made;
  }();
  return all;
}

void BM_BareSQLiteCppLoop(benchmark::State& state) {
  SQLite::Database db((folder().path() / "bare.sqlite").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 10000);
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA synchronous = NORMAL");
  // Each repetition calls this function again on the same file, so the table may already exist
  // with its rows. From the second pass on, the insert replaces existing keys.
  db.exec("CREATE TABLE IF NOT EXISTS om_mintara_meta (unique_key TEXT PRIMARY KEY NOT NULL, data BLOB NOT NULL)");
  SQLite::Statement write(db, "INSERT OR REPLACE INTO om_mintara_meta (unique_key, data) VALUES (?, ?)");
  SQLite::Statement read(db, "SELECT data FROM om_mintara_meta WHERE unique_key = ? LIMIT 1");
  for (auto _ : state) {
    // No transaction is opened, so each insert commits on its own: 10,000 commits a pass.
    for (int index = 0; index < entryCount; ++index) {
      const auto& bytes = entries()[index];
      write.bind(1, keys()[index]);
      write.bind(2, bytes.data(), static_cast<int>(bytes.size()));
      write.exec();
      // A finished statement must be reset before it can run again; the next bind calls overwrite
      // both parameters.
      write.reset();
    }
    for (int index = 0; index < entryCount; ++index) {
      read.bind(1, keys()[index]);
      if (!read.executeStep()) {
        // SkipWithError only marks the run, so the return is what leaves the loop. The reporter
        // keeps the message and main() then returns 1.
        state.SkipWithError("row missing");
        return;
      }
      const auto column = read.getColumn(0);
      const auto* blob = static_cast<const std::uint8_t*>(column.getBlob());
      // The blob pointer belongs to the statement's current row, so the bytes are copied before
      // reset() invalidates it.
      omcore::Data bytes(blob, blob + column.getBytes());
      read.reset();
      if (bytes.size() != entrySize) {
        state.SkipWithError("wrong row");
        return;
      }
      benchmark::DoNotOptimize(bytes);
    }
  }
}

std::shared_ptr<omcore::DBManager> openManager() {
  omcore::FileLocations::setRoot(folder().path());
  auto manager = omcore::DBManager::shared();
  // Blocks until table creation has ended, so callers can write at once.
  manager->createTables().wait();
  return manager;
}

void BM_MetadataCache(benchmark::State& state) {
  auto manager = openManager();
  const omcore::MintaraMetaTable table;
  for (auto _ : state) {
    for (int index = 0; index < entryCount; ++index) {
      if (!manager->updateMeta(entries()[index], omcore::MetaTableKeys::downloadedImage(keys()[index]))) {
        state.SkipWithError("write failed");
        return;
      }
    }
    for (int index = 0; index < entryCount; ++index) {
      auto bytes = table.fetchMeta(manager->db(), omcore::MetaTableKeys::downloadedImage(keys()[index]));
      // A missing entry and one of the wrong length both stop the run.
      if (!bytes || bytes->size() != entrySize) {
        state.SkipWithError("wrong row");
        return;
      }
      benchmark::DoNotOptimize(bytes);
    }
  }
}

// The promise-based read hops to the default queue and back for every entry.
void BM_MetadataCachePromiseRead(benchmark::State& state) {
  auto manager = openManager();
  // Filling happens before the timed loop, so the figure covers reads only.
  for (int index = 0; index < entryCount; ++index) {
    manager->updateMeta(entries()[index], omcore::MetaTableKeys::downloadedImage(keys()[index]));
  }
  for (auto _ : state) {
    for (int index = 0; index < entryCount; ++index) {
      // Waiting inside the loop keeps one read in flight at a time, so this measures round trips,
      // not parallel throughput.
      auto bytes = manager->fetchMeta(omcore::MetaTableKeys::downloadedImage(keys()[index])).wait();
      benchmark::DoNotOptimize(bytes);
    }
  }
}

// Three repetitions of three passes give a median, which is the figure the ratio uses.
BENCHMARK(BM_BareSQLiteCppLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_MetadataCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_MetadataCachePromiseRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const std::string label = "metadata cache write + read of " + std::to_string(entryCount) + " entries of " +
                            std::to_string(entrySize) + " bytes / bare SQLiteCpp loop";
  // The cache is the numerator: 30 ms against 20 ms prints 1.50x. The target is only printed text
  // and does not affect the exit status. The empty braces skip `prepare`, making the lambda
  // `finish`.
  return omcore::bench::runRatioBenchmarks(
      argc, argv, {omcore::bench::Ratio{"BM_MetadataCache", "BM_BareSQLiteCppLoop", label, "target <= 2.00x"}}, {},
      // The shared database closes before its folder goes.
      [] { omcore::DBManager::setShared(nullptr); });
}
