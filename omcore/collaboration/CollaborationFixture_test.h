#pragma once

// Test support for the user and notification services: the loopback server over HTTP or HTTPS with
// a configured library pointing at it, a private Documents/Caches root with a fresh metadata cache,
// and control of the host's "OMAppInfo.plist".

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/AppConstants.h"
#include "omcore/core/HostServerFixture_test.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Bundle.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/PropertyList.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "testing/TempDir.h"

namespace omcore::testing {

/// What a façade call delivered to its completion handler.
template <class T>
struct Delivery {
  Result<T> result;
  bool onDefaultQueue = false;
};

class CollaborationTest : public HostServerTest {
 protected:
  void SetUp() override {
    FileLocations::setRoot(root.path());
    DBManager::setShared(nullptr);
    Cacher::setShared(nullptr);
    Bundle::main().setResourceDirectory(resources.path());
    detail::resetAppConstantsShared();
    HostServerTest::SetUp();
    ASSERT_TRUE(DBManager::shared()->createTables().wait(kSettleTimeout));
  }

  void TearDown() override {
    HostServerTest::TearDown();
    auto manager = DBManager::shared();
    if (manager->isOpen()) manager->database().perform([](SQLiteConnection&) {}).wait(kSettleTimeout);
    DBManager::setShared(nullptr);
    Cacher::setShared(nullptr);
    Bundle::main().setResourceDirectory(resources.path() / "gone");
    detail::resetAppConstantsShared();
    FileLocations::resetToDefaults();
  }

  /// Writes "OMAppInfo.plist" with the given texts; a "PortalURL" makes the host a portal app.
  void writeAppInfo(PropertyValue::Dictionary entries) {
    ASSERT_EQ(writePropertyList(resources / "OMAppInfo.plist", PropertyValue(std::move(entries)),
                                PropertyListFormat::xml),
              std::nullopt);
    detail::resetAppConstantsShared();
  }

  /// Runs a façade operation and waits for its one delivery.
  template <class T, class Call>
  Delivery<T> deliver(Call call) {
    auto delivered = std::make_shared<std::promise<Delivery<T>>>();
    call([delivered](Result<T> result) {
      delivered->set_value({std::move(result), Promises::defaultQueue().isCurrent()});
    });
    auto future = delivered->get_future();
    if (future.wait_for(kSettleTimeout) != std::future_status::ready) {
      ADD_FAILURE() << "no completion";
      return {Result<T>::failure(GenericError{"no completion"}), false};
    }
    return future.get();
  }

  TempDir root;
  TempDir resources;
};

/// The body of a recorded request as JSON (discarded when it is not JSON).
inline JSON bodyJSON(const RecordedRequest& request) {
  return JSON::parse(request.bodyString(), nullptr, false);
}

inline Data dataOf(const std::string& text) { return Data(text.begin(), text.end()); }

}  // namespace omcore::testing
