/*
 * Checks that a form in progress survives being written by `FormEncoder` and read back by
 * `FormDecoder`, and what happens to the snapshot file along the way. Tests that restore a form
 * first cache its definition through `DBManager`, then encode, then await the promise of
 * `decode()`. Errors found while reading the file are expected as exceptions from `decode()`
 * itself, errors of the later lookup as rejections. The failure tests compare the file's text
 * before and after, since a failed restore or write must leave it as it was. All tests use the one
 * snapshot path in the documents folder.
 */
#include "omcore/snapshot/FormSnapshotFile.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/snapshot/CoderFormModel.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "testing/Await.h"
#include "testing/DraftReplyFixture.h"
#include "testing/FilesTest.h"
#include "testing/FormMetaFixture.h"
#include "testing/ManualExecutor.h"
#include "testing/ThrownError.h"
#include "testing/WorkFlowFixture.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::fieldAs;

// Reads in binary mode, so a comparison of two results is byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string snapshotFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes in place and follows a link, unlike the encoder, which lets a test lay down a damaged
// file or fill a link's target. The stream closes on return, so the text can be read back at once.
void writeSnapshotFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

/// The names in the folder that begin with the snapshot's name (temporary files of a write do).
std::set<std::string> snapshotNamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // The match is anywhere in the name, so a temporary file whose name puts something before the
    // snapshot's name is found too.
    if (name.find("CodedForm") != std::string::npos) names.insert(std::move(name));
  }
  return names;
}

/// The fixture form with a value in every kind (the every-kind draft restored onto it), some
/// states changed, and an address with coordinates.
Form snapshotFilledForm() {
  // Held until the function returns, so the restore on the next line runs under this clock.
  testing::ScopedDraftClock clock;
  Form form = DraftParser(testing::draftFixtureForm()).restore(JSON::parse(testing::kDraftReplyEveryKind)).alteredForm;
  // `address` is a copy: the edit below reaches the form only through `setField`. The title is
  // changed the same way.
  Field address = *form.getField("Address");
  address.edit<AddressField>()->latitude = 18.5204;
  form.setField(address);
  Field title = *form.getField("Title");
  title.editFieldBase().isHidden = true;
  form.setField(title);
  return form;
}

class FormSnapshotFileTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // `cacheDefinition` writes through `DBManager::shared()`, so the database must be open before
    // a test body runs.
    openSharedDatabase();
  }

  /// Caches the definition reply as the add-form fetch does.
  static void cacheDefinition(const std::string& reply) {
    ASSERT_TRUE(DBManager::shared()->updateMeta(dataFromString(reply),
                                                MetaTableKeys::coderFormModel({"acme", "orders", "Order"})));
  }
  static void cacheFixtureDefinition() {
    // The definition is wrapped as a whole reply because the decoder looks for the "meta" object
    // inside the cached bytes.
    cacheDefinition(R"({"code": 3000, "meta": )" + std::string(testing::kFormMetaDraftFamily) + "}");
  }

  // Spelled out instead of taken from `FormEncoder::jsonFilePath()`, so a change of the file's
  // name or folder makes these tests fail.
  static fs::path snapshotPath() { return FileLocations::documentsDirectory() / "CodedForm.json"; }
};

TEST_F(FormSnapshotFileTest, AWrittenSnapshotIsRestoredOnceAndThenRemoved) {
  cacheFixtureDefinition();
  const Form filled = snapshotFilledForm();
  // The literal is split after `\x01` because a hex escape takes in every hex digit that follows:
  // unsplit, the "da" of "data" would become part of it.
  FormEncoder(FormEncoderItem(filled, "view", "9", dataFromString("host\x01" "data"))).encode();
  struct stat status {};
  ASSERT_EQ(::stat(snapshotPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  const auto item = testing::await(FormDecoder().decode());
  // The file must already be gone when the promise has fulfilled, not at some later time.
  EXPECT_FALSE(fs::exists(snapshotPath()));
  EXPECT_EQ(item.clientData, dataFromString("host\x01" "data"));
  EXPECT_EQ(fieldAs<SingleLineField>(*item.form.getField("Title")).fieldValue.value(), "Pump repair");
  // The unmodified form comes from the same restore but keeps the definition's "Untitled", while
  // the restored form has the typed "Pump repair".
  EXPECT_EQ(fieldAs<SingleLineField>(*item.unModifiedForm.getField("Title")).fieldValue.value(), "Untitled");
  EXPECT_TRUE((*item.form.getField("Title"))->isHidden());
  // A snapshot can be restored once: with the file consumed, the second call throws before it
  // returns a promise.
  EXPECT_TRUE(testing::throwsErrorOf<FormError>([] { (void)FormDecoder().decode(); }));
}

// Every kind filled, through the bytes and back onto the cached definition: what the host reads of
// each field is what it wrote.
TEST_F(FormSnapshotFileTest, EveryKindSurvivesTheRoundTrip) {
  cacheFixtureDefinition();
  const Form filled = snapshotFilledForm();
  // A zero byte, a byte that never occurs in UTF-8 and a line break: none of them may be lost or
  // altered on the way through JSON text.
  const Data bytes = FormEncoder(FormEncoderItem(filled, std::nullopt, std::nullopt, Data{0, 255, 10})).encodedData();
  const auto item = testing::await(FormDecoder().decode(bytes));
  EXPECT_FALSE(fs::exists(snapshotPath()));
  // The extra parentheses are needed because the preprocessor would split the braced list at its
  // commas into further macro arguments.
  EXPECT_EQ(item.clientData, (Data{0, 255, 10}));
  // With equal counts, finding each written field by name below leaves no room for extra fields in
  // the result.
  ASSERT_EQ(item.form.fields().size(), filled.fields().size());
  for (const Field& written : filled.fields()) {
    SCOPED_TRACE(written->linkName());
    const auto read = item.form.getField(written->linkName());
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)->isHidden(), written->isHidden());
    EXPECT_EQ((*read)->isDisabled(), written->isDisabled());
    // A subform is compared row by row and cell by cell, then by its columns' hidden flags, which
    // belong to the columns and not to the rows.
    if (written->fieldType() == FieldType::subForm) {
      const auto& before = fieldAs<SubFormField>(written);
      const auto& after = fieldAs<SubFormField>(*read);
      ASSERT_EQ(after.getEntriesCount(), before.getEntriesCount());
      EXPECT_EQ(after.getEntryIndices(), before.getEntryIndices());
      for (std::int64_t row = 0; row < before.getEntriesCount(); ++row) {
        const auto& cellsBefore = before.getEntries()[static_cast<std::size_t>(row)].entry;
        const auto& cellsAfter = after.getEntries()[static_cast<std::size_t>(row)].entry;
        // Equal sizes together with the lookup of each path show that no cell was lost and none
        // was added.
        ASSERT_EQ(cellsAfter.size(), cellsBefore.size());
        for (const auto& [path, value] : cellsBefore) {
          ASSERT_TRUE(cellsAfter.contains(path)) << path.stringValue();
          EXPECT_EQ(getValue(cellsAfter.at(path)), getValue(value)) << path.stringValue();
        }
      }
      for (const Field& column : before.fields) {
        EXPECT_EQ((*after.getField(column->linkName()))->isHidden(), column->isHidden()) << column->linkName();
      }
    } else {
      EXPECT_EQ(getValue(*read), getValue(written));
    }
  }
  // Compared exactly: the coordinate is stored as text, and that text must give back the same
  // double.
  EXPECT_EQ(fieldAs<AddressField>(*item.form.getField("Address")).latitude, 18.5204);
}

TEST_F(FormSnapshotFileTest, WithoutAFileDecodingFailsAtOnce) {
  EXPECT_TRUE(testing::throwsErrorOf<FormError>([] { (void)FormDecoder().decode(); }));
  try {
    (void)FormDecoder().decode();
  } catch (const Error& error) {
    // The check above accepts any `FormError`; this one pins down which. The second call is needed
    // because the helper does not hand out the error.
    EXPECT_EQ(error, FormError::formDecoderError());
  }
  FormDecoder().removeEncodedFile();  // nothing to remove: no error
}

TEST_F(FormSnapshotFileTest, ADamagedFileIsRefusedAndKept) {
  // A valid snapshot is the starting point for two cases: cut in half it is no longer complete
  // JSON, and with one member replaced it stays valid JSON but fails at that member.
  const std::string whole =
      stringFromData(FormEncoder(FormEncoderItem(testing::draftFixtureForm(), std::nullopt, std::nullopt, std::nullopt))
                         .encodedData());
  JSON badClientData = JSON::parse(whole);
  // Seven characters, so the last Base64 group of four lacks a padding sign. The document still
  // parses, and the error has to name "clientData".
  badClientData["clientData"] = "aG9zdA=";
  const struct {
    const char* name;
    std::string text;
    Error error;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2), ResponseError::invalidJSON},
      {"no JSON", "CodedForm", ResponseError::invalidJSON},
      {"bad Base64", badClientData.dump(), ParsingError::valueTypeMismatch("clientData")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeSnapshotFile(snapshotPath(), c.text);
    try {
      (void)FormDecoder().decode();
      // Reached when `decode()` returns a promise: for these inputs the error must be thrown by
      // the call itself.
      ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
      EXPECT_EQ(error, c.error) << error.description();
    }
    EXPECT_EQ(snapshotFileText(snapshotPath()), c.text);
  }
}

TEST_F(FormSnapshotFileTest, AFailedRestoreKeepsTheFile) {
  const Form form = testing::draftFixtureForm();
  const struct {
    const char* name;
    std::optional<std::string> cached;
    Error error;
  } cases[] = {
      {"no cached definition", std::nullopt, OfflineError::noRecordFound},
      {"a cached reply without meta", R"({"code": 3000})", FormError::formDecoderError()},
      {"a cached reply that is no object", "[1]", ResponseError::invalidJSON},
  };
  // The order of the cases matters: they share one database, so the case with nothing cached has
  // to run before the others store their replies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cached) cacheDefinition(*c.cached);
    FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, std::nullopt)).encode();
    const std::string written = snapshotFileText(snapshotPath());
    // The snapshot itself is valid here, so `decode()` returns normally and the error arrives
    // through the promise.
    const auto error = testing::awaitError(FormDecoder().decode());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.error) << error->description();
    EXPECT_EQ(snapshotFileText(snapshotPath()), written);
  }
}

// Workspace "acme_east" with app "orders" and workspace "acme" with app "east_orders" both cache
// their "Order" definition as "form_acme_east_orders_Order": the snapshot is restored only onto
// its own form's definition, never onto the other's.
TEST_F(FormSnapshotFileTest, ADefinitionCachedForAnotherFormOfTheSameKeyIsNotRestoredOnto) {
  Form form = testing::draftFixtureForm();
  form.workSpaceName = "acme_east";
  form.appLinkName = "orders";
  const std::string definition = R"({"code": 3000, "meta": )" + std::string(testing::kFormMetaDraftFamily) + "}";
  ASSERT_TRUE(DBManager::shared()->updateMeta(dataFromString(definition),
                                              MetaTableKeys::form({"acme", "east_orders", form.linkName()})));
  FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, dataFromString("mine"))).encode();
  const auto error = testing::awaitError(FormDecoder().decode());
  ASSERT_TRUE(error);
  // A definition stored under the colliding key counts as not cached, so the caller sees the same
  // error as for an empty cache.
  EXPECT_EQ(*error, OfflineError::noRecordFound) << error->description();
  ASSERT_TRUE(fs::exists(snapshotPath()));

  // Once the form's own fetch has cached its definition, the same snapshot restores.
  ASSERT_TRUE(DBManager::shared()->updateMeta(dataFromString(definition),
                                              MetaTableKeys::form({"acme_east", "orders", form.linkName()})));
  // There is no second `encode()`: this reads the file that the rejected restore left behind.
  EXPECT_EQ(testing::await(FormDecoder().decode()).clientData, dataFromString("mine"));
}

TEST_F(FormSnapshotFileTest, ASnapshotWrittenWhileARestoreWaitsIsKept) {
  cacheFixtureDefinition();
  const Form form = testing::draftFixtureForm();
  FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, dataFromString("first"))).encode();
  testing::ManualExecutor mainQueue;
  DispatchQueue::setMainExecutor(mainQueue.executor());
  // `decode()` has read "first" from the file by the time it returns, but the promise stays open
  // until the manual executor is run below. The next line replaces the file inside that gap.
  const auto restore = FormDecoder().decode();
  FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, dataFromString("second"))).encode();
  const bool settled = mainQueue.runUntil([&] { return !restore.isPending(); });
  // Put back before the assertion, which may leave the test: the process-wide setting must not
  // outlive the local `mainQueue`.
  DispatchQueue::setMainExecutor({});
  ASSERT_TRUE(settled);
  // The waiting restore delivers the bytes it read, yet must not remove the newer file; the next
  // restore then returns "second" and consumes it.
  EXPECT_EQ(testing::await(restore).clientData, dataFromString("first"));
  ASSERT_TRUE(fs::exists(snapshotPath()));
  EXPECT_EQ(testing::await(FormDecoder().decode()).clientData, dataFromString("second"));
  EXPECT_FALSE(fs::exists(snapshotPath()));
}

// The snapshot holds what the user typed: whatever lay at its name before (a file others may
// read, a link to one), the written snapshot is a file only its owner reads, and a link's target
// is left as it was.
TEST_F(FormSnapshotFileTest, TheWrittenSnapshotIsOwnerOnlyWhateverLayAtItsName) {
  const Form form = testing::draftFixtureForm();
  const fs::path elsewhere = root.path() / "shared.json";
  const struct {
    const char* name;
    bool link;
  } cases[] = {{"a snapshot readable by all", false}, {"a link to a file readable by all", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the snapshot of the previous case. On a link this would delete the link and not its
    // target.
    fs::remove(snapshotPath());
    writeSnapshotFile(c.link ? elsewhere : snapshotPath(), "{}");
    // Set explicitly because the mode of a newly created file depends on the process's umask.
    ASSERT_EQ(::chmod((c.link ? elsewhere : snapshotPath()).c_str(), 0644), 0);
    if (c.link) fs::create_symlink(elsewhere, snapshotPath());

    FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, dataFromString("typed"))).encode();
    struct stat status {};
    // `lstat` does not follow links, so a link still lying at the name would fail the regular-file
    // check. After `stat`, the target would pass it.
    ASSERT_EQ(::lstat(snapshotPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(CoderFormModel::decode(dataFromString(snapshotFileText(snapshotPath()))).clientData,
              dataFromString("typed"));
    if (c.link) {
      ASSERT_EQ(::stat(elsewhere.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0644u);
      EXPECT_EQ(snapshotFileText(elsewhere), "{}");
    }
  }
}

TEST_F(FormSnapshotFileTest, AFolderThatCannotBeWrittenLeavesTheOldSnapshotWhole) {
  const Form form = testing::draftFixtureForm();
  FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, dataFromString("old"))).encode();
  const fs::path folder = snapshotPath().parent_path();
  const std::string old = snapshotFileText(snapshotPath());
  const Data bytes = FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, dataFromString("new"))).encodedData();
  // Shows that the new snapshot can be built, so the failure expected below comes from writing the
  // file and not from making the JSON.
  ASSERT_FALSE(bytes.empty());
  for (fs::path up = folder; up != up.root_path(); up = up.parent_path()) {
    // Each folder from the snapshot's up to the test root is opened for passage, so the child can
    // reach the file after changing its user. Folders above the test root are left alone.
    if (up == root.path().parent_path()) break;
    ::chmod(up.c_str(), 0755);
  }
  ::chmod(snapshotPath().c_str(), 0644);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  // Root may write into read-only folders: the write runs in a child that gave up root.
  const pid_t child = ::fork();
  // The child leaves through `_exit` on each path, so it never returns into the test runner or
  // runs the parent's cleanup a second time. Exit code 0 is the expected `EACCES`, 10 a failed
  // change of user, 11 a write that succeeded, 12 another library error and 13 any other
  // exception.
  if (child == 0) {
    // Groups are given up before the user: once `setuid` has dropped root, the process may no
    // longer change its groups.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    try {
      FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, dataFromString("new"))).encode();
    } catch (const Error& error) {
      ::_exit(error.is<FileError>() && error.as<FileError>().code == EACCES ? 0 : 12);
    } catch (...) {
      ::_exit(13);
    }
    ::_exit(11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder.c_str(), 0700);
  // The folder is writable again before these checks, so a failing one does not leave behind a
  // folder whose contents cannot be deleted.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(snapshotFileText(snapshotPath()), old);
  // The failed write must not leave a temporary file next to the old snapshot either.
  EXPECT_EQ(snapshotNamesIn(folder), std::set<std::string>{"CodedForm.json"});
}

}  // namespace
}  // namespace omcore
