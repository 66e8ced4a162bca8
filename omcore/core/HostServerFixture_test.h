#pragma once

// Test support for the services that reach the loopback server through the host delegate: a server
// over HTTP or HTTPS (its CA trusted through the session setting), a configured library whose
// delegate points at it, and a fixed device locale.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "omcore/core/Result.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/Locale.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLSession.h"
#include "testing/FakePlatformServer.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore::testing {

inline constexpr std::chrono::seconds kSettleTimeout{10};

/// The outcome of `promise`; one still pending after the timeout fails the test.
template <class T>
Result<T> settle(const Promise<T>& promise) {
  try {
    auto value = promise.wait(kSettleTimeout);
    if (!value) {
      ADD_FAILURE() << "the promise did not settle in time";
      return Result<T>::failure(GenericError{"did not settle"});
    }
    return Result<T>::success(std::move(*value));
  } catch (const Error& error) {
    return Result<T>::failure(error);
  }
}

inline std::string describe(const std::optional<Error>& error) { return error ? error->description() : "no error"; }

inline const char* schemeName(FakePlatformServer::Scheme scheme) {
  return scheme == FakePlatformServer::Scheme::http ? "http" : "https";
}

class HostServerTest : public ::testing::TestWithParam<FakePlatformServer::Scheme> {
 protected:
  void SetUp() override {
    FakePlatformServer::Options options;
    options.scheme = GetParam();
    server = std::make_unique<FakePlatformServer>(options);
    if (GetParam() == FakePlatformServer::Scheme::https) {
      URLSession::setAdditionalTrustedCAFile(server->caCertificatePath());
    }
    Reachability::setOverride(true);
    Locale::setCurrentIdentifier("de_DE");
    host->setConfiguration(MintaraConfiguration{server->baseURL(), std::nullopt, std::nullopt});
    SDKManager::setShared(std::make_shared<SDKManager>(host));
  }

  void TearDown() override {
    server->releaseIdle();
    server.reset();
    SDKManager::setShared(nullptr);
    Locale::setCurrentIdentifier(std::nullopt);
    Reachability::setOverride(std::nullopt);
    URLSession::setAdditionalTrustedCAFile(std::nullopt);
  }

  /// The one request the server received.
  RecordedRequest onlyRequest() const {
    auto requests = server->requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  std::unique_ptr<FakePlatformServer> server;
  std::shared_ptr<TestFrameworkDelegate> host = std::make_shared<TestFrameworkDelegate>();
};

}  // namespace omcore::testing
