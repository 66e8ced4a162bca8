#include "omcore/platform/SettingError.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

std::string errorDescription(const SettingError& error) {
  std::string text = std::string("SettingError.") + caseName(error.kind) + "(" + error.setting;
  if (!error.path.empty()) text += " " + error.path;
  if (!error.reason.empty()) text += ": " + error.reason;
  return text + ")";
}

namespace detail {

namespace {

Error settingError(SettingError::Case kind, const std::string& setting, const std::filesystem::path& path,
                   std::string reason) {
  return Error(SettingError{kind, setting, path.string(), std::move(reason)});
}

}  // namespace

std::optional<Error> checkTrustedCAFile(const std::filesystem::path& file) {
  const std::string setting = "trusted CA file";
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return settingError(SettingError::Case::fileNotFound, setting, file, std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return settingError(SettingError::Case::notAFile, setting, file,
                        S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file");
  }
  FILE* stream = std::fopen(file.c_str(), "r");
  if (stream == nullptr) return settingError(SettingError::Case::noCertificate, setting, file, std::strerror(errno));
  // One certificate is enough to say the file is what it claims; the transport loads them all.
  X509* certificate = PEM_read_X509(stream, nullptr, nullptr, nullptr);
  std::fclose(stream);
  ERR_clear_error();  // a file without a certificate leaves "no start line" behind
  if (certificate == nullptr) {
    return settingError(SettingError::Case::noCertificate, setting, file, "no PEM certificate in it");
  }
  X509_free(certificate);
  return std::nullopt;
}

std::optional<Error> checkDataFolder(const std::filesystem::path& folder, const std::string& setting) {
  if (folder.empty()) return settingError(SettingError::Case::folderNotCreatable, setting, folder, "an empty path");
  // Every missing component is made with mode 0700 (less the umask), as the library's folders are.
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) {
    std::filesystem::path partial;
    for (const auto& component : folder) {
      partial /= component;
      if (partial == partial.root_path()) continue;
      if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
        return settingError(SettingError::Case::folderNotCreatable, setting, folder,
                            partial.string() + ": " + std::strerror(errno));
      }
    }
    if (!std::filesystem::is_directory(folder, ignored)) {
      return settingError(SettingError::Case::folderNotCreatable, setting, folder, "a file of that name is in the way");
    }
  }
  // Writing is what the library does there, so writing is what is tried (permission bits alone say
  // nothing for root, or on a read-only file system).
  std::string pattern = (folder / ".omcore-write-check-XXXXXX").string();
  std::vector<char> probe(pattern.begin(), pattern.end());
  probe.push_back('\0');
  const int descriptor = ::mkstemp(probe.data());
  if (descriptor < 0) {
    return settingError(SettingError::Case::folderNotWritable, setting, folder, std::strerror(errno));
  }
  ::close(descriptor);
  ::unlink(probe.data());
  return std::nullopt;
}

std::optional<Error> reportUnusableSetting(std::optional<Error> problem) {
  if (problem) warn("settings", "a setting that cannot work: " + problem->description());
  return problem;
}

}  // namespace detail

}  // namespace omcore
