#include "examples/omcore-demo/DemoSession.h"

#include "examples/omcore-demo/DemoDelegate.h"
#include "omcore/facade/Mintara.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLSession.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::demo {

std::string errorDescription(const AnswerTimedOut& error) {
  return "no answer within " + std::to_string(error.seconds) + " s";
}

bool isLoopbackURL(const std::string& url) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  std::string rest = url.substr(schemeEnd + 3);
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    host = rest.substr(0, rest.find(']') + 1);
  } else {
    host = rest.substr(0, rest.find_first_of(":/?#"));
  }
  if (host == "localhost" || host == "[::1]") return true;
  // A dotted IPv4 address in 127.0.0.0/8: four decimal parts, the first 127.
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    auto dot = host.find('.', start);
    std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(part) > 255 || (parts == 0 && part != "127")) {
      return false;
    }
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

DemoSession::DemoSession(const DemoOptions& options) : timeoutSeconds_(options.timeoutSeconds) {
  if (options.dataDirectory) FileLocations::setRoot(*options.dataDirectory);

  std::optional<std::filesystem::path> trustedCA = options.caFile;
  if (options.server) {
    serverURL_ = *options.server;
  } else {
    tools::SamplePlatformServer::Options serverOptions;
    if (options.sampleData) serverOptions.dataDirectory = *options.sampleData;
    samplePlatform_ = std::make_unique<tools::SamplePlatformServer>(serverOptions);
    samplePlatform_->start();
    serverURL_ = samplePlatform_->baseURL();
    if (!trustedCA) trustedCA = samplePlatform_->caCertificatePath();
  }
  // Verification stays on: a private CA is trusted in addition to the system's, never instead of
  // checking.
  if (trustedCA) URLSession::setAdditionalTrustedCAFile(*trustedCA);
  // The reachability check looks at routes off this machine; a loopback server is reachable even
  // where there are none (a build machine without a network).
  if (isLoopbackURL(serverURL_)) Reachability::setOverride(true);

  Mintara::configure(std::make_shared<DemoDelegate>(DemoDelegate::Settings{
      serverURL_, options.token, options.language, options.environment, options.demoUser}));
}

DemoSession::~DemoSession() {
  if (samplePlatform_) samplePlatform_->stop();
  Reachability::setOverride(std::nullopt);
  URLSession::setAdditionalTrustedCAFile(std::nullopt);
}

}  // namespace omcore::demo
