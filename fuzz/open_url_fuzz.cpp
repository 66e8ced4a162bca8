// Open-URL links: any link a record, a page or a notification holds, with the window text the
// server sent beside it. The first line of the input is the window text, the rest the link.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omcore/app/Application.h"
#include "omcore/page/OpenUrlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string window(newline == std::string_view::npos ? std::string_view() : input.substr(0, newline));
  std::string link(newline == std::string_view::npos ? input : input.substr(newline + 1));
  omcore::OpenUrlParser parser(omcore::OpenUrlParser::WithWindowString{
      .urlString = std::move(link),
      .windowString = std::move(window),
      .application = std::make_shared<omcore::Application>("owner", "app"),
      .mintaraURL = "https://platform.example",
  });
  (void)parser.parse();
  return 0;
}
