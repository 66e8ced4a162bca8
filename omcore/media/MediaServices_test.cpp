// The upload and download services against the canned session: the requests they build and how
// they read the replies. What travels over the wire (the body byte for byte, progress) is in
// MediaEndToEnd_test.cpp.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/media/MediaDownloadAPIServiceV2.h"
#include "omcore/media/MediaUploadAPIServiceV2.h"
#include "omcore/platform/Reachability.h"
#include "testing/MultipartReader.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;
using testing::ServiceTest;
using testing::settle;

// The address of field "pic" in the form that mediaUploadForm builds: workspace, app, form and
// field names in that order. Changing a name there means changing it here as well.
const std::string kUploadPath = "/api/v2/W/APP/form/FORM/pic/uploadfile";
// Carries what readReply insists on, the code 3000 and a "filepath" inside "data". The "filetype"
// is optional and here makes the result an image.
const std::string kOkReply = R"({"code":3000,"data":{"filepath":"/d/x.png","filetype":"image/png"}})";

// The form has no fields. An upload takes its address from the names and its query from the access
// mode, so "pic" need not exist in the form for these tests.
Form mediaUploadForm(FormAccessType mode) {
  Form form("W", "APP", "FORM", {});
  form.formType = mode;
  return form;
}

// Both the expected items and the service under test get their configuration from this function,
// so the two sides agree whatever values stand here.
LookUpAPIConfiguration mediaLookup() {
  return LookUpAPIConfiguration("app", "app", "form", FormAccessType::lookupForm,
                                FormInfo("parent", "Parent", "app", "owner", std::nullopt, std::nullopt),
                                FieldAccessPath::field("lookup"), std::nullopt, "uuid",
                                LookUpAPIConfiguration::FieldInfo{true}, {}, std::nullopt);
}

// Uploads the three bytes "abc" from memory, with an empty delegate, so progress is reported to
// nobody. The constructor builds the whole request, which is why the tests can pass a temporary
// form.
MediaUploadAPIServiceV2 uploadService(const Form& form, FieldAccessPath path, std::string fileName,
                                      std::optional<JSONDictionary> annotation = std::nullopt,
                                      std::optional<std::string> view = std::nullopt,
                                      std::optional<std::string> record = std::nullopt,
                                      std::optional<LookUpAPIConfiguration> lookup = std::nullopt) {
  return MediaUploadAPIServiceV2(form.component(), form.formType, std::move(path), dataFromString("abc"),
                                 std::move(fileName), std::move(annotation), std::move(view), std::move(record),
                                 lookup, {});
}

// The error expected both for an upload reply that cannot be read and for a drawing that is no
// JSON. Tests compare it with ==, so the text counts too.
Error parsingFailure() { return Error(FormError::parsingError("An error occurred.")); }

// Checks that one request more than `before` reached the session, with `method`, `target` and the
// query `query` followed by the language items of the tests' host.
void expectOneMoreRequest(const testing::CannedSession& session, std::size_t before, const std::string& method,
                          const std::string& target, QueryList query) {
  // A failed ASSERT leaves only this helper, not the calling test. It has to come before back(),
  // which is undefined on an empty list.
  ASSERT_EQ(session.requestCount(), before + 1);
  const auto request = session.requests().back();
  EXPECT_EQ(request.method, method);
  EXPECT_EQ(request.path, target);
  // The language items come last, after the lookup items too. The lists are compared in order, so
  // a correct set of items in another order fails.
  query.emplace_back("om_language", "fr");
  query.emplace_back("om_locale", "de");
  EXPECT_EQ(testing::queryItems(request), query);
}

class MediaServiceTest : public ServiceTest {
 protected:
  // The base is set up first, so that the language chosen here is the one that holds. "fr" differs
  // from the locale "de", so a request that swapped the two items would be noticed.
  void SetUp() override {
    ServiceTest::SetUp();
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  }
};

// ---------------------------------------------------------------------------------------------
// Upload: the request

class MediaUploadTest : public MediaServiceTest {};

// Checks the whole query for each access mode. Its order is fixed: the mode's number, the two
// annotation items, the view and record items of the mode, the lookup items, then the language
// items.
TEST_F(MediaUploadTest, TheQueryFollowsTheAccessMode) {
  const JSONDictionary annotation(JSON{{"lines", JSON::array({1, 2})}});
  // The expected text is {"lines":[1,2]}, written by the same dump() call the service uses, so
  // both have the same compact spacing and key order.
  const std::string annotationText = annotation.jsonDict().dump();
  QueryList lookupItems;
  // The expected items come from the same builder, with the same second argument, as in
  // uploadRequest. The test therefore proves that they are sent and where they stand, not that
  // their content is right.
  const Parameters lookupParameters = LookupParameterBuilder::getParameters(mediaLookup(), false);
  for (const auto& item : lookupParameters.queryItems()) {
    // A QueryList holds pairs of plain strings, so an item without a value has no place in it and
    // is passed over.
    if (item.value) lookupItems.emplace_back(item.name, *item.value);
  }
  struct Case {
    FormAccessType mode;
    std::optional<std::string> view;
    std::optional<std::string> record;
    bool withLookup;
    QueryList expected;  // before the lookup items and the language items
  };
  // Each case passes the annotation, so these two items are expected in all modes, between the
  // mode's number and whatever the mode adds.
  const QueryList annotated = {{"annotatejson", annotationText}, {"fieldname", "pic"}};
  // Puts one expected list together. For example, with("2", {{"viewLinkName", "R"}}) gives
  // formAccessType=2, annotatejson, fieldname=pic and viewLinkName=R, in that order.
  const auto with = [&](std::string mode, QueryList rest) {
    QueryList items{{"formAccessType", std::move(mode)}};
    items.insert(items.end(), annotated.begin(), annotated.end());
    items.insert(items.end(), rest.begin(), rest.end());
    return items;
  };
  // Most rows pass a view and a record even where the mode ignores them: liveForm sends neither,
  // bulkEditForm drops the record. An absent value leaves its item out rather than sending it
  // empty. The unknownForm row shows that the lookup items depend on the configuration being
  // given, not on the mode.
  const std::vector<Case> cases = {
      {FormAccessType::liveForm, "R", "42", false, with("1", {})},
      {FormAccessType::viewAddForm, "R", "42", false, with("2", {{"viewLinkName", "R"}})},
      {FormAccessType::viewAddForm, std::nullopt, std::nullopt, false, with("2", {})},
      {FormAccessType::editForm, "R", "42", false, with("3", {{"viewLinkName", "R"}, {"ID", "42"}})},
      {FormAccessType::editForm, std::nullopt, "42", false, with("3", {{"ID", "42"}})},
      {FormAccessType::bulkEditForm, "R", "42", false, with("4", {{"viewLinkName", "R"}})},
      {FormAccessType::lookupForm, "R", "42", true, with("5", {})},
      {FormAccessType::unknownForm, std::nullopt, std::nullopt, true, with("0", {})},
  };
  server->on("POST", kUploadPath, Reply::json(200, kOkReply));
  for (const auto& c : cases) {
    SCOPED_TRACE(rawValue(c.mode));
    QueryList expected = c.expected;
    // Lookup items follow everything the mode adds, because the service appends them after its
    // switch over the modes.
    if (c.withLookup) expected.insert(expected.end(), lookupItems.begin(), lookupItems.end());
    // The session counts requests over the whole test, so each pass takes its own starting count.
    const auto before = server->requestCount();
    const auto service = uploadService(mediaUploadForm(c.mode), FieldAccessPath::field("pic"), "p.png", annotation,
                                       c.view, c.record,
                                       c.withLookup ? std::optional(mediaLookup()) : std::nullopt);
    const auto result = settle(service.execute());
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    expectOneMoreRequest(*server, before, "POST", kUploadPath, expected);
  }
}

TEST_F(MediaUploadTest, WithoutAnnotationsNoAnnotationItemsAndASubformFieldIsNamedWithItsSubform) {
  // The target is part of the case because the kind of path changes the address as well as the
  // query.
  struct Case {
    FieldAccessPath path;
    std::optional<JSONDictionary> annotation;
    std::string target;
    QueryList expected;
  };
  // An absent annotation sends no items, while an empty dictionary is still an annotation and
  // sends "{}". The row id "row-7" shows up neither in the address nor in the query; the field is
  // known as "items.pic" in both. A composite path leaves the field's place empty, hence the two
  // slashes.
  const std::vector<Case> cases = {
      {FieldAccessPath::field("pic"), std::nullopt, kUploadPath, {{"formAccessType", "1"}}},
      // Text that is not UTF-8: no JSON text can be written, so neither item.
      {FieldAccessPath::field("pic"), JSONDictionary(JSON{{"k", "\xff"}}), kUploadPath, {{"formAccessType", "1"}}},
      {FieldAccessPath::subFormField("items", "row-7", "pic"), JSONDictionary(),
       "/api/v2/W/APP/form/FORM/items.pic/uploadfile",
       {{"formAccessType", "1"}, {"annotatejson", "{}"}, {"fieldname", "items.pic"}}},
      {FieldAccessPath::compositeField("name", "first"), std::nullopt, "/api/v2/W/APP/form/FORM//uploadfile",
       {{"formAccessType", "1"}}},
  };
  // Answers whatever the address, so that a wrong path is reported by the comparison in
  // expectOneMoreRequest and not as a request without a reply.
  server->onAnyRequest([](const testing::RecordedRequest&) { return Reply::json(200, kOkReply); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto before = server->requestCount();
    ASSERT_TRUE(settle(uploadService(mediaUploadForm(FormAccessType::liveForm), c.path, "p.png", c.annotation)
                           .execute())
                    .isSuccess());
    expectOneMoreRequest(*server, before, "POST", c.target, c.expected);
  }
}

// In a URL the segments "." and ".." mean the current and the parent level, so a name like that
// would make the request point at a different address. The service must refuse it before sending.
TEST_F(MediaUploadTest, ANameThatIsADotOrTwoSendsNothing) {
  // One row for each place a name can take: workspace, app, form, field and subform. Joined in the
  // manner of "items.pic", the last row would read "...pic", which is no dot segment, yet it must
  // fail too, so the subform's name counts on its own.
  const std::vector<std::pair<Form, FieldAccessPath>> cases = {
      {Form("..", "APP", "FORM", {}), FieldAccessPath::field("pic")},
      {Form("W", ".", "FORM", {}), FieldAccessPath::field("pic")},
      {Form("W", "APP", "..", {}), FieldAccessPath::field("pic")},
      {Form("W", "APP", "FORM", {}), FieldAccessPath::field(".")},
      {Form("W", "APP", "FORM", {}), FieldAccessPath::subFormField("..", "r", "pic")},
  };
  for (const auto& [form, path] : cases) {
    const auto result = settle(uploadService(form, path, "p.png").execute());
    EXPECT_EQ(result.error(), std::optional(Error(RequestError::invalidURL)));
  }
  // Checked once after the loop: a count of zero covers all the rows together.
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(MediaUploadTest, TheBodyNamesTheFileAndTheTypeOfItsExtension) {
  struct Case {
    std::string fileName;
    std::string type;
  };
  // The last non-empty piece between dots decides, whatever its case. "report.final.pdf" gives
  // "pdf", "clip.pdf." steps back over the closing dot to "pdf", and "README" is itself taken as
  // the extension and not found. The name "..." has no piece at all.
  const std::vector<Case> cases = {
      {"photo.jpg", "image/jpeg"},
      {"PHOTO.JPG", "image/jpeg"},
      {"report.final.pdf", "application/pdf"},
      {"archive.", "application/octet-stream"},  // "archive" is the extension
      {"clip.pdf.", "application/pdf"},
      {"README", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"...", "application/octet-stream"},
      {"a\"b\r\n.png", "image/png"},
      {"voice.m4a", "audio/mp4"},
      {"movie.mov", "video/quicktime"},
      {"notes.xyz", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    // The type is checked twice, here from the function and below from the part's header, so a
    // body that used another type than mimeType gives would fail.
    EXPECT_EQ(MediaUploadAPIServiceV2::mimeType(c.fileName), c.type);
    const auto service = uploadService(mediaUploadForm(FormAccessType::liveForm), FieldAccessPath::field("pic"),
                                       c.fileName);
    const MultipartFormData multipart = service.multipartBody();
    // For data held in memory, the boundary is expected to be the class constant. The body is
    // parsed with the boundary it reports, so the two must belong together.
    EXPECT_EQ(multipart.boundary, MediaUploadAPIServiceV2::boundary);
    const auto parts = testing::parseMultipart(stringFromData(multipart.body), multipart.boundary);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    const auto& part = (*parts)[0];
    // Exactly two lines, with the file name in the first. A CR LF taken over unescaped from a name
    // would split that line and raise the count.
    ASSERT_EQ(part.headerLines.size(), 2u);
    EXPECT_EQ(part.header("Content-Type"), c.type);
    const auto name = testing::fileNameParameter(part.headerLines[0]);
    ASSERT_TRUE(name);
    // Nothing may follow the closing quote of the file name. A quote that ended the name early
    // would leave the remainder here.
    EXPECT_EQ(name->rest, "");
    // Decoding must give back the name unchanged, so the escaping loses nothing, for the empty
    // name and the one with a quote and line break as well.
    EXPECT_EQ(testing::multipartFileNameDecoded(name->quoted), c.fileName);
    EXPECT_EQ(part.content, "abc");
  }
  // The name holding a quote and CR LF adds no header line and no part: it is escaped.
  EXPECT_NE(stringFromData(uploadService(mediaUploadForm(FormAccessType::liveForm), FieldAccessPath::field("pic"),
                                         "a\"b\r\n.png")
                               .multipartBody()
                               .body)
                .find("filename=\"a%22b%0D%0A.png\"\r\n"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Upload: the reply

TEST(MediaUploadReply, ReadsTheStoredPathAndTheKindOfFile) {
  using Type = FileUploadResponse::FileType;
  // The response is optional because readReply reports failure by throwing, not by a value. An
  // empty one means that the call must throw.
  struct Case {
    std::string body;
    std::optional<FileUploadResponse> expected;  // none: "An error occurred."
  };
  // The kind comes from "filetype" alone, never from the ending of the path: "/d/x" with
  // "application/pdf" is a PDF. A missing, numeric or unknown type still succeeds as others. The
  // code may be the text "3000" and the path the number 12, which is read as "12". A wrong code, a
  // missing code or path, a "data" that is no object, and a body that is no JSON object all fail.
  const std::vector<Case> cases = {
      {kOkReply, FileUploadResponse{1, "/d/x.png", Type::image}},
      {R"({"code":3000,"data":{"filepath":"/d/x.bin"}})", FileUploadResponse{1, "/d/x.bin", Type::others}},
      {R"({"code":3000,"data":{"filepath":"/d/x","filetype":"application/pdf"}})", FileUploadResponse{1, "/d/x", Type::pdf}},
      {R"({"code":3000,"data":{"filepath":"/d/x","filetype":"video/mp4"}})", FileUploadResponse{1, "/d/x", Type::others}},
      {R"({"code":3000,"data":{"filepath":"/d/x","filetype":"image"}})", FileUploadResponse{1, "/d/x", Type::image}},
      {R"({"code":3000,"data":{"filepath":"/d/x","filetype":"pdf"}})", FileUploadResponse{1, "/d/x", Type::pdf}},
      {R"({"code":3000,"data":{"filepath":"/d/x","filetype":7}})", FileUploadResponse{1, "/d/x", Type::others}},
      {R"({"code":"3000","data":{"filepath":"/d/y"}})", FileUploadResponse{1, "/d/y", Type::others}},
      {R"({"code":3000,"data":{"filepath":12}})", FileUploadResponse{1, "12", Type::others}},
      {R"({"code":2900,"data":{"filepath":"/d/x.png"},"message":"Too large"})", std::nullopt},
      {R"({"code":3000})", std::nullopt},
      {R"({"code":3000,"data":[]})", std::nullopt},
      {R"({"code":3000,"data":{}})", std::nullopt},
      {R"({"data":{"filepath":"/d/x"}})", std::nullopt},
      {R"([{"code":3000}])", std::nullopt},
      {"<html>Bad gateway</html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      const auto response = MediaUploadAPIServiceV2::readReply(dataFromString(c.body));
      // Stops a case that should have thrown, before the next line dereferences an empty optional.
      ASSERT_TRUE(c.expected) << "read as " << response.fileName;
      EXPECT_EQ(response, *c.expected);
    } catch (const Error& error) {
      // Reached when readReply throws. A case that expected a response fails here and shows the
      // error it got instead.
      EXPECT_FALSE(c.expected) << error.description();
      // One and the same error for all causes. The server's "Too large" must not appear in it.
      EXPECT_EQ(error, parsingFailure());
    }
  }
}

TEST_F(MediaUploadTest, AReplyThatIsNoUploadFailsAndTransportErrorsComeAsTheyAre) {
  struct Case {
    Reply reply;
    Error expected;
  };
  // The first two replies reach the reader and fail there. The last two show errors that the layer
  // below finds first: readReply would turn code 4590 into a parsing error, but the caller gets
  // inPublishMode.
  const std::vector<Case> cases = {
      {Reply::json(200, R"({"code":2900,"message":"Too large"})"), parsingFailure()},
      {Reply::text(500, "<html>down</html>"), parsingFailure()},
      {Reply::json(400, "{}"), Error(CommonError::networkError(NetworkError::emptyResponse))},
      {Reply::json(200, R"({"code":4590})"), Error(EnvironmentError::inPublishMode)},
  };
  for (const auto& c : cases) {
    // Each pass registers a reply for the same method and path, and the test relies on the newest
    // one being used.
    server->on("POST", kUploadPath, c.reply);
    const auto result = settle(uploadService(mediaUploadForm(FormAccessType::liveForm), FieldAccessPath::field("pic"),
                                             "p.png")
                                   .execute());
    EXPECT_EQ(result.error(), std::optional(c.expected)) << testing::describe(result.error());
  }
}

// ---------------------------------------------------------------------------------------------
// Download

Form mediaDownloadForm() {
  // An image whose source path is set by setSourcePath. The download tests expect only the last
  // piece, "a.png", to be sent for it.
  ImageField image(FieldBase{.fieldType = FieldType::image, .linkName = "pic"});
  image.imageFieldValue.setSourcePath("/files/2024/a.png");
  FileUploadField file(FieldBase{.fieldType = FieldType::fileUpload, .linkName = "doc"});
  // The same path as the image above, but in a file field, where the tests expect it to be sent
  // whole. The pair shows that the two kinds of value name their file differently.
  file.fieldValue = MediaFieldValue(std::nullopt, std::string("/files/2024/a.png"), true, std::nullopt);
  // Has no value set at all, unlike the next field, whose value is there but holds an empty path.
  // Both must count as having no source.
  ImageField empty(FieldBase{.fieldType = FieldType::image, .linkName = "blank"});
  FileUploadField emptyPath(FieldBase{.fieldType = FieldType::fileUpload, .linkName = "nofile"});
  emptyPath.fieldValue = MediaFieldValue(std::nullopt, std::string(""), true, std::nullopt);
  SingleLineField text(FieldBase{.fieldType = FieldType::singleLine, .linkName = "title"});
  SubFormField items(FieldBase{.fieldType = FieldType::subForm, .linkName = "items"});
  ImageFieldValue cellImage;
  cellImage.setSourcePath("/files/rows/b.jpg");
  // The cells are keyed by full paths that include the row "r1", so a path naming row "r9" finds
  // nothing. The "doc" cell has an empty path, like "nofile" above, but in a subform it is
  // expected to be sent.
  items.appendEntry(SubFormEntry(SubFormEntryType::update, "r1",
                                 {{FieldAccessPath::subFormField("items", "r1", "pic"), cellImage},
                                  {FieldAccessPath::subFormField("items", "r1", "doc"),
                                   MediaFieldValue(std::nullopt, std::string(""), true, std::nullopt)}},
                                 {}, {}));
  return Form("W", "APP", "FORM", {image, file, empty, emptyPath, text, items});
}

class MediaDownloadTest : public MediaServiceTest {};

TEST_F(MediaDownloadTest, TheFieldsValueNamesTheFile) {
  struct Case {
    FieldAccessPath path;
    std::optional<std::string> filepath;  // none: "No source Path found", nothing sent
    std::string target;
  };
  // The "r1" here is the first argument of the service, next to "42". It is not the row id of the
  // same spelling, which is not part of the address.
  const std::string base = "/api/v2/W/APP/report/r1/42/";
  // The first four rows find a value and send it. The others have nothing to send: no value, an
  // empty path, a text field, an unknown field, an unknown row, a field that is no subform, or a
  // composite path, even when it names the existing "pic".
  const std::vector<Case> cases = {
      {FieldAccessPath::field("pic"), "a.png", base + "pic/downloadfile"},
      {FieldAccessPath::field("doc"), "/files/2024/a.png", base + "doc/downloadfile"},
      {FieldAccessPath::subFormField("items", "r1", "pic"), "b.jpg", base + "items.pic/downloadfile"},
      {FieldAccessPath::subFormField("items", "r1", "doc"), "", base + "items.doc/downloadfile"},
      {FieldAccessPath::field("blank"), std::nullopt, ""},
      {FieldAccessPath::field("nofile"), std::nullopt, ""},
      {FieldAccessPath::field("title"), std::nullopt, ""},
      {FieldAccessPath::field("missing"), std::nullopt, ""},
      {FieldAccessPath::subFormField("items", "r9", "pic"), std::nullopt, ""},
      {FieldAccessPath::subFormField("title", "r1", "pic"), std::nullopt, ""},
      {FieldAccessPath::compositeField("pic", "x"), std::nullopt, ""},
      {FieldAccessPath::subFormCompositeField("name", "items", "r1", "first"), std::nullopt, ""},
  };
  server->onAnyRequest([](const testing::RecordedRequest&) { return Reply::text(200, "FILE"); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const MediaDownloadAPIServiceV2 service("r1", "42", c.path, mediaDownloadForm());
    const auto before = server->requestCount();
    const auto result = settle(service.execute());
    // Both entry points must fail alike and before any request, so one count taken before the two
    // calls is enough.
    if (!c.filepath) {
      EXPECT_EQ(result.error(), std::optional(Error(FormError::mediaError("", "No source Path found"))));
      EXPECT_EQ(settle(service.executeAnnotation()).error(),
                std::optional(Error(FormError::mediaError("", "No source Path found"))));
      EXPECT_EQ(server->requestCount(), before);
      continue;
    }
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_EQ(result.value(), dataFromString("FILE"));
    // A plain download sends no "imagetype" item; only executeAnnotation adds one.
    expectOneMoreRequest(*server, before, "GET", c.target, {{"filepath", *c.filepath}});
  }
}

TEST_F(MediaDownloadTest, EveryFailedTransferIsInvalidResponse) {
  const Error invalid(FormError::mediaError("", "Invalid response"));
  const std::string target = "/api/v2/W/APP/report/r1/42/pic/downloadfile";
  // Replies of different shapes, among them an HTML page, JSON with a code and an empty object.
  // The upload tests tell such causes apart, whereas a download turns all of them into the same
  // error.
  const std::vector<Reply> replies = {
      Reply::text(404, "<html>Not found</html>"),
      Reply::text(500, "oops"),
      Reply::json(401, R"({"code":1030})"),
      Reply::json(400, "{}"),
  };
  for (const auto& reply : replies) {
    server->on("GET", target, reply);
    const MediaDownloadAPIServiceV2 service("r1", "42", FieldAccessPath::field("pic"), mediaDownloadForm());
    EXPECT_EQ(settle(service.execute()).error(), std::optional(invalid));
    EXPECT_EQ(settle(service.executeAnnotation()).error(), std::optional(invalid));
  }
  // Makes the device count as offline. The call must then fail with the same error and leave the
  // request count where the loop left it.
  Reachability::setOverride(false);
  const auto before = server->requestCount();
  const MediaDownloadAPIServiceV2 service("r1", "42", FieldAccessPath::field("pic"), mediaDownloadForm());
  EXPECT_EQ(settle(service.execute()).error(), std::optional(invalid));
  EXPECT_EQ(server->requestCount(), before);
  // A record path that cannot be sent fails the same way, nothing sent.
  Reachability::setOverride(true);
  // The override was set back to true first, so this failure can only come from the record path
  // "..", not from being offline.
  EXPECT_EQ(settle(MediaDownloadAPIServiceV2("..", "42", FieldAccessPath::field("pic"), mediaDownloadForm()).execute())
                .error(),
            std::optional(invalid));
  EXPECT_EQ(server->requestCount(), before);
}

TEST_F(MediaDownloadTest, AnAnnotatedImageIsTheDrawingThenTheImage) {
  const std::string target = "/api/v2/W/APP/report/r1/42/pic/downloadfile";
  struct Case {
    std::string drawing;
    std::optional<JSON> annotation;  // the annotations' object
    bool fails;  // "An error occurred.", the image not asked for
  };
  // A JSON object becomes the annotation. Other JSON, an array or a text, is accepted but gives an
  // image without annotation. Text that is no JSON fails the whole call.
  const std::vector<Case> cases = {
      {R"({"lines":[[0,1]]})", JSON{{"lines", JSON::array({JSON::array({0, 1})})}}, false},
      {R"([{"lines":1}])", std::nullopt, false},
      {R"("text")", std::nullopt, false},
      {"<svg/>", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawing);
    // Both requests go to the same path and differ only in "imagetype", so the reply is chosen by
    // the query. The query is optional and is tested before it is searched.
    server->onAnyRequest([&](const testing::RecordedRequest& request) {
      return request.rawQuery && request.rawQuery->find("imagetype=annotate") != std::string::npos
                 ? Reply::text(200, c.drawing)
                 : Reply::text(200, "PNGBYTES");
    });
    const auto before = server->requestCount();
    const auto result =
        settle(MediaDownloadAPIServiceV2("r1", "42", FieldAccessPath::field("pic"), mediaDownloadForm())
                   .executeAnnotation());
    if (c.fails) {
      EXPECT_EQ(result.error(), std::optional(parsingFailure()));
      // One request and no second: the drawing is fetched and read first, and its failure ends the
      // call before the image is requested.
      EXPECT_EQ(server->requestCount(), before + 1);
      continue;
    }
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_EQ(result.value().imageData, dataFromString("PNGBYTES"));
    // Compares optionals, so that "no annotation" is told apart from an annotation with an empty
    // object.
    EXPECT_EQ(result.value().annotationInfo ? std::optional(result.value().annotationInfo->jsonDict()) : std::nullopt,
              c.annotation);
    // An ASSERT, because the lines below index the list at before and before + 1.
    ASSERT_EQ(server->requestCount(), before + 2);
    const auto& requests = server->requests();
    EXPECT_EQ(requests[before].path, target);
    // The order of the two requests matters: the annotated drawing first, then the original image.
    // Both carry the same "filepath".
    EXPECT_EQ(testing::queryItems(requests[before]),
              (QueryList{{"filepath", "a.png"}, {"imagetype", "annotate"}, {"om_language", "fr"}, {"om_locale", "de"}}));
    EXPECT_EQ(testing::queryItems(requests[before + 1]),
              (QueryList{{"filepath", "a.png"}, {"imagetype", "nonAnnotatedOrigImg"}, {"om_language", "fr"},
                         {"om_locale", "de"}}));
  }
}

}  // namespace
}  // namespace omcore
