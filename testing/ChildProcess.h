#pragma once

// Crash tests run a part of the test program in a child process that a test hook kills with
// SIGKILL at a chosen step: the child is this same program, started with a gtest filter naming
// the child's test and with variables telling it where to work and when to die.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace omcore::testing {

/// Starts the test `childTest` ("Suite.Name") of this program in a new process, with `variables`
/// ("NAME=value") added to the environment; its process id (0 when it could not start).
inline pid_t startChildTest(const std::string& childTest, const std::vector<std::string>& variables) {
  std::vector<std::string> environment = variables;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + childTest;
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  EXPECT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  return child;
}

/// Waits for a child started by `startChildTest`. True when SIGKILL ended it; a child that exits
/// must exit 0 (its test passed), else the calling test fails.
inline bool waitForChildTest(pid_t child) {
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return true;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's test failed";
  return false;
}

/// Runs the child test to its end: `startChildTest`, then `waitForChildTest`.
inline bool runChildTest(const std::string& childTest, const std::vector<std::string>& variables) {
  const pid_t child = startChildTest(childTest, variables);
  return child != 0 && waitForChildTest(child);
}

/// Ends this process at once, as a crash or the system would.
inline void killThisProcess() { ::kill(::getpid(), SIGKILL); }

}  // namespace omcore::testing
