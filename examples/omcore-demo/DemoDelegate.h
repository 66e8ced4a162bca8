#pragma once

#include <optional>
#include <string>

#include "omcore/core/OMCoreFrameworkDelegate.h"

namespace omcore::demo {

/// The demo host's delegate: every answer comes from the command line and never changes, so it is
/// safe from the framework's threads without a lock.
class DemoDelegate : public OMCoreFrameworkDelegate {
 public:
  struct Settings {
    std::string serverURL;
    std::string token;
    std::optional<std::string> language;
    std::optional<Environment> environment;
    std::optional<std::string> demoUser;
  };

  explicit DemoDelegate(Settings settings) : settings_(std::move(settings)) {}

  LanguageCode languageCode() override;
  void fetchAccessToken(AccessTokenCompletion completion) override;
  std::optional<std::string> userName() override { return std::string("demo host"); }
  std::optional<Environment> selectedEnvironment() override { return settings_.environment; }
  std::optional<std::string> selectedUserID() override { return settings_.demoUser; }
  MintaraConfiguration configuration() override;

 private:
  const Settings settings_;
};

}  // namespace omcore::demo
