// Reads HTML pages with the library's reader and writes, for each page NAME.html, our tree of it
// (NAME.html.dump, the canonical form of omcore/page/html/internal/DOMDump.h) and our serialisation
// of it (NAME.html.serialised) into the output folder. scripts/html5-diff compares both with parse5.
// Each page also goes through the separating road (normaliser and separator, no pivot requests):
// NAME.html.pieces holds the number of its HTML pieces, NAME.html.piece-K the K-th piece and
// NAME.html.piece-K.dump our tree of reading that piece.
// Each page also goes through the whole pipeline (`HTMLParser`): on the old chain alone
// (NAME.html.old-text, the rewritten text; NAME.html.old-pieces, the number of HTML pieces;
// NAME.html.old-piece-K, each), and, for pages named "pipeline-unchanged-…", on the separating
// road with a font style sheet (NAME.html.road-pieces, the number of pieces of any kind;
// NAME.html.road-piece-K, each HTML piece).
//
//   html5_dump OUTPUT_FOLDER PAGE...

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/core/SDKManager.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/page/html/HTMLParser.h"
#include "omcore/page/html/HtmlSeperator.h"
#include "omcore/page/html/internal/DOMDump.h"
#include "omcore/platform/Error.h"
#include "omcore/storage/DBManager.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

class DumpHost final : public omcore::OMCoreFrameworkDelegate {
 public:
  void fetchAccessToken(omcore::AccessTokenCompletion completion) override { completion("dump-token", std::nullopt); }
  omcore::MintaraConfiguration configuration() override { return omcore::MintaraConfiguration{"https://platform.test", {}, {}}; }
};

// The HTML pieces of `html` on the separating road; false when the road refuses the page.
bool writePieces(const std::filesystem::path& output, const std::string& name, const std::string& html) {
  const omcore::Application application("corpus", "app");
  auto skeleton = omcore::HTMLNormalizer(html, nullptr, application, {})
                      .parse(omcore::DispatchQueue::serial("html5-dump"))
                      .wait(std::chrono::seconds(60));
  if (!skeleton) return false;
  int count = 0;
  for (const auto& piece : omcore::HtmlSeperator(*skeleton, application, skeleton->bodyTag).parse()) {
    if (!piece.htmlStringValue()) continue;
    const std::string text = piece.htmlStringValue()->str();
    const std::string base = name + ".piece-" + std::to_string(++count);
    if (!writeFile(output / base, text) ||
        !writeFile(output / (base + ".dump"), omcore::detail::canonicalDOMDump(*omcore::HTMLReader::parse(text)))) {
      return false;
    }
  }
  return writeFile(output / (name + ".pieces"), std::to_string(count));
}

// The page through the pipeline: the old chain alone, and the separating road for the pages that
// are to come through it unchanged.
bool writePipeline(const std::filesystem::path& output, const std::string& name, const std::string& html) {
  const omcore::Application application("corpus", "app");
  const auto queue = omcore::DispatchQueue::serial("html5-dump-pipeline");
  omcore::HTMLParser old(html, application, false, std::nullopt);
  old.setEnabledNewSeperator(false);
  auto parsed = old.parse(queue).wait(std::chrono::seconds(60));
  if (!parsed || !writeFile(output / (name + ".old-text"), parsed->parsedHtmlString())) return false;
  int count = 0;
  for (const auto& piece : parsed->htmlElements()) {
    const omcore::HtmlPieceText* text = piece.htmlStringValue();
    if (text && !writeFile(output / (name + ".old-piece-" + std::to_string(++count)), text->str())) return false;
  }
  if (!writeFile(output / (name + ".old-pieces"), std::to_string(count))) return false;
  if (name.rfind("pipeline-unchanged-", 0) != 0) return true;
  auto road = omcore::HTMLParser(html, application, false, "https://fonts.test/page.css").parse(queue).wait(std::chrono::seconds(60));
  if (!road) return false;
  int piece = 0;
  for (const auto& element : road->htmlElements()) {
    const omcore::HtmlPieceText* text = element.htmlStringValue();
    ++piece;
    if (text && !writeFile(output / (name + ".road-piece-" + std::to_string(piece)), text->str())) return false;
  }
  return writeFile(output / (name + ".road-pieces"), std::to_string(piece));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: html5_dump OUTPUT_FOLDER PAGE...\n");
    return 2;
  }
  const std::filesystem::path output(argv[1]);
  std::filesystem::create_directories(output);
  omcore::SDKManager::setShared(std::make_shared<omcore::SDKManager>(std::make_shared<DumpHost>()));
  omcore::DBManager::setShared(std::make_shared<omcore::DBManager>((output / "cache.sqlite").string()));  // nothing cached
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
      } else if (!writePieces(output, name, html)) {
        std::fprintf(stderr, "cannot write the pieces of %s\n", page.c_str());
        status = 1;
      } else if (!writePipeline(output, name, html)) {
        std::fprintf(stderr, "cannot write the pipeline's pieces of %s\n", page.c_str());
        status = 1;
      }
    } catch (const omcore::Error& e) {
      std::fprintf(stderr, "%s: refused: %s\n", page.c_str(), e.description().c_str());
      status = 1;
    }
  }
  omcore::DBManager::setShared(nullptr);
  return status;
}
