// A failed entry's media before it is sent again alone: up to four uploads together, groups of
// four one after another, a failing group ending the upload.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "omcore/core/MintaraError.h"
#include "omcore/form/internal/SubFormRowCells.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/offline/OfflineFailedEntryMediaUpload.h"
#include "testing/OfflineSyncFixture.h"
#include "testing/ServiceTest.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::CannedReply;
using testing::CannedRequest;
using testing::dataOf;
using testing::Reply;
using testing::uploaded;

using testing::kCellUpload;
using testing::kFileUpload;
using testing::kPhotoUpload;

// Returns the text between the quotes after `filename=` in the request body, or an empty string
// when there is none. The marker is 10 characters long, hence the offset: `filename="f0.jpg"`
// gives `f0.jpg`.
std::string sentFileName(const CannedRequest& request) {
  const std::string body = request.bodyString();
  const auto start = body.find("filename=\"");
  if (start == std::string::npos) return {};
  const auto end = body.find('"', start + 10);
  return body.substr(start + 10, end - start - 10);
}

/// Uploads answered in batches: each request waits until its batch has all arrived, so uploads
/// that do not go together show as batches that never fill.
class Batches {
 public:
  // `failing` is the zero-based index of the batch to refuse; without it all batches succeed.
  Batches(std::vector<std::size_t> sizes, std::optional<std::size_t> failing)
      : sizes_(std::move(sizes)), failing_(failing) {}

  // Assigns the request to a batch by arrival order, then holds it until that batch is full. It
  // has to run concurrently for several requests, since one waiting call is released by the
  // arrival of others.
  CannedReply handle(const CannedRequest& request) {
    std::unique_lock lock(mutex_);
    // `end` is the total number of arrivals at which the chosen batch is full. With sizes {4, 4,
    // 1}, arrivals 0 to 3 get end 4, arrivals 4 to 7 get end 8 and arrival 8 gets end 9. Surplus
    // requests land in the last batch.
    std::size_t batch = 0, end = sizes_.empty() ? 0 : sizes_[0];
    while (batch + 1 < sizes_.size() && arrived_ >= end) end += sizes_[++batch];
    // Counted after the batch is chosen, because the choice above needs the number of earlier
    // arrivals.
    ++arrived_;
    if (seen_.size() <= batch) seen_.resize(batch + 1);
    seen_[batch].push_back(sentFileName(request));
    maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
    changed_.notify_all();
    // Waiting releases the mutex, which lets the rest of the batch in. The time limit keeps a
    // batch that never fills from hanging the test; its requests are answered anyway, and the
    // recorded peak stays low.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return arrived_ >= end; });
    --inFlight_;
    // The refusal is carried in the body of an HTTP 200 reply, and all requests of the failing
    // batch get it.
    if (failing_ && batch == *failing_) return Reply::json(200, R"({"code":2001,"message":"no"})");
    return uploaded("srv/" + sentFileName(request));
  }

  std::vector<std::vector<std::string>> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int maxInFlight() {
    std::lock_guard lock(mutex_);
    return maxInFlight_;
  }

 private:
  // Guards the counters and `seen_`; `sizes_` and `failing_` do not change after construction.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> sizes_;
  std::optional<std::size_t> failing_;
  // Runs across all batches and is never reset, so an instance serves a single submission.
  std::size_t arrived_ = 0;
  int inFlight_ = 0, maxInFlight_ = 0;
  // Gains a row when a batch receives its first request, so its size tells how many batches were
  // started.
  std::vector<std::vector<std::string>> seen_;
};

class OfflineFailedEntryMediaUploadTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    form = testing::offlineEntryForm();
  }

  /// The form with `files` media: the photo, the file, then one row picture per file left.
  Form withFiles(std::size_t files, bool named = true) {
    // The bytes and the name carry the same number ("b0", "f0.jpg"), which lets a test work out
    // the expected name from the bytes. The photo is always set, even for a count of 0.
    Form entry = testing::offlineEntryWith(
        form, "Photo", InputValues::imageFieldValue(testing::OfflineEntryStoreTest::image("b0", "f0.jpg")));
    if (files < 2) return entry;
    MediaFieldValue file(dataOf("b1"), std::nullopt);
    if (named) file.fileName = "f1.pdf";
    entry = testing::offlineEntryWith(entry, "Upload", InputValues::mediaFieldValue(file));
    Field items = *entry.getField("Items");
    auto* subForm = items.edit<SubFormField>();
    // Counting starts at 2 because the photo and the file are the first two: nine files give seven
    // rows.
    for (std::size_t i = 2; i < files; ++i) {
      SubFormEntry row = subForm->createEmptyEntry();
      row.entry[FieldAccessPath::subFormField("Items", row.entryId, "Pic")] =
          testing::OfflineEntryStoreTest::image("b" + std::to_string(i), "f" + std::to_string(i) + ".png");
      subForm->appendEntry(row);
    }
    // Puts the edited subform back; the rows were appended to the local `items`.
    entry.setField(items);
    return entry;
  }
  void answerWith(const std::shared_ptr<Batches>& batches) {
    // The three upload paths share one `Batches`, so a group mixing photo, file and cell uploads
    // is counted as one.
    for (const char* path : {kPhotoUpload, kFileUpload, kCellUpload}) {
      server->on("POST", path, [batches](const CannedRequest& request) { return batches->handle(request); });
    }
  }

  Form form;
};

TEST_F(OfflineFailedEntryMediaUploadTest, UpToFourGoTogetherAndMoreInGroupsOfFourInOrder) {
  struct Case {
    std::size_t files;
    std::vector<std::size_t> batches;
  };
  for (const Case& test : std::vector<Case>{{4, {4}}, {5, {4, 1}}, {9, {4, 4, 1}}, {1, {1}}}) {
    SCOPED_TRACE(test.files);
    auto batches = std::make_shared<Batches>(test.batches, std::nullopt);
    answerWith(batches);
    const Form entry = withFiles(test.files);
    const Form uploaded = await(OfflineFailedEntryMediaUpload(entry).submitMediaFields(), testing::kWorkTimeout);
    const auto seen = batches->seen();
    ASSERT_EQ(seen.size(), test.batches.size());
    // Runs on across batches, so the second batch of five files is expected to hold just f4.png.
    std::size_t next = 0;
    for (std::size_t batch = 0; batch < seen.size(); ++batch) {
      // The count is checked separately because the set comparison below would hide a file sent
      // twice.
      EXPECT_EQ(seen[batch].size(), test.batches[batch]);
      // The files of a group are the next ones in field and row order.
      std::set<std::string> expected;
      for (std::size_t i = 0; i < test.batches[batch]; ++i, ++next) {
        expected.insert("f" + std::to_string(next) + (next == 0 ? ".jpg" : next == 1 ? ".pdf" : ".png"));
      }
      // Compared as sets, since uploads that run together may arrive in any order.
      EXPECT_EQ(std::set<std::string>(seen[batch].begin(), seen[batch].end()), expected);
    }
    // Nine files must peak at 4 and a single file at 1, which shows both that a group runs
    // together and that groups do not overlap.
    EXPECT_EQ(batches->maxInFlight(), static_cast<int>(std::min<std::size_t>(test.files, 4)));
    // Every value points at its upload; a cell keeps its own bytes and name.
    const auto photo = getValue(*uploaded.getField("Photo"));
    EXPECT_EQ(std::get<InputValues::ImageFieldValueCase>(photo.value).fieldValue.sourcePath(),
              "/sharedBy/appLinkName/viewLinkName/fieldName/image/srv/f0.jpg");
    const auto* rows = uploaded.getField("Items")->typeCast<SubFormField>();
    for (const SubFormEntry& row : rows->getEntries()) {
      const auto* cell = std::get_if<ImageFieldValue>(
          detail::rowCell(row, FieldAccessPath::subFormField("Items", row.entryId, "Pic")));
      ASSERT_NE(cell, nullptr);
      ASSERT_TRUE(cell->fileData);
      // Bytes "b3" lead to the expected name "f3.png", so this also proves that a reply reached
      // the cell it belongs to.
      const std::string bytes(cell->fileData->begin(), cell->fileData->end());
      EXPECT_EQ(cell->sourcePath(), "/sharedBy/appLinkName/viewLinkName/fieldName/image/srv/f" + bytes.substr(1) + ".png");
    }
  }
}

TEST_F(OfflineFailedEntryMediaUploadTest, AFailingGroupEndsTheUploadAndLaterGroupsAreNeverSent) {
  // Index 1 refuses the second of three groups.
  auto batches = std::make_shared<Batches>(std::vector<std::size_t>{4, 4, 1}, 1);
  answerWith(batches);
  const auto error = testing::awaitError(OfflineFailedEntryMediaUpload(withFiles(9)).submitMediaFields());
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is<FormError>()) << error->description();
  // Four accepted plus four refused requests. The count is exact because a batch is answered once
  // all its requests are in, and it also shows that a refusal is not retried.
  EXPECT_EQ(server->requests().size(), 8u);
  EXPECT_EQ(batches->seen().size(), 2u);
}

TEST_F(OfflineFailedEntryMediaUploadTest, ANamelessFileGoesAsDefaultAndAFormWithoutBytesSendsNothing) {
  auto batches = std::make_shared<Batches>(std::vector<std::size_t>{2}, std::nullopt);
  answerWith(batches);
  const Form uploaded = await(OfflineFailedEntryMediaUpload(withFiles(2, false)).submitMediaFields());
  const auto seen = batches->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::set<std::string>(seen[0].begin(), seen[0].end()), (std::set<std::string>{"f0.jpg", "default"}));
  const auto file = getValue(*uploaded.getField("Upload"));
  // Unlike an image, a plain file value takes the server path without the image prefix.
  EXPECT_EQ(std::get<InputValues::MediaFieldValueCase>(file.value).fieldValue.sourcePath(), "srv/default");

  // The server's request list still holds the earlier uploads, so the check compares against the
  // count taken here.
  const std::size_t before = server->requests().size();
  const Form untouched = await(OfflineFailedEntryMediaUpload(form).submitMediaFields());
  EXPECT_EQ(server->requests().size(), before);
  EXPECT_EQ(getValue(*untouched.getField("Photo")), getValue(*form.getField("Photo")));
}

}  // namespace
}  // namespace omcore
