#pragma once

// The fixtures of the request services' tests (those of files and storage are in FilesTest.h):
//
//   ServiceTest      a configured library whose every request is answered by a canned session in
//                    the process (the default for request services);
//   EndToEndTest     the same over a fake platform server on 127.0.0.1, once over HTTP and once
//                    over HTTPS (OMCORE_END_TO_END_SCHEMES), for the few suites that check what
//                    really travels.
//
// ServiceTest and EndToEndTest share their set-up (ServiceEnvironment) and their vocabulary:
// `server->on(method, path, reply)`, `server->requests()`, `onlyRequest()`, `reply(...)`, so a suite
// moves from one to the other by its base class alone.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/PropertyList.h"
#include "omcore/storage/MetaTableKeys.h"
#include "testing/Await.h"
#include "testing/CannedSession.h"
#include "testing/FakePlatformServer.h"
#include "testing/FilesTest.h"
#include "testing/TempDir.h"
#include "testing/TestData.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore::testing {

// ---------------------------------------------------------------------------------------------
// Looking at requests

using QueryList = std::vector<std::pair<std::string, std::string>>;

/// The query of a recorded request as decoded (name, value) pairs in the order sent.
QueryList queryItems(const RecordedRequest& request);

/// Checks that exactly one request reached `server` after it had received `before`, with `method`,
/// `path`, and the query `query` followed by the host's language items ("om_language" `language`,
/// "om_locale" `locale`), and answers that request for the caller's own checks (an empty one when
/// the count is wrong).
RecordedRequest expectSentOnce(const FakePlatformServer& server, std::size_t before, const std::string& method,
                               const std::string& path, QueryList query, const std::string& language,
                               const std::string& locale);

/// The body of a recorded request as JSON (discarded when it is not JSON).
inline JSON bodyJSON(const RecordedRequest& request) { return JSON::parse(request.bodyString(), nullptr, false); }

/// A canned handler whose first request loses its connection (URL error -1005) and whose later
/// ones get `reply`: a request the transport retries arrives twice, one it does not once.
inline CannedSession::Handler losingTheFirstConnection(Reply reply) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  return [calls, reply = std::move(reply)](const CannedRequest&) -> CannedReply {
    if ((*calls)++ == 0) return CannedReply::failure(-1005);
    return reply;
  };
}

inline const char* schemeName(FakePlatformServer::Scheme scheme) {
  return scheme == FakePlatformServer::Scheme::http ? "http" : "https";
}

// ---------------------------------------------------------------------------------------------
// Request services

/// What every service test sets up around its server: a private Documents/Caches root with a fresh
/// metadata cache and image cache, a resources folder for the host's "OMAppInfo.plist", a fixed
/// device locale ("de_DE"), connectivity, and a configured library whose host delegate points at
/// the server.
class ServiceEnvironment {
 public:
  /// `baseURL` is the server's: the host's configured platform URL.
  void setUpEnvironment(const std::string& baseURL);
  void tearDownEnvironment();

  /// Writes "OMAppInfo.plist" with the given texts; a "PortalURL" makes the host a portal app.
  void writeAppInfo(PropertyValue::Dictionary entries);

  /// What the metadata cache holds under `key`, as text.
  static std::optional<std::string> cached(const MetaTableKeys& key);
  /// How many entries the metadata cache holds.
  static std::int64_t cachedRows();

  std::shared_ptr<TestFrameworkDelegate> host = std::make_shared<TestFrameworkDelegate>();
  TempDir root;
  TempDir resources;
};

/// A service test against the canned session: every request any transport of the library sends
/// is answered in the process from `server`'s routes, for the platform at "https://platform.test"
/// and for any other server (`server->onServer(...)`).
class ServiceTest : public ::testing::Test, public ServiceEnvironment {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The one request the session received.
  CannedRequest onlyRequest() const;
  /// Answers `method` `path` with a JSON body.
  void reply(const std::string& method, const std::string& path, const std::string& body, int status = 200) {
    server->on(method, path, Reply::json(status, body));
  }

  std::shared_ptr<CannedSession> server = CannedSession::make();
};

/// A service test over the wire: a fake platform server on 127.0.0.1, over HTTP or HTTPS as the
/// parameter says (its test CA trusted through the session setting, verification on).
class EndToEndTest : public ::testing::TestWithParam<FakePlatformServer::Scheme>, public ServiceEnvironment {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The one request the server received.
  RecordedRequest onlyRequest() const;
  /// Answers `method` `path` with a JSON body.
  void reply(const std::string& method, const std::string& path, const std::string& body, int status = 200) {
    server->on(method, path, Reply::json(status, body));
  }

  std::unique_ptr<FakePlatformServer> server;
};

/// Both schemes for every test of an end-to-end suite.
#define OMCORE_END_TO_END_SCHEMES(Suite)                                                                         \
  INSTANTIATE_TEST_SUITE_P(Schemes, Suite,                                                                      \
                           ::testing::Values(::omcore::testing::FakePlatformServer::Scheme::http,               \
                                             ::omcore::testing::FakePlatformServer::Scheme::https),            \
                           [](const auto& info) { return std::string(::omcore::testing::schemeName(info.param)); })

}  // namespace omcore::testing
