// The sample platform's AR sets and marker archive, read by the library: the sets as the server
// readers take them, the archive stored by the AR cache through the default unpacker.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/NetworkServiceWrapper.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/media/ARCacher.h"
#include "testing/TestData.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

const std::string kShowroom = "api/v2/northwind/field-service/form/Site_Visit/field/Showroom/";

class SamplePlatformAR : public SamplePlatformLibraryTest {
 protected:
  HTTPRawDataResponse get(const std::string& path) {
    auto service = std::make_shared<NetworkServiceWrapper>(path, "", std::map<std::string, std::string>{}, "GET",
                                                           false, false);
    return delivered<HTTPRawDataResponse>([&](auto done) { OMAPIService::loadAPI(service, done); });
  }
};

TEST_F(SamplePlatformAR, TheMarkersOfAFieldsSetsArriveAsOneArchiveTheCacheStores) {
  const auto setsReply = get(kShowroom + "ARsets");
  ASSERT_EQ(setsReply.response.statusCode, 200);
  const auto json = JSON::parse(setsReply.data->begin(), setsReply.data->end());
  std::vector<ARSet> sets;
  for (const auto& object : json.at("ar_sets")) {
    if (auto set = ARSet::fromDictionary(JSONDictionary(object))) sets.push_back(std::move(*set));
  }
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].models.size(), 2u);
  EXPECT_EQ(sets[0].models[0].markerFilePaths, (std::vector<std::string>{"front.png", "side/left.png"}));

  const auto archive = get(kShowroom + "ARmarkers?ar_set_ids=12");
  ASSERT_EQ(archive.response.statusCode, 200);
  auto cache = std::make_shared<ARCacher>();
  const auto markers = ::omcore::testing::settle(
      cache->saveMarkers(*archive.data, sets, std::make_shared<DefaultARCacherDelegate>()));
  ASSERT_TRUE(markers.isSuccess()) << ::omcore::testing::describe(markers.error());
  const auto data =
      SamplePlatformServer::defaultDataDirectory() / "apps/northwind/field-service/forms/Site_Visit/ar/markers/Lobby";
  EXPECT_EQ(markers.value().size(), 3u);
  EXPECT_EQ(markers.value().at("side/left.png"), ::omcore::testing::dataOf(::omcore::testing::readText(data / "Chair/side/left.png")));
  EXPECT_EQ(cache->readMarkers(sets), markers.value());

  EXPECT_EQ(get(kShowroom.substr(0, kShowroom.size() - 9) + "Nope/ARsets").response.statusCode, 404);
}

}  // namespace
}  // namespace omcore::tools
