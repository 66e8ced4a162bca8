// What the public headers cost a host's compile. The measured work is the compiler itself, run
// syntax-only (-fsyntax-only) on
//   (a) a host file that includes the umbrella header (bench/compile/UmbrellaHost.cpp),
//   (b) each façade header alone (every installed header of omcore/facade/),
//   (c) the baseline: a file with exactly the standard and third-party headers the umbrella header
//       pulls in, made in this run from the umbrella's include tree (every header outside omcore/
//       that an omcore header includes where the tree enters it), so it stays true as headers change.
// The compiler and its standard, include folders and macros are those of the host file's line in
// the build's compile_commands.json: a target that links OMCoreFramework and adds nothing, so the
// flags are the ones the library's target gives a host. The build's own tuning (optimisation,
// garbage-collection parameters, sanitizers) is a host's choice and is left out.
// Each file's time is the compiler's CPU time (user + system, so other work on a shared machine
// counts less), the median of the repetitions; beside it its preprocessed lines (`-E`, as
// `wc -l` counts them), its wall time and the compiler's peak memory. After the table: a/c and
// each b/c.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/RecordingReporter.h"
#include "testing/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 3;
constexpr const char* kUmbrellaBenchmark = "UmbrellaHost";
constexpr const char* kBaselineBenchmark = "OutsideHeadersOnly";

/// How one run of a program ended, and what it cost.
struct Finished {
  int exitStatus = -1;  // -1 when it did not exit normally
  double cpuSeconds = 0;
  double wallSeconds = 0;
  double peakMegabytes = 0;
  std::string output;  // standard output, unless it went to a file
  std::string errors;  // standard error
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs `arguments` (the program first, looked up by path) with standard output and error in
/// files of `folder`; throws when it cannot start.
Finished run(const std::vector<std::string>& arguments, const fs::path& folder) {
  const fs::path outPath = folder / "run.out";
  const fs::path errPath = folder / "run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + arguments[0] + ": " + std::strerror(errno));
  }
  Finished finished;
  finished.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  finished.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  finished.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  finished.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  finished.output = readFile(outPath);
  finished.errors = readFile(errPath);
  return finished;
}

/// `command` split into words as a POSIX shell splits it (compile_commands.json's "command").
std::vector<std::string> shellWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
    } else if (c == '\'') {
      const std::size_t end = command.find('\'', i + 1);
      if (end == std::string::npos) throw std::runtime_error("unbalanced quote in: " + command);
      word += command.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i; i < command.size() && command[i] != '"'; ++i) {
        if (command[i] == '\\' && i + 1 < command.size() &&
            std::string_view("\"\\$`").find(command[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word += command[i];
      }
      if (i >= command.size()) throw std::runtime_error("unbalanced quote in: " + command);
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

/// The compiler and the flags a host gets: from the host file's line in compile_commands.json,
/// the standard, include folders and macros (and their option's argument when it is separate),
/// less the build type's own flags (`buildTypeFlags`).
struct Compiler {
  std::vector<std::string> command;  // the compiler, then the flags

  std::vector<std::string> with(std::initializer_list<std::string> more) const {
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.end(), more);
    return arguments;
  }
};

Compiler hostCompiler(const fs::path& compileCommands, const fs::path& hostFile, const std::string& compiler,
                      const std::string& buildTypeFlags) {
  const std::vector<std::string> buildOwn = shellWords(buildTypeFlags);
  std::ifstream in(compileCommands);
  if (!in) throw std::runtime_error("cannot read " + compileCommands.string() + " (configure the build first)");
  const auto entries = nlohmann::json::parse(in);
  for (const auto& entry : entries) {
    if (fs::path(entry.at("file").get<std::string>()).lexically_normal() != hostFile.lexically_normal()) continue;
    std::vector<std::string> words;
    if (entry.contains("arguments")) {
      words = entry.at("arguments").get<std::vector<std::string>>();
    } else {
      words = shellWords(entry.at("command").get<std::string>());
    }
    // A launcher (ccache) may come before the compiler.
    auto at = std::find(words.begin(), words.end(), compiler);
    if (at == words.end()) at = words.begin();
    if (at == words.end()) break;
    Compiler result{{*at}};
    static const std::vector<std::string> withArgument = {"-isystem", "-iquote", "-idirafter", "-include", "-I", "-D", "-U"};
    static const std::vector<std::string> prefixes = {"-std=", "-I", "-D", "-U"};
    for (auto word = at + 1; word != words.end(); ++word) {
      if (std::find(buildOwn.begin(), buildOwn.end(), *word) != buildOwn.end()) continue;
      if (std::find(withArgument.begin(), withArgument.end(), *word) != withArgument.end() && word + 1 != words.end()) {
        result.command.push_back(*word);
        result.command.push_back(*++word);
      } else if (*word == "-pthread" || std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
                   return word->starts_with(prefix);
                 })) {
        result.command.push_back(*word);
      }
    }
    return result;
  }
  throw std::runtime_error(compileCommands.string() + " has no line for " + hostFile.string());
}

/// The compiler's include search folders, in its order (quote folders first), each normalised.
std::vector<fs::path> searchFolders(const Compiler& compiler, const fs::path& scratch) {
  const Finished probe = run(compiler.with({"-x", "c++", "-E", "-v", "/dev/null"}), scratch);
  if (probe.exitStatus != 0) throw std::runtime_error("the compiler's search folders: " + probe.errors);
  std::vector<fs::path> folders;
  std::istringstream lines(probe.errors);
  std::string line;
  bool inList = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("#include ")) {
      inList = true;
    } else if (line.starts_with("End of search list")) {
      inList = false;
    } else if (inList && line.starts_with(" ")) {
      fs::path folder = fs::path(line.substr(1)).lexically_normal();
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
  }
  if (folders.empty()) throw std::runtime_error("the compiler named no include search folder");
  return folders;
}

/// `header` as an include names it: its path inside the first search folder that holds it.
std::optional<std::string> includeName(const fs::path& header, const std::vector<fs::path>& folders) {
  const std::string path = header.lexically_normal().string();
  for (const auto& folder : folders) {
    const std::string prefix = folder.string() + "/";
    if (path.starts_with(prefix)) return path.substr(prefix.size());
  }
  return std::nullopt;
}

bool isLibraryHeader(const fs::path& header, const std::vector<fs::path>& folders) {
  const auto name = includeName(header, folders);
  return name && name->starts_with("omcore/");
}

/// The headers of a compile's `-H` report (standard error), each with the header that included it
/// (empty for the compiled file's own includes), in the order the compiler entered them.
std::vector<std::pair<fs::path, fs::path>> includeTree(const std::string& report) {
  std::vector<std::pair<fs::path, fs::path>> tree;
  std::vector<fs::path> stack;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t depth = line.find_first_not_of('.');
    if (depth == 0 || depth == std::string::npos || line[depth] != ' ') continue;  // not a header line
    fs::path header = fs::path(line.substr(depth + 1)).lexically_normal();
    if (stack.size() < depth - 1) throw std::runtime_error("unexpected include report line: " + line);
    stack.resize(depth - 1);
    tree.emplace_back(header, stack.empty() ? fs::path() : stack.back());
    stack.push_back(header);
  }
  return tree;
}

std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

/// One file the benchmark compiles.
struct Subject {
  std::string benchmark;
  fs::path file;
};

struct Setup {
  omcore::testing::TempDir folder{"omcore-compile-bench"};
  Compiler compiler;
  std::string error;  // set when the set-up failed: every benchmark then stops with it
  std::map<fs::path, std::size_t> lines;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

/// Preprocessed lines of `file`, counted once.
std::size_t preprocessedLines(const fs::path& file) {
  Setup& s = setup();
  if (auto found = s.lines.find(file); found != s.lines.end()) return found->second;
  const Finished preprocessed = run(s.compiler.with({"-E", file.string()}), s.folder.path());
  if (preprocessed.exitStatus != 0) throw std::runtime_error("preprocessing " + file.string() + " failed:\n" + preprocessed.errors);
  return s.lines[file] = lineCount(preprocessed.output);
}

/// Writes the baseline file (c) from the host file's include tree and checks that its own tree
/// enters exactly the outside headers the host file's does.
void writeBaseline(const fs::path& hostFile, const fs::path& baseline) {
  Setup& s = setup();
  const auto folders = searchFolders(s.compiler, s.folder.path());
  const Finished host = run(s.compiler.with({"-E", "-H", hostFile.string()}), s.folder.path());
  if (host.exitStatus != 0) throw std::runtime_error("preprocessing the host file failed:\n" + host.errors);
  s.lines[hostFile] = lineCount(host.output);
  std::vector<std::string> direct;
  std::set<fs::path> outside;
  std::size_t libraryHeaders = 0;
  for (const auto& [header, includer] : includeTree(host.errors)) {
    if (isLibraryHeader(header, folders)) {
      ++libraryHeaders;
      continue;
    }
    outside.insert(header);
    if (includer.empty() || !isLibraryHeader(includer, folders)) continue;
    const auto name = includeName(header, folders);
    if (!name) throw std::runtime_error(header.string() + " is in none of the compiler's include folders");
    if (std::find(direct.begin(), direct.end(), *name) == direct.end()) direct.push_back(*name);
  }
  if (libraryHeaders == 0 || direct.empty()) throw std::runtime_error("the host file's include tree names no header of the library");
  std::ofstream out(baseline);
  out << "// The standard and third-party headers the library's headers include, in the order the\n"
         "// umbrella header's include tree enters them.\n";
  for (const auto& name : direct) out << "#include <" << name << ">\n";
  out << "\nint main() {}\n";
  out.close();
  if (!out) throw std::runtime_error("cannot write " + baseline.string());

  const Finished own = run(s.compiler.with({"-E", "-H", baseline.string()}), s.folder.path());
  if (own.exitStatus != 0) throw std::runtime_error("preprocessing the outside headers failed:\n" + own.errors);
  s.lines[baseline] = lineCount(own.output);
  std::set<fs::path> entered;
  for (const auto& [header, includer] : includeTree(own.errors)) entered.insert(header);
  if (entered != outside) {
    std::string difference;
    for (const auto& header : outside) {
      if (!entered.contains(header)) difference += "\n  only in the host file's tree: " + header.string();
    }
    for (const auto& header : entered) {
      if (!outside.contains(header)) difference += "\n  only in the outside headers' tree: " + header.string();
    }
    throw std::runtime_error("the outside headers' file does not enter the host file's outside headers:" + difference);
  }
  std::printf("compiler: %s (%zu flags from the host file's compile command)\n", s.compiler.command.front().c_str(),
              s.compiler.command.size() - 1);
  std::printf("host file: %zu library headers, %zu outside headers (%zu included directly by a library header)\n",
              libraryHeaders, outside.size(), direct.size());
  std::fflush(stdout);
}

void compileSyntaxOnly(benchmark::State& state, const fs::path& file) {
  Setup& s = setup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::size_t lines = 0;
  Finished last;
  try {
    lines = preprocessedLines(file);
    for (auto _ : state) {
      last = run(s.compiler.with({"-fsyntax-only", file.string()}), s.folder.path());
      if (last.exitStatus != 0) break;
      state.SetIterationTime(last.cpuSeconds);
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  if (last.exitStatus != 0) {
    state.SkipWithError(("the compile of " + file.string() + " failed:\n" + last.errors).c_str());
    return;
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["wall_s"] = last.wallSeconds;
  state.counters["peak_MB"] = last.peakMegabytes;
}

/// The installed façade headers, from the tree: each .h of omcore/facade/ that is no *_test.h
/// (its internal/ folder is not installed).
std::vector<fs::path> facadeHeaders(const fs::path& sourceFolder) {
  std::vector<fs::path> headers;
  for (const auto& entry : fs::directory_iterator(sourceFolder / "omcore" / "facade")) {
    const fs::path& path = entry.path();
    if (entry.is_regular_file() && path.extension() == ".h" && !path.stem().string().ends_with("_test")) {
      headers.push_back(path);
    }
  }
  std::sort(headers.begin(), headers.end());
  return headers;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path sourceFolder = OMCORE_SOURCE_DIR;
  const fs::path hostFile = OMCORE_COMPILE_BENCH_HOST;
  Setup& s = setup();
  const fs::path baseline = s.folder / "OutsideHeaders.cpp";

  std::vector<Subject> subjects{{kUmbrellaBenchmark, hostFile}};
  std::vector<omcore::bench::Ratio> ratios{
      {kUmbrellaBenchmark, kBaselineBenchmark, "(a) host file with the umbrella header / outside headers only (c)",
       "target <= 2.00x"}};
  for (const auto& header : facadeHeaders(sourceFolder)) {
    const std::string name = header.filename().string();
    const fs::path file = s.folder / ("Facade_" + header.stem().string() + ".cpp");
    std::ofstream(file) << "#include \"omcore/facade/" << name << "\"\n\nint main() {}\n";
    subjects.push_back({"FacadeAlone/" + name, file});
    ratios.push_back({"FacadeAlone/" + name, kBaselineBenchmark, "(b) " + name + " alone / outside headers only (c)",
                      "target <= 2.00x"});
  }
  subjects.push_back({kBaselineBenchmark, baseline});
  for (const auto& subject : subjects) {
    benchmark::RegisterBenchmark(subject.benchmark.c_str(),
                                 [file = subject.file](benchmark::State& state) { compileSyntaxOnly(state, file); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true);
  }

  std::vector<char*> arguments = omcore::bench::interleavedByDefault(argc, argv);
  return omcore::bench::runRatioBenchmarks(static_cast<int>(arguments.size()), arguments.data(), ratios, [&] {
    try {
      s.compiler = hostCompiler(OMCORE_COMPILE_COMMANDS, hostFile, OMCORE_CXX_COMPILER, OMCORE_BUILD_TYPE_FLAGS);
      writeBaseline(hostFile, baseline);
    } catch (const std::exception& error) {
      s.error = error.what();
      std::fprintf(stderr, "compile benchmark set-up failed: %s\n", error.what());
    }
  });
}
