#include "testing/CommaDecimalLocale.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "testing/TempDir.h"

extern char** environ;

// The leak checker's switches, present only in a build with the address sanitizer (weak: null
// otherwise).
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace omcore::testing {

namespace {

bool commaLocaleHasComma(locale_t locale) {
  return locale != nullptr && std::strcmp(nl_langinfo_l(RADIXCHAR, locale), ",") == 0;
}

// Runs a program found on PATH with its arguments (no shell); its exit status, or nothing when it
// could not be started.
std::optional<int> commaLocaleRun(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// A locale whose LC_NUMERIC has a decimal comma, made once and kept for the process.
struct CommaLocale {
  locale_t locale = nullptr;
  std::string reason;
};

CommaLocale makeCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
    locale_t installed = newlocale(LC_NUMERIC_MASK, name, nullptr);
    if (commaLocaleHasComma(installed)) return {installed, ""};
    if (installed != nullptr) freelocale(installed);
  }
  // None installed: compile a locale of LC_NUMERIC alone. localedef writes it despite the
  // missing categories (-c) and then exits with 1.
  const TempDir folder("omcore-comma-locale");
  const std::string source = (folder / "comma.def").string();
  std::ofstream(source) << "LC_NUMERIC\n"
                           "decimal_point \"<U002C>\"\n"
                           "thousands_sep \"<U002E>\"\n"
                           "grouping 3;3\n"
                           "END LC_NUMERIC\n";
  const std::optional<int> status =
      commaLocaleRun({"localedef", "-c", "-i", source, (folder / "omcore_comma").string()});
  if (!status) return {nullptr, "no comma locale is installed and localedef could not be run"};
  if (*status > 1) return {nullptr, "no comma locale is installed and localedef failed (is the locales package there?)"};
  // The locale's files are read while it is made; the folder may go afterwards.
  const char* before = std::getenv("LOCPATH");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("LOCPATH", folder.path().c_str(), 1);
  // With LOCPATH set the C library keeps a copy of the search path for the locale it loads; the
  // locale is kept for the whole process, so that copy is not a leak of the code under test.
  if (__lsan_disable != nullptr) __lsan_disable();
  locale_t compiled = newlocale(LC_NUMERIC_MASK, "omcore_comma", nullptr);
  if (__lsan_enable != nullptr) __lsan_enable();
  if (saved) {
    ::setenv("LOCPATH", saved->c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  if (commaLocaleHasComma(compiled)) return {compiled, ""};
  if (compiled != nullptr) freelocale(compiled);
  return {nullptr, "the locale compiled with localedef could not be loaded"};
}

const CommaLocale& commaLocale() {
  static const CommaLocale made = makeCommaLocale();
  return made;
}

}  // namespace

ScopedCommaDecimalLocale::ScopedCommaDecimalLocale() {
  const CommaLocale& comma = commaLocale();
  if (comma.locale == nullptr) {
    reason_ = comma.reason;
    return;
  }
  previous_ = uselocale(comma.locale);
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace omcore::testing
