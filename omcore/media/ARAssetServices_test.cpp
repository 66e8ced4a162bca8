// The AR asset services of forms, report records and pages against the canned session: the
// requests they build for each context, how they read the replies, where the token goes, and
// what the caches spare. What travels over the wire is in facade/OMARAssets_test.cpp.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/media/ARFormAssetServices.h"
#include "omcore/media/ARReportServices.h"
#include "omcore/media/PageARServices.h"
#include "omcore/media/internal/ARDownloads.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/storage/Cacher.h"
#include "testing/ARUnpackers.h"
#include "testing/RecordFileFixture.h"
#include "testing/ServiceTest.h"
#include "testing/TestArchives.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;
using testing::ZipEntry;

// The field is part of the path, so routes built on this answer only requests for "tour" of the
// form from arForm.
const std::string kFieldBase = "/api/v2/W/APP/form/FORM/field/tour/";

// The set and model names matter beyond display: the marker archives and the cache folders checked
// below are laid out as Lobby/Chair. The two marker files let a test remove one and keep the
// other.
ARSet lobbySet() {
  ARModel chair;
  chair.id = 1;
  chair.name = "Chair";
  chair.modelPath = "models/chair.zip";
  chair.markerFilePaths = {"a.png", "b.png"};
  chair.modelFileURL = "https://platform.test/files/chair.zip";
  ARSet set;
  set.name = "Lobby";
  set.id = 12;
  set.models = {chair};
  return set;
}

// The ids and the library are given separately, so a field can ask for sets that its library does
// not hold.
Field arField(const char* linkName, std::vector<std::int64_t> ids, std::vector<ARSet> library) {
  ARField field(FieldBase{.fieldType = FieldType::ar, .linkName = linkName});
  field.arSetIds = std::move(ids);
  field.arLibrary = std::move(library);
  return field;
}

// "tour": sets 12 and 7 with the lobby set in its library; "bare": an AR field without sets;
// "note": not an AR field; subform "items" whose template has the AR field "scan" (set 3).
Form arForm(FormAccessType mode) {
  // "scan" asks for set 3 while its library holds set 12, so a request naming 3 shows that the ids
  // come from the field and not from the library.
  SubFormField items(FieldBase{.fieldType = FieldType::subForm, .linkName = "items"},
                     {arField("scan", {3}, {lobbySet()})}, false, false, false, 0, "", "", 0, true, true, {},
                     SubformViewType{}, false);
  Form form("W", "APP", "FORM",
            {arField("tour", {12, 7}, {lobbySet()}), arField("bare", {}, {}),
             SingleLineField(FieldBase{.fieldType = FieldType::singleLine, .linkName = "note"}), items});
  // The access mode is what decides which context items a form request carries.
  form.formType = mode;
  return form;
}

// The lookup context is passed to the services beside the form; a lookup form without it sends no
// context items at all, as the last mode below shows.
LookUpAPIConfiguration arLookup() {
  return LookUpAPIConfiguration("app", "app", "form", FormAccessType::lookupForm,
                                FormInfo("parent", "Parent", "app", "owner", std::nullopt, std::nullopt),
                                FieldAccessPath::field("lookup"), std::nullopt, "uuid",
                                LookUpAPIConfiguration::FieldInfo{true}, {}, std::nullopt);
}

// The expected items come from the same builder the product uses, so the test checks that they are
// passed on, not what they contain. Parameters without a value are left out, and the access type
// follows them.
QueryList lookupItems() {
  QueryList items;
  const Parameters parameters = LookupParameterBuilder::getParameters(arLookup(), false);
  for (const auto& item : parameters.queryItems()) {
    if (item.value) items.emplace_back(item.name, *item.value);
  }
  items.emplace_back("formAccessType", "5");
  return items;
}

// Replies take their body as a string, so the archive bytes are copied into one; embedded zero
// bytes survive because the range constructor does not stop at them.
std::string zipOf(std::vector<ZipEntry> entries) {
  const auto bytes = testing::zipArchive(entries);
  return std::string(bytes.begin(), bytes.end());
}

// The entries follow set name, model name and marker file, matching lobbySet, and each holds a
// different letter so that a mix-up shows.
std::string lobbyMarkers() {
  return zipOf({ZipEntry::file("Lobby/Chair/a.png", "A"), ZipEntry::file("Lobby/Chair/b.png", "B")});
}

std::optional<std::string> headerOf(const testing::CannedRequest& request, std::string_view name) {
  return request.header(name);
}

// Gives each test its own shared ARCacher, put in place after the base set-up and removed before
// the base tear-down. The services find the cache through that shared instance, so a test that
// needs a cached asset has to store it itself.
class ARAssetServicesTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A language that is set explicitly makes the om_language item visible: page and report
    // requests must carry "fr", form requests must not.
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
    ARCacher::setShared(std::make_shared<ARCacher>());
    // The fixture keeps the unpacker alive for the whole test; a service whose unpacker was
    // released before the archive came fails with noUnpacker.
    unpacker = std::make_shared<DefaultARCacherDelegate>();
    page = std::make_shared<PageInfo>("W", "APP", "Tour");
  }
  void TearDown() override {
    ARCacher::setShared(nullptr);
    ServiceTest::TearDown();
  }
  // Counted before and after a call, this tells an answer from the cache from one that was
  // fetched.
  std::size_t sent() const { return server->requestCount(); }

  std::shared_ptr<ARCacherDelegate> unpacker;
  std::shared_ptr<const ComponentProtocol> page;
};

// ---------------------------------------------------------------------------------------------
// Form-side requests

TEST_F(ARAssetServicesTest, FormPathRequestsCarryTheFormContextOfEachAccessMode) {
  // What is passed in (report, record, lookup) is kept apart from the context expected in the
  // query. Live mode, for instance, is given "R" and "42" and must send neither.
  struct Mode {
    const char* name;
    FormAccessType type;
    std::optional<std::string> report;
    std::optional<std::string> record;
    bool withLookup;
    QueryList context;
  };
  // The record id is expected in edit mode alone, and the report's name in the view add, edit and
  // bulk edit modes.
  const std::vector<Mode> modes = {
      {"live", FormAccessType::liveForm, "R", "42", false, {{"formAccessType", "1"}}},
      {"view add", FormAccessType::viewAddForm, "R", std::nullopt, false,
       {{"formAccessType", "2"}, {"viewLinkName", "R"}}},
      {"edit", FormAccessType::editForm, "R", "42", false,
       {{"formAccessType", "3"}, {"viewLinkName", "R"}, {"ID", "42"}}},
      {"bulk edit", FormAccessType::bulkEditForm, "R", std::nullopt, false,
       {{"formAccessType", "4"}, {"viewLinkName", "R"}}},
      {"lookup", FormAccessType::lookupForm, std::nullopt, std::nullopt, true, lookupItems()},
      {"lookup without context", FormAccessType::lookupForm, "R", "42", false, {}},
  };
  reply("GET", kFieldBase + "ARsets", R"({"code":3000,"ar_sets":[]})");
  // The marker request fails on purpose: with nothing stored, the next mode cannot be answered
  // from the cache and has to send its own request.
  server->on("GET", kFieldBase + "ARmarkers", Reply::text(500, "server error"));
  server->on("GET", kFieldBase + "ARdownload", Reply::text(200, "thumbnail"));
  // Thumbnails are cached by their path, so each mode asks for a new one, thumbs/1.png to
  // thumbs/6.png; a repeated path would send nothing to check.
  int file = 0;
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    const Form form = arForm(m.type);
    const auto lookup = m.withLookup ? std::optional(arLookup()) : std::nullopt;
    const auto path = FieldAccessPath::field("tour");
    // Looks at the latest request only, so it has to run right after the call it checks. The
    // expected query is the mode's context followed by the items of that service.
    const auto expect = [&](const std::string& tail, QueryList own) {
      const auto request = server->requests().back();
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(request.path, kFieldBase + tail);
      QueryList query = m.context;
      query.insert(query.end(), own.begin(), own.end());
      EXPECT_EQ(testing::queryItems(request), query) << "no language items";
      EXPECT_EQ(headerOf(request, "Authorization"), "Orvo-oauthtoken test-token");
    };

    // The empty list of sets is a success here, not an error; the request is what matters.
    EXPECT_TRUE(testing::await(ARSetAPIService(path, form, m.record, m.report, lookup).execute()).empty());
    expect("ARsets", {{"ar_set_ids", "12,7"}});

    EXPECT_EQ(testing::awaitError(
                  ARMarkerDownloadAPIService(path, form, m.record, m.report, lookup, unpacker).execute()),
              Error(HTTPStatusError{500}));
    expect("ARmarkers", {{"ar_set_ids", "12,7"}});

    const std::string filePath = "thumbs/" + std::to_string(++file) + ".png";
    EXPECT_EQ(testing::await(ARFileDownloadAPIService(path, filePath, form, m.record, m.report, lookup).execute()),
              testing::dataOf("thumbnail"));
    expect("ARdownload", {{"filepath", filePath}});
  }
  EXPECT_FALSE(std::filesystem::exists(ARCacher::shared()->arCachePathURL() / "Lobby")) << "a 500 stores nothing";
}

// The row id "row-1" appears neither in the path nor in the query: the subform and field are
// joined as "items.scan", and the ids are read from the template's field without any row being
// present.
TEST_F(ARAssetServicesTest, ASubformFieldIsNamedWithItsSubformAndReadFromTheTemplate) {
  reply("GET", "/api/v2/W/APP/form/FORM/field/items.scan/ARsets", R"({"code":3000,"ar_sets":[]})");
  const auto cell = FieldAccessPath::subFormField("items", "row-1", "scan");
  ARSetAPIService service(cell, arForm(FormAccessType::liveForm), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(service.arSetIds, std::vector<std::int64_t>{3});
  testing::await(service.execute());
  EXPECT_EQ(testing::queryItems(onlyRequest()), (QueryList{{"formAccessType", "1"}, {"ar_set_ids", "3"}}));
}

// Three ways of having no sets: an AR field with an empty list, a field of another kind, and a
// name the form does not have. Each gives an empty result instead of an error. No route is set up,
// and the count at the end covers the whole test.
TEST_F(ARAssetServicesTest, FieldsWithoutSetsSendNothing) {
  const Form form = arForm(FormAccessType::liveForm);
  for (const char* name : {"bare", "note", "missing"}) {
    SCOPED_TRACE(name);
    const auto path = FieldAccessPath::field(name);
    EXPECT_TRUE(testing::await(ARSetAPIService(path, form, std::nullopt, std::nullopt, std::nullopt).execute()).empty());
    EXPECT_TRUE(testing::await(
                    ARMarkerDownloadAPIService(path, form, std::nullopt, std::nullopt, std::nullopt, unpacker).execute())
                    .empty());
  }
  // The bare AR field's marker request would name its (empty) ids; a field of another kind none.
  const auto items = ARMarkerDownloadAPIService(FieldAccessPath::field("bare"), form, std::nullopt, std::nullopt,
                                                std::nullopt, unpacker)
                         .customUrlRequest.urlComponents.queryItems();
  ASSERT_TRUE(items);
  // Asserted before indexing; the first item is the form context, the second the ids.
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[1].name, "ar_set_ids");
  EXPECT_EQ((*items)[1].value, "");
  // The query may be missing altogether, which counts as not containing the ids.
  EXPECT_FALSE(ARMarkerDownloadAPIService(FieldAccessPath::field("note"), form, std::nullopt, std::nullopt,
                                          std::nullopt, unpacker)
                   .customUrlRequest.urlComponents.percentEncodedQuery()
                   .value_or("")
                   .find("ar_set_ids") != std::string::npos);
  // A page with neither ids nor sets behaves like the fields above.
  EXPECT_EQ(testing::await(PageARMarkerFetchingAPIService(page, "", {}, unpacker).execute()).size(), 0u);
  EXPECT_EQ(sent(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Replies

TEST_F(ARAssetServicesTest, SetRepliesOfFormsAndPagesAreReadAlike) {
  // The one readable set, placed beside broken entries to show what happens to its neighbours.
  const std::string good = R"({"ar_set_name":"Lobby","ar_set_id":12,"ar_set_type":1,"ar_models":[]})";
  // A case expects either a number of sets or an error; the other stays empty.
  struct Case {
    std::string reply;
    std::optional<std::size_t> sets;
    std::optional<Error> error;
    int status = 200;
  };
  // An entry that is an object but lacks its values is dropped, so the good set beside it leaves
  // 1. An entry that is no object, the 7, refuses the whole reply. A wrong code or missing sets
  // give invalidData, while a code that is absent or not a whole number gives invalidResponse. A
  // failed HTTP status wins over whatever the body says.
  const std::vector<Case> cases = {
      {R"({"code":3000,"ar_sets":[]})", 0, std::nullopt},
      // The platform's answer for a form or page it does not have: told by the status, unread.
      {R"({"code":2892,"message":"No such page"})", std::nullopt, Error(HTTPStatusError{404}), 404},
      {R"({"code":3000,"ar_sets":[]})", std::nullopt, Error(HTTPStatusError{500}), 500},
      {R"({"code":3000,"ar_sets":[)" + good + R"(,{"ar_set_name":"Broken"}]})", 1, std::nullopt},
      {R"({"code":3000})", std::nullopt, Error(FormError::invalidData())},
      {R"({"code":2900,"ar_sets":[]})", std::nullopt, Error(FormError::invalidData())},
      {R"({"code":3000,"ar_sets":[)" + good + R"(,7]})", std::nullopt, Error(FormError::invalidData())},
      {R"({"code":"3000","ar_sets":[]})", std::nullopt, Error(CommonError::networkError(NetworkError::invalidResponse))},
      {R"({"code":3000.5,"ar_sets":[]})", std::nullopt, Error(CommonError::networkError(NetworkError::invalidResponse))},
      {R"({"ar_sets":[]})", std::nullopt, Error(CommonError::networkError(NetworkError::invalidResponse))},
      {R"([])", std::nullopt, Error(ResponseError::invalidJSON)},
  };
  const Form form = arForm(FormAccessType::liveForm);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // The same reply is set for the form and the page route, so a difference in the outcome can
    // only come from the services.
    reply("GET", kFieldBase + "ARsets", c.reply, c.status);
    reply("GET", "/api/v2/W/APP/page/Tour/ARsets", c.reply, c.status);
    const auto formResult = testing::settle(
        ARSetAPIService(FieldAccessPath::field("tour"), form, std::nullopt, std::nullopt, std::nullopt).execute());
    const auto pageResult = testing::settle(PageARSetFetchingAPIService(page, "12,7").execute());
    // Pointers let both results run through the same checks without copying them.
    for (const auto* result : {&formResult, &pageResult}) {
      if (c.sets) {
        ASSERT_TRUE(result->resolve()) << testing::describe(result->error());
        EXPECT_EQ(result->resolve()->size(), *c.sets);
      } else {
        EXPECT_EQ(result->error(), c.error) << testing::describe(result->error());
      }
    }
  }
  // The page service was called last in the loop. It sends the ids just as it was given them and
  // adds the language.
  const auto pageRequest = server->requests().back();
  EXPECT_EQ(testing::queryItems(pageRequest), (QueryList{{"ar_set_ids", "12,7"}, {"om_language", "fr"}}));
}

// Tags are read leniently, the list strictly: a tag without geometry is skipped, but a reply whose
// annotation is missing or not an array is a ParsingError. Render details are optional, and an
// empty object or a string in their place means none, not a failure.
TEST_F(ARAssetServicesTest, DetailsRepliesGiveTagsAndOptionalRenderDetails) {
  // Holds everything a tag needs, so in each case the tags that survive can be told by the title
  // "Seat".
  const std::string tag =
      R"({"title":"Seat","text":"Soft","geometry":{"position":{"x":1,"y":2,"z":3}},"camera":{"position":{"x":4,"y":5,"z":6}}})";
  struct Case {
    std::string reply;
    std::optional<std::size_t> tags;
    bool details = false;
  };
  const std::vector<Case> cases = {
      {R"({"annotation":[]})", 0, false},
      {R"({"annotation":[)" + tag + R"(,{"title":"no geometry"}],"render_details":{}})", 1, false},
      {R"({"annotation":[)" + tag + R"(],"render_details":{"camera_position":{"x":0,"y":1,"z":9}}})", 1, true},
      {R"({"annotation":[)" + tag + R"(],"render_details":"none"})", 1, false},
      {R"({"code":3000})", std::nullopt},
      {R"({"annotation":{"title":"x"}})", std::nullopt},
  };
  RecordARData value;
  value.apiServiceProperties = testing::recordFileProperties();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    reply("GET", "/api/v2/acme/orders/report/All_Orders/42/Photo/ARdetails", c.reply);
    const auto result = testing::settle(ARDetailsAPIService(value).execute());
    // No expected count means the reply must be refused, so the checks on tags are skipped for it.
    if (!c.tags) {
      ASSERT_TRUE(result.error());
      EXPECT_TRUE(result.error()->is<ParsingError>()) << testing::describe(result.error());
      continue;
    }
    ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
    EXPECT_EQ(result.resolve()->tags.size(), *c.tags);
    if (*c.tags == 1) {
      EXPECT_EQ(result.resolve()->tags[0].title, "Seat");
    }
    // The camera position is what decides: {} gives no details, and a position of 0, 1, 9 gives
    // them.
    EXPECT_EQ(result.resolve()->modelDetails.has_value(), c.details);
    if (c.details) {
      EXPECT_EQ(result.resolve()->modelDetails->cameraPosition, (ARPosition{0, 1, 9}));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Report-side requests

TEST_F(ARAssetServicesTest, ReportRequestsFollowWhereTheRecordSits) {
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
  const std::string linkedView = testing::kRecordFileLinkedView;
  const std::string blockInfo = testing::kRecordFileBlockInfo;
  // The variants differ from the plain properties in one respect each: a road of parent records, a
  // block with a base record, a block without one, and finally road and block together.
  auto withRoad = testing::recordFileProperties();
  withRoad.hierarchy = testing::recordFileRoad();
  auto withBlock = testing::recordFileProperties();
  withBlock.datablock = testing::recordFileBlock();
  withBlock.baseRecordID = "b1";
  auto blockWithoutBase = testing::recordFileProperties();
  blockWithoutBase.datablock = testing::recordFileBlock();
  auto everything = withBlock;
  everything.hierarchy = testing::recordFileRoad();
  auto hostileRecord = testing::recordFileProperties();
  // Slashes, dots and a question mark in a record id must not change which resource is asked for.
  hostileRecord.recordID = "42/../../x?y=1";
  struct Case {
    const char* name;
    FileDownloadAPIServiceProperties properties;
    std::optional<std::string> relatedRecord;
    std::string path;  // without the tail
    QueryList query;   // before "relatedRecId", "filepath" and the language item
  };
  // A related road moves the path to the parent, Parents/p9. A block moves it to its base record
  // b1, and without a base record the block changes nothing. With both, the path follows the road,
  // yet recLinkID stays the block's b1 and is not added again for p9. The last record id stays one
  // segment, its slashes written as %2F and its question mark as %3F.
  const std::vector<Case> cases = {
      {"plain", testing::recordFileProperties(), std::nullopt, "/api/v2/acme/orders/report/All_Orders/42/Photo/", {}},
      {"related road", withRoad, std::nullopt, "/api/v2/acme/orders/report/Parents/p9/Photo/",
       {{"linkedviewinfo", linkedView}, {"recLinkID", "p9"}}},
      {"block with base record", withBlock, "rr", "/api/v2/acme/orders/report/All_Orders/b1/Photo/",
       {{"relatedblockinfo", blockInfo}, {"recLinkID", "b1"}}},
      {"block without base record", blockWithoutBase, std::nullopt,
       "/api/v2/acme/orders/report/All_Orders/42/Photo/", {}},
      {"recLinkID once", everything, std::nullopt, "/api/v2/acme/orders/report/Parents/p9/Photo/",
       {{"relatedblockinfo", blockInfo}, {"recLinkID", "b1"}, {"linkedviewinfo", linkedView}}},
      {"record id as one segment", hostileRecord, std::nullopt,
       "/api/v2/acme/orders/report/All_Orders/42%2F..%2F..%2Fx%3Fy=1/Photo/", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordARData value;
    // The thumbnail key is the same in every case, yet the checks below hold only if each case
    // sends a request of its own.
    value.thumbnailKey = "thumb-key";
    value.modelKey = std::string("model-") + c.name;
    value.relatedRecordID = c.relatedRecord;
    value.apiServiceProperties = c.properties;
    QueryList base = c.query;
    if (c.relatedRecord) base.emplace_back("relatedRecId", *c.relatedRecord);
    // Compares the raw target up to the "?", not a decoded path, so that the escapes in the record
    // id are seen as sent.
    const auto expect = [&](const std::string& tail, std::optional<std::string> filepath) {
      const auto request = server->requests().back();
      EXPECT_EQ(request.target.substr(0, request.target.find('?')), c.path + tail);
      QueryList query = base;
      if (filepath) query.emplace_back("filepath", *filepath);
      query.emplace_back("om_language", "fr");
      EXPECT_EQ(testing::queryItems(request), query);
    };
    server->on("GET", c.path + "ARdownload", Reply::text(200, "png"));
    server->on("GET", c.path + "ARdetails", Reply::json(200, R"({"annotation":[]})"));
    // A thumbnail is returned as it arrives, so no unpacker is passed.
    EXPECT_EQ(testing::await(ARDownloadAPIService(value, ARDownloadAPIService::Mode::thumbnail, nullptr).execute()),
              testing::dataOf("png"));
    expect("ARdownload", value.thumbnailKey);
    // The reply "png" is not an archive, so the model call has to fail. That does not matter here,
    // as its request has already been sent and can be checked.
    testing::awaitError(ARDownloadAPIService(value, ARDownloadAPIService::Mode::model, unpacker).execute());
    expect("ARdownload", value.modelKey);
    testing::await(ARDetailsAPIService(value).execute());
    expect("ARdetails", std::nullopt);
  }
  RecordARData dotted;
  dotted.apiServiceProperties = testing::recordFileProperties();
  // Escaping cannot turn ".." into an ordinary segment, because dots are left as they are in a
  // URL. The id is refused before anything is sent.
  dotted.apiServiceProperties.recordID = "..";
  const std::size_t before = sent();
  EXPECT_EQ(testing::awaitError(ARDetailsAPIService(dotted).execute()), Error(RequestError::invalidURL));
  EXPECT_EQ(sent(), before);
}

// ---------------------------------------------------------------------------------------------
// Models from their own file URL

TEST_F(ARAssetServicesTest, AModelFileURLGetsTheFileStoreHeaderAndTheTokenOnlyOnThePlatformOverHTTPS) {
  struct Case {
    const char* url;
    bool token;
  };
  // The host is compared whole and without regard to case: PLATFORM.test matches, while
  // platform.test.elsewhere.test merely begins with the right name. Plain http gets no token even
  // on the platform's host. Port 443 is the default of https and matches an unwritten port; 8443
  // and 444 do not.
  const std::vector<Case> cases = {
      {"https://platform.test/files/m1.zip", true},
      {"https://PLATFORM.test/files/m2.zip?v=1", true},
      {"https://export.mintara.example/files/m3.zip", true},
      {"http://platform.test/files/m4.zip", false},
      {"https://cdn.elsewhere.test/files/m5.zip", false},
      {"https://platform.test.elsewhere.test/files/m6.zip", false},
      // An origin is its scheme, host and port; a port not written is the scheme's own.
      {"https://platform.test:443/files/m7.zip", true},
      {"https://platform.test:8443/files/m8.zip", false},
      {"https://export.mintara.example:8443/files/m9.zip", false},
      {"https://app.mintara.example:444/files/m10.zip", false},
      {"https://app.mintara.example/files/m11.zip", true},
  };
  const std::string scene = zipOf({ZipEntry::file("scene.glb", "SCENE")});
  // The URLs lead to several hosts and paths, so one handler answers them all with the same
  // archive.
  server->onAnyRequest([scene](const testing::CannedRequest&) { return testing::CannedReply(Reply::text(200, scene)); });
  const Form form = arForm(FormAccessType::editForm);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ARModel model = lobbySet().models[0];
    model.modelFileURL = c.url;
    // A cached model is answered without a request, so each case gets a path of its own, from
    // model-1 to model-11.
    model.modelPath = "model-" + std::to_string(++n);
    EXPECT_EQ(testing::await(ARModelAssetDownloadAPIService(FieldAccessPath::field("tour"), model, form, "42", "R",
                                                            std::nullopt, unpacker)
                                 .execute()),
              testing::dataOf("SCENE"));
    const auto request = server->requests().back();
    // The URL must go out exactly as the model gives it, with its own query and no language item
    // added.
    EXPECT_EQ(request.url, c.url);
    EXPECT_EQ(headerOf(request, "Authorization").has_value(), c.token);
    // If the header is missing, "null" parses to a JSON null and the comparison below fails with a
    // readable message instead of an exception. Unlike the token, this header is expected for
    // every URL, including those on other hosts.
    const JSON extra = JSON::parse(headerOf(request, "x-nimbra-extra").value_or("null"));
    EXPECT_EQ(extra, (JSON{{"module", "forms"},
                           {"applinkname", "APP"},
                           {"formlinkname", "FORM"},
                           {"fieldlinkname", "tour"},
                           {"sharedBy", "W"}}));
    EXPECT_FALSE(headerOf(request, "environment"));
    EXPECT_EQ(request.url.find("om_language"), std::string::npos);
  }
}

// For a field inside a subform the header names the subform "items", not the field "scan". The
// environment appears only once it is known, which is why the host's is set after the first
// checks.
TEST_F(ARAssetServicesTest, TheFileStoreHeaderNamesTheSubformAndAKnownEnvironment) {
  const Form form = arForm(FormAccessType::liveForm);
  EXPECT_EQ(JSON::parse(ARModelAssetDownloadAPIService::nimbraParamsString(
                form, FieldAccessPath::subFormField("items", "row-1", "scan")))["fieldlinkname"],
            "items");
  EXPECT_EQ(JSON::parse(PageARModelAssetFetchingAPIService::nimbraParamsString(*page)),
            (JSON{{"module", "pages"}, {"applinkname", "APP"}, {"pagelinkname", "Tour"}, {"sharedBy", "W"}}));
  host->setEnvironment(Environment::development);
  EXPECT_EQ(JSON::parse(ARModelAssetDownloadAPIService::nimbraParamsString(form, FieldAccessPath::field("tour")))
                ["environment"],
            "development");
  EXPECT_EQ(JSON::parse(PageARModelAssetFetchingAPIService::nimbraParamsString(*page))["environment"], "development");
  // The page's own environment, stage, wins over the host's, which is still development here.
  const PageInfo staged("W", "APP", "Tour", std::nullopt, EnvironmentInfo{Environment::stage, std::nullopt});
  EXPECT_EQ(JSON::parse(PageARModelAssetFetchingAPIService::nimbraParamsString(staged))["environment"], "stage");
}

// Covers other schemes, a path without scheme or host, an empty host, and text that is no URL.
// Forms and pages refuse them with the same error, and the token is not even asked for, so the
// refusal comes before the request is prepared.
TEST_F(ARAssetServicesTest, AFileURLOfAnotherSchemeOrWithoutAHostSendsNothing) {
  const Form form = arForm(FormAccessType::liveForm);
  for (const char* url : {"file:///etc/passwd", "ftp://platform.test/m.zip", "/files/m.zip", "https:///m.zip",
                          "not a url"}) {
    SCOPED_TRACE(url);
    ARModel model = lobbySet().models[0];
    model.modelFileURL = url;
    model.modelPath = "refused";
    const auto invalid = Error(CommonError::responseError(ResponseError::invalidURL));
    EXPECT_EQ(testing::awaitError(ARModelAssetDownloadAPIService(FieldAccessPath::field("tour"), model, form,
                                                                 std::nullopt, std::nullopt, std::nullopt, unpacker)
                                      .execute()),
              invalid);
    EXPECT_EQ(testing::awaitError(PageARModelAssetFetchingAPIService(page, "refused", url, unpacker).execute()),
              invalid);
  }
  EXPECT_EQ(sent(), 0u);
  EXPECT_EQ(host->tokenRequests(), 0);
}

// An empty file URL selects the page's own download route, which takes the model path as filepath
// and the language, and carries no file store header. The second call gives a URL that would lead
// elsewhere, but the model path is already in the cache, so the count stays at 1.
TEST_F(ARAssetServicesTest, APageModelWithoutAFileURLGoesThroughThePage) {
  server->on("GET", "/api/v2/W/APP/page/Tour/ARdownload", Reply::text(200, zipOf({ZipEntry::file("scene.glb", "S")})));
  EXPECT_EQ(testing::await(PageARModelAssetFetchingAPIService(page, "models/s.zip", "", unpacker).execute()),
            testing::dataOf("S"));
  EXPECT_EQ(testing::queryItems(onlyRequest()), (QueryList{{"filepath", "models/s.zip"}, {"om_language", "fr"}}));
  EXPECT_FALSE(onlyRequest().header("x-nimbra-extra"));
  // Cached now, whether or not a file URL is given.
  EXPECT_EQ(testing::await(
                PageARModelAssetFetchingAPIService(page, "models/s.zip", "https://platform.test/x.zip", unpacker)
                    .execute()),
            testing::dataOf("S"));
  EXPECT_EQ(sent(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Caches

TEST_F(ARAssetServicesTest, CachedMarkersSendNothingAndOneMissingMarkerFetchesTheArchiveAgain) {
  const Form form = arForm(FormAccessType::liveForm);
  const auto path = FieldAccessPath::field("tour");
  // Builds a new service for each call, so whatever is remembered between calls is in the shared
  // cache.
  const auto markers = [&] {
    return testing::settle(
        ARMarkerDownloadAPIService(path, form, std::nullopt, std::nullopt, std::nullopt, unpacker).execute());
  };
  server->on("GET", kFieldBase + "ARmarkers", Reply::text(200, lobbyMarkers()));
  const auto first = markers();
  ASSERT_TRUE(first.resolve()) << testing::describe(first.error());
  EXPECT_EQ(first.resolve()->at("b.png"), testing::dataOf("B"));
  EXPECT_EQ(markers().resolve(), first.resolve());
  EXPECT_EQ(sent(), 1u);

  // Changes the folder behind the cache's back in two ways: a marker the set needs goes missing,
  // and a file it does not name appears. The first must cause a new download, and the second must
  // be gone after it.
  const auto folder = ARCacher::shared()->arCachePathURL() / "Lobby" / "Chair";
  testing::writeText(folder / "stale.png", "old");
  std::filesystem::remove(folder / "a.png");
  EXPECT_EQ(markers().resolve(), first.resolve());
  EXPECT_EQ(sent(), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder / "stale.png")) << "the other markers are flushed";
}

// The page service is given ids and sets separately: the ids go into the request, and the sets
// name the markers to look for. The second call finds both files and sends nothing, so the count
// stays at 1.
TEST_F(ARAssetServicesTest, PageMarkersAreAskedWithTheGivenIdsAndThenAnsweredFromTheCache) {
  server->on("GET", "/api/v2/W/APP/page/Tour/ARmarkers", Reply::text(200, lobbyMarkers()));
  const auto markers = [&] {
    return testing::settle(PageARMarkerFetchingAPIService(page, "12", {lobbySet()}, unpacker).execute());
  };
  const auto first = markers();
  ASSERT_TRUE(first.resolve()) << testing::describe(first.error());
  EXPECT_EQ(first.resolve()->size(), 2u);
  EXPECT_EQ(testing::queryItems(onlyRequest()), (QueryList{{"ar_set_ids", "12"}, {"om_language", "fr"}}));
  EXPECT_EQ(markers().resolve(), first.resolve());
  EXPECT_EQ(sent(), 1u);
}

TEST_F(ARAssetServicesTest, ASecondModelRequestForARecordSendsNothing) {
  RecordARData value;
  // The key is itself a URL, but a record's model is still asked for through the report route; the
  // reply is set up there and nowhere else.
  value.modelKey = "https://platform.test/files/chair.glb";
  value.apiServiceProperties = testing::recordFileProperties();
  server->on("GET", "/api/v2/acme/orders/report/All_Orders/42/Photo/ARdownload",
             Reply::text(200, zipOf({ZipEntry::file("scene.glb", "CHAIR")})));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(testing::await(ARDownloadAPIService(value, ARDownloadAPIService::Mode::model, unpacker).execute()),
              testing::dataOf("CHAIR"));
  }
  EXPECT_EQ(sent(), 1u);
  // Released before the archive came: nothing can unpack it.
  value.modelKey = "another";
  auto released = std::make_shared<DefaultARCacherDelegate>();
  ARDownloadAPIService service(value, ARDownloadAPIService::Mode::model, released);
  // The service does not keep its unpacker alive. Dropping the last reference before execute
  // leaves it with none when the archive arrives.
  released.reset();
  EXPECT_EQ(testing::awaitError(service.execute()), Error(ARCacheError{ARCacheError::Case::noUnpacker, ""}));
}

// Keys can look like paths, so the file's name must not follow them. The test first fails a key,
// then stores several, and then searches the whole test directory for where the data went.
TEST_F(ARAssetServicesTest, ThumbnailsAreKeptByDigestInsideTheirFolderAndErrorsAreNotKept) {
  const Form form = arForm(FormAccessType::liveForm);
  const auto folder = Cacher::shared()->destination() / "ARThumbnails";
  const auto thumbnail = [&](const std::string& key) {
    return testing::settle(
        ARFileDownloadAPIService(FieldAccessPath::field("tour"), key, form, std::nullopt, std::nullopt, std::nullopt)
            .execute());
  };
  // Two calls with one key must send two requests; had the error page been stored, the second
  // would have returned it as a thumbnail.
  server->on("GET", kFieldBase + "ARdownload", Reply::text(500, "<html>error</html>"));
  EXPECT_EQ(thumbnail("t.png").error(), Error(HTTPStatusError{500}));
  EXPECT_EQ(thumbnail("t.png").error(), Error(HTTPStatusError{500})) << "the error page was not kept";
  EXPECT_EQ(sent(), 2u);

  server->on("GET", kFieldBase + "ARdownload", Reply::text(200, "IMG"));
  // "t.png" is used again after its two failures and must now be fetched like a key never seen
  // before. The other keys climb out of the folder, are absolute, or name a subfolder.
  for (const std::string key : {"../../x", "/etc/passwd", "a/b", "t.png"}) {
    SCOPED_TRACE(key);
    const std::size_t before = sent();
    EXPECT_EQ(thumbnail(key).resolve(), testing::dataOf("IMG"));
    EXPECT_EQ(thumbnail(key).resolve(), testing::dataOf("IMG"));
    EXPECT_EQ(sent(), before + 1) << "the second call reads the kept file";
    // The parent must be the folder itself, not merely something below it, so a key with a slash
    // makes no subfolder.
    EXPECT_EQ(ARCacher::shared()->thumbnailFile(key).parent_path(), folder);
    EXPECT_TRUE(std::filesystem::is_regular_file(ARCacher::shared()->thumbnailFile(key)));
  }
  std::size_t files = 0;
  // Walks everything below the test's root, so a copy written outside the folder would be found as
  // well. Four keys must give exactly four files, which also shows that no two keys share one.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
    if (entry.is_regular_file() && testing::readText(entry.path()) == "IMG") {
      ++files;
      EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    }
  }
  EXPECT_EQ(files, 4u);

  // One store: what the cache keeps under a key is what the download answers.
  ARCacher::shared()->saveThumbnailData(testing::dataOf("KEPT"), "kept.png");
  // Taken after the direct save, so an unchanged count proves that the download read what the
  // cache had stored.
  const std::size_t before = sent();
  EXPECT_EQ(thumbnail("kept.png").resolve(), testing::dataOf("KEPT"));
  EXPECT_EQ(sent(), before);
}

TEST_F(ARAssetServicesTest, AMarkerDownloadFlushesInItsStoresTurnAfterTheStoresBeforeIt) {
  // A store of the same model, asked for first, is still unpacking when the download arrives: the
  // download's flush waits for it, so the outcome is that of the two one after the other.
  ARSet older = lobbySet();
  // Shares a.png with the download and adds old.png, so the result shows both which content came
  // last and whether the flush ran.
  older.models[0].markerFilePaths = {"a.png", "old.png"};
  auto delegate = std::make_shared<testing::HeldProgressDelegate>();
  // The future is taken before the store starts, since the delegate fulfils it while unpacking.
  auto held = delegate->held.get_future();
  auto first = ARCacher::shared()->saveMarkers(
      testing::zipArchive({ZipEntry::file("Lobby/Chair/a.png", "A0"), ZipEntry::file("Lobby/Chair/old.png", "O")}),
      {older}, delegate);
  // From here on the first store is known to be in the middle of its work; without this wait the
  // download might get ahead of it, and the test would prove nothing.
  ASSERT_EQ(held.wait_for(testing::kSettleTimeout), std::future_status::ready);
  auto progress = held.get();

  server->on("GET", kFieldBase + "ARmarkers", Reply::text(200, lobbyMarkers()));
  auto download = ARMarkerDownloadAPIService(FieldAccessPath::field("tour"), arForm(FormAccessType::liveForm),
                                             std::nullopt, std::nullopt, std::nullopt, unpacker)
                      .execute();
  // The request has reached the server, so a download that is still pending is waiting for its
  // turn to store, not for its reply to be asked for.
  ASSERT_TRUE(server->waitForRequests(1));
  EXPECT_TRUE(download.isPending()) << "stored after the store asked for before it";

  // Lets the held store go on. It is settled first, so its files are in place before the
  // download's result is examined.
  progress(1.0);
  const auto placed = testing::settle(first);
  ASSERT_TRUE(placed.isSuccess()) << testing::describe(placed.error());
  const auto markers = testing::settle(download);
  ASSERT_TRUE(markers.isSuccess()) << testing::describe(markers.error());
  // "A" and not "A0": the later store's content replaces that of the earlier one.
  EXPECT_EQ(markers.resolve()->at("a.png"), testing::dataOf("A"));
  const auto folder = ARCacher::shared()->arCachePathURL() / "Lobby" / "Chair";
  EXPECT_EQ(testing::readText(folder / "a.png"), "A");
  EXPECT_EQ(testing::readText(folder / "b.png"), "B");
  EXPECT_FALSE(std::filesystem::exists(folder / "old.png")) << "flushed after the first store placed it";
}

}  // namespace
}  // namespace omcore
