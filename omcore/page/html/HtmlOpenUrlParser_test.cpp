#include "omcore/page/html/HtmlOpenUrlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/HtmlRoad.h"

namespace omcore {
namespace {

// "link window" for each task, the iframe's name after a "#" when it has one.
std::vector<std::string> openUrlPassTasks(const std::vector<OpenUrlTask>& tasks) {
  std::vector<std::string> lines;
  for (const OpenUrlTask& task : tasks) {
    std::string line = task.originalString() + " " + task.windowType().rawValue();
    if (task.windowType().iframeName()) line += "#" + *task.windowType().iframeName();
    lines.push_back(line);
  }
  return lines;
}

class HtmlOpenUrlParserTest : public testing::HtmlRoadTest {};

struct OpenUrlPassCase {
  std::string html;
  std::string expected;
  std::vector<std::string> tasks;
};

TEST_F(HtmlOpenUrlParserTest, EmptiesKeywordScriptsAndKeepsTheLastOnesTasks) {
  const std::string same = "openWindowTask('#Form:orders','same window');";
  const std::vector<OpenUrlPassCase> cases = {
      {"<p>no scripts</p>", "<p>no scripts</p>", {}},
      {"<p>a</p><script>" + same + "</script><p>b</p>", "<p>a</p><script></script><p>b</p>", {"#Form:orders same window"}},
      // Never closed: the tasks count, the text stays (the closing tag searched for is not there).
      {"<p>a</p><script>" + same, "<p>a</p><script>" + same, {"#Form:orders same window"}},
      {"<script>openWindowTask('#Form:f','Parent Window')</script>", "<script></script>", {"#Form:f same window"}},
      // Double quotes: emptied, no task.
      {"<script>openWindowTask(\"#Form:f\",\"same window\")</script>", "<script></script>", {}},
      // The markers are case-sensitive.
      {"<SCRIPT>" + same + "</SCRIPT>", "<SCRIPT>" + same + "</SCRIPT>", {}},
      // Same and new: same alone; with an iframe call too: all three, in slot order.
      {"<script>openWindowTask('#Report:n','new window');" + same + "</script>", "<script></script>",
       {"#Form:orders same window"}},
      {"<script>openWindowTask('#Page:i','iframe');openWindowTask('#Report:n','new window');" + same + "</script>",
       "<script></script>", {"#Form:orders same window", "#Report:n new window", "#Page:i iframe"}},
      // A later call of the same slot replaces the earlier one.
      {"<script>" + same + "openWindowTask('#Form:second','same window')</script>", "<script></script>",
       {"#Form:second same window"}},
      // Two scripts: both emptied, the second's tasks.
      {"<script>" + same + "</script><i>x</i><script>openWindowTask('#Report:r','popup window')</script>",
       "<script></script><i>x</i><script></script>", {"#Report:r popup window"}},
      {"<script>function go(){openWindowTask('#Report:r','popup window')}</script>", "<script></script>",
       {"#Report:r popup window"}},
      // The keyword in a comment only: emptied, no task, and the earlier script's tasks are gone.
      {"<script>" + same + "</script><script>// openWindowTask is called elsewhere\nvar a = 1;</script>",
       "<script></script><script></script>", {}},
      // The statement need not name the keyword; the keyword call without quotes gives nothing.
      {"<script>openWindowTask(x);alert('a','new window');</script>", "<script></script>", {"a new window"}},
      {"<script>openWindowTask('#Form:f','iframe')</script>", "<script></script>", {"#Form:f iframe"}},
      // An unknown window word gives nothing; a script without the keyword stays.
      {"<script>openWindowTask('#Form:f','side window')</script>", "<script></script>", {}},
      {"<script>alert('a','new window')</script>", "<script>alert('a','new window')</script>", {}},
      // The opening tag is part of the text searched: quotes in its attributes are read first.
      {"<script type='text/javascript'>openWindowTask('#Form:f','new window')</script>", "<script></script>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    const auto [html, tasks] = HtmlOpenUrlParser(c.html, application).parse();
    EXPECT_EQ(html, c.expected);
    EXPECT_EQ(openUrlPassTasks(tasks), c.tasks);
  }
}

TEST_F(HtmlOpenUrlParserTest, TasksAreThoseOfTheOpenUrlParser) {
  const auto [html, tasks] =
      HtmlOpenUrlParser("<script>openWindowTask('#Form:orders?om_LoadIn=embed-side','same window')</script>", application)
          .parse();
  ASSERT_EQ(tasks.size(), 1u);
  // Same window with an embed name: the parser's iframe of that name.
  EXPECT_EQ(tasks[0].windowType().kind(), WindowType::Case::iframe);
  EXPECT_EQ(tasks[0].windowType().iframeName(), std::optional<std::string>("side"));
  EXPECT_EQ(tasks[0].urlType().kind(), OpenUrlType::Case::componentUrl);
  EXPECT_EQ(tasks[0].normalizedString().rfind("https://platform.test/home/", 0), 0u) << tasks[0].normalizedString();
}

}  // namespace
}  // namespace omcore
