#pragma once

// A test fixture for the sample platform as the library sees it: the sample server on a free
// loopback port over HTTPS, its CA trusted, and the library configured with that server as its
// platform. Tests of what the library reads from the sample data derive from it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <optional>
#include <stdexcept>

#include "omcore/app/FormInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/platform/URLSession.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::tools {

class SamplePlatformLibraryTest : public ::testing::Test, public ::omcore::testing::ServiceEnvironment {
 protected:
  void SetUp() override {
    SamplePlatformServer::Options options;
    options.token = "test-token";  // the test host's token
    options.log = [this](const std::string& line) {
      std::lock_guard guard(logLock_);
      answered_.push_back(line);
    };
    options.bulkSubmitSaved = [this](const std::string& form) {
      std::function<void(const std::string&)> heard;
      {
        std::lock_guard guard(logLock_);
        heard = bulkSubmitSaved_;
      }
      if (heard) heard(form);
    };
    server = std::make_unique<SamplePlatformServer>(options);
    server->start();
    URLSession::setAdditionalTrustedCAFile(server->caCertificatePath());
    setUpEnvironment(server->baseURL());
  }

  void TearDown() override {
    tearDownEnvironment();
    URLSession::setAdditionalTrustedCAFile(std::nullopt);
    server.reset();
  }

  /// The value a façade call delivers; a failure fails the test with the error's description.
  template <class T, class Call>
  T delivered(Call call) {
    auto delivery = ::omcore::testing::deliver<T>(call);
    if (!delivery.result.isSuccess()) {
      ADD_FAILURE() << ::omcore::testing::describe(delivery.result.error());
      throw std::runtime_error("the call failed");
    }
    return delivery.result.value();
  }

  /// The requests answered so far, as "METHOD path -> status".
  std::vector<std::string> answered() {
    std::lock_guard guard(logLock_);
    return answered_;
  }

  /// Hears each bulk submit the server saved, before its reply goes out (empty: none).
  void onBulkSubmitSaved(std::function<void(const std::string& form)> heard) {
    std::lock_guard guard(logLock_);
    bulkSubmitSaved_ = std::move(heard);
  }

  std::unique_ptr<SamplePlatformServer> server;

 private:
  std::function<void(const std::string& form)> bulkSubmitSaved_;
  std::mutex logLock_;
  std::vector<std::string> answered_;
};

/// The same with the form layer's rule readers installed, as a configured host has them, for tests
/// that open the sample forms.
class SamplePlatformFormTest : public SamplePlatformLibraryTest {
 protected:
  void SetUp() override {
    SamplePlatformLibraryTest::SetUp();
    installRulesIntoFormLayer();
  }

  /// New_Job of northwind/field-service opened to add a record.
  Form newJob() {
    const FormInfo info("New_Job", "New Job", "field-service", "northwind", std::nullopt, std::nullopt);
    return delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(info, std::move(done)); })
        .alteredForm;
  }
};

}  // namespace omcore::tools
