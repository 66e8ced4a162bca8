/*
 * Checks that a transaction begun on a SQLiteDatabase stays apart from the work of other callers,
 * though all of it goes through one connection and one serial queue. Calls on the transaction
 * object run inside it, while calls on the database wait until it is committed, rolled back or
 * abandoned. Further tests follow a failure from one operation to the later ones and to the
 * commit, and check what is refused once the transaction has ended. Most finish by reading the
 * table back and asking whether the connection was left in a transaction.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "omcore/storage/SQLiteDatabase.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::awaitError;
using Names = std::vector<std::string>;

// Leaves the id out, so it is assigned on insertion and rows with the same name can stand side by
// side.
SQLRow named(const std::string& name) { return SQLRow{{"name", name}}; }

// Gives each test a new file with an empty "items" table. The helpers block until their answer is
// there, so calling names() or connectionInTransaction() while the same test holds a transaction
// open would wait for an end that cannot come.
class SQLiteTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(await(database.createTable(spec))); }

  // The names in the table, sorted, as a caller outside any transaction reads them.
  Names names() const { return namesIn(database); }
  // Takes the interface that the database and a transaction have in common: given a transaction,
  // it reads from inside it and sees rows that are not committed yet.
  static Names namesIn(const SQLiteOperations& operations) {
    Names found;
    for (const auto& row : await(operations.executeQuery("SELECT name FROM items ORDER BY name"))) {
      found.push_back(row.get<std::string>("name"));
    }
    return found;
  }
  // Asked through perform, so it runs in its turn after the work submitted before it; true means
  // that some earlier operation left a transaction behind.
  bool connectionInTransaction() const {
    return await(database.perform([](SQLiteConnection& connection) { return connection.inTransaction(); }));
  }

  // The members depend on each other in this order: path needs dir, and database needs path.
  // Destruction runs the other way, so the database goes before its folder.
  testing::TempDir dir;
  std::filesystem::path path = dir / "transactions.sqlite";
  SQLiteDatabase database{path, DispatchQueue::serial("sdk_db_queue", DispatchQueue::QoS::background)};
  const TableDefinition spec{"items", {{"id", SQLColumnType::integer, true, true, false, true}, {"name", SQLColumnType::text}}};
};

Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Joins two lists and sorts the result, so that it can be compared with names(), which reads in
// name order: {"mine"} + {"after"} gives {"after", "mine"}.
Names operator+(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return sorted(std::move(a));
}

// What another caller does while a transaction is open, and what it leaves in the table on its own.
struct OtherCaller {
  const char* title;
  // Must only submit the work and return its promise. It is called while another transaction is
  // open, so waiting in here for the result would never end.
  std::function<Promise<void>(const SQLiteDatabase&)> start;
  // Whether the promise is fulfilled, which is not the same as leaving rows: a rollback that was
  // asked for succeeds and leaves none.
  bool succeeds;
  Names leaves;
};

// Covers the three ways to reach the connection (a single operation, a whole transaction in one
// call, a begun transaction), each once leaving rows and once leaving none.
std::vector<OtherCaller> otherCallers() {
  return {
      {"a plain statement",
       [](const SQLiteDatabase& db) {
         return db.perform([](SQLiteConnection& c) { c.insert("items", named("theirs")); });
       },
       true, {"theirs"}},
      {"a failing statement",
       [](const SQLiteDatabase& db) {
         // The table has no column of this name, so the statement itself fails.
         return db.perform([](SQLiteConnection& c) { c.execute("INSERT INTO items (missing) VALUES (1)"); });
       },
       false, {}},
      {"a whole transaction",
       [](const SQLiteDatabase& db) {
         return db.transaction(TransactionMode::immediate, [](SQLiteConnection& c) {
           c.insert("items", named("theirs 1"));
           c.insert("items", named("theirs 2"));
         });
       },
       true, {"theirs 1", "theirs 2"}},
      {"a whole transaction that fails",
       [](const SQLiteDatabase& db) {
         return db.transaction(TransactionMode::immediate, [](SQLiteConnection& c) {
           c.insert("items", named("theirs"));
           // Thrown after the insert on purpose: the row is already written inside the transaction
           // and has to be undone.
           throw Error(GenericError{"stopped"});
         });
       },
       false, {}},
      {"a begun transaction that commits",
       [](const SQLiteDatabase& db) {
         auto theirs = db.beginTransaction();
         theirs.insert("items", {named("theirs")}).discardResult();
         // The local object goes away on return, but the commit has been submitted by then, so the
         // transaction does not count as abandoned.
         return theirs.commit();
       },
       true, {"theirs"}},
      {"a begun transaction that rolls back",
       [](const SQLiteDatabase& db) {
         auto theirs = db.beginTransaction();
         theirs.insert("items", {named("theirs")}).discardResult();
         return theirs.rollback();
       },
       true, {}},
  };
}

TEST_F(SQLiteTransactionTest, AnotherCallersOperationWaitsForTheEndAndIsNeverPartOfTheTransaction) {
  // Two endings times six other callers make twelve combinations, each starting from an emptied
  // table.
  for (const bool commits : {true, false}) {
    for (const auto& other : otherCallers()) {
      SCOPED_TRACE(std::string(other.title) + (commits ? ", the transaction commits" : ", the transaction rolls back"));
      await(database.execute("DELETE FROM items"));

      auto mine = database.beginTransaction();
      // Waiting for this insert makes sure that the transaction is really open before the other
      // caller arrives.
      ASSERT_EQ(await(mine.insert("items", {named("mine")})), 1);
      std::optional<Promise<void>> theirs;
      // The call comes from a thread of its own and is joined at once. That works because start
      // only submits; the join returns while the transaction is still open.
      std::thread([&] { theirs.emplace(other.start(database)); }).join();

      // Called after theirs, run before it: the transaction sees only its own row.
      EXPECT_EQ(namesIn(mine), Names{"mine"});
      // Still pending although the read above was called later and has finished: the other
      // caller's work is held back until the end.
      EXPECT_TRUE(theirs->isPending());

      await(commits ? mine.commit() : mine.rollback());
      if (other.succeeds) {
        EXPECT_NO_THROW(await(*theirs));
      } else {
        EXPECT_TRUE(awaitError(*theirs).has_value());
      }
      // With a commit and the whole transaction this expects "mine", "theirs 1" and "theirs 2";
      // with a rollback and a failing statement it expects nothing. The other caller's rows do not
      // depend on how this transaction ends.
      EXPECT_EQ(names(), (commits ? Names{"mine"} : Names{}) + other.leaves);
      EXPECT_FALSE(connectionInTransaction());
    }
  }
}

// Many threads at once: plain statements, transactions that commit, transactions that roll back and
// whole transactions that fail. A statement that slipped into a transaction of another caller would
// be lost with its rollback; a row of a rolled-back transaction that ran outside it would stay.
TEST_F(SQLiteTransactionTest, ConcurrentCallersNeverShareATransaction) {
  constexpr int threads = 4;
  constexpr int rounds = 60;
  // Sized before the threads start, so each thread appends to its own element and no lock is
  // needed.
  std::vector<std::vector<Promise<void>>> submitted(threads);
  std::vector<std::thread> callers;
  for (int thread = 0; thread < threads; ++thread) {
    // The thread number is captured by value because the loop variable goes on changing while the
    // thread runs.
    callers.emplace_back([&, thread] {
      auto& mine = submitted[thread];
      for (int round = 0; round < rounds; ++round) {
        // With 60 rounds, each of the four kinds comes up 15 times per thread.
        switch (round % 4) {
          case 0:
            mine.push_back(database.perform([](SQLiteConnection& c) { c.insert("items", named("plain")); }));
            break;
          case 1: {
            auto transaction = database.beginTransaction();
            transaction.insert("items", {named("committed")}).discardResult();
            transaction.insert("items", {named("committed")}).discardResult();
            mine.push_back(transaction.commit());
            break;
          }
          case 2: {
            auto transaction = database.beginTransaction(TransactionMode::exclusive);
            transaction.insert("items", {named("rolled back")}).discardResult();
            transaction.insert("items", {named("rolled back")}).discardResult();
            mine.push_back(transaction.rollback());
            break;
          }
          default:
            // The failure is expected, so recover turns it into a fulfilled promise and the loop
            // at the end can await all of them alike.
            mine.push_back(database
                               .transaction(TransactionMode::immediate,
                                            [](SQLiteConnection& c) {
                                              c.insert("items", named("failed"));
                                              throw Error(GenericError{"undo"});
                                            })
                               .recover([](const Error&) {}));
        }
      }
    });
  }
  for (auto& caller : callers) caller.join();
  for (auto& promises : submitted) {
    for (auto& promise : promises) await(promise);
  }
  SQLColumn<std::string> name("name");
  // 4 * 60 / 4 = 60 plain rows; the committed transactions insert two rows each, which makes 120.
  // Fewer would mean that a row was lost with another caller's rollback.
  EXPECT_EQ(await(database.totalCount("items", name == "plain")), threads * rounds / 4);
  EXPECT_EQ(await(database.totalCount("items", name == "committed")), 2 * threads * rounds / 4);
  // Any row here would have been written outside the transaction that was meant to undo it.
  EXPECT_EQ(await(database.totalCount("items", name == "rolled back")), 0);
  EXPECT_EQ(await(database.totalCount("items", name == "failed")), 0);
  EXPECT_FALSE(connectionInTransaction());
}

// The owner goes on from continuations on a serial queue (a queue of its own, or the database's),
// and another caller issues a statement from that same queue while the transaction is open: nothing
// waits for a thread, so everything settles.
TEST_F(SQLiteTransactionTest, TheOwnerGoesOnFromASerialQueueWithoutDeadlock) {
  struct QueueCase {
    const char* title;
    DispatchQueue queue;
    bool ownerWaitsThere;  // the owner blocks on its own operation inside the continuation
  };
  // Only the second case blocks inside the continuation. On the database's own serial queue that
  // would hold up the very queue the awaited operation has to run on.
  const std::vector<QueueCase> cases{
      {"a serial queue of the owner's", DispatchQueue::serial("owner"), false},
      {"a serial queue the owner blocks", DispatchQueue::serial("owner blocking"), true},
      {"the database's own queue", database.queue(), false},
  };
  for (const auto& [title, queue, ownerWaitsThere] : cases) {
    SCOPED_TRACE(title);
    await(database.execute("DELETE FROM items"));
    auto transaction = database.beginTransaction();
    // A promise for a promise: the other caller's operation is only submitted inside the
    // continuation, and its promise is handed out through this one.
    auto theirs = Promise<Promise<void>>::pending();
    auto done = transaction.begun()
                    .then(queue,
                          [db = database, transaction, report = theirs.resolver, waits = ownerWaitsThere] {
                            // Submitted but not awaited here, since it cannot run before the
                            // commit that a later continuation makes.
                            report.fulfill(db.perform([](SQLiteConnection& c) { c.insert("items", named("theirs")); }));
                            if (waits) {
                              // The time limit keeps a deadlock from hanging the test.
                              EXPECT_EQ(transaction.insert("items", {named("waited")}).wait(10s), std::int64_t{1});
                            }
                            return transaction.insert("items", {named("mine")});
                          })
                    .then(queue, [transaction](std::int64_t) { return transaction.commit(); });
    // The transaction has to finish first; only then can the other caller's operation run and its
    // promise settle.
    await(done);
    await(await(theirs.promise));
    EXPECT_EQ(names(), ownerWaitsThere ? (Names{"mine", "theirs", "waited"}) : (Names{"mine", "theirs"}));
  }
}

TEST_F(SQLiteTransactionTest, AnAbandonedTransactionIsRolledBackAndTheOthersGoOn) {
  // Declared outside the block so that the promises outlive the transaction object whose
  // destruction is being tested.
  std::optional<Promise<std::int64_t>> abandonedInsert;
  std::optional<Promise<void>> after;
  {
    auto abandoned = database.beginTransaction();
    abandonedInsert = abandoned.insert("items", {named("abandoned")});
    // Queued behind the open transaction; it gets its turn only because leaving the block ends
    // that transaction without a commit or rollback call.
    after = database.perform([](SQLiteConnection& c) { c.insert("items", named("after")); });
  }
  EXPECT_EQ(await(*abandonedInsert), 1);  // it ran, inside the transaction that was then undone
  await(*after);
  EXPECT_EQ(names(), Names{"after"});
  EXPECT_FALSE(connectionInTransaction());

  // Abandoned while still waiting for its turn.
  auto first = database.beginTransaction();
  std::optional<Promise<std::int64_t>> waitingInsert;
  {
    // Cannot begin yet, because first is still open. Its object is gone before its turn comes, yet
    // its insert is still run and answered, and then undone.
    auto waiting = database.beginTransaction();
    waitingInsert = waiting.insert("items", {named("waiting")});
  }
  first.insert("items", {named("first")}).discardResult();
  await(first.commit());
  EXPECT_EQ(await(*waitingInsert), 1);
  // "after" remains from the first half of the test; "waiting" must be missing although its insert
  // answered 1.
  EXPECT_EQ(names(), (Names{"after", "first"}));
  EXPECT_FALSE(connectionInTransaction());
}

TEST_F(SQLiteTransactionTest, AFailedOperationSpoilsTheWholeTransaction) {
  for (const bool commits : {true, false}) {
    SCOPED_TRACE(commits ? "then commit" : "then roll back");
    auto transaction = database.beginTransaction();
    auto before = transaction.insert("items", {named("before")});
    // The whole transaction, its end included, is submitted before this failure can be looked at,
    // so the later calls are made without knowing of it.
    auto failing = transaction.execute("INSERT INTO missing_table (x) VALUES (?)", {std::int64_t{1}});
    auto later = transaction.insert("items", {named("later")});
    auto end = commits ? transaction.commit() : transaction.rollback();

    EXPECT_EQ(await(before), 1);
    const auto failure = awaitError(failing);
    ASSERT_TRUE(failure && failure->is<SQLiteError>());
    EXPECT_EQ(failure->as<SQLiteError>().kind, SQLiteError::Kind::statementFailed);
    // The valid insert after the failure is rejected too, with the error of the operation that
    // failed and not with one of its own.
    EXPECT_EQ(awaitError(later), failure);
    if (commits) {
      // Nothing was kept, so the commit must report the original failure. A rollback got what it
      // asked for and is fulfilled.
      EXPECT_EQ(awaitError(end), failure);
    } else {
      EXPECT_NO_THROW(await(end));
    }
    // Even "before", which answered 1, is gone.
    EXPECT_EQ(names(), Names{});
    EXPECT_FALSE(connectionInTransaction());
  }
}

TEST_F(SQLiteTransactionTest, AnEndedTransactionRefusesFurtherOperations) {
  // The message can stay empty because errors compare by kind and code only.
  const SQLiteError misuse = SQLiteError::statementFailed(SQLITE_MISUSE, "");
  for (const bool commits : {true, false}) {
    SCOPED_TRACE(commits ? "after commit" : "after rollback");
    auto transaction = database.beginTransaction();
    transaction.insert("items", {named("inside")}).discardResult();
    auto end = commits ? transaction.commit() : transaction.rollback();
    // All three are called while the end may still be running: calling commit or rollback closes
    // the transaction to further calls, not the completion of it.
    for (auto refused : {transaction.perform([](SQLiteConnection& c) { c.insert("items", named("late")); }),
                         transaction.commit(), transaction.rollback()}) {
      auto error = awaitError(refused);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(*error, misuse) << error->description();
    }
    await(end);
  }
  // One row from the round that commits and none from the round that rolls back; no "late" row
  // from either.
  EXPECT_EQ(names(), Names{"inside"});
}

// SQLite ends a transaction by itself on some failures (a full disk, for one); here an operation
// ends it. What comes after must not run outside it, where a rollback could not undo it.
TEST_F(SQLiteTransactionTest, OperationsAfterTheTransactionEndedUnderneathAreRefused) {
  const SQLiteError endedUnderneath = SQLiteError::statementFailed(SQLITE_ABORT_ROLLBACK, "");
  auto transaction = database.beginTransaction();
  transaction.insert("items", {named("undone")}).discardResult();
  // Rolls back on the connection directly, so the transaction object is not told that its
  // transaction is over.
  auto ending = transaction.perform([](SQLiteConnection& c) { c.rollback(); });
  auto later = transaction.insert("items", {named("outside")});
  auto committed = transaction.commit();
  EXPECT_NO_THROW(await(ending));
  // Without a transaction around it SQLite would commit this insert by itself, so it has to be
  // refused and not run.
  auto error = awaitError(later);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, endedUnderneath) << error->description();
  // The commit reports the same error as the refused insert; being fulfilled would suggest that
  // "undone" had been kept.
  EXPECT_EQ(awaitError(committed), error);
  EXPECT_EQ(names(), Names{});
}

TEST_F(SQLiteTransactionTest, ABeginThatCannotTakeTheLockFailsEveryOperationOfItsTransaction) {
  // Shortens the wait for the lock, so that the begin below gives up quickly.
  await(database.perform([](SQLiteConnection& c) { c.setBusyTimeout(50ms); }));
  SQLiteConnection holder(path);
  // An exclusive transaction on a second connection keeps the write lock until its rollback
  // further down.
  holder.begin(TransactionMode::exclusive);

  auto transaction = database.beginTransaction();
  auto inserted = transaction.insert("items", {named("never")});
  auto committed = transaction.commit();
  // Asked for after the operations were submitted, begun() still gives the failure, and the insert
  // and the commit are rejected with the same one.
  const auto failure = awaitError(transaction.begun());
  ASSERT_TRUE(failure && failure->is<SQLiteError>());
  // Compares the low byte only, so an extended form of the busy code is accepted as well.
  EXPECT_EQ(failure->as<SQLiteError>().primaryCode(), SQLITE_BUSY);
  EXPECT_EQ(awaitError(inserted), failure);
  EXPECT_EQ(awaitError(committed), failure);

  holder.rollback();
  // Once the lock is free the database works again: the failed begin has not blocked the queue.
  EXPECT_EQ(await(database.insert("items", {named("later")})), 1);
  EXPECT_EQ(names(), Names{"later"});
}

TEST_F(SQLiteTransactionTest, AWholeTransactionCommitsWhatItsWorkDidOrNothing) {
  EXPECT_EQ(await(database.transaction(TransactionMode::immediate,
                                       [](SQLiteConnection& c) {
                                         c.insert("items", named("a"));
                                         c.insert("items", named("b"));
                                         // Counted inside the transaction, where both new rows are
                                         // visible; the value returned by the work becomes the
                                         // value of the promise, here 2.
                                         return c.count("items");
                                       })),
            2);
  const auto failure = awaitError(database.transaction(TransactionMode::exclusive, [](SQLiteConnection& c) {
    c.insert("items", named("c"));
    throw Error(GenericError{"stopped"});
  }));
  ASSERT_TRUE(failure.has_value());
  // The error thrown by the work comes back as it was, not turned into a SQLiteError.
  EXPECT_EQ(*failure, GenericError{"stopped"});
  EXPECT_EQ(names(), (Names{"a", "b"}));
}

TEST_F(SQLiteTransactionTest, AnOperationThatLeavesATransactionOpenIsUndoneAndFails) {
  auto leftOpen = database.perform([](SQLiteConnection& c) {
    // Begun on the connection itself and not ended before the operation returns.
    c.begin(TransactionMode::immediate);
    c.insert("items", named("left open"));
  });
  // If the open transaction were not undone first, this insert would become part of it and would
  // not be kept on its own.
  auto next = database.insert("items", {named("next")});
  const auto failure = awaitError(leftOpen);
  ASSERT_TRUE(failure.has_value());
  // The operation is rejected as misuse although each of its statements succeeded.
  EXPECT_EQ(*failure, SQLiteError::statementFailed(SQLITE_MISUSE, ""));
  EXPECT_EQ(await(next), 1);
  EXPECT_EQ(names(), Names{"next"});
  EXPECT_FALSE(connectionInTransaction());
}

}  // namespace
}  // namespace omcore
