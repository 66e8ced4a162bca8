/*
 * Checks, reads, parses and writes the files a user names, turning failures into sentences that
 * can be printed. Reading goes through the readability check first and then opens the file again
 * for its bytes; writing goes through the writability check and then a temporary file that is
 * renamed over the target. Text that was read can be handed to the JSON parser, which reports
 * where it stopped. The functions share no state.
 */
#include "examples/omcore-demo/DemoFiles.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace omcore::demo {

std::optional<std::string> unreadableReason(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "cannot read " + path.string() + ": no such file";
  // The status follows symbolic links, so a link to a regular file passes. Folders are turned away
  // before the open below, because opening one for reading can succeed.
  if (std::filesystem::is_directory(status)) return "cannot read " + path.string() + ": it is a folder, not a file";
  if (!std::filesystem::is_regular_file(status)) return "cannot read " + path.string() + ": it is no regular file";
  if (std::ifstream file(path, std::ios::binary); !file) return "cannot read " + path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

std::variant<std::string, std::string> readInputFile(const std::filesystem::path& path) {
  using Result = std::variant<std::string, std::string>;
  // Both alternatives are std::string, so the index tells them apart: 0 holds the text and 1 the
  // reason.
  if (auto reason = unreadableReason(path)) return Result(std::in_place_index<1>, std::move(*reason));
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return Result(std::in_place_index<1>, "cannot read " + path.string() + ": " + std::strerror(errno));
  }
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Result(std::in_place_index<1>, "cannot read " + path.string() + ": reading failed");
  return Result(std::in_place_index<0>, std::move(text));
}

std::variant<JSON, std::string> parseJSONText(const std::string& text) {
  try {
    return JSON::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The position is of the last byte read, from 1.
    const std::size_t end = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    // The reader's own words, after its "[json.exception...] parse error at ...: " prefix.
    std::string reason = e.what();
    if (auto colon = reason.find(": "); colon != std::string::npos) reason.erase(0, colon + 2);
    return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1) + ": " + reason;
  }
}

std::optional<std::string> unwritableReason(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return "cannot write " + path.string() + ": it is a folder";
  }
  // A bare file name has an empty parent path, which stands for the current folder.
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  if (!std::filesystem::is_directory(folder, error)) {
    return "cannot write " + path.string() + ": the folder " + folder.string() + " does not exist";
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    return "cannot write " + path.string() + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

std::optional<std::string> writeOutputFile(const std::filesystem::path& path, const Data& bytes) {
  if (auto reason = unwritableReason(path)) return reason;
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  // The temporary file has to sit in the target's folder, because a rename cannot cross file
  // systems.
  std::string pattern = (folder / ("." + path.filename().string() + ".omcore-demo-XXXXXX")).string();
  // mkstemp replaces the Xs in place, so it needs a writable buffer ending in a null byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    // A write may be cut short or interrupted by a signal; the loop goes on from the bytes already
    // written.
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) break;
    written += static_cast<std::size_t>(step);
  }
  const int writeError = written == bytes.size() ? 0 : errno;
  const bool closed = ::close(descriptor) == 0;
  std::error_code renamed;
  if (writeError == 0 && closed) std::filesystem::rename(name.data(), path, renamed);
  if (writeError != 0 || !closed || renamed) {
    ::unlink(name.data());
    return "cannot write " + path.string() + ": " +
           (renamed ? renamed.message() : std::string(std::strerror(writeError != 0 ? writeError : errno)));
  }
  return std::nullopt;
}

}  // namespace omcore::demo
