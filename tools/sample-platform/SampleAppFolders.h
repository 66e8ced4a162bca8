#pragma once

// The sample apps' data folders, by workspace and app.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

using AppFolders = std::map<std::pair<std::string, std::string>, std::filesystem::path>;

/// The folder of `app` in `workspace`, or nothing when either name is not plain or names no sample
/// app: only plain names become paths into the data folder.
inline std::optional<std::filesystem::path> appFolderOf(const AppFolders& folders, const std::string& workspace,
                                                        const std::string& app) {
  if (!isPlainName(workspace) || !isPlainName(app)) return std::nullopt;
  const auto found = folders.find({workspace, app});
  if (found == folders.end()) return std::nullopt;
  return found->second;
}

}  // namespace omcore::tools
