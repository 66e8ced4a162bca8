// An upload sent from a file costs a read buffer, not the file: the peak memory of the process that
// uploads does not grow with the file. The upload runs in a child process of this test program (the
// measure is the process's peak), against the fake server in the parent, which checks that the
// bytes it received are the file's.
//
// By default the file is a sparse 96 MiB file made here. For a manual measurement give another
// file: OMCORE_UPLOAD_MEMORY_FILE=/path/to/a-real-file ./media_tests
// --gtest_filter=MediaUploadMemory.PeakMemoryDoesNotGrowWithTheFile (the child prints its figure).

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "omcore/form/model/Form.h"
#include "omcore/media/MediaUploadAPIServiceV2.h"
#include "omcore/platform/Crypto.h"
#include "testing/Await.h"
#include "testing/ChildProcess.h"
#include "testing/FakePlatformServer.h"
#include "testing/SanitizerSlowdown.h"
#include "testing/MultipartReader.h"
#include "testing/ServiceTest.h"
#include "testing/TempDir.h"
#include "testing/WorkCost.h"

namespace omcore {
namespace {

using testing::FakePlatformServer;
using testing::RecordedRequest;
using testing::Reply;

constexpr const char* kServerVariable = "OMCORE_UPLOAD_MEMORY_SERVER";
constexpr const char* kFileVariable = "OMCORE_UPLOAD_MEMORY_FILE";
const std::string kMemoryUploadPath = "/api/v2/W/APP/form/FORM/clip/uploadfile";
constexpr std::uint64_t kSparseFileBytes = std::uint64_t{96} << 20;
/// What the upload may add to the uploading process's peak, whatever the file's size. Under the
/// thread sanitizer the peak still grows with the file, by about an eighth of it (the sanitizer's
/// allocator hands a buffer freed on one thread back to another only after a while): its bound is
/// 80 MiB, still below the 96 MiB a copy of the file would add.
constexpr std::size_t kPeakGrowthBound = (testing::kThreadSanitizer ? std::size_t{80} : std::size_t{32}) << 20;

/// The MD5 of a whole file, read through a mapping (the parent holds no copy of its own).
std::string fileMD5(const std::filesystem::path& path, std::uint64_t size) {
  if (size == 0) return md5Hex(std::string_view());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "unreadable";
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return "unmappable";
  std::string digest = md5Hex(std::string_view(static_cast<const char*>(mapped), size));
  ::munmap(mapped, size);
  return digest;
}

/// The uploading half: started by `PeakMemoryDoesNotGrowWithTheFile` in a process of its own.
TEST(MediaUploadMemoryChild, UploadsTheFileAndMeasuresItsPeak) {
  const char* server = std::getenv(kServerVariable);
  const char* file = std::getenv(kFileVariable);
  if (server == nullptr || file == nullptr) GTEST_SKIP() << "started by MediaUploadMemory only";
  testing::ServiceEnvironment environment;
  environment.setUpEnvironment(server);
  Form form("W", "APP", "FORM", {});
  form.formType = FormAccessType::liveForm;
  const auto service = MediaUploadAPIServiceV2::fromFile(form.component(), form.formType, FieldAccessPath::field("clip"),
                                                         file, "clip.mp4", std::nullopt, std::nullopt, std::nullopt,
                                                         std::nullopt, {});
  // One small upload first, which the server refuses: the transport's threads and buffers exist
  // before the measure starts, so the measure is what the file adds (a thread sanitizer build
  // gives each new thread a history buffer of several megabytes).
  {
    testing::TempDir scratch;
    const std::filesystem::path small = scratch / "small.bin";
    std::ofstream(small) << "small";
    const auto warmUp = MediaUploadAPIServiceV2::fromFile(form.component(), form.formType, FieldAccessPath::field("clip"),
                                                          small, "clip.mp4", std::nullopt, std::nullopt, std::nullopt,
                                                          std::nullopt, {});
    EXPECT_TRUE(testing::awaitError(warmUp.execute())) << "the server takes only the file measured";
  }
  std::optional<FileUploadResponse> response;
  std::optional<Error> failure;
  const std::size_t peakBefore = testing::peakResidentBytes();
  const testing::WorkCost cost = testing::measureWork([&] {
    try {
      response = testing::await(service.execute(), testing::kWorkTimeout * 5);
    } catch (const Error& error) {
      failure = error;
    }
  });
  ASSERT_TRUE(response) << testing::describe(failure);
  EXPECT_EQ(response->fileName, "received whole");
  const auto size = std::filesystem::file_size(file);
  std::cout << "upload of " << size << " bytes from a file: peak resident memory " << peakBefore / 1024
            << " KiB before, " << testing::peakResidentBytes() / 1024 << " KiB after (grew by "
            << cost.peakGrowthBytes / 1024 << " KiB)" << std::endl;
  EXPECT_LT(cost.peakGrowthBytes, kPeakGrowthBound);
  environment.tearDownEnvironment();
}

TEST(MediaUploadMemory, PeakMemoryDoesNotGrowWithTheFile) {
  testing::TempDir dir;
  std::filesystem::path file;
  if (const char* given = std::getenv(kFileVariable)) {
    file = given;
  } else {
    // A sparse file: its zeros cost neither disk nor time to write, and read like any bytes.
    file = dir / "sparse.bin";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSparseFileBytes)), 0);
    ::close(fd);
  }
  const std::uint64_t size = std::filesystem::file_size(file);
  ASSERT_GT(size, kPeakGrowthBound) << "a file smaller than the bound shows nothing";
  const std::string expected = fileMD5(file, size);

  // Only the answer is kept: the body is checked where it arrives.
  FakePlatformServer server(FakePlatformServer::Options{.recordRequests = false});
  server.on("POST", kMemoryUploadPath, [size, expected](const RecordedRequest& request) {
    const auto boundary = testing::multipartBoundary(request.header("Content-Type").value_or(""));
    const std::string_view body(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    const std::string tail = "\r\n--" + boundary.value_or("") + "--\r\n";
    const auto headEnd = body.find("\r\n\r\n");
    bool whole = boundary && headEnd != std::string_view::npos && body.size() >= headEnd + 4 + tail.size() &&
                 body.substr(body.size() - tail.size()) == tail;
    if (whole) {
      const std::string_view content = body.substr(headEnd + 4, body.size() - tail.size() - headEnd - 4);
      whole = content.size() == size && md5Hex(content) == expected;
    }
    return whole ? Reply::json(200, R"({"code":3000,"data":{"filepath":"received whole","filetype":"video/mp4"}})")
                 : Reply::json(200, R"({"code":2900,"message":"not the file"})");
  });
  EXPECT_FALSE(testing::runChildTest("MediaUploadMemoryChild.UploadsTheFileAndMeasuresItsPeak",
                                     {std::string(kServerVariable) + "=" + server.baseURL(),
                                      std::string(kFileVariable) + "=" + file.string()}));
  EXPECT_EQ(server.requestCount(), 2u);  // the small upload, then the file
}

}  // namespace
}  // namespace omcore
