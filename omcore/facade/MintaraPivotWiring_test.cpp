// Configuring the library installs the report services' pivot-URL request into the page
// normaliser, which sits below them.

#include <gtest/gtest.h>

#include "omcore/app/Application.h"
#include "omcore/facade/Mintara.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/storage/DBManager.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

// The default pivot fetcher and the device idiom are shared by the whole process, so the fixture
// puts them back itself. A fetcher left behind by one test would make the first check of the next
// one fail.
class MintaraPivotWiringTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    HTMLNormalizer::setDefaultPivotUrlFetcher({});
  }
  void TearDown() override {
    HTMLNormalizer::setDefaultPivotUrlFetcher({});
    DeviceInfo::resetToDefaults();
    ServiceTest::TearDown();
  }
};

// Follows one pivot from the cached sections through the request to the iframe in the parsed page.
TEST_F(MintaraPivotWiringTest, ConfigureInstallsThePivotRequestForPages) {
  // Shows that the fetcher found after configure was put there by configure.
  EXPECT_FALSE(HTMLNormalizer::defaultPivotUrlFetcher());
  Mintara::configure(host);
  // The tables are made in the background, so the sections can be written only once start-up has
  // settled.
  ASSERT_NO_THROW(testing::await(Mintara::startedUp()));
  ASSERT_TRUE(HTMLNormalizer::defaultPivotUrlFetcher());

  // The app's cached sections make "P1" a pivot chart of "home/main".
  const std::string sections = R"({"code":3000,"sections":[{"link_name":"s1","display_name":"S1","components":[
      {"type":2,"report_type":8,"link_name":"P1","display_name":"Pivot one"}]}]})";
  // The key names the same owner and app as the Application given to the normaliser below, so the
  // parse finds these sections.
  ASSERT_TRUE(DBManager::shared()->updateMeta(Data(sections.begin(), sections.end()),
                                              MetaTableKeys::sectionList("home", "main", std::nullopt)));
  reply("GET", "/mobileapi/v2/home/main/view/P1/viewrecords", R"({"url":"https://pivot.mintara.example/P1"})");
  // Fixes the device type the request carries: the last check expects 2 for a phone.
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);

  const HtmlSkeleton skeleton = testing::await(
      HTMLNormalizer("<div elName=om-component reportLinkName=P1></div>", nullptr, Application("home", "main"))
          .parse(DispatchQueue::serial("pivot-wiring")));
  const auto frames = skeleton.bodyTag->getElementsByTag("iframe");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.front()->attributes().get("src"), "https://pivot.mintara.example/P1");

  // The sections came from the cache, so the pivot request is the only one the server may have
  // seen.
  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(testing::queryItems(request).front(), (std::pair<std::string, std::string>{"deviceType", "2"}));
}

// Here report_type is 7 where the test above has 8, and the request is made for it as well.
TEST_F(MintaraPivotWiringTest, AFailingPivotRequestLeavesTheLink) {
  Mintara::configure(host);
  ASSERT_NO_THROW(testing::await(Mintara::startedUp()));
  const std::string sections = R"({"code":3000,"sections":[{"link_name":"s1","display_name":"S1","components":[
      {"type":2,"report_type":7,"link_name":"P2","display_name":"Pivot two"}]}]})";
  ASSERT_TRUE(DBManager::shared()->updateMeta(Data(sections.begin(), sections.end()),
                                              MetaTableKeys::sectionList("home", "main", std::nullopt)));
  // The url is a number where a string is expected, so the reply arrives but yields no address for
  // a frame.
  reply("GET", "/mobileapi/v2/home/main/view/P2/viewrecords", R"({"url":5})");

  const HtmlSkeleton skeleton = testing::await(
      HTMLNormalizer("<div elName=om-component reportLinkName=P2></div>", nullptr, Application("home", "main"))
          .parse(DispatchQueue::serial("pivot-wiring")));
  EXPECT_TRUE(skeleton.bodyTag->getElementsByTag("iframe").empty());
  // Without this count the test would also pass if P2 had not been taken for a pivot and nothing
  // had been asked.
  EXPECT_EQ(server->requestCount(), 1u);
}

}  // namespace
}  // namespace omcore
