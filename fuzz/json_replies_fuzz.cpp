// JSON replies: the reader every service uses, then the app-list and section-list parsers, which
// must answer a value or throw omcore::Error and nothing else (anything else ends the run).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "omcore/app/AppListParser.h"
#include "omcore/app/Application.h"
#include "omcore/app/SectionListParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The section-list parser writes the offline flag to the settings file: keep it in a folder of
  // the run's own.
  static const auto root = std::filesystem::temp_directory_path() / ("omcore-fuzz-" + std::to_string(::getpid()));
  omcore::FileLocations::setRoot(root);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  omcore::Data bytes(data, data + size);
  (void)omcore::detail::decodeJSON(bytes);
  auto dictionary = omcore::JSONParserUtil::jsonDictionary(bytes);
  if (!dictionary) return 0;
  try {
    (void)omcore::AppListParser{*dictionary}.parse();
  } catch (const omcore::Error&) {
  }
  try {
    (void)omcore::SectionListParser(*dictionary, omcore::Application("owner", "app"), std::nullopt).parse();
  } catch (const omcore::Error&) {
  }
  return 0;
}
