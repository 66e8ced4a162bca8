/*
 * Lowers the process's descriptor limit for a scope and builds very deep folder chains. The chain
 * builder holds at most two descriptors at a time, whatever the depth, so it needs little room
 * under a lowered limit.
 */
#include "testing/DeepTrees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace omcore::testing {

DescriptorLimit::DescriptorLimit(rlim_t limit) {
  if (::getrlimit(RLIMIT_NOFILE, &before_) != 0) throw std::runtime_error("getrlimit failed");
  // Starting from a copy keeps the hard limit as it was, so the destructor can raise the soft
  // limit again without privileges.
  struct rlimit lowered = before_;
  // A soft limit above the hard one is refused: asking for 256 under a hard limit of 100 sets 100.
  lowered.rlim_cur = before_.rlim_max == RLIM_INFINITY ? limit : std::min(limit, before_.rlim_max);
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
}

DescriptorLimit::~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }

void makeFolderChain(const std::filesystem::path& folder, std::size_t depth, const std::string& name,
                     const std::string& file) {
  auto refuse = [](const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); };
  int current = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) refuse("open");
  for (std::size_t level = 0; level < depth; ++level) {
    // An existing entry is accepted; if it is a file or a symbolic link, the openat below refuses
    // it.
    if (::mkdirat(current, name.c_str(), 0700) != 0 && errno != EEXIST) {
      ::close(current);
      refuse("mkdirat");
    }
    const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    if (next < 0) refuse("openat");
    current = next;
  }
  if (!file.empty()) {
    const int created = ::openat(current, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (created < 0) {
      ::close(current);
      refuse("create");
    }
    ::close(created);
  }
  ::close(current);
}

}  // namespace omcore::testing
