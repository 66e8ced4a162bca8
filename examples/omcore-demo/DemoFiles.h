#pragma once

// The files a subcommand reads or writes as the user names them: a reason for every way one cannot
// be used, so that each subcommand says it alike (and exits with `exitFileUnusable`).

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"

namespace omcore::demo {

/// Why the file cannot be read: it does not exist, it is a folder (or another thing that is no
/// regular file), or it cannot be opened; nothing when it can. Its bytes are not read.
std::optional<std::string> unreadableReason(const std::filesystem::path& path);
/// The whole file, or why it cannot be read (`unreadableReason`, or reading it fails).
std::variant<std::string, std::string> readInputFile(const std::filesystem::path& path);
/// `text` read as one JSON document, or why not, with the line and column where it stops reading
/// ("line 3, column 9: ...").
std::variant<JSON, std::string> parseJSONText(const std::string& text);

/// Why a file cannot be written at `path`, checked before anything is fetched: its folder does not
/// exist or is not writable, or the path is a folder. Nothing when it looks writable.
std::optional<std::string> unwritableReason(const std::filesystem::path& path);
/// Writes `bytes` to `path` through a temporary file in the same folder renamed into place, so a
/// failed write leaves no partial file; why it failed, or nothing.
std::optional<std::string> writeOutputFile(const std::filesystem::path& path, const Data& bytes);

}  // namespace omcore::demo
