// The AR operations of the form, report and page façades over the wire, HTTP and HTTPS: what
// reaches the server, where the token goes, and what the caches answer afterwards. The requests
// of every context and the reply rules are in media/ARAssetServices_test.cpp.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "omcore/facade/OMFormAPIService.h"
#include "omcore/facade/OMPageAPIService.h"
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "testing/RecordFileFixture.h"
#include "testing/ServiceTest.h"
#include "testing/TestArchives.h"

namespace omcore {
namespace {

using testing::Reply;
using testing::ZipEntry;

// Packs the text as the single entry `scene.glb` of a zip, returned as a string because that is
// what a text reply takes as its body.
std::string sceneArchive(const std::string& scene) {
  const auto bytes = testing::zipArchive({ZipEntry::file("scene.glb", scene)});
  return std::string(bytes.begin(), bytes.end());
}

class OMARAssetsTest : public testing::EndToEndTest {
 protected:
  // Each test gets its own `ARCacher`, put in place after the base set-up and taken away before
  // the base tear-down, so the shared one never outlives the fixture's environment.
  void SetUp() override {
    EndToEndTest::SetUp();
    ARCacher::setShared(std::make_shared<ARCacher>());
  }
  void TearDown() override {
    ARCacher::setShared(nullptr);
    EndToEndTest::TearDown();
  }
  bool https() const { return GetParam() == testing::FakePlatformServer::Scheme::https; }

  std::shared_ptr<ARCacherDelegate> unpacker = std::make_shared<DefaultARCacherDelegate>();
};
OMCORE_END_TO_END_SCHEMES(OMARAssetsTest);

TEST_P(OMARAssetsTest, AFormModelFromItsFileURLCarriesTheTokenOnlyOverHTTPS) {
  server->on("GET", "/files/chair.zip", Reply::text(200, sceneArchive("CHAIR")));
  // The link name "tour" has to match the access path passed to the download below; it also comes
  // back as `fieldlinkname` in the extra header.
  ARField field(FieldBase{.fieldType = FieldType::ar, .linkName = "tour"});
  const Form form("W", "APP", "FORM", {field});
  ARModel model;
  model.name = "Chair";
  model.modelPath = "models/chair";
  model.modelFileURL = server->url("/files/chair.zip");
  // The same model is asked for twice: the first run downloads and unpacks, the second must give
  // the same bytes and still answer on the default queue.
  for (int run = 0; run < 2; ++run) {
    const auto delivery = testing::deliver<Data>([&](auto done) {
      OMFormAPIService::downloadARModelAsset(model, FieldAccessPath::field("tour"), form, unpacker, done);
    });
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    // The answer is the content of the scene inside the archive, not the zip bytes the server
    // sent.
    EXPECT_EQ(delivery.result.value(), testing::dataOf("CHAIR"));
    EXPECT_TRUE(delivery.onDefaultQueue);
  }
  const auto request = onlyRequest();  // the second run is answered by the AR cache
  // An equality, so it checks both directions: the token is present over HTTPS and absent over
  // HTTP.
  EXPECT_EQ(request.header("Authorization").has_value(), https());
  // A missing header falls back to the text "null", which parses to JSON null and fails the
  // comparison instead of throwing. Comparing parsed JSON also ignores the order of the keys.
  EXPECT_EQ(nlohmann::json::parse(request.header("x-nimbra-extra").value_or("null")),
            (nlohmann::json{{"module", "forms"},
                            {"applinkname", "APP"},
                            {"formlinkname", "FORM"},
                            {"fieldlinkname", "tour"},
                            {"sharedBy", "W"}}));
  EXPECT_FALSE(request.rawQuery);
}

TEST_P(OMARAssetsTest, ARecordsThumbnailIsKeptAndAnsweredAtOnceTheSecondTime) {
  RecordARData value;
  // The key contains "..", so the query check below shows that it is sent as given and not
  // shortened to "pump.png".
  value.thumbnailKey = "thumbs/../pump.png";
  value.apiServiceProperties = testing::recordFileProperties();
  server->on("GET", "/api/v2/acme/orders/report/All_Orders/42/Photo/ARdownload", Reply::text(200, "PNG"));
  const auto first =
      testing::deliver<Data>([&](auto done) { OMReportAPIService::downloadARThumbnail(value, done); });
  EXPECT_EQ(first.result.resolve(), testing::dataOf("PNG"));
  EXPECT_FALSE(first.inline_);
  const auto second =
      testing::deliver<Data>([&](auto done) { OMReportAPIService::downloadARThumbnail(value, done); });
  EXPECT_EQ(second.result.resolve(), testing::dataOf("PNG"));
  EXPECT_TRUE(second.inline_) << "a kept thumbnail answers inside the call";
  // Two calls but one request: the second answer came from the kept copy.
  const auto request = onlyRequest();
  EXPECT_EQ(testing::queryItems(request).front(), (std::pair<std::string, std::string>{"filepath", value.thumbnailKey}));
  // Expected under both schemes, unlike the model's file URL above, where plain HTTP goes without
  // the token.
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
}

TEST_P(OMARAssetsTest, APagesSetsAreAskedWithTheGivenIds) {
  reply("GET", "/api/v2/W/APP/page/Tour/ARsets",
        R"({"code":3000,"ar_sets":[{"ar_set_name":"Lobby","ar_set_id":12,"ar_set_type":2}]})");
  const PageInfo page("W", "APP", "Tour");
  // Two ids are asked for but the reply holds one set, and the answer follows the reply. The id
  // text reaches the server as one item, comma included.
  const auto sets = testing::deliver<std::vector<ARSet>>(
      [&](auto done) { OMPageAPIService::fetchARSetDetails("12,7", page, done); });
  ASSERT_TRUE(sets.result.isSuccess()) << testing::describe(sets.result.error());
  ASSERT_EQ(sets.result.value().size(), 1u);
  // `ar_set_type` 2 in the reply is what decodes to `markerLess`.
  EXPECT_EQ(sets.result.value()[0].type, ARSet::SetType::markerLess);
  EXPECT_EQ(testing::queryItems(onlyRequest()).front(), (std::pair<std::string, std::string>{"ar_set_ids", "12,7"}));
}

}  // namespace
}  // namespace omcore
