/*
 * Puts the library's process-wide state (file locations, database, caches, constants, locale,
 * reachability, SDK manager) into a known condition before a test and undoes it afterwards, and
 * reads back what a server recorded. Both fixtures follow the same path: the server comes up first
 * because its base URL goes into the host configuration, then the shared environment is built
 * around it. Teardown lets go of idle requests, then dismantles the environment, and removes the
 * server or session last. Because the state is global, tests using these fixtures cannot overlap
 * within one process.
 */
#include "testing/ServiceTest.h"

#include "omcore/core/internal/AppConstantsReset.h"
#include "omcore/platform/Bundle.h"
#include "omcore/platform/Locale.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLSession.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MintaraMetaTable.h"

namespace omcore::testing {

// Splits at each '&' and then at the first '=', so "a=1&b&c=x=y" gives (a, 1), (b, ""), (c,
// "x=y"). Splitting comes before decoding, so an encoded '&' or '=' stays inside its item.
QueryList queryItems(const RecordedRequest& request) {
  QueryList items;
  if (!request.rawQuery || request.rawQuery->empty()) return items;
  const std::string& query = *request.rawQuery;
  std::size_t start = 0;
  // The `<=` keeps an empty last item: "a=1&" also yields ("", ""). After the last item `start` is
  // size + 1, which ends the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    auto equals = item.find('=');
    std::string name = item.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    // Text that cannot be decoded is kept as sent instead of being dropped.
    items.emplace_back(removingPercentEncoding(name).value_or(name), removingPercentEncoding(value).value_or(value));
    start = end + 1;
  }
  return items;
}

RecordedRequest expectSentOnce(const FakePlatformServer& server, std::size_t before, const std::string& method,
                               const std::string& path, QueryList query, const std::string& language,
                               const std::string& locale) {
  const auto requests = server.requests();
  EXPECT_EQ(requests.size(), before + 1);
  // EXPECT_EQ does not stop the function, so this return keeps `back()` from being called on an
  // empty list.
  if (requests.size() != before + 1) return {};
  const auto& request = requests.back();
  EXPECT_EQ(request.method, method);
  EXPECT_EQ(request.path, path);
  query.emplace_back("om_language", language);
  query.emplace_back("om_locale", locale);
  // Compares order as well as content: the language items must come last, `om_language` before
  // `om_locale`.
  EXPECT_EQ(queryItems(request), query);
  return request;
}

// ---------------------------------------------------------------------------------------------

void ServiceEnvironment::setUpEnvironment(const std::string& baseURL) {
  FileLocations::setRoot(root.path());
  DBManager::setShared(nullptr);
  Cacher::setShared(nullptr);
  Bundle::main().setResourceDirectory(resources.path());
  detail::resetAppConstantsShared();
  Reachability::setOverride(true);
  Locale::setCurrentIdentifier("de_DE");
  host->setConfiguration(MintaraConfiguration{baseURL, std::nullopt, std::nullopt});
  SDKManager::setShared(std::make_shared<SDKManager>(host));
  // The shared manager was cleared above, so this one is created after the file root moved to the
  // temporary folder.
  ASSERT_TRUE(DBManager::shared()->createTables().wait(kSettleTimeout));
}

void ServiceEnvironment::tearDownEnvironment() {
  // Statements still queued on the shared database end before its folder goes.
  auto manager = DBManager::shared();
  // The empty job queues behind the earlier statements, so waiting for it waits for them, up to
  // `kSettleTimeout`.
  if (manager->isOpen()) manager->database().perform([](SQLiteConnection&) {}).wait(kSettleTimeout);
  DBManager::setShared(nullptr);
  Cacher::setShared(nullptr);
  SDKManager::setShared(nullptr);
  Locale::setCurrentIdentifier(std::nullopt);
  Reachability::setOverride(std::nullopt);
  Bundle::main().setResourceDirectory(resources.path() / "gone");
  detail::resetAppConstantsShared();
  FileLocations::resetToDefaults();
}

void ServiceEnvironment::writeAppInfo(PropertyValue::Dictionary entries) {
  ASSERT_EQ(writePropertyList(resources / "OMAppInfo.plist", PropertyValue(std::move(entries)), PropertyListFormat::xml),
            std::nullopt);
  // Drops the constants already loaded, so that the new file's entries can take effect within a
  // running test.
  detail::resetAppConstantsShared();
}

// An entry that exists but is empty gives an empty string; only a missing one gives none.
std::optional<std::string> ServiceEnvironment::cached(const MetaTableKeys& key) {
  auto bytes = MintaraMetaTable().fetchMeta(key);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::int64_t ServiceEnvironment::cachedRows() { return DBManager::shared()->db().count("om_mintara_meta"); }

// ---------------------------------------------------------------------------------------------

void ServiceTest::SetUp() {
  server->install();
  setUpEnvironment(server->baseURL());
}

void ServiceTest::TearDown() {
  server->releaseIdle();
  tearDownEnvironment();
  CannedSession::uninstall();
}

// With several requests the check fails but the first is still returned; with none, an empty one.
CannedRequest ServiceTest::onlyRequest() const {
  auto requests = server->requests();
  EXPECT_EQ(requests.size(), 1u);
  return requests.empty() ? CannedRequest{} : requests.front();
}

// ---------------------------------------------------------------------------------------------

void EndToEndTest::SetUp() {
  FakePlatformServer::Options options;
  options.scheme = GetParam();
  server = std::make_unique<FakePlatformServer>(options);
  // The test CA has to be trusted before the first HTTPS request, or certificate verification
  // would reject the server.
  if (GetParam() == FakePlatformServer::Scheme::https) {
    URLSession::setAdditionalTrustedCAFile(server->caCertificatePath());
  }
  setUpEnvironment(server->baseURL());
}

void EndToEndTest::TearDown() {
  server->releaseIdle();
  tearDownEnvironment();
  server.reset();
  URLSession::setAdditionalTrustedCAFile(std::nullopt);
}

RecordedRequest EndToEndTest::onlyRequest() const {
  auto requests = server->requests();
  EXPECT_EQ(requests.size(), 1u);
  return requests.empty() ? RecordedRequest{} : requests.front();
}

}  // namespace omcore::testing
