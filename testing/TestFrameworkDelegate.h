#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/platform/DispatchQueue.h"

namespace omcore::testing {

/// A host delegate for tests: every answer is settable, and the calls the framework makes are
/// counted. Thread-safe, as the framework calls it from its queues.
///
/// By default it answers the token "test-token", the configuration "https://platform.test", the
/// default language and no environment.
class TestFrameworkDelegate : public OMCoreFrameworkDelegate {
 public:
  struct TokenAnswer {
    std::optional<std::string> token;
    std::optional<Error> error;
  };

  void setLanguage(LanguageCode language);
  void setEnvironment(std::optional<Environment> environment, std::optional<std::string> userID = std::nullopt);
  void setTokenAnswer(TokenAnswer answer);
  void setConfiguration(MintaraConfiguration configuration);

  LanguageCode languageCode() override;
  void fetchAccessToken(AccessTokenCompletion completion) override;
  std::optional<Environment> selectedEnvironment() override;
  std::optional<std::string> selectedUserID() override;
  MintaraConfiguration configuration() override;

  int tokenRequests() const;
  int selectedUserIDRequests() const;
  /// The queue the last token request ran on.
  std::optional<DispatchQueue> lastTokenQueue() const;

 private:
  mutable std::mutex mutex_;
  LanguageCode language_ = LanguageCode::default_();
  std::optional<Environment> environment_;
  std::optional<std::string> userID_;
  TokenAnswer tokenAnswer_{"test-token", std::nullopt};
  MintaraConfiguration configuration_{"https://platform.test", std::nullopt, std::nullopt};
  int tokenRequests_ = 0;
  int selectedUserIDRequests_ = 0;
  std::optional<DispatchQueue> lastTokenQueue_;
};

/// A host that implements only what it must: the token getter (answering "minimal-token") and the
/// configuration. Everything else keeps the framework's defaults.
class MinimalFrameworkDelegate : public OMCoreFrameworkDelegate {
 public:
  explicit MinimalFrameworkDelegate(std::string mintaraURL = "https://platform.test")
      : mintaraURL_(std::move(mintaraURL)) {}
  void fetchAccessToken(AccessTokenCompletion completion) override { completion("minimal-token", std::nullopt); }
  MintaraConfiguration configuration() override { return MintaraConfiguration{mintaraURL_, {}, {}}; }

 private:
  std::string mintaraURL_;
};

}  // namespace omcore::testing
