#pragma once

// Test support for the app-level services: the loopback server over HTTP and HTTPS with a
// configured host (from HostServerTest), plus a private Documents folder per test holding the
// metadata cache and the user defaults.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/HostServerFixture_test.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/TempDir.h"

namespace omcore::testing {

/// The error `f` throws, as the library reports it; nothing when it returns.
inline std::optional<Error> thrownError(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    return detail::errorFromCurrentException();
  }
  return std::nullopt;
}

/// The query of a recorded request as decoded (name, value) pairs in the order sent.
inline std::vector<std::pair<std::string, std::string>> queryItems(const RecordedRequest& request) {
  std::vector<std::pair<std::string, std::string>> items;
  if (!request.rawQuery || request.rawQuery->empty()) return items;
  const std::string& query = *request.rawQuery;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    auto equals = item.find('=');
    std::string name = item.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    items.emplace_back(removingPercentEncoding(name).value_or(name), removingPercentEncoding(value).value_or(value));
    start = end + 1;
  }
  return items;
}

using QueryList = std::vector<std::pair<std::string, std::string>>;

class AppServiceTest : public HostServerTest {
 protected:
  void SetUp() override {
    HostServerTest::SetUp();
    FileLocations::setRoot(root.path());
    DBManager::setShared(nullptr);
    DBManager::shared()->createTables().wait(kSettleTimeout);
  }

  void TearDown() override {
    // Statements still queued on the shared database end before its folder goes.
    auto manager = DBManager::shared();
    if (manager->isOpen()) manager->database().perform([](SQLiteConnection&) {}).wait(kSettleTimeout);
    DBManager::setShared(nullptr);
    FileLocations::resetToDefaults();
    HostServerTest::TearDown();
  }

  /// Answers `method` `path` with a JSON body.
  void reply(const std::string& method, const std::string& path, const std::string& body, int status = 200) {
    server->on(method, path, Reply::json(status, body));
  }

  /// What the metadata cache holds under `key`, as text.
  static std::optional<std::string> cached(const MetaTableKeys& key) {
    auto bytes = MintaraMetaTable().fetchMeta(key);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }

  static std::int64_t cachedRows() { return DBManager::shared()->db().count("om_mintara_meta"); }

  TempDir root;
};

/// Both schemes for every test of a suite.
#define OMCORE_APP_SCHEMES(Suite)                                                                                \
  INSTANTIATE_TEST_SUITE_P(Schemes, Suite,                                                                      \
                           ::testing::Values(::omcore::testing::FakePlatformServer::Scheme::http,               \
                                             ::omcore::testing::FakePlatformServer::Scheme::https),            \
                           [](const auto& info) { return std::string(::omcore::testing::schemeName(info.param)); })

}  // namespace omcore::testing
