#include "examples/omcore-demo/DemoSession.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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

std::filesystem::path defaultDemoDataDirectory() {
  std::error_code ignored;
  auto temporary = std::filesystem::temp_directory_path(ignored);
  if (temporary.empty()) temporary = "/tmp";
  return temporary / ("omcore-demo-" + std::to_string(::geteuid()));
}

namespace {

/// A new folder of the demo's own in the system's temporary folder.
std::filesystem::path freshTemporaryFolder() {
  std::error_code ignored;
  auto temporary = std::filesystem::temp_directory_path(ignored);
  if (temporary.empty()) temporary = "/tmp";
  std::string pattern = (temporary / "omcore-demo-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a data folder in " + temporary.string() + ": " + std::strerror(errno));
  }
  return std::filesystem::path(name.data());
}

/// "127.0.0.1:8443" of "https://127.0.0.1:8443/".
std::string hostAndPort(const std::string& url) {
  auto start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  return url.substr(start, url.find_first_of("/?#", start) - start);
}

}  // namespace

DemoSession::DemoSession(const DemoOptions& options) : timeoutSeconds_(options.timeoutSeconds) {
  try {
    setUp(options);
  } catch (...) {
    tearDown();
    throw;
  }
}

void DemoSession::setUp(const DemoOptions& options) {
  // The data folder first: everything after it may write there.
  if (options.dataDirectory) {
    dataDirectory_ = *options.dataDirectory;
  } else if (options.server) {
    dataDirectory_ = defaultDemoDataDirectory();
  } else {
    dataDirectory_ = freshTemporaryFolder();
    removesDataDirectory_ = true;
  }
  if (auto problem = FileLocations::setRoot(dataDirectory_)) throw DemoSetUpFailure{"data folder", *problem};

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
    // Portal sign-in goes only to the data centres the host names; the sample platform is one.
    const std::string host = hostAndPort(serverURL_);
    previousDataCenters_ = MintaraPortalDomains::dataCenters();
    MintaraPortalDomains::addDataCenter(PortalDataCenter{kSamplePlatformDataCenterSuffix, host, host});
  }
  // Verification stays on: a private CA is trusted in addition to the system's, never instead of
  // checking.
  if (trustedCA) {
    if (auto problem = URLSession::setAdditionalTrustedCAFile(*trustedCA)) throw DemoSetUpFailure{"trusted CA", *problem};
  }
  // The reachability check looks at routes off this machine; a loopback server is reachable even
  // where there are none (a build machine without a network). --offline is the host's way of
  // trying what the library does without a network at all.
  if (options.offline) {
    Reachability::setOverride(false);
  } else if (isLoopbackURL(serverURL_)) {
    Reachability::setOverride(true);
  }

  const auto delegate = std::make_shared<DemoDelegate>(DemoDelegate::Settings{
      serverURL_, options.token, options.language, options.environment, options.demoUser});
  // An address requests cannot go to is said once, at set-up, rather than as the library's note at
  // configuring and again as the first request's failure.
  if (auto problem = delegate->configuration().check()) throw DemoSetUpFailure{"server address", *problem};
  Mintara::configure(delegate);
  // A database that cannot be opened is said now, not as a stray line at the first cached reply.
  try {
    if (!Mintara::startedUp().wait(std::chrono::seconds(timeoutSeconds_))) {
      throw DemoSetUpFailure{"start-up", Error(AnswerTimedOut{timeoutSeconds_})};
    }
  } catch (const Error& error) {
    throw DemoSetUpFailure{"start-up", error};
  }
}

void DemoSession::tearDown() noexcept {
  if (samplePlatform_) samplePlatform_->stop();
  if (previousDataCenters_) MintaraPortalDomains::setDataCenters(*previousDataCenters_);
  Reachability::setOverride(std::nullopt);
  (void)URLSession::setAdditionalTrustedCAFile(std::nullopt);
  if (removesDataDirectory_) {
    // The database's statements have ended with their answers; what is left open is only read.
    std::error_code ignored;
    std::filesystem::remove_all(dataDirectory_, ignored);
  }
}

DemoSession::~DemoSession() { tearDown(); }

}  // namespace omcore::demo
