// Reads HTML pages with the library's reader and writes, for each page NAME.html, our tree of it
// (NAME.html.dump, the canonical form of omcore/page/html/internal/DOMDump.h) and our serialisation
// of it (NAME.html.serialised) into the output folder. scripts/html5-diff compares both with parse5.
//
//   html5_dump OUTPUT_FOLDER PAGE...

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "omcore/page/html/DOM.h"
#include "omcore/page/html/internal/DOMDump.h"
#include "omcore/platform/Error.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: html5_dump OUTPUT_FOLDER PAGE...\n");
    return 2;
  }
  const std::filesystem::path output(argv[1]);
  std::filesystem::create_directories(output);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path page(argv[i]);
    std::ifstream file(page, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", page.c_str());
      status = 1;
      continue;
    }
    const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
      auto document = omcore::HTMLReader::parse(html);
      const std::string name = page.filename().string();
      if (!writeFile(output / (name + ".dump"), omcore::detail::canonicalDOMDump(*document)) ||
          !writeFile(output / (name + ".serialised"), document->outerHTML())) {
        std::fprintf(stderr, "cannot write the results of %s\n", page.c_str());
        status = 1;
      }
    } catch (const omcore::Error& e) {
      std::fprintf(stderr, "%s: refused: %s\n", page.c_str(), e.description().c_str());
      status = 1;
    }
  }
  return status;
}
