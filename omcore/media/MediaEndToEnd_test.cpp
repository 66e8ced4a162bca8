// The media services over the wire, against the fake platform server over HTTP and HTTPS: the
// upload's body byte for byte, its headers and its progress; a download and an error page.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/media/MediaDownloadAPIServiceV2.h"
#include "omcore/media/MediaUploadAPIServiceV2.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/FileLocations.h"
#include "testing/MultipartReader.h"
#include "testing/ProgressChecks.h"
#include "testing/ServiceTest.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

using testing::EndToEndTest;
using testing::Reply;
using testing::settle;

// Spells out the names used by `form()` and the field "pic"; changing either there means changing
// this path too.
const std::string kE2EUploadPath = "/api/v2/W/APP/form/FORM/pic/uploadfile";

/// Records every progress call and whether it ran on the main queue.
class RecordingUploadDelegate final : public FormUploadResponseProtocol {
 public:
  void uploadProgress(const FieldAccessPath& for_, const Data& data, const std::string& fileName,
                      const std::optional<JSONDictionary>& annotationInfo, float progress) override {
    // Progress arrives on the transport's queue while the test reads from its own thread, so every
    // access to the counters takes the lock.
    std::lock_guard lock(mutex_);
    fractions_.push_back(progress);
    if (DispatchQueue::main().isCurrent()) ++onMain_;
    // The expected details are those of the one-megabyte test. Reusing this delegate for an upload
    // of another size, name or annotation would count each call as wrong.
    if (!(for_ == FieldAccessPath::field("pic")) || fileName != "big.bin" || data.size() != 1024 * 1024 ||
        !annotationInfo || annotationInfo->jsonDict() != JSON{{"a", 1}}) {
      ++wrongDetails_;
    }
  }
  std::vector<float> fractions() const {
    std::lock_guard lock(mutex_);
    return fractions_;
  }
  int onMain() const {
    std::lock_guard lock(mutex_);
    return onMain_;
  }
  int wrongDetails() const {
    std::lock_guard lock(mutex_);
    return wrongDetails_;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<float> fractions_;
  int onMain_ = 0;
  int wrongDetails_ = 0;
};

class MediaEndToEndTest : public EndToEndTest {
 protected:
  static Form form() {
    // The form has no fields: the upload is given its field path, component and form type directly
    // and doesn't look the field up here.
    Form form("W", "APP", "FORM", {});
    form.formType = FormAccessType::liveForm;
    return form;
  }
  // The delegate is taken weakly, so a test that wants progress must hold its own shared pointer
  // until the upload settles.
  static MediaUploadAPIServiceV2 upload(Data bytes, std::string fileName, std::optional<JSONDictionary> annotation,
                                        std::weak_ptr<FormUploadResponseProtocol> delegate) {
    const Form f = form();
    return MediaUploadAPIServiceV2(f.component(), f.formType, FieldAccessPath::field("pic"), std::move(bytes),
                                   std::move(fileName), std::move(annotation), std::nullopt, std::nullopt,
                                   std::nullopt, std::move(delegate));
  }
};

TEST_P(MediaEndToEndTest, APhotoTravelsAsOnePartByteForByte) {
  server->on("POST", kE2EUploadPath,
             Reply::json(200, R"({"code":3000,"data":{"filepath":"/d/x.png","filetype":"image/jpeg"}})"));
  // The explicit length 3 matters: the last byte is zero, and a string built from the literal
  // alone would stop after two bytes.
  const std::string bytes("\xff\xd8\x00", 3);
  const auto result = settle(upload(dataFromString(bytes), "photo.jpg", std::nullopt, {}).execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  // The status 1 is the success value of the response type, not the reply's "code" 3000;
  // "image/jpeg" is read as the image kind.
  EXPECT_EQ(result.value(), (FileUploadResponse{1, "/d/x.png", FileUploadResponse::FileType::image}));

  const std::string B(MediaUploadAPIServiceWrapper::boundary);
  // The whole body is spelled out, including the line break before the first boundary and the one
  // after the closing one, since the comparison below is byte for byte.
  const std::string expected = "\r\n--" + B +
                               "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
                               "Content-Type: image/jpeg\r\n\r\n" +
                               bytes + "\r\n--" + B + "--\r\n";
  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, kE2EUploadPath);
  EXPECT_EQ(request.bodyString(), expected);
  // Counts the header as well as reading it, so a second Content-Type beside the multipart one
  // would fail the test.
  EXPECT_EQ(request.headerCount("Content-Type"), 1u);
  EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=" + B);
  EXPECT_EQ(request.header("Content-Length"), std::to_string(expected.size()));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
}

TEST_P(MediaEndToEndTest, AFileHoldingTheBoundaryArrivesWhole) {
  server->on("POST", kE2EUploadPath, Reply::json(200, R"({"code":3000,"data":{"filepath":"/d/b"}})"));
  const std::string B(MediaUploadAPIServiceWrapper::boundary);
  // The content imitates a delimiter, a part header and a closing delimiter. Were the fixed
  // boundary used for the body, a reader would cut the file at these places.
  const std::string bytes = "head\r\n--" + B + "\r\nContent-Type: text/html\r\n\r\ntail\r\n--" + B + "--\r\n";
  ASSERT_TRUE(settle(upload(dataFromString(bytes), "b.txt", std::nullopt, {}).execute()).isSuccess());
  const auto request = onlyRequest();
  // The boundary is taken from the header the server received, as a real receiver would, because
  // it cannot be known beforehand.
  const auto boundary = testing::multipartBoundary(request.header("Content-Type").value_or(""));
  ASSERT_TRUE(boundary);
  EXPECT_NE(*boundary, B);
  const auto parts = testing::parseMultipart(request.bodyString(), *boundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].content, bytes);
  // The type is that of "b.txt"; the "text/html" line inside the content must not be taken for a
  // part header.
  EXPECT_EQ((*parts)[0].header("Content-Type"), "text/plain");
}

TEST_P(MediaEndToEndTest, AMegabyteShowsRisingProgressOffTheMainQueue) {
  server->on("POST", kE2EUploadPath, Reply::json(200, R"({"code":3000,"data":{"filepath":"/d/big"}})"));
  Data bytes(1024 * 1024);
  // Multiplying by the odd number 7 runs through all 256 byte values in each block of 256 (0, 7,
  // 14, ...), so zeros and line-break bytes are sent too.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  auto delegate = std::make_shared<RecordingUploadDelegate>();
  const auto result = settle(upload(bytes, "big.bin", JSONDictionary(JSON{{"a", 1}}), delegate).execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.value().fileName, "/d/big");

  testing::expectRisingProgressToOne(delegate->fractions());
  EXPECT_EQ(delegate->onMain(), 0);
  EXPECT_EQ(delegate->wrongDetails(), 0);
  // Parsing with the fixed boundary also checks that it is kept when the file does not contain it.
  const auto parts = testing::parseMultipart(onlyRequest().bodyString(), std::string(MediaUploadAPIServiceV2::boundary));
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ(dataFromString((*parts)[0].content), bytes);
}

TEST_P(MediaEndToEndTest, AReleasedDelegateHearsNothingAndTheUploadCompletes) {
  server->on("POST", kE2EUploadPath, Reply::json(200, R"({"code":3000,"data":{"filepath":"/d/r"}})"));
  auto delegate = std::make_shared<RecordingUploadDelegate>();
  const std::weak_ptr<RecordingUploadDelegate> watch = delegate;
  auto service = upload(Data(256 * 1024, 1), "big.bin", JSONDictionary(JSON{{"a", 1}}), delegate);
  // Drops the only strong reference after the service is built and before it runs. The expired
  // watch proves the service holds no ownership; the upload must then finish without a receiver.
  delegate.reset();
  EXPECT_TRUE(watch.expired());
  const auto result = settle(service.execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.value().fileName, "/d/r");
}

/// Hears the fractions of an upload sent from a file, and whether any came with bytes.
class FileUploadDelegate final : public FormUploadResponseProtocol {
 public:
  void uploadProgress(const FieldAccessPath&, const Data& data, const std::string&,
                      const std::optional<JSONDictionary>&, float progress) override {
    std::lock_guard lock(mutex_);
    fractions_.push_back(progress);
    // Once set the flag stays set, so a single call that carries bytes is enough to fail the test.
    withBytes_ = withBytes_ || !data.empty();
  }
  std::vector<float> fractions() const {
    std::lock_guard lock(mutex_);
    return fractions_;
  }
  bool withBytes() const {
    std::lock_guard lock(mutex_);
    return withBytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> fractions_;
  bool withBytes_ = false;
};

TEST_P(MediaEndToEndTest, AFileIsSentFromTheFileByteForByte) {
  // Larger than every buffer on the way (the boundary search reads 1 MiB pieces, curl sends from a
  // smaller one), and holding the fixed boundary across two of the search's pieces: the body must
  // take another boundary and carry the file whole.
  server->on("POST", kE2EUploadPath, Reply::json(200, R"({"code":3000,"data":{"filepath":"/d/f","filetype":"video/mp4"}})"));
  const std::string B(MediaUploadAPIServiceWrapper::boundary);
  // 3 MiB + 11 is 3145739 bytes, so the last piece read is a short one of 11 bytes.
  std::string bytes(3 * 1024 * 1024 + 11, '\0');
  // Keeps bits 13 to 20 of the product, so two bytes 1 MiB apart differ in their top bit. A piece
  // sent twice in place of its neighbour would therefore show in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Starts at 1048576 - 20 = 1048556, so the first 20 characters end one piece and the rest open
  // the next; a search looking at each piece alone would miss it. The replaced stretch has the
  // same length, so the file size is unchanged.
  bytes.replace((std::size_t{1} << 20) - 20, B.size(), B);
  testing::TempDir dir;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the service opens it.
  std::ofstream(dir / "clip.mp4", std::ios::binary) << bytes;
  auto delegate = std::make_shared<FileUploadDelegate>();
  const Form f = form();
  const auto service = MediaUploadAPIServiceV2::fromFile(f.component(), f.formType, FieldAccessPath::field("pic"),
                                                         dir / "clip.mp4", "clip.mp4", std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, delegate);
  // The service keeps the path and not the bytes, which is also why the delegate must see empty
  // data.
  EXPECT_TRUE(service.data().empty());
  EXPECT_EQ(service.file(), std::optional<std::filesystem::path>(dir / "clip.mp4"));
  const auto result = settle(service.execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  // "video/mp4" is neither an image nor a PDF, so it is reported as others.
  EXPECT_EQ(result.value(), (FileUploadResponse{1, "/d/f", FileUploadResponse::FileType::others}));

  const auto request = onlyRequest();
  const auto boundary = testing::multipartBoundary(request.header("Content-Type").value_or(""));
  ASSERT_TRUE(boundary);
  EXPECT_NE(*boundary, B);
  // The length is announced up front although the body is read from disk while sending; it must
  // cover the part headers and delimiters as well as the file.
  EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
  const auto parts = testing::parseMultipart(request.bodyString(), *boundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].header("Content-Type"), "video/mp4");
  EXPECT_TRUE((*parts)[0].content == bytes);
  // The body read into memory for checks is the same body (its random boundary drawn anew).
  const MultipartFormData inMemory = service.multipartBody();
  // The boundary is part of both bodies, so equal sizes also rely on random boundaries having one
  // fixed length.
  EXPECT_EQ(inMemory.body.size(), request.body.size());
  const auto again = testing::parseMultipart(stringFromData(inMemory.body), inMemory.boundary);
  ASSERT_TRUE(again && again->size() == 1u);
  EXPECT_TRUE((*again)[0].content == bytes);
  testing::expectRisingProgressToOne(delegate->fractions());
  EXPECT_FALSE(delegate->withBytes());
}

TEST_P(MediaEndToEndTest, AFileThatCannotBeSentOrIsOverTheLimitSendsNothing) {
  // The reply is registered for the cases that are sent; for the refused ones the request count
  // shows that nothing reached the server.
  server->on("POST", kE2EUploadPath, Reply::json(200, R"({"code":3000,"data":{"filepath":"/d/f"}})"));
  testing::TempDir dir;
  std::ofstream(dir / "ten.bin", std::ios::binary) << std::string(10, 'x');
  std::filesystem::create_directory(dir / "folder");
  const Form f = form();
  const auto fromFile = [&](const std::filesystem::path& file) {
    return MediaUploadAPIServiceV2::fromFile(f.component(), f.formType, FieldAccessPath::field("pic"), file, "f.bin",
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
  };
  // The limit is static and outlives the test. Clearing it in a destructor also covers an early
  // exit, so a limit of 9 or 10 bytes cannot leak into other tests.
  struct LimitReset {
    ~LimitReset() { MediaUploadAPIServiceV2::setMaximumFileSize(std::nullopt); }
  } reset;
  struct Case {
    std::string name;
    std::optional<std::uint64_t> maximum;
    // A function rather than a ready service, so that each service is built after its own case's
    // limit has been set.
    std::function<MediaUploadAPIServiceV2()> service;
    std::optional<Error> error;  // none: sent
  };
  // The ten-byte file and ten bytes in memory are tried on both sides of the limit: with 9 they
  // are refused as `{10, 9}`, with 10 they are sent, so the limit itself is still allowed. The
  // missing file and the folder fail by their own file errors, with no limit set.
  const std::vector<Case> cases = {
      {"a missing file", std::nullopt, [&] { return fromFile(dir / "missing"); },
       Error(FileError{ENOENT, "stat", (dir / "missing").string()})},
      {"a folder", std::nullopt, [&] { return fromFile(dir / "folder"); },
       Error(FileError{EISDIR, "open", (dir / "folder").string()})},
      {"a file over the limit", 9, [&] { return fromFile(dir / "ten.bin"); }, Error(UploadSizeError{10, 9})},
      {"bytes over the limit", 9, [&] { return upload(Data(10, 'x'), "f.bin", std::nullopt, {}); },
       Error(UploadSizeError{10, 9})},
      {"a file at the limit", 10, [&] { return fromFile(dir / "ten.bin"); }, std::nullopt},
      {"bytes at the limit", 10, [&] { return upload(Data(10, 'x'), "f.bin", std::nullopt, {}); }, std::nullopt},
      {"no limit", std::nullopt, [&] { return fromFile(dir / "ten.bin"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaUploadAPIServiceV2::setMaximumFileSize(c.maximum);
    EXPECT_EQ(MediaUploadAPIServiceV2::maximumFileSize(), c.maximum);
    // One server serves all the cases and its count keeps growing, so each case compares with the
    // count taken just before it.
    const std::size_t before = server->requestCount();
    const auto result = settle(c.service().execute());
    if (c.error) {
      EXPECT_EQ(result.error(), c.error) << testing::describe(result.error());
      EXPECT_EQ(server->requestCount(), before);
    } else {
      EXPECT_TRUE(result.isSuccess()) << testing::describe(result.error());
      EXPECT_EQ(server->requestCount(), before + 1);
    }
  }
}

TEST_P(MediaEndToEndTest, ADownloadGivesTheFileAndAnErrorPageIsNone) {
  ImageField image(FieldBase{.fieldType = FieldType::image, .linkName = "pic"});
  // A full path is stored so that the query check below can show that only "a.png" is sent.
  image.imageFieldValue.setSourcePath("/files/2024/a.png");
  const Form f("W", "APP", "FORM", {image});
  const std::string path = "/api/v2/W/APP/report/r1/42/pic/downloadfile";
  server->on("GET", path, Reply::text(200, "PNG-BYTES"));
  const auto fetched = settle(MediaDownloadAPIServiceV2("r1", "42", FieldAccessPath::field("pic"), f).execute());
  ASSERT_TRUE(fetched.isSuccess()) << testing::describe(fetched.error());
  EXPECT_EQ(fetched.value(), dataFromString("PNG-BYTES"));
  // `rfind` from position 0 tests for a prefix: "filepath" must come first, and the language items
  // that follow are left unchecked.
  EXPECT_EQ(onlyRequest().rawQuery.value_or("").rfind("filepath=a.png", 0), 0u);

  // The same path now answers 404 with a readable body. The fetch must fail rather than hand that
  // page over as the file's bytes.
  server->on("GET", path, Reply::text(404, "<html>Not found</html>"));
  EXPECT_EQ(settle(MediaDownloadAPIServiceV2("r1", "42", FieldAccessPath::field("pic"), f).execute()).error(),
            std::optional(Error(FormError::mediaError("", "Invalid response"))));
}

// Parameterised tests run only when their suite is instantiated; this gives the suite its schemes,
// so each test above runs once for each of them.
OMCORE_END_TO_END_SCHEMES(MediaEndToEndTest);

}  // namespace
}  // namespace omcore
