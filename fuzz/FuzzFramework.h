#pragma once

// What the fuzz targets that run the HTML passes share: a configured framework (a host delegate on
// "https://platform.test" and an empty metadata cache of its own, no cached pivots, in a temporary
// file removed at exit; set up once, on first use), and a pipeline run that must fulfil.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/core/SDKManager.h"
#include "omcore/page/html/HTMLParser.h"
#include "omcore/platform/Error.h"
#include "omcore/storage/DBManager.h"

namespace omcore::fuzzing {

class FuzzFrameworkHost final : public OMCoreFrameworkDelegate {
 public:
  void fetchAccessToken(AccessTokenCompletion completion) override { completion("fuzz-token", std::nullopt); }
  MintaraConfiguration configuration() override { return MintaraConfiguration{"https://platform.test", {}, {}}; }
};

inline void configureFuzzFramework() {
  static const bool configured = [] {
    SDKManager::setShared(std::make_shared<SDKManager>(std::make_shared<FuzzFrameworkHost>()));
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("omcore-html-fuzz-" + std::to_string(::getpid()) + ".sqlite")).string();
    DBManager::setShared(std::make_shared<DBManager>(path));
    std::atexit([] {
      DBManager::setShared(nullptr);
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    });
    return true;
  }();
  (void)configured;
}

/// The pipeline's result for `parser` on `queue`; aborts when it rejects or does not fulfil
/// within a minute (the pipeline always fulfils).
inline ParsedHTML fuzzPipelineResult(const HTMLParser& parser, const DispatchQueue& queue) {
  configureFuzzFramework();
  std::optional<ParsedHTML> parsed;
  try {
    parsed = parser.parse(queue).wait(std::chrono::seconds(60));
  } catch (const Error& e) {
    std::fprintf(stderr, "the pipeline rejected: %s\n", e.description().c_str());
    std::abort();
  }
  if (!parsed) {
    std::fprintf(stderr, "the pipeline did not finish\n");
    std::abort();
  }
  return std::move(*parsed);
}

}  // namespace omcore::fuzzing
