#pragma once
// The separating road of page HTML in tests: a configured framework with a metadata cache that can
// hold pivot components, the normaliser run to its skeleton, and pages compared by re-reading.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/page/html/HtmlSeperator.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/HtmlPages.h"
#include "testing/TestFrameworkDelegate.h"
#include "testing/WorkCost.h"

namespace omcore::testing {

/// The app "home/main" on "https://platform.test", its cached sections holding three pivots
/// ("P1" a chart, "P2" a table, "P3" a chart, display names "Pivot one" …) and a plain report
/// "List".
class HtmlRoadTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    SDKManager::setShared(std::make_shared<SDKManager>(host));
    await(DBManager::shared()->createTables());
  }
  void TearDown() override {
    HTMLNormalizer::setDefaultPivotUrlFetcher({});
    DeviceInfo::resetToDefaults();
    StorageTest::TearDown();
  }

  static void storePivots() {
    const std::string text = R"({"code":3000,"sections":[{"link_name":"s1","display_name":"S1","components":[
        {"type":2,"report_type":8,"link_name":"P1","display_name":"Pivot one"},
        {"type":2,"report_type":7,"link_name":"P2","display_name":"Pivot two"},
        {"type":2,"report_type":8,"link_name":"P3","display_name":"Pivot three"},
        {"type":2,"report_type":9,"link_name":"List","display_name":"List"}]}]})";
    ASSERT_TRUE(DBManager::shared()->updateMeta(Data(text.begin(), text.end()),
                                                MetaTableKeys::sectionList("home", "main", std::nullopt)));
  }

  /// The skeleton of `html`, normalised on a queue of its own with `fetcher`.
  HtmlSkeleton normalised(const std::string& html, HTMLNormalizer::PivotUrlFetcher fetcher = {}) const {
    // Some pages normalised here are thousands of elements long: real work, not a mere settling.
    return await(HTMLNormalizer(html, nullptr, application, std::move(fetcher)).parse(DispatchQueue::serial("html-road")),
                 kWorkTimeout);
  }

  std::shared_ptr<TestFrameworkDelegate> host = std::make_shared<TestFrameworkDelegate>();
  const Application application{"home", "main"};
};

// Answers each pivot request with "https://pivot.test/<link name>" (or `answer` when given, or
// fails it), recording the link names asked for, in order.
struct RecordingPivotFetcher {
  explicit RecordingPivotFetcher(DispatchQueue queue, bool fails = false, std::optional<std::string> answer = std::nullopt)
      : queue(std::move(queue)), fails(fails), answer(std::move(answer)) {}

  HTMLNormalizer::PivotUrlFetcher function() {
    return [this](const ReportInfo& report) {
      {
        std::lock_guard lock(mutex);
        requests.push_back(report.workSpaceName() + "/" + report.appLinkName() + "/" + report.linkName() + " " +
                           std::string(caseName(report.type())) + " " + report.displayName());
      }
      const bool failing = fails;
      const std::string url = answer.value_or("https://pivot.test/" + report.linkName());
      return Promise<std::string>(queue, [failing, url](auto resolve, auto reject) {
        if (failing) {
          reject(Error(UsageError{"no pivot"}));
        } else {
          resolve(url);
        }
      });
    };
  }
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex);
    return requests;
  }

  DispatchQueue queue;
  bool fails;
  std::optional<std::string> answer;
  std::mutex mutex;
  std::vector<std::string> requests;
};

/// The body of `html` as the reader reads it, written out again: two texts that give the same
/// body compare equal.
inline std::string rereadBody(const std::string& html) {
  auto document = HTMLReader::parse(html);
  auto body = document->body();
  return body ? body->outerHTML() : std::string("<no body>");
}

/// One line per piece: "html " + its body re-read, "iframe name|src|height", "component " + the
/// kind letter and link name.
inline std::vector<std::string> describePieces(const std::vector<HtmlElement>& pieces) {
  std::vector<std::string> lines;
  for (const HtmlElement& piece : pieces) {
    switch (piece.kind()) {
      case HtmlElement::Case::htmlString:
        lines.push_back("html " + rereadBody(piece.htmlStringValue()->str()));
        break;
      case HtmlElement::Case::iframe: {
        const Iframe& frame = *piece.iframeValue();
        auto height = frame.iframeHeight();
        lines.push_back("iframe " + frame.name() + "|" + frame.source() + "|" +
                        (height ? std::to_string(static_cast<int>(*height)) : std::string("-")));
        break;
      }
      case HtmlElement::Case::component:
        lines.push_back("component " + piece.componentValue()->componentLinkName);
        break;
    }
  }
  return lines;
}

}  // namespace omcore::testing
