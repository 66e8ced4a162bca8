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
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/report/model/Record.h"
#include "omcore/media/ARCacher.h"
#include "testing/TestData.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

// Checks two ways in which AR content reaches a host. The first test fetches a field's marker sets
// and their archive as raw replies, parses the sets and gives both to an ARCacher, whose stored
// markers are compared with the sample data on disk. The second builds a record's AR value with
// RecordParser and passes it to the report façade for the model, the thumbnail and the
// annotations. That test works through the shared ARCacher, which it sets first and clears at its
// end.
const std::string kShowroom = "api/v2/northwind/field-service/form/Site_Visit/field/Showroom/";

class SamplePlatformAR : public SamplePlatformLibraryTest {
 protected:
  // Waits for the reply and returns it whole, status included. A 404 also comes back as a reply,
  // which the last check of the first test depends on.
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
    // A set that cannot be read is left out instead of stopping the loop, so the size check below
    // is what reveals it.
    if (auto set = ARSet::fromDictionary(JSONDictionary(object))) sets.push_back(std::move(*set));
  }
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].models.size(), 2u);
  EXPECT_EQ(sets[0].models[0].markerFilePaths, (std::vector<std::string>{"front.png", "side/left.png"}));

  // The set's id is written out here and not taken from the parsed sets, so renumbering the sample
  // set means changing this query too.
  const auto archive = get(kShowroom + "ARmarkers?ar_set_ids=12");
  ASSERT_EQ(archive.response.statusCode, 200);
  auto cache = std::make_shared<ARCacher>();
  const auto markers = ::omcore::testing::settle(
      cache->saveMarkers(*archive.data, sets, std::make_shared<DefaultARCacherDelegate>()));
  ASSERT_TRUE(markers.isSuccess()) << ::omcore::testing::describe(markers.error());
  const auto data =
      SamplePlatformServer::defaultDataDirectory() / "apps/northwind/field-service/forms/Site_Visit/ar/markers/Lobby";
  EXPECT_EQ(markers.value().size(), 3u);
  // The key keeps the marker's subfolder, as in markerFilePaths, while on disk the file also lies
  // under its model's folder, Chair.
  EXPECT_EQ(markers.value().at("side/left.png"), ::omcore::testing::dataOf(::omcore::testing::readText(data / "Chair/side/left.png")));
  // Reading back through the same cache has to give exactly the map that saving returned, keys and
  // bytes alike.
  EXPECT_EQ(cache->readMarkers(sets), markers.value());

  // Removing 9 characters cuts "Showroom/" (eight letters and the slash), so the path ends in
  // "field/Nope/ARsets", a field the form does not have.
  EXPECT_EQ(get(kShowroom.substr(0, kShowroom.size() - 9) + "Nope/ARsets").response.statusCode, 404);
}

// What a host reads from a record of All_Jobs with an AR column "Site_Model".
RecordARData pumpValue() {
  const auto data = SamplePlatformServer::defaultDataDirectory() / "apps/northwind/field-service/reports/All_Jobs.json";
  const JSON reply = JSON::parse(::omcore::testing::readText(data));
  JSON row;
  for (const auto& candidate : reply.at("data")) {
    // A row without an ID compares as an empty string and is passed over. The loop runs on after a
    // match, so of two rows with this ID the last would be used.
    if (candidate.value("ID", std::string()) == "4100001") row = candidate;
  }
  RecordParser parser;
  parser.component = std::make_shared<ReportInfo>(std::nullopt, "northwind", "field-service", "All_Jobs",
                                                  ComponentType::report, std::nullopt, std::nullopt, false,
                                                  std::nullopt);
  const Column column("Site_Model", "Site Model", ColumnType::ar, ColumnProperty::none(), true, true,
                      ColumnAccessType::report);
  const auto value = parser.recordValue(JSONDictionary(row), column, std::string("4100001"));
  const auto* ar = value.value.getIf<RecordARData>();
  // getIf gives null when the column was parsed as another kind of value; the empty result then
  // fails the modelKey check in the test below.
  return ar ? *ar : RecordARData{};
}

TEST_F(SamplePlatformAR, ARecordsModelThumbnailAndTagsComeThroughTheReportFacade) {
  // A new shared cache keeps models stored by an earlier test from standing in for the downloads
  // below.
  ARCacher::setShared(std::make_shared<ARCacher>());
  const RecordARData value = pumpValue();
  ASSERT_EQ(value.modelKey, "pump.glb");
  const auto files = SamplePlatformServer::defaultDataDirectory() / "apps/northwind/field-service/ar-files";

  // The façade holds the unpacker weakly: the host keeps it while the model comes.
  const auto unpacker = std::make_shared<DefaultARCacherDelegate>();
  const auto scene = delivered<Data>([&](auto done) { OMReportAPIService::downloadARModel(value, unpacker, done); });
  EXPECT_EQ(scene, ::omcore::testing::dataOf(::omcore::testing::readText(files / "pump.glb")));
  const auto thumbnail = delivered<Data>([&](auto done) { OMReportAPIService::downloadARThumbnail(value, done); });
  EXPECT_EQ(thumbnail, ::omcore::testing::dataOf(::omcore::testing::readText(files / "pump-thumbnail.png")));

  const auto details =
      delivered<ARModelAnnotations>([&](auto done) { OMReportAPIService::fetchARDetails(value, done); });
  ASSERT_EQ(details.tags.size(), 1u);
  EXPECT_EQ(details.tags[0].title, "Inlet");
  ASSERT_TRUE(details.modelDetails);
  EXPECT_EQ(details.modelDetails->cameraPosition, (ARPosition{0, 1.5, 3}));

  // The copy differs only in its model key, so a failure can be put down to the missing model.
  // deliver is used in place of delivered because the failure itself is the expected result.
  RecordARData other = value;
  other.modelKey = "nope.glb";
  const auto refused = ::omcore::testing::deliver<Data>(
      [&](auto done) { OMReportAPIService::downloadARModel(other, unpacker, done); });
  EXPECT_FALSE(refused.result.isSuccess()) << "a 404 is no model";
  // Leaves no shared cache behind for the tests that follow.
  ARCacher::setShared(nullptr);
}

}  // namespace
}  // namespace omcore::tools
