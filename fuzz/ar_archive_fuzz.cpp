// AR archives: whatever bytes a server sends as a zip archive go through the default unpacker and
// the walk of the unpacked folder. Each input is refused with an `ArchiveError` or unpacked wholly
// inside its destination; nothing beside the destination is written, and nothing crashes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "omcore/platform/ArchiveUnpacker.h"
#include "omcore/platform/Error.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fuzzFailure(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// One folder per process: the archive, the destination, and a file beside them that must stay.
const fs::path& fuzzRoot() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "omcore-ar-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fuzzFailure("no temporary folder");
    fs::path made(pattern);
    fs::create_directory(made / "outside");
    std::ofstream(made / "outside" / "keep") << "untouched";
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fuzzRoot(), ignored);
    });
    return made;
  }();
  return root;
}

std::set<std::string> besideTheDestination(const fs::path& root) {
  std::set<std::string> items;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = item.path().lexically_relative(root).string();
    if (!relative.starts_with("unpacked")) items.insert(relative);
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = fuzzRoot();
  const fs::path archive = root / "archive.zip";
  const fs::path destination = root / "unpacked";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::error_code ignored;
  fs::remove_all(destination, ignored);
  fs::create_directory(destination);
  const auto before = besideTheDestination(root);

  // Small limits: what is tested is that a limit holds, not how much fits.
  const omcore::ArchiveLimits limits{200, 4 * 1024 * 1024};
  try {
    omcore::unpackZipArchive(archive, destination, limits);
    if (auto refused = omcore::checkUnpackedFolder(destination)) {
      fuzzFailure("unpacked, but the walk refused it: " + refused->description());
    }
  } catch (const omcore::Error& error) {
    if (!error.is<omcore::ArchiveError>()) fuzzFailure("refused with another error: " + error.description());
  }
  if (besideTheDestination(root) != before) fuzzFailure("something was written beside the destination");
  std::ifstream kept(root / "outside" / "keep");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  if (text != "untouched") fuzzFailure("a file beside the destination changed");
  fs::remove_all(destination, ignored);
  return 0;
}
