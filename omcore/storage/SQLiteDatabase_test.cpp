/*
 * Runs a SQLiteDatabase through its promise-returning calls and checks what they answer, in what
 * order they run and how they fail. The fixture opens one file in a temporary folder on a serial
 * queue; tests submit operations first and then wait for the promises with await or awaitError.
 * One test uses a path that cannot be opened, and the last one writes to the same file from a
 * second connection on several threads.
 */
#include "omcore/storage/SQLiteDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/Await.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;

class SQLiteDatabaseTest : public ::testing::Test {
 protected:
  // Declaration order matters: path is built from dir and database from path, and in reverse the
  // database is destroyed before the folder it lives in.
  testing::TempDir dir;
  std::filesystem::path path = dir / "wrapper.sqlite";
  SQLiteDatabase database{path, DispatchQueue::serial("sdk_db_queue", DispatchQueue::QoS::background)};
  // Tests insert rows with a name alone; the id is then assigned, counting up from 1 in a new
  // table.
  const TableDefinition spec{"items", {{"id", SQLColumnType::integer, true, true, false, true}, {"name", SQLColumnType::text}}};
};

TEST_F(SQLiteDatabaseTest, OperationsRunInTheOrderTheyWereSubmitted) {
  ASSERT_TRUE(database.isOpen());
  // Nothing waits between these: the queue alone orders them.
  auto created = database.createTable(spec);
  std::vector<Promise<std::int64_t>> inserts;
  for (int index = 0; index < 100; ++index) {
    inserts.push_back(database.insert("items", {SQLRow{{"name", std::to_string(index)}}}));
  }
  // Submitted before any insert has been awaited, so it finds 100 rows only if it runs after all
  // of them.
  auto rows = database.executeQuery("SELECT id, name FROM items ORDER BY id");
  EXPECT_TRUE(await(created));
  for (auto& insert : inserts) EXPECT_EQ(await(insert), 1);
  auto found = await(rows);
  ASSERT_EQ(found.size(), 100u);
  for (int index = 0; index < 100; ++index) {
    // Index 0 must have id 1 and name "0", index 99 id 100 and name "99"; two inserts that changed
    // places would break the pairing.
    EXPECT_EQ(found[index].get<std::int64_t>("id"), index + 1);
    EXPECT_EQ(found[index].get<std::string>("name"), std::to_string(index));
  }
}

TEST_F(SQLiteDatabaseTest, TableOperationsAnswerWhatTheyDid) {
  EXPECT_TRUE(await(database.createTable(spec)));
  // A table that exists already is not an error: the answer is false, as it is for dropping a
  // missing table at the end.
  EXPECT_FALSE(await(database.createTable(spec)));
  EXPECT_EQ(await(database.insert("items", {SQLRow{{"name", "a"}}, SQLRow{{"name", "b"}}, SQLRow{{"name", "b"}}})), 3);
  // Id 1 belongs to "a", so that row is replaced by "z" and the count below stays at 3 instead of
  // growing to 4.
  EXPECT_EQ(await(database.insertOrReplace("items", {SQLRow{{"id", std::int64_t{1}}, {"name", "z"}}})), 1);
  EXPECT_EQ(await(database.totalCount("items")), 3);
  SQLColumn<std::string> name("name");
  EXPECT_EQ(await(database.totalCount("items", name == "b")), 2);
  // The answer is the number of rows changed, here both rows named "b"; "z" does not match and
  // survives to the end.
  EXPECT_EQ(await(database.update("items", SQLRow{name.set("c")}, name == "b")), 2);
  auto rows = await(database.selectAll("items", name == "c"));
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(await(database.remove("items", name == "c")), 2);
  auto left = await(database.selectAll("items"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], (SQLRow{{"id", std::int64_t{1}}, {"name", "z"}}));
  EXPECT_TRUE(await(database.dropTable("items")));
  EXPECT_FALSE(await(database.dropTable("items")));
}

TEST_F(SQLiteDatabaseTest, ATransactionSpansItsOperationsUntilItsEnd) {
  await(database.createTable(spec));
  auto first = database.beginTransaction();
  // The insert's own answer is not needed: the rollback is submitted after it and is the one
  // awaited.
  first.insert("items", {SQLRow{{"name", "rolled back"}}}).discardResult();
  await(first.rollback());
  EXPECT_EQ(await(database.totalCount("items")), 0);

  auto second = database.beginTransaction(TransactionMode::exclusive);
  second.insert("items", {SQLRow{{"name", "kept"}}}).discardResult();
  await(second.commit());
  // Exactly 1: the second transaction's row stayed and the first one's did not come back with it.
  EXPECT_EQ(await(database.totalCount("items")), 1);
}

TEST_F(SQLiteDatabaseTest, AFailingStatementRejectsAndTheQueueGoesOn) {
  auto failed = database.execute("INSERT INTO missing_table (x) VALUES (?)", {std::int64_t{1}});
  // The quote in this name would end a quoted identifier, so the name must be rejected as such and
  // not reach SQLite as part of a statement.
  auto hostile = database.selectAll("items\" WHERE 1; --");
  // Submitted before either failure is looked at; its success shows that the queue outlives
  // rejected operations.
  auto next = database.createTable(spec);
  auto error = awaitError(failed);
  ASSERT_TRUE(error && error->is<SQLiteError>());
  EXPECT_EQ(error->as<SQLiteError>().kind, SQLiteError::Kind::statementFailed);
  error = awaitError(hostile);
  ASSERT_TRUE(error && error->is<SQLiteError>());
  EXPECT_EQ(error->as<SQLiteError>().kind, SQLiteError::Kind::invalidIdentifier);
  EXPECT_TRUE(await(next));
}

TEST(SQLiteDatabaseOpening, AnUnopenableFileRejectsEveryOperation) {
  testing::TempDir dir;
  // SQLite cannot open a directory as a database file, which gives a failing open without touching
  // permissions.
  std::filesystem::create_directory(dir / "folder.sqlite");
  SQLiteDatabase database(dir / "folder.sqlite", DispatchQueue::serial("sdk_db_queue"));
  // The constructor does not throw on a failed open; the error is kept and handed to each
  // operation instead.
  ASSERT_FALSE(database.isOpen());
  ASSERT_TRUE(database.openError().has_value());
  const SQLiteError expected = database.openError()->as<SQLiteError>();
  EXPECT_EQ(expected.kind, SQLiteError::Kind::cannotOpen);

  // Generic because the promises carry different value types. A failed ASSERT leaves only this
  // lambda, so the remaining calls are still checked. The comparison covers kind and code, not the
  // message.
  const auto rejectsAsOpening = [&](auto promise) {
    auto error = awaitError(promise);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, expected);
  };
  rejectsAsOpening(database.createTable(TableDefinition{"t", {{"a"}}}));
  rejectsAsOpening(database.dropTable("t"));
  rejectsAsOpening(database.execute("SELECT 1"));
  rejectsAsOpening(database.executeQuery("SELECT 1"));
  rejectsAsOpening(database.insert("t", {SQLRow{{"a", "x"}}}));
  rejectsAsOpening(database.insertOrReplace("t", {SQLRow{{"a", "x"}}}));
  rejectsAsOpening(database.update("t", SQLRow{{"a", "x"}}, SQLCondition::isNull("a")));
  rejectsAsOpening(database.remove("t", SQLCondition::isNull("a")));
  rejectsAsOpening(database.selectAll("t"));
  rejectsAsOpening(database.totalCount("t"));
  rejectsAsOpening(database.perform([](SQLiteConnection&) {}));
  rejectsAsOpening(database.transaction(TransactionMode::immediate, [](SQLiteConnection&) { return 1; }));
  // Beginning does not throw here either: the opening error arrives through begun() and through
  // every operation tried on the transaction, its end included.
  auto transaction = database.beginTransaction();
  rejectsAsOpening(transaction.begun());
  rejectsAsOpening(transaction.insert("t", {SQLRow{{"a", "x"}}}));
  rejectsAsOpening(transaction.perform([](SQLiteConnection&) {}));
  rejectsAsOpening(transaction.commit());
  rejectsAsOpening(database.beginTransaction().rollback());
}

// Two connections to one file, each writing in its own transactions at the same time: in WAL mode
// with a busy timeout the writer that finds the lock taken waits for it instead of failing.
TEST_F(SQLiteDatabaseTest, WritesOnAnotherConnectionAtTheSameTimeDoNotFailWithBusy) {
  await(database.createTable(spec));
  // Shared by the three threads below, while the database writes through a connection of its own.
  SQLiteConnection other(path);
  constexpr int rounds = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int thread = 0; thread < 3; ++thread) {
    writers.emplace_back([&, thread] {
      for (int round = 0; round < rounds; ++round) {
        try {
          other.transaction(TransactionMode::exclusive, [&] {
            other.insert("items", SQLRow{{"name", "sync " + std::to_string(thread)}});
            other.count("items");
          });
        } catch (const Error&) {
          ++failures;
        }
      }
    });
  }
  std::vector<Promise<void>> submitted;
  for (int round = 0; round < rounds; ++round) {
    auto transaction = database.beginTransaction();
    // Kept along with the commit, so that a begin that met a taken lock is noticed as well.
    submitted.push_back(transaction.begun());
    transaction.insert("items", {SQLRow{{"name", "queued"}}, SQLRow{{"name", "queued"}}}).discardResult();
    submitted.push_back(transaction.commit());
  }
  for (auto& writer : writers) writer.join();
  for (auto& promise : submitted) await(promise);
  EXPECT_EQ(failures.load(), 0);
  // Three threads add one row a round and the queue adds two: 3 * 150 + 2 * 150 = 750.
  EXPECT_EQ(await(database.totalCount("items")), 3 * rounds + 2 * rounds);
}

}  // namespace
}  // namespace omcore
