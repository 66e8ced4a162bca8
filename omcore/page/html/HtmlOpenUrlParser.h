#pragma once

#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The open-URL pass of the HTML pipeline: finds the script elements that call the web function
/// "openWindowTask" with a link and a window word, turns those calls into open-URL tasks for the
/// host, and empties the scripts so the calls do not also run in the web view.
///
/// The pass reads the HTML as text, split on the exact markers "<script" and "</script>" (a tag
/// written "<SCRIPT" is not one); it never builds a document. The keyword is found in any letter
/// case. Of all the scripts (and of all the "{ }" blocks in them) that name the keyword, only the
/// last one's calls become tasks; every such script is emptied.
class OMCORE_API HtmlOpenUrlParser {
 public:
  HtmlOpenUrlParser(std::string html, Application application);

  /// The HTML with the keyword scripts emptied ("<script></script>"), and the tasks. Never fails.
  /// Tasks are parsed with the configured platform URL, so configure the framework first.
  std::pair<std::string, std::vector<OpenUrlTask>> parse() const;

  /// The tasks of one piece of script, given as its ";"-statements. A statement counts when its
  /// link and window word are its first and second single-quoted arguments (the window word
  /// "same window" or "parent window", "popup window" or "new window", or "iframe", in any case);
  /// a later statement of the same slot replaces an earlier one. The result is the three slots
  /// (same, new or popup, iframe) when all are filled, else the first filled one alone.
  std::vector<OpenUrlTask> createOpenUrlTasks(const std::vector<std::string>& from) const;

  const std::string& htmlString() const noexcept { return htmlString_; }
  const Application& application() const noexcept { return application_; }

 private:
  std::string htmlString_;
  Application application_;
};

}  // namespace omcore
