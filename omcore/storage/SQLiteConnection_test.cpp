/*
 * Runs a SQLite connection against real database files in temporary folders and compares returned
 * values, row counts and error kinds with what its contract promises. The fixture tests start from
 * a new file whose table "victim" holds one row with id 1, and many of them finish by checking
 * that a refused or undone operation left that row alone. Expected failures pass through one
 * helper that turns the thrown error into a plain value to compare. The tests of opening build
 * their own connections, because there the constructor itself is what is tested. The last one also
 * asks a forked child about file locks, since a process is not shown its own.
 */
#include "omcore/storage/SQLiteConnection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "testing/TempDir.h"

namespace omcore {
namespace {

using namespace std::string_literals;

// Runs the operation and hands back the SQLiteError it threw. When nothing is thrown, or an omcore
// error of another type, it records a test failure and returns a default value, so the caller
// carries on and its own expectations may fail as well. An exception that is not an omcore Error
// passes through.
SQLiteError sqliteErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Error& error) {
    if (error.is<SQLiteError>()) return error.as<SQLiteError>();
    ADD_FAILURE() << "another error: " << error.description();
    return {};
  }
  ADD_FAILURE() << "no error";
  return {};
}

// Members are built in declaration order and destroyed in reverse: `dir` has to stay before
// `connection`, because the database path is made from it and the connection must close while the
// folder object still exists.
class SQLiteConnectionTest : public ::testing::Test {
 protected:
  SQLiteConnectionTest() : connection(dir / "test.sqlite") {
    connection.createTable(TableDefinition{"victim", {{"id", SQLColumnType::integer, true}, {"name", SQLColumnType::text}}});
    // Id 1 is taken from here on. Tests add rows from id 2 upwards, or reuse 1 on purpose to
    // provoke a key conflict.
    connection.insert("victim", SQLRow{{"id", std::int64_t{1}}, {"name", "kept"}});
  }

  // The ASSERT ends only this helper, not the calling test. The check counts rows and does not
  // read them, so it holds for tests that should leave exactly one row behind.
  void expectVictimIntact() {
    ASSERT_TRUE(connection.tableExists("victim"));
    EXPECT_EQ(connection.count("victim"), 1);
  }

  testing::TempDir dir;
  SQLiteConnection connection;
};

// The values sit at the edges of what storage can blur: NULL, empty text and an empty blob must
// stay three different things, and both ends of the 64-bit range must survive. The `s` suffix
// keeps the literal's full length, so the text with a zero byte has 10 characters; as a C string
// it would end after 3.
TEST_F(SQLiteConnectionTest, EveryKindOfValueRoundTripsExactly) {
  connection.createTable(TableDefinition{"v", {{"k", SQLColumnType::integer, true}, {"x", SQLColumnType::blob}}});
  // A BLOB column has no affinity: each value keeps its own storage class.
  const std::vector<SQLValue> values{
      nullptr,
      std::int64_t{0},
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      -0.5,
      1e300,
      ""s,
      "O'Brien said \"hi\"; DROP TABLE victim; --"s,
      "nul\0inside"s,
      "caf\xc3\xa9 \xf0\x9f\x98\x80"s,
      Data{},
      Data{0, 1, 0, 255},
  };
  for (std::size_t index = 0; index < values.size(); ++index) {
    // The key is the value's index, so ordering by "k" below puts row i beside values[i].
    connection.insert("v", SQLRow{{"k", static_cast<std::int64_t>(index)}, {"x", values[index]}});
  }
  SQLSelect select;
  select.orderBy = {{"k"}};
  auto rows = connection.select("v", select);
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t index = 0; index < values.size(); ++index) {
    const SQLValue* stored = rows[index].find("x");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, values[index]) << "value " << index << " came back as " << sqlStorageClassName(*stored);
  }
  expectVictimIntact();
}

TEST_F(SQLiteConnectionTest, HostileNamesAreRefusedEverywhereAndChangeNothing) {
  const std::string hostile = "victim\"; DROP TABLE victim; --";
  // The objects are built inside the lambda, so a name may be refused by the condition's
  // constructor or by the connection's call; either way the kind must be the same.
  const auto refused = [](const std::function<void()>& operation) {
    EXPECT_EQ(sqliteErrorOf(operation).kind, SQLiteError::Kind::invalidIdentifier);
  };
  refused([&] { connection.createTable(TableDefinition{hostile, {{"a"}}}); });
  // Here the table name is valid and just the column is not. The last line of the test checks that
  // no table "t" came of it.
  refused([&] { connection.createTable(TableDefinition{"t", {{hostile}}}); });
  refused([&] { connection.dropTable(hostile); });
  refused([&] { connection.tableExists(hostile); });
  refused([&] { connection.insert(hostile, SQLRow{{"name", "x"}}); });
  refused([&] { connection.insert("victim", SQLRow{{hostile, "x"}}); });
  refused([&] { connection.update(hostile, SQLRow{{"name", "x"}}, SQLCondition("id", SQLOperator::equal, std::int64_t{1})); });
  refused([&] { connection.update("victim", SQLRow{{hostile, "x"}}, SQLCondition("id", SQLOperator::equal, std::int64_t{1})); });
  refused([&] { connection.remove("victim", SQLCondition(hostile, SQLOperator::equal, std::int64_t{1})); });
  refused([&] { connection.remove(hostile, SQLCondition("id", SQLOperator::equal, std::int64_t{1})); });
  refused([&] { connection.select(hostile); });
  refused([&] { connection.select("victim", SQLSelect{{hostile}}); });
  // Positional initialisation: no columns, no condition, then the order, so the name under test is
  // the one to sort by.
  refused([&] { connection.select("victim", SQLSelect{{}, std::nullopt, {{hostile}}}); });
  refused([&] { connection.count(hostile); });
  // The typed column checks its name when it is constructed, before any connection is involved.
  refused([&] { SQLColumn<std::string> column(hostile); });
  refused([&] { SQLCondition::isNull(hostile); });
  expectVictimIntact();
  EXPECT_FALSE(connection.tableExists("t"));
}

TEST_F(SQLiteConnectionTest, ConditionsSelectTheRowsTheyDescribe) {
  SQLColumn<std::int64_t> id("id");
  SQLColumn<std::optional<std::string>> name("name");
  connection.insert("victim", std::vector<SQLRow>{{{"id", std::int64_t{2}}, {"name", "ann"}},
                                                  {{"id", std::int64_t{3}}, {"name", nullptr}},
                                                  {{"id", std::int64_t{4}}, {"name", "a'nn"}}});
  // Returns the matching ids in ascending order, so that the expected lists don't depend on the
  // order in which SQLite visits rows.
  const auto ids = [&](const SQLCondition& where) {
    SQLSelect select;
    select.where = where;
    select.orderBy = {{"id"}};
    std::vector<std::int64_t> found;
    for (const auto& row : connection.select("victim", select)) found.push_back(row.get(id));
    return found;
  };
  EXPECT_EQ(ids(name == std::optional<std::string>("a'nn")), (std::vector<std::int64_t>{4}));
  // Comparing with nullopt has to become a NULL test. In SQL, `name = NULL` is never true and
  // would find nothing instead of row 3.
  EXPECT_EQ(ids(name == std::nullopt), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(ids(name != std::nullopt), (std::vector<std::int64_t>{1, 2, 4}));
  EXPECT_EQ(ids(name.isNull() || id > std::int64_t{3}), (std::vector<std::int64_t>{3, 4}));
  // The first half gives 2, 3 and 4; the negated half takes out 3, which leaves 2 and 4.
  EXPECT_EQ(ids(id >= std::int64_t{2} && !(id == std::int64_t{3})), (std::vector<std::int64_t>{2, 4}));
  EXPECT_EQ(ids(SQLCondition("name", SQLOperator::like, "a%")), (std::vector<std::int64_t>{2, 4}));
  // A value that looks like SQL is only a value.
  EXPECT_EQ(ids(name == std::optional<std::string>("x' OR '1'='1")), (std::vector<std::int64_t>{}));
}

TEST_F(SQLiteConnectionTest, UpdateRemoveAndCountReportTheRowsTheyTouched) {
  connection.insert("victim", std::vector<SQLRow>{{{"id", std::int64_t{2}}, {"name", "b"}},
                                                  {{"id", std::int64_t{3}}, {"name", "b"}}});
  SQLColumn<std::string> name("name");
  // Rows 2 and 3 are named "b" and row 1 is "kept", so two rows change. The removal further down
  // then takes out the same two, which brings the table back to its starting row.
  EXPECT_EQ(connection.update("victim", SQLRow{name.set("c")}, name == "b"), 2);
  EXPECT_EQ(connection.count("victim", name == "c"), 2);
  EXPECT_EQ(connection.remove("victim", name == "c"), 2);
  EXPECT_EQ(connection.remove("victim", name == "c"), 0);
  // A statement that changes no row does not repeat the count of the one before it.
  EXPECT_EQ(connection.execute("CREATE TABLE IF NOT EXISTS other (x)"), 0);
  expectVictimIntact();
}

TEST_F(SQLiteConnectionTest, InsertOfManyRowsIsAllOrNothing) {
  // The order matters: id 2 is new and goes in first, then id 1 collides. A count still at 1
  // afterwards shows that the row already inserted was undone, not merely that the second was
  // refused.
  const std::vector<SQLRow> rows{{{"id", std::int64_t{2}}, {"name", "new"}}, {{"id", std::int64_t{1}}, {"name", "dup"}}};
  auto error = sqliteErrorOf([&] { connection.insert("victim", rows); });
  EXPECT_EQ(error.kind, SQLiteError::Kind::statementFailed);
  EXPECT_EQ(error.primaryCode(), 19);  // SQLITE_CONSTRAINT
  expectVictimIntact();

  // With replace, id 2 is added and id 1 is overwritten. Both count as written, and the row pushed
  // out is not counted on top, so the result is 2 and the table holds 2 rows.
  EXPECT_EQ(connection.insert("victim", rows, SQLConflict::replace), 2);
  EXPECT_EQ(connection.count("victim"), 2);
  EXPECT_EQ(connection.selectFirst("victim", SQLSelect{{"name"}, SQLCondition("id", SQLOperator::equal, std::int64_t{1})})
                ->get<std::string>("name"),
            "dup");
}

TEST_F(SQLiteConnectionTest, InsertOfTextRowsPadsCutsAndIsAllOrNothing) {
  connection.createTable(TableDefinition{"texts", {{"a", SQLColumnType::textValue}, {"b", SQLColumnType::textValue}}});
  // The four rows cover an exact fit, one value too few, one too many and none at all. The empty
  // row is still written, as two empty texts, so the count is 4.
  EXPECT_EQ(connection.insertTexts("texts", {"a", "b"}, {{"1", "2"}, {"3"}, {"4", "5", "cut"}, {}}), 4);
  std::vector<std::pair<std::string, std::string>> stored;
  for (const auto& row : connection.query("SELECT a, b FROM texts ORDER BY rowid")) {
    stored.emplace_back(row.get<std::string>("a"), row.get<std::string>("b"));
  }
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{{"1", "2"}, {"3", ""}, {"4", "5"}, {"", ""}}));

  // A row the table refuses undoes the rows before it.
  auto error = sqliteErrorOf([&] { connection.insertTexts("victim", {"id", "name"}, {{"2", "new"}, {"1", "dup"}}); });
  // The ids arrive as texts and the integer column converts them: "2" goes in, then "1" meets the
  // existing key.
  EXPECT_EQ(error.primaryCode(), 19);  // SQLITE_CONSTRAINT
  expectVictimIntact();
  // Names are checked before any statement.
  error = sqliteErrorOf([&] { connection.insertTexts("victim", {"name\"; DROP TABLE victim; --"}, {{"x"}}); });
  EXPECT_EQ(error.kind, SQLiteError::Kind::invalidIdentifier);
  // An empty column list is a malformed request, not a bad name, hence the different kind.
  error = sqliteErrorOf([&] { connection.insertTexts("victim", {}, {{"x"}}); });
  EXPECT_EQ(error.kind, SQLiteError::Kind::invalidDefinition);
  expectVictimIntact();
  EXPECT_EQ(connection.insertTexts("victim", {"name"}, {}), 0);
}

TEST_F(SQLiteConnectionTest, TransactionsCommitOrRollBackAndNestAsSavepoints) {
  const auto add = [&](std::int64_t id) { connection.insert("victim", SQLRow{{"id", id}, {"name", "t"}}); };
  // The body's result comes back through `transaction`, so 42 shows that the value survives the
  // commit.
  EXPECT_EQ(connection.transaction(TransactionMode::exclusive, [&] {
              add(2);
              return 42;
            }),
            42);
  EXPECT_EQ(connection.count("victim"), 2);

  EXPECT_THROW(connection.transaction(TransactionMode::immediate,
                                      [&] {
                                        // The row is written before the throw, so the unchanged
                                        // count of 2 proves a rollback.
                                        add(3);
                                        throw std::runtime_error("body fails");
                                      }),
               std::runtime_error);
  EXPECT_EQ(connection.count("victim"), 2);
  EXPECT_FALSE(connection.inTransaction());

  connection.transaction(TransactionMode::immediate, [&] {
    add(4);
    // EXPECT_THROW catches the inner exception inside the outer body. The outer body therefore
    // returns normally and commits; if the exception escaped, rows 4 and 6 would be lost too.
    EXPECT_THROW(connection.transaction(TransactionMode::immediate,
                                        [&] {
                                          add(5);
                                          throw std::runtime_error("inner fails");
                                        }),
                 std::runtime_error);
    // Written after the inner rollback, to show that the outer transaction is still usable. Of ids
    // 4, 5 and 6, only 5 is gone.
    add(6);
  });
  EXPECT_EQ(connection.count("victim", SQLCondition("id", SQLOperator::greaterOrEqual, std::int64_t{4})), 2);
  EXPECT_EQ(connection.count("victim", SQLCondition("id", SQLOperator::equal, std::int64_t{5})), 0);
}

TEST_F(SQLiteConnectionTest, AStatementTextHoldsOneStatementAndItsValuesExactly) {
  auto error = sqliteErrorOf([&] { connection.execute("CREATE TABLE a (x); DROP TABLE victim"); });
  EXPECT_EQ(error.kind, SQLiteError::Kind::invalidDefinition);
  expectVictimIntact();
  EXPECT_FALSE(connection.tableExists("a"));

  EXPECT_EQ(connection.execute("CREATE TABLE a (x);  \n"), 0);  // a trailing separator is fine
  EXPECT_TRUE(connection.tableExists("a"));

  // SQLite itself treats an unbound placeholder as NULL and would insert a row, so the number of
  // values has to be compared with the number of placeholders before the statement runs.
  error = sqliteErrorOf([&] { connection.execute("INSERT INTO a (x) VALUES (?)", {}); });
  EXPECT_EQ(error.primaryCode(), 25);  // SQLITE_RANGE
  error = sqliteErrorOf([&] { connection.execute("INSERT INTO a (x) VALUES (?)", {std::int64_t{1}, std::int64_t{2}}); });
  EXPECT_EQ(error.primaryCode(), 25);
  error = sqliteErrorOf([&] { connection.query("SELEC 1"); });
  EXPECT_EQ(error.kind, SQLiteError::Kind::statementFailed);
  EXPECT_EQ(error.primaryCode(), 1);  // SQLITE_ERROR
}

TEST_F(SQLiteConnectionTest, ManyDifferentStatementsOutgrowTheCacheWithoutHarm) {
  // Each index makes a different SQL text, and the second round asks for the same 150 texts again
  // with another bound value. A leftover binding would show: index 7 must give 7 in round 0 and 8
  // in round 1.
  for (int round = 0; round < 2; ++round) {
    for (int index = 0; index < 150; ++index) {
      auto rows = connection.query("SELECT ? + " + std::to_string(index) + " AS n", {std::int64_t{round}});
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].get<std::int64_t>("n"), round + index);
    }
  }
}

TEST_F(SQLiteConnectionTest, RunsInWALModeAndCreatesOrDropsOnlyWhatIsMissing) {
  EXPECT_EQ(connection.query("PRAGMA journal_mode")[0].get<std::string>("journal_mode"), "wal");
  const TableDefinition spec{"t", {{"a"}}};
  EXPECT_TRUE(connection.createTable(spec));
  connection.insert("t", SQLRow{{"a", "row"}});
  // Same name, different column: the call must report false and leave the first table with its
  // row, which the count confirms.
  EXPECT_FALSE(connection.createTable(TableDefinition{"t", {{"other", SQLColumnType::integer}}}));
  EXPECT_EQ(connection.count("t"), 1);
  EXPECT_TRUE(connection.dropTable("t"));
  EXPECT_FALSE(connection.dropTable("t"));
}

TEST_F(SQLiteConnectionTest, TheTraceSeesPlaceholdersNotValues) {
  std::vector<std::string> traced;
  // The trace holds a reference to `traced`, a local that dies before the fixture's connection
  // does, so it must be removed before the test ends. The text is copied because the view is only
  // lent for the call.
  connection.setTrace([&](std::string_view sql) { traced.emplace_back(sql); });
  connection.insert("victim", SQLRow{{"id", std::int64_t{9}}, {"name", "secret-token-value"}});
  connection.setTrace({});
  connection.count("victim");
  // One entry means that a single-row insert runs as one statement, and that the count made after
  // the trace was removed left nothing.
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0], R"(INSERT INTO "victim" ("id", "name") VALUES (?, ?))");
}

TEST(SQLiteConnectionOpening, AFolderOrAFileThatIsNoDatabaseCannotBeOpened) {
  testing::TempDir dir;
  const auto cannotOpen = [](const std::filesystem::path& path) {
    auto error = sqliteErrorOf([&] { SQLiteConnection connection(path); });
    EXPECT_EQ(error.kind, SQLiteError::Kind::cannotOpen) << path;
    return error;
  };
  std::filesystem::create_directory(dir / "folder.sqlite");
  cannotOpen(dir / "folder.sqlite");
  cannotOpen(dir / "missing-folder" / "x.sqlite");
  {
    // The inner scope closes the stream, so the bytes are on file before the connection opens it.
    // The content matters: SQLite accepts an empty file as a new database, while these 4096 bytes
    // lack its header.
    std::ofstream garbage(dir / "garbage.sqlite", std::ios::binary);
    garbage << std::string(4096, 'x');
  }
  EXPECT_EQ(cannotOpen(dir / "garbage.sqlite").primaryCode(), 26);  // SQLITE_NOTADB
}

/// Whether another process sees a lock on `name` (any byte) that a writer would wait for.
bool anotherProcessSeesALock(const std::string& name) {
  // F_GETLK doesn't report locks held by the asking process, and a forked child doesn't inherit
  // its parent's, so the child sees them as a stranger would.
  const pid_t child = ::fork();
  if (child == 0) {
    const int descriptor = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    struct flock probe {};
    // A write lock conflicts with shared and exclusive locks alike; probing with a read lock would
    // miss the shared ones.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
    // Exit codes carry the answer: 0 for no lock, 1 for a lock, 2 for a probe that could not run.
    // `_exit` skips the exit handlers and stream flushing that the child copied from the test
    // process.
    if (descriptor < 0 || ::fcntl(descriptor, F_GETLK, &probe) != 0) ::_exit(2);
    ::_exit(probe.l_type == F_UNLCK ? 0 : 1);
  }
  int status = 0;
  // Code 2, a failed fork or a child killed by a signal is reported as a test failure, so the
  // false returned here is not mistaken for "no lock".
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    ADD_FAILURE() << "the probe of " << name << " did not run";
    return false;
  }
  return WEXITSTATUS(status) == 1;
}

// Opening makes the database and its log and index owner only, and keeps the locks by which
// SQLite tells other processes that they are in use (closing any ordinary descriptor of a file
// drops every lock the process holds on it; another process could then take the index for
// abandoned and build it anew under the open connection).
TEST(SQLiteConnectionOpening, TheFilesBecomeOwnerOnlyAndTheConnectionKeepsItsLocks) {
  testing::TempDir dir;
  const std::string database = (dir / "locked.sqlite").string();
  // Both an already private file and one readable by others must end as 0600. The trace message
  // prints the mode in decimal: 384 for 0600 and 420 for 0644.
  for (const mode_t before : {mode_t{0600}, mode_t{0644}}) {
    SCOPED_TRACE("the database was " + std::to_string(before));
    {
      // This connection closes at the end of the scope. As the last one on the file, its close
      // normally removes the log and index, so the connection opened next has to create them
      // again.
      SQLiteConnection made(database);
      made.execute("CREATE TABLE IF NOT EXISTS t (x TEXT)");
    }
    ASSERT_EQ(::chmod(database.c_str(), before), 0);
    SQLiteConnection connection(database);
    // Reads through the log and index, so that both files exist when their modes are checked.
    EXPECT_EQ(connection.count("t"), 0);
    for (const std::string& name : {database, database + "-wal", database + "-shm"}) {
      struct stat status {};
      // lstat goes by name and opens no descriptor. Opening and closing these files in this
      // process would itself drop the locks probed below.
      ASSERT_EQ(::lstat(name.c_str(), &status), 0) << name;
      // The mask keeps the set-id and sticky bits as well as the permissions, so none of those may
      // be set either.
      EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
    }
    EXPECT_TRUE(anotherProcessSeesALock(database + "-shm")) << "the open connection's lock on its index was dropped";
  }
}

}  // namespace
}  // namespace omcore
