/*
 * Works on an HTML string by splitting its text, without building a tree. parse() narrows the text
 * step by step, from script to brace block to statement list, and hands each statement list that
 * names the keyword to createOpenUrlTasks(). That method sorts the statements into three slots and
 * decides which of them come back. The edited HTML is a separate copy, so the splitting keeps
 * reading the unchanged input.
 */
#include "omcore/page/html/HtmlOpenUrlParser.h"

#include <array>
#include <memory>
#include <optional>

#include "omcore/page/OpenUrlParser.h"
#include "omcore/page/html/internal/HtmlTextPasses.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"

namespace omcore {

namespace {

constexpr std::string_view kOpenUrlKeyword = "openWindowTask";

bool openUrlNamesKeyword(std::string_view text) { return detail::htmlPassContainsIgnoringCase(text, kOpenUrlKeyword); }

}  // namespace

std::pair<std::string, std::vector<OpenUrlTask>> HtmlOpenUrlParser::parse() const {
  std::string result = htmlString_;
  std::vector<OpenUrlTask> tasks;
  for (const std::string& chunk : detail::htmlPassSplit(htmlString_, "</script>")) {
    const auto pieces = detail::htmlPassSplit(chunk, "<script");
    if (pieces.size() < 2) continue;
    // Puts back both markers that the splits removed, so the string equals the source text and
    // replaceAll can find it. pieces.back() is what follows the last "<script" in the chunk.
    const std::string script = "<script" + pieces.back() + "</script>";
    if (!openUrlNamesKeyword(script)) continue;
    for (const std::string& block : detail::htmlPassSplit(script, "}")) {
      for (const std::string& part : detail::htmlPassSplit(block, "{")) {
        // Assigns rather than appends, so a later block naming the keyword discards earlier tasks
        // even when it yields none itself.
        if (openUrlNamesKeyword(part)) tasks = createOpenUrlTasks(detail::htmlPassSplit(part, ";"));
      }
    }
    result = detail::replaceAll(result, script, "<script></script>");
  }
  return {std::move(result), std::move(tasks)};
}

std::vector<OpenUrlTask> HtmlOpenUrlParser::createOpenUrlTasks(const std::vector<std::string>& from) const {
  struct WindowRow {
    std::string_view word;
    WindowType window;
    std::size_t slot;
  };
  const std::array<WindowRow, 5> rows = {{{"same window", WindowType::sameWindow(), 0},
                                          {"parent window", WindowType::sameWindow(), 0},
                                          {"popup window", WindowType::popupWindow(), 1},
                                          {"new window", WindowType::newWindow(), 1},
                                          {"iframe", WindowType::iframe(), 2}}};
  std::array<std::optional<OpenUrlTask>, 3> slots;
  const auto application = std::make_shared<const Application>(application_);
  for (const std::string& statement : from) {
    // "openWindowTask('#Form:f','iframe')" splits into five pieces: the link is piece 1, the comma
    // piece 2 and the window word piece 3.
    const auto pieces = detail::htmlPassSplit(statement, "'");
    if (pieces.size() < 4) continue;
    const std::string word = detail::lowercasedASCII(pieces[3]);
    for (const WindowRow& row : rows) {
      // The word only has to contain a row's text, and the first matching row wins.
      if (word.find(row.word) == std::string::npos) continue;
      OpenUrlParser::WithWindowType options;
      options.urlString = pieces[1];
      options.windowType = row.window;
      options.application = application;
      slots[row.slot] = OpenUrlParser(std::move(options)).parse();
      break;
    }
  }
  if (slots[0] && slots[1] && slots[2]) return {*slots[0], *slots[1], *slots[2]};
  for (const auto& slot : slots) {
    if (slot) return {*slot};
  }
  return {};
}

HtmlOpenUrlParser::HtmlOpenUrlParser(std::string html, Application application)
    : htmlString_(std::move(html)), application_(std::move(application)) {}

}  // namespace omcore
