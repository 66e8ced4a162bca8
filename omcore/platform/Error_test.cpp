#include "omcore/platform/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>
#include <string>
#include <exception>
#include <thread>

#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Promise.h"
#include "testing/Latch.h"
#include "omcore/platform/URLError.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

enum class SampleError { first, second };
std::string errorDescription(SampleError e) { return e == SampleError::first ? "first" : "second"; }

struct NoEquality {
  int value;
};

TEST(Error, KeepsTypeAndCase) {
  Error err = SampleError::second;
  EXPECT_TRUE(err.is<SampleError>());
  EXPECT_FALSE(err.is<URLError>());
  EXPECT_EQ(err.as<SampleError>(), SampleError::second);
  EXPECT_EQ(err.getIf<URLError>(), nullptr);
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)err.as<URLError>(); }));
  EXPECT_EQ(err.description(), "second");
}

TEST(Error, EqualityComparesTypeThenValue) {
  Error a = SampleError::first;
  EXPECT_TRUE(a == SampleError::first);
  EXPECT_FALSE(a == SampleError::second);
  EXPECT_FALSE(a == URLError{URLError::timedOut});
  EXPECT_TRUE(Error(URLError{URLError::timedOut, "slow"}) == Error(URLError{URLError::timedOut, "other text"}));
  EXPECT_FALSE(Error(URLError{URLError::timedOut}) == Error(URLError{URLError::cancelled}));
}

TEST(Error, OptionalErrorsCompare) {
  // What promises and results answer for "the error, if any".
  std::optional<Error> none;
  std::optional<Error> timeout = Error(URLError{URLError::timedOut});
  EXPECT_TRUE(none == std::nullopt);
  EXPECT_FALSE(timeout == none);
  EXPECT_TRUE(timeout == std::optional<Error>(URLError{URLError::timedOut}));
  EXPECT_FALSE(timeout == std::optional<Error>(URLError{URLError::cancelled}));
  EXPECT_TRUE(timeout == URLError{URLError::timedOut});
  // An optional is not an error type of its own.
  static_assert(!std::is_convertible_v<std::optional<Error>, Error>);
  static_assert(!std::is_convertible_v<std::optional<SampleError>, Error>);
}

TEST(Error, TypesWithoutEqualityAreEqualOnlyToTheirCopies) {
  Error a = NoEquality{1};
  Error copy = a;
  EXPECT_TRUE(a == copy);
  EXPECT_FALSE(a == Error(NoEquality{1}));
  EXPECT_NE(a.description().find("NoEquality"), std::string::npos);
}

TEST(Error, URLErrorDescriptionNamesDomainAndCode) {
  Error err = URLError{URLError::networkConnectionLost, "connection reset"};
  EXPECT_EQ(err.description(), "URLErrorDomain -1005: connection reset");
}

/// A host's own exception type, with a text of its own.
struct HostFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A standard exception that also has a description: the description holds.
struct DescribedException : std::exception {
  const char* what() const noexcept override { return "what text"; }
};
std::string errorDescription(const DescribedException&) { return "described"; }

/// An exception whose text is empty: its type's name says what it was.
struct Silent : std::exception {
  const char* what() const noexcept override { return ""; }
};

// An error made from a standard exception says what the exception said, and still carries it with
// its type.
TEST(Error, MadeFromAStandardExceptionKeepsItsText) {
  const HostFailure host("the host's token store is locked");
  const std::exception& byBase = host;  // as a `catch (const std::exception& e)` holds it
  struct Case {
    const char* label;
    Error error;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"runtime_error", std::runtime_error("text"), "text"},
      {"invalid_argument", std::invalid_argument("no such option"), "no such option"},
      {"a host's exception type", host, "the host's token store is locked"},
      {"by a reference to its base", Error(byBase), "the host's token store is locked"},
      {"with a description", DescribedException{}, "described"},
      {"with an empty text", Silent{}, "omcore::(anonymous namespace)::Silent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.error.description(), c.description);
    EXPECT_EQ(std::string(c.error.what()), c.description);
  }
  const Error error = std::runtime_error("text");
  EXPECT_TRUE(error.is<std::runtime_error>());
  EXPECT_EQ(std::string(error.as<std::runtime_error>().what()), "text");
  EXPECT_TRUE(Error(host).is<HostFailure>());
  EXPECT_TRUE(Error(byBase).is<std::exception>());
  // Copies share the text; only a copy is equal to a carried type without equality.
  const Error copy = error;
  EXPECT_EQ(copy.description(), "text");
  EXPECT_TRUE(copy == error);
  EXPECT_FALSE(error == Error(std::runtime_error("text")));
  // Thrown, a host that catches standard exceptions reads the text.
  try {
    throw Error(std::runtime_error("text"));
  } catch (const std::exception& caught) {
    EXPECT_EQ(std::string(caught.what()), "text");
  }
}

/// What `errorFromCurrentException` makes of what `raise` throws.
Error caught(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return exported::errorFromCurrentException();
  }
  ADD_FAILURE() << "nothing was thrown";
  return GenericError{"nothing was thrown"};
}

// Hosts catch the library's failures as they catch any exception, and one that nobody catches
// says what it was as the process ends.
TEST(Error, IsAStandardExceptionWhoseWhatIsItsDescription) {
  static_assert(std::is_base_of_v<std::exception, Error>);
  struct Case {
    const char* label;
    Error error;
    std::string what;
  };
  const std::vector<Case> cases = {
      {"with a description", SampleError::first, "first"},
      {"URL error", URLError{URLError::timedOut, "slow"}, Error(URLError{URLError::timedOut, "slow"}).description()},
      {"without a description", NoEquality{1}, "omcore::(anonymous namespace)::NoEquality"},
      {"empty text", GenericError{""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      throw c.error;
    } catch (const std::exception& caught) {
      EXPECT_EQ(std::string(caught.what()), c.what);
      // The text lives as long as the error and its copies, and stays the same.
      const Error copy = c.error;
      const char* first = copy.what();
      EXPECT_EQ(first, copy.what());
      EXPECT_EQ(std::string(first), c.what);
    }
  }
  // Still caught as itself first, with its type and case.
  try {
    throw Error(SampleError::second);
  } catch (const Error& error) {
    EXPECT_EQ(error, SampleError::second);
  } catch (const std::exception&) {
    ADD_FAILURE() << "caught only as a standard exception";
  }
}

TEST(ErrorDeathTest, OneThatNobodyCatchesEndsTheProcessWithItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // On a thread of its own, as on a host's thread: nothing there catches it.
  const auto uncaught = [](Error error) { std::thread([error] { throw error; }).join(); };
  EXPECT_DEATH(uncaught(SampleError::second), "what\\(\\): +second");
  EXPECT_DEATH(uncaught(GenericError{"the host's token store is locked"}), "what\\(\\): +the host's token store is locked");
}

TEST(ErrorFromCurrentException, KeepsAnErrorAndMakesEverythingElseOneGenericValue) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    Error expected;
  };
  const Case cases[] = {
      {"an Error", [] { throw Error(SampleError::second); }, SampleError::second},
      {"an Error carrying a URL error", [] { throw Error(URLError{URLError::timedOut}); }, URLError{URLError::timedOut}},
      {"a standard exception", [] { throw std::runtime_error("disk full"); }, GenericError{"disk full"}},
      {"a logic error", [] { throw std::invalid_argument("bad path"); }, GenericError{"bad path"}},
      // No list of kinds: an error value thrown bare is not recognised; the library never does this.
      {"an error value thrown bare", [] { throw SampleError::first; }, GenericError{"unknown exception"}},
      {"anything else", [] { throw 42; }, GenericError{"unknown exception"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Error error = caught(c.raise);
    EXPECT_TRUE(error == c.expected) << error.typeName() << ": " << error.description();
  }
}

TEST(ErrorFromCurrentException, NeverTurnsAFailedAllocationOrADeadlockIntoAFailure) {
  EXPECT_THROW(caught([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW(caught([] { throw WouldDeadlock("sync on a held queue"); }), WouldDeadlock);

  const auto dropped = [](const std::function<void()>& raise) {
    try {
      raise();
    } catch (...) {
      detail::rethrowIfNotAFailure();
    }
  };
  EXPECT_NO_THROW(dropped([] { throw std::runtime_error("host setting unreadable"); }));
  EXPECT_NO_THROW(dropped([] { throw Error(SampleError::first); }));
  EXPECT_THROW(dropped([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW(dropped([] { throw WouldDeadlock("wait on a held queue"); }), WouldDeadlock);
}

TEST(WouldDeadlock, IsWhatTheGuardsOfSyncAndWaitThrow) {
  // A logic error (what callers caught before it had a type of its own), and never an Error.
  static_assert(std::is_base_of_v<std::logic_error, WouldDeadlock>);
  auto queue = DispatchQueue::serial("test.guards");
  std::optional<std::string> fromSync;
  std::optional<std::string> fromWait;
  testing::Latch done;
  queue.async([&] {
    try {
      queue.sync([] {});
    } catch (const WouldDeadlock& e) {
      fromSync = e.what();
    }
    try {
      (void)Promise<int>(queue, [](auto resolve, auto) { resolve(1); }).wait();
    } catch (const WouldDeadlock& e) {
      fromWait = e.what();
    }
    done.countDown();
  });
  ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
  ASSERT_TRUE(fromSync.has_value());
  ASSERT_TRUE(fromWait.has_value());
  EXPECT_NE(fromSync->find("test.guards"), std::string::npos) << *fromSync;
  EXPECT_NE(fromWait->find("test.guards"), std::string::npos) << *fromWait;
}

}  // namespace
}  // namespace omcore
