// The form façade's media entries: which upload each one sends in the form's access mode, and the
// two downloads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "testing/Latch.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;

/// Hears nothing over the canned session; passed to show the delegate entries take one.
class SilentUploadDelegate final : public FormUploadResponseProtocol {
 public:
  void uploadProgress(const FieldAccessPath&, const Data&, const std::string&, const std::optional<JSONDictionary>&,
                      float) override {}
};

// Builds the same configuration on each call, so the items a lookup row sends and the items the
// test expects come from equal input. Its own mode stays lookupForm while the form under test is
// live or edit.
LookUpAPIConfiguration mediaFacadeLookup() {
  return LookUpAPIConfiguration("crm", "crm", "Deal", FormAccessType::lookupForm,
                                FormInfo("Parent", "Parent", "crm", "acme", std::nullopt, std::nullopt),
                                FieldAccessPath::field("City"), std::nullopt, "U1", {}, {}, std::nullopt);
}

// One façade overload and the extra query items it should bring. The flags describe the arguments
// the overload takes; whether report and record show up in the request also depends on the form's
// mode.
struct MediaFacadeRow {
  std::string name;
  // Hides the overload's own argument list behind one signature. The form is passed in rather than
  // captured because the same row runs once for each mode.
  std::function<void(const Form& form, ResultCompletion<FileUploadResponse> done)> call;
  bool annotated;
  bool report;
  bool record;
  bool lookup;
};

class OMFormAPIServiceMediaTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Runs after the base set-up, because it works on the host. It accounts for the om_language=fr
    // item that ends up in the expected query of each upload.
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  }
};

TEST_F(OMFormAPIServiceMediaTest, EachUploadSendsItsContextInTheFormsMode) {
  // Media and image uploads, with or without a report, record or lookup, share this one path. What
  // tells them apart is the query, so that is where the test looks.
  const std::string path = "/api/v2/W/APP/form/FORM/pic/uploadfile";
  reply("POST", path, R"({"code":3000,"data":{"filepath":"/d/x.png","filetype":"image/png"}})");
  const Data bytes = dataFromString("abc");
  const FieldAccessPath pic = FieldAccessPath::field("pic");
  const JSONDictionary none;  // an empty annotation is still sent
  auto delegate = std::make_shared<SilentUploadDelegate>();
  using S = OMFormAPIService;
  using Done = ResultCompletion<FileUploadResponse>;
  // The lambdas capture the locals by reference, which holds because each one is run and waited
  // for inside this test. Where both are given, the record ID "7" comes before the report "R". The
  // image row with a lookup passes a null delegate, so that argument may be left empty.
  const std::vector<MediaFacadeRow> rows = {
      {"media", [&](const Form& f, Done d) { S::upload(bytes, "a.png", pic, f, d); }, false, false, false, false},
      {"media from a report", [&](const Form& f, Done d) { S::upload("R", bytes, "a.png", pic, f, d); }, false, true, false, false},
      {"media of a record", [&](const Form& f, Done d) { S::upload("7", "R", bytes, "a.png", pic, f, d); }, false, true, true, false},
      {"image", [&](const Form& f, Done d) { S::upload(bytes, "a.png", pic, none, f, d); }, true, false, false, false},
      {"image from a report", [&](const Form& f, Done d) { S::upload("R", bytes, "a.png", pic, none, f, d); }, true, true, false, false},
      {"image of a record", [&](const Form& f, Done d) { S::upload("7", "R", bytes, "a.png", pic, none, f, d); }, true, true, true, false},
      {"media, delegate", [&](const Form& f, Done d) { S::upload(bytes, "a.png", pic, f, delegate, d); }, false, false, false, false},
      {"media, lookup, delegate",
       [&](const Form& f, Done d) { S::upload(bytes, "a.png", pic, f, mediaFacadeLookup(), delegate, d); }, false, false, false, true},
      {"media from a report, delegate",
       [&](const Form& f, Done d) { S::upload("R", bytes, "a.png", pic, f, delegate, d); }, false, true, false, false},
      {"media of a record, delegate",
       [&](const Form& f, Done d) { S::upload("7", "R", bytes, "a.png", pic, f, delegate, d); }, false, true, true, false},
      {"image, delegate", [&](const Form& f, Done d) { S::upload(bytes, "a.png", pic, none, f, delegate, d); }, true, false, false, false},
      {"image, lookup, delegate",
       [&](const Form& f, Done d) { S::upload(bytes, "a.png", pic, none, f, mediaFacadeLookup(), nullptr, d); }, true, false, false, true},
      {"image from a report, delegate",
       [&](const Form& f, Done d) { S::upload("R", bytes, "a.png", pic, none, f, delegate, d); }, true, true, false, false},
      {"image of a record, delegate",
       [&](const Form& f, Done d) { S::upload("7", "R", bytes, "a.png", pic, none, f, delegate, d); }, true, true, true, false},
  };
  QueryList lookupItems;
  // The expected lookup items are taken from the builder instead of being spelled out, so this
  // test pins where they stand in the query and not what they contain.
  const Parameters lookupParameters = LookupParameterBuilder::getParameters(mediaFacadeLookup(), false);
  for (const auto& item : lookupParameters.queryItems()) lookupItems.emplace_back(item.name, item.value.value_or(""));

  // Running the same rows in both modes shows that the form's mode, not the chosen overload,
  // decides whether the report and the record are sent.
  for (const FormAccessType mode : {FormAccessType::liveForm, FormAccessType::editForm}) {
    Form form("W", "APP", "FORM", {});
    form.formType = mode;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name + " in mode " + std::to_string(rawValue(mode)));
      // The lists are compared in order, so items must be appended here in the order they are
      // sent. For "image of a record" in edit mode that gives formAccessType=3, annotatejson={},
      // fieldname=pic, viewLinkName=R, ID=7, om_language=fr, om_locale=de; in live mode
      // viewLinkName and ID drop out.
      QueryList expected{{"formAccessType", std::to_string(rawValue(mode))}};
      if (row.annotated) {
        expected.emplace_back("annotatejson", "{}");
        expected.emplace_back("fieldname", "pic");
      }
      // A form opened on its own sends no report and no record, whatever the entry is given.
      if (mode == FormAccessType::editForm && row.report) expected.emplace_back("viewLinkName", "R");
      if (mode == FormAccessType::editForm && row.record) expected.emplace_back("ID", "7");
      if (row.lookup) expected.insert(expected.end(), lookupItems.begin(), lookupItems.end());
      expected.emplace_back("om_language", "fr");
      expected.emplace_back("om_locale", "de");

      // The canned server keeps counting over all rows and both modes, so the check is for one
      // more request than before, not for a fixed number.
      const auto before = server->requestCount();
      testing::Latch done;
      std::optional<Result<FileUploadResponse>> outcome;
      // Stores the result before counting down, so the waiting test finds it once the latch opens.
      // Both captured locals belong to this turn of the loop, which does not go on before the wait
      // has ended.
      row.call(form, [&](Result<FileUploadResponse> result) {
        outcome = std::move(result);
        done.countDown();
      });
      ASSERT_TRUE(done.waitFor(testing::kSettleTimeout));
      ASSERT_TRUE(outcome && outcome->isSuccess());
      EXPECT_EQ(outcome->value(), (FileUploadResponse{1, "/d/x.png", FileUploadResponse::FileType::image}));
      ASSERT_EQ(server->requestCount(), before + 1);
      // The newest request is this row's own, since the line above has shown that exactly one was
      // added.
      const auto request = server->requests().back();
      EXPECT_EQ(request.method, "POST");
      EXPECT_EQ(request.path, path);
      EXPECT_EQ(testing::queryItems(request), expected);
    }
  }
}

TEST_F(OMFormAPIServiceMediaTest, TheDownloadsAnswerTheFileOrWhyNot) {
  ImageField image(FieldBase{.fieldType = FieldType::image, .linkName = "pic"});
  // The source path never appears in the request: the download goes to the report, record and
  // field path below. It only has to be there, as the blank field shows.
  image.imageFieldValue.setSourcePath("/files/2024/a.png");
  ImageField blank(FieldBase{.fieldType = FieldType::image, .linkName = "blank"});
  const Form form("W", "APP", "FORM", {image, blank});
  const std::string path = "/api/v2/W/APP/report/r1/42/pic/downloadfile";
  server->on("GET", path, testing::Reply::text(200, "[]"));

  // One latch serves four calls that are started without waiting for one another, so no order of
  // answers is assumed. Each handler fills its own variable before counting down.
  testing::Latch fetched(4);
  std::optional<Result<Data>> file;
  std::optional<Result<AnnotatedResponse>> annotated;
  std::optional<Result<Data>> noFile;
  std::optional<Result<AnnotatedResponse>> noImage;
  OMFormAPIService::download("r1", "42", FieldAccessPath::field("pic"), form, [&](Result<Data> r) {
    file = std::move(r);
    fetched.countDown();
  });
  OMFormAPIService::downloadAnnotatedImage("r1", "42", FieldAccessPath::field("pic"), form,
                                           [&](Result<AnnotatedResponse> r) {
                                             annotated = std::move(r);
                                             fetched.countDown();
                                           });
  OMFormAPIService::download("r1", "42", FieldAccessPath::field("blank"), form, [&](Result<Data> r) {
    noFile = std::move(r);
    fetched.countDown();
  });
  OMFormAPIService::downloadAnnotatedImage("r1", "42", FieldAccessPath::field("blank"), form,
                                           [&](Result<AnnotatedResponse> r) {
                                             noImage = std::move(r);
                                             fetched.countDown();
                                           });
  // Must hold before the optionals below are dereferenced; on a timeout the test ends here, as
  // some of them may still be empty.
  ASSERT_TRUE(fetched.waitFor(testing::kSettleTimeout));
  ASSERT_TRUE(file->isSuccess());
  EXPECT_EQ(file->value(), dataFromString("[]"));
  ASSERT_TRUE(annotated->isSuccess());
  // The same two bytes come back as the image, with no annotation beside them.
  EXPECT_EQ(annotated->value(), (AnnotatedResponse{dataFromString("[]"), std::nullopt}));
  const Error noSource(FormError::mediaError("", "No source Path found"));
  EXPECT_EQ(noFile->error(), std::optional(noSource));
  EXPECT_EQ(noImage->error(), std::optional(noSource));
  // A total over all four calls, which is why it is read after the last of them has answered.
  EXPECT_EQ(server->requestCount(), 3u);
}

}  // namespace
}  // namespace omcore
