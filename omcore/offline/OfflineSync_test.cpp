// Sending stored entries: groups of ten, replies applied by position in one transaction each, one
// run at a time, media uploaded one after another before an entry is sent.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/offline/OfflineFormErrorResponse.h"
#include "omcore/offline/OfflineRecordActions.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/platform/DispatchQueue.h"
#include "testing/Latch.h"
#include "testing/OfflineSyncFixture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::await;
using testing::CannedReply;
using testing::CannedRequest;
using testing::dataOf;
using testing::kChild;
using testing::kLeadSubmitPath;
using testing::kMain;
using testing::Reply;

using testing::kCellUpload;
using testing::kFileUpload;
using testing::kPhotoUpload;

using testing::uploaded;

// Fixture for the tests that run without a network. A test stores entries through the real offline
// tables, lets the canned server answer a run, then reads the tables, the action status and the
// media folder to see what the run left. In the status checks, 0 is an entry still waiting, 2 a
// failed one, and no value means no status is kept for that id.
class OfflineSyncTest : public testing::KeptOfflineFormTest {
 protected:
  // Inserts one entry and waits for it, so the row and its files are in place when the id comes
  // back. The location is assigned even when none is given, so an entry has one only if the test
  // asks for it.
  std::string store(const std::string& title, bool withMedia = false, std::optional<Location> location = {}) {
    Form entry = testing::offlineEntry(form, title, withMedia);
    entry.geoLocation = location;
    return await(FormOfflineTable(manager).insertRecord(entry));
  }
  void answerBulk() {
    // The reply is worked out from each request's body rather than fixed, so it holds as many
    // answers as the request has entries, whatever the group size.
    server->on("POST", kLeadSubmitPath,
               [](const CannedRequest& request) -> CannedReply { return testing::bulkReplyFor(request.bodyString()); });
  }
  void answerUploads() {
    for (const char* path : {kPhotoUpload, kFileUpload, kCellUpload}) server->on("POST", path, uploaded("up/x.jpg"));
  }

  std::vector<SQLRow> rows(const std::string& table) { return manager->db().query("SELECT * FROM \"" + table + "\""); }
  // Collected as a set, so comparisons with it don't depend on the order in which rows come back.
  std::set<std::string> storedIDs() {
    std::set<std::string> ids;
    for (const SQLRow& row : rows(kMain)) ids.insert(row.get<std::string>("om_record_id"));
    return ids;
  }
  std::optional<FailureResponse> failure(const std::string& id) {
    return fetchErrorMessage(OfflineRecordActionTable(), manager->db(), id);
  }
  // Counts the files on disk for the main form. The error code overload turns a folder that
  // doesn't exist into an empty range, so the count is then 0 instead of an exception.
  std::size_t mediaFileCount() {
    std::error_code ignored;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(FileLocations::documentsDirectory() / "OMCoreFramework" / kMain, ignored)) {
      ++count;
    }
    return count;
  }
  // Filters the server's log, keeping its order. The log grows over the whole test, so callers
  // that run several syncs index from a count taken beforehand.
  std::vector<CannedRequest> requestsTo(const std::string& path) {
    std::vector<CannedRequest> found;
    for (const auto& request : server->requests()) {
      if (request.path == path) found.push_back(request);
    }
    return found;
  }
  // Builds a group by hand for the tests that apply replies without sending anything. The three
  // vectors run in parallel: index i in each belongs to the same entry. The records carry the
  // form's own field values, not the stored content, so the ids are what ties the group to the
  // stored rows.
  OfflineSubmitModel modelOf(const std::vector<std::string>& ids) {
    OfflineSubmitModel model;
    model.form = form;
    for (const auto& id : ids) {
      model.formRecords.push_back(form.fields().toVector());
      model.recordIDs.push_back(id);
      model.addedLocations.push_back(std::nullopt);
    }
    return model;
  }
};

// ------------------------------------------------------------------------------------------------
// Groups

TEST(OfflineSubmitModels, GroupsOfTenInReadOrderLeaveOutEntriesNotPrepared) {
  const Form form = testing::offlineEntryForm();
  std::vector<std::optional<OfflineFormRecordModel>> prepared;
  for (int i = 0; i < 25; ++i) {
    // An empty slot stands for an entry that couldn't be prepared. It keeps its place in the
    // input, which is what makes the group sizes below uneven.
    if (i == 3 || i == 12) {
      prepared.emplace_back(std::nullopt);
      continue;
    }
    std::optional<Location> location;
    if (i == 4) location = Location{12.5, 7.25, {}, {}, {}};
    prepared.emplace_back(OfflineFormRecordModel{form, "id" + std::to_string(i), location, std::nullopt});
  }
  // Groups are cut by position in the input before empty slots are dropped. Slots 0-9 lose number
  // 3 and slots 10-19 lose number 12, leaving 9 and 9, and slots 20-24 give 5. Dropping first and
  // cutting afterwards would give 10, 10 and 3.
  const auto groups = offlineSubmitModels(form, prepared);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].recordIDs.size(), 9u);
  EXPECT_EQ(groups[1].recordIDs.size(), 9u);
  EXPECT_EQ(groups[2].recordIDs.size(), 5u);
  // With id3 left out, id4 moves up to index 3. The second group still begins at id10, because the
  // gap isn't filled from the next group.
  EXPECT_EQ(groups[0].recordIDs[3], "id4");
  EXPECT_EQ(groups[1].recordIDs.front(), "id10");
  EXPECT_EQ(groups[2].recordIDs.back(), "id24");
  for (const auto& group : groups) {
    EXPECT_EQ(group.formAccessType, FormAccessType::liveForm);
    EXPECT_EQ(group.formRecords.size(), group.recordIDs.size());
    EXPECT_EQ(group.addedLocations.size(), group.recordIDs.size());
  }
  // The location given to entry 4 is found at index 3, the same index as its id, so the parallel
  // vectors have shifted together.
  EXPECT_EQ(groups[0].addedLocations[3], (Location{12.5, 7.25, {}, {}, {}}));
  EXPECT_EQ(groups[0].addedLocations[0], std::nullopt);
  // No input gives no groups, but input with nothing prepared gives one group without ids. Code
  // that sends groups therefore has to deal with an empty one.
  EXPECT_TRUE(offlineSubmitModels(form, {}).empty());
  EXPECT_TRUE(offlineSubmitModels(form, {std::nullopt, std::nullopt}).front().recordIDs.empty());
}

TEST_F(OfflineSyncTest, AStoredEntryIsRestoredWithItsSubformRowsAndSentAsStored) {
  answerBulk();
  answerUploads();
  // The stored location is there to show that it's left out of the request, since the form doesn't
  // ask for one.
  const std::string id = store("first", true, Location{1.5, 2.5, {}, {}, {}});
  SingleSelectChoiceFieldValue blue;
  blue.selectedChoice = Choice::undecoded("k2", "Blue");
  Form named = testing::offlineEntryWith(testing::offlineEntry(form, "second"), "Color",
                                         InputValues::singleSelectChoiceFieldValue(blue));
  await(FormOfflineTable(manager).insertRecord(named));
  testing::runSync(manager);

  const auto submits = requestsTo(kLeadSubmitPath);
  // Both entries travel in one request, the one with media and the one without.
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(testing::queryItems(submits[0]).front(), (std::pair<std::string, std::string>{"formAccessType", "1"}));
  const JSON body = testing::bodyJSON(submits[0]);
  EXPECT_EQ(body["result"], (JSON{{"message", true}, {"tasks", true}}));
  ASSERT_EQ(body["data"].size(), 2u);
  std::map<std::string, JSON> byTitle;
  // Entries are looked up by title so that the checks hold in whichever order the two were read.
  for (const JSON& entry : body["data"]) byTitle[entry["Title"].get<std::string>()] = entry;
  // The form does not ask for locations: a stored one is not sent.
  EXPECT_FALSE(byTitle["first"].contains("omgeo_location"));
  // A choice is sent as its key, not as the text shown to the user.
  EXPECT_EQ(byTitle["second"]["Color"], "k2");
  // The photo and the file point at their uploads, the row's picture too.
  EXPECT_NE(byTitle["first"].dump().find("/sharedBy/appLinkName/viewLinkName/fieldName/image/up/x.jpg"),
            std::string::npos)
      << byTitle["first"].dump();
  EXPECT_NE(byTitle["first"]["Items"].dump().find("row"), std::string::npos) << byTitle["first"].dump();
  // An accepted entry leaves nothing behind: its row, its status, its subform rows and its media
  // files are gone.
  EXPECT_TRUE(storedIDs().empty());
  EXPECT_EQ(status(id), std::nullopt);
  EXPECT_TRUE(rows(kChild).empty());
  EXPECT_EQ(mediaFileCount(), 0u);
}

// ------------------------------------------------------------------------------------------------
// Replies by position

TEST_F(OfflineSyncTest, RepliesApplyByPositionInOneTransaction) {
  // A success and a refusal are shared by the cases below. The refusal carries both a message and
  // a field error, so the checks can see that each is stored with the failed entry.
  const auto saved = SubmitResponse::success(SuccessResponse({}, {}, {}, {}, std::string("9")));
  const auto refused = SubmitResponse::failure(
      FailureResponse(std::string("Bad"), {FieldError{FieldAccessPath::field("Title"), "Bad title"}}, {}));
  // What may become of an entry: deleted after being accepted, kept and marked failed, or kept
  // just as it was.
  enum class Then { gone, failed, unchanged };
  struct Case {
    const char* name;
    int entries;
    std::vector<SubmitResponse> responses;
    std::vector<Then> expected;
  };
  // Answer i belongs to entry i. Entries past the last answer stay untouched, and answers past the
  // last entry are ignored. The exception is a lone failure, which counts for the whole group: one
  // refusal for three entries fails all three, while one success for two removes only the first.
  const std::vector<Case> cases{
      {"success then failure", 2, {saved, refused}, {Then::gone, Then::failed}},
      {"one success for two", 2, {saved}, {Then::gone, Then::unchanged}},
      {"nothing confirmed", 2, {}, {Then::unchanged, Then::unchanged}},
      {"one failure for three", 3, {refused}, {Then::failed, Then::failed, Then::failed}},
      {"one failure for one", 1, {refused}, {Then::failed}},
      {"more answers than entries", 1, {saved, refused}, {Then::gone}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> ids;
    // Entries are stored with media so that the file count can show exactly which deletions took
    // place.
    for (int i = 0; i < test.entries; ++i) ids.push_back(store("e" + std::to_string(i), true));
    const std::size_t filesBefore = mediaFileCount();
    await(FormOfflineTable(manager).updateEntriesFrom(modelOf(ids), test.responses));
    std::size_t gone = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(i);
      // Looked up afresh for each entry, after the replies have been applied.
      const bool stored = storedIDs().count(ids[i]) != 0;
      switch (test.expected[i]) {
        case Then::gone:
          ++gone;
          EXPECT_FALSE(stored);
          EXPECT_EQ(status(ids[i]), std::nullopt);
          break;
        case Then::failed: {
          EXPECT_TRUE(stored);
          // A failed entry keeps its row and gets a failure record, from which the message and
          // field errors can be read back.
          EXPECT_EQ(status(ids[i]), 2);
          const auto record = failure(ids[i]);
          ASSERT_TRUE(record);
          EXPECT_EQ(record->message(), "Bad");
          ASSERT_EQ(record->fieldErrors().size(), 1u);
          EXPECT_EQ(record->fieldErrors()[0].errorMessage, "Bad title");
          break;
        }
        case Then::unchanged:
          EXPECT_TRUE(stored);
          // No answer means no verdict: the entry stays waiting, with no failure record, and can
          // go with a later run.
          EXPECT_EQ(status(ids[i]), 0);
          EXPECT_EQ(failure(ids[i]), std::nullopt);
          break;
      }
    }
    // Each entry has three files (photo, file, the row's picture); a deleted entry's files go.
    EXPECT_EQ(mediaFileCount(), filesBefore - 3 * gone);
    // Counts the child rows whose parent is still stored and compares that with the number of
    // child rows. A difference would mean that rows were left behind by a deleted entry.
    std::size_t childRows = 0;
    for (const SQLRow& row : rows(kChild)) childRows += storedIDs().count(row.get<std::string>("om_main_record_id"));
    EXPECT_EQ(childRows, rows(kChild).size()) << "no child row outlives its entry";
    // The cases share one database, so whatever a case leaves is removed before the next one
    // counts rows and files. Ids that are already gone are deleted again without harm to the test.
    for (const auto& id : ids) await(FormOfflineTable(manager).deleteRecord(id, form));
  }
}

TEST_F(OfflineSyncTest, AFailingStatementLeavesTheWholeGroupAsItWas) {
  const std::string first = store("a", true), second = store("b", true);
  int removed = 0;
  // Lets three removals through and throws on the fourth, so the failure comes when part of the
  // group's work has already been done inside the transaction.
  detail::setOfflineStoreStepHook([&removed](std::string_view step) {
    if (step == "removed" && ++removed == 4) throw Error(GenericError{"disk full"});
  });
  const auto saved = SubmitResponse::success(SuccessResponse());
  EXPECT_TRUE(testing::awaitError(FormOfflineTable(manager).updateEntriesFrom(modelOf({first, second}), {saved, saved})));
  // The hook is taken out before the checks, so that it has no part in later work on the store.
  detail::setOfflineStoreStepHook(nullptr);
  // Both entries are back, including any whose removal had already run, because the error rolls
  // back the whole group.
  EXPECT_EQ(storedIDs(), (std::set<std::string>{first, second}));
  EXPECT_EQ(status(first), 0);
  // Two entries with three files each. Files can't be rolled back like rows, so this also shows
  // that none was deleted ahead of a transaction that then failed.
  EXPECT_EQ(mediaFileCount(), 6u);
}

TEST_F(OfflineSyncTest, AFailedEntryIsSentAgainByTheNextRunAndGoesWhenAccepted) {
  answerBulk();
  // The generated reply accepts the first entry and refuses the second, as the checks after the
  // run show.
  const std::string good = store("good"), bad = store("bad one");
  testing::runSync(manager);
  EXPECT_EQ(storedIDs(), std::set<std::string>{bad});
  EXPECT_EQ(status(bad), 2);
  // Corrected, it is accepted on the next run.
  Form corrected = testing::offlineEntry(form, "fixed");
  // The update keeps the record id, so the corrected entry is the same row that was marked failed.
  await(FormOfflineTable(manager).updateRecord(bad, kMain, corrected.fields().toVector()));
  testing::runSync(manager);
  const auto submits = requestsTo(kLeadSubmitPath);
  ASSERT_EQ(submits.size(), 2u);
  // The entry accepted in the first run isn't sent twice; the second request holds the corrected
  // one alone.
  EXPECT_EQ(testing::bulkTitles(submits[1]), std::vector<std::string>{"fixed"});
  EXPECT_TRUE(storedIDs().empty());
  EXPECT_EQ(status(bad), std::nullopt);
}

TEST_F(OfflineSyncTest, TwentyFiveEntriesGoInThreeBulkSubmitsOfTenTenAndFive) {
  answerBulk();
  for (int i = 0; i < 25; ++i) store("entry " + std::to_string(i));
  testing::runSync(manager);
  const auto submits = requestsTo(kLeadSubmitPath);
  ASSERT_EQ(submits.size(), 3u);
  // A multiset keeps both tens, which a set would merge, and leaves the order of the three
  // requests open.
  std::multiset<std::size_t> sizes;
  std::set<std::string> titles;
  for (const auto& submit : submits) {
    sizes.insert(testing::bulkEntries(submit));
    for (const auto& title : testing::bulkTitles(submit)) titles.insert(title);
  }
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{10, 10, 5}));
  // With sizes adding up to 25 and 25 different titles, no entry was left out and none was sent
  // twice.
  EXPECT_EQ(titles.size(), 25u);
  EXPECT_TRUE(storedIDs().empty());
}

TEST_F(OfflineSyncTest, FailuresOfTheRequestLeaveEveryEntryAsItWas) {
  struct Case {
    const char* name;
    CannedReply reply;
  };
  // In these cases the request as a whole went wrong or its reply has no result for single
  // entries. Nothing is known about any one entry, so none may be deleted or marked failed. The
  // last case matters most: a success code at the top level alone doesn't confirm that an entry
  // was saved.
  const std::vector<Case> cases{
      {"server error after sending", Reply::text(500, "<html>busy</html>")},
      {"connection lost after sending", Reply::drop()},
      {"connection refused", CannedReply::failure(-1004)},
      {"reply is no JSON", Reply::text(200, "<html>")},
      {"top-level success without results", Reply::json(200, R"({"code":3000})")},
  };
  // The same two entries go through all the cases, so each pass also relies on the one before it
  // having left them in place.
  const std::string first = store("one"), second = store("two");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Setting the path again replaces the reply of the previous pass.
    server->on("POST", kLeadSubmitPath, test.reply);
    testing::runSync(manager);
    EXPECT_EQ(storedIDs(), (std::set<std::string>{first, second}));
    // Still 0 and not 2: a failed request isn't recorded as a fault of the entry.
    EXPECT_EQ(status(first), 0);
    EXPECT_EQ(status(second), 0);
  }
  // The next run sends them again.
  answerBulk();
  testing::runSync(manager);
  EXPECT_TRUE(storedIDs().empty());
}

TEST_F(OfflineSyncTest, NothingStoredOrNothingPreparedSendsNothing) {
  answerBulk();
  testing::runSync(manager);
  // With nothing stored, not even an empty submit goes out.
  EXPECT_TRUE(server->requests().empty());
  // Every entry's file is gone: each fails preparation, none is sent.
  const std::string id = store("with a photo", true);
  // Only the files are removed; the row still names them, so preparing the entry fails when
  // they're read.
  std::filesystem::remove_all(FileLocations::documentsDirectory() / "OMCoreFramework" / kMain);
  // Uploads would be answered, which leaves the missing files as the reason for the failure.
  answerUploads();
  testing::runSync(manager);
  EXPECT_TRUE(requestsTo(kLeadSubmitPath).empty());
  EXPECT_EQ(status(id), 2);
  const auto record = failure(id);
  ASSERT_TRUE(record);
  // A failure in preparation has no server answer to quote, so it's stored with a general message
  // and without field errors.
  EXPECT_EQ(record->message(), "An Error Occurred");
  EXPECT_TRUE(record->fieldErrors().empty());
}

TEST_F(OfflineSyncTest, AnEntryWithAColumnThatDoesNotOpenIsNotSentAndStaysFailed) {
  answerBulk();
  testing::useOfflinePasswordKey(*host, Data(32, 0x11));
  const Form secret = testing::offlinePasswordForm();
  ASSERT_TRUE(await(FormOfflineTable(manager).saveFormMetaForOffline(dataOf("{}"), secret)));
  // Hides the fixture's store() for the rest of this test. The entries belong to another form, so
  // they're inserted through the table directly.
  FormOfflineTable store(manager);
  // Three entries cover the places a sealed value can be: a field of the entry itself, a cell of a
  // subform row, and nowhere. The last one shows that entries without such a value are still sent.
  const std::string sealedMain = await(store.insertRecord(testing::offlinePasswordEntry(secret, "main", "pa55-word", {})));
  const std::string sealedCell = await(store.insertRecord(testing::offlinePasswordEntry(secret, "cell", "", "12-34")));
  const std::string plain = await(store.insertRecord(testing::offlinePasswordEntry(secret, "plain", "", {})));
  // Reads one column as it is stored, without opening it. A main row is found by its own id and a
  // child row by its parent's id; no match gives an empty string. Converting one side to
  // std::string makes the table names compare by content, where two char pointers would compare by
  // address.
  const auto columnOf = [&](const char* table, const std::string& id, const char* column) {
    for (const SQLRow& row : rows(table)) {
      if (row.get<std::string>(table == std::string(kMain) ? "om_record_id" : "om_main_record_id") == id) {
        return row.get<std::string>(column);
      }
    }
    return std::string();
  };
  const std::string storedSecret = columnOf(kMain, sealedMain, "Secret_31");
  const std::string storedPin = columnOf("acme_crm_lead_4800", sealedCell, "Pin_82");
  // rfind with position 0 looks only at the start, so this is a test for the prefix. It makes sure
  // the values are stored sealed before the key is changed.
  ASSERT_EQ(storedSecret.rfind("sealed1:", 0), 0u);
  ASSERT_EQ(storedPin.rfind("sealed1:", 0), 0u);

  // Another key: neither the password nor the row's pin opens.
  testing::useOfflinePasswordKey(*host, Data(32, 0x22));
  // Sends the entries of this one form directly, without a run over all stored forms.
  await(store.offlineSubmitModel(secret));
  const auto submits = requestsTo(kLeadSubmitPath);
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(testing::bulkTitles(submits[0]), std::vector<std::string>{"plain"});
  // The two entries that can't be opened stay stored, and the plain one from the same group isn't
  // held back by them.
  EXPECT_EQ(storedIDs(), (std::set<std::string>{sealedMain, sealedCell}));
  EXPECT_EQ(status(plain), std::nullopt);
  for (const std::string& id : {sealedMain, sealedCell}) {
    SCOPED_TRACE(id == sealedMain ? "password" : "row's pin");
    EXPECT_EQ(status(id), 2);
    const auto record = failure(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->message(), "An Error Occurred");
  }
  // Failing to open a value mustn't rewrite it. Were the column cleared or sealed anew here, the
  // step below with the first key couldn't get the value back.
  EXPECT_EQ(columnOf(kMain, sealedMain, "Secret_31"), storedSecret);
  EXPECT_EQ(columnOf("acme_crm_lead_4800", sealedCell, "Pin_82"), storedPin);

  // With the key that sealed them back, both go.
  testing::useOfflinePasswordKey(*host, Data(32, 0x11));
  // A failed entry is tried again without being edited first; only the key has changed.
  await(store.offlineSubmitModel(secret));
  EXPECT_TRUE(storedIDs().empty());
  const auto later = requestsTo(kLeadSubmitPath);
  ASSERT_EQ(later.size(), 2u);
  const JSON body = testing::bodyJSON(later[1]);
  ASSERT_EQ(body["data"].size(), 2u);
  // The request carries the opened values, both the entry's own and the one in its subform row.
  EXPECT_NE(body.dump().find("pa55-word"), std::string::npos);
  EXPECT_NE(body.dump().find("12-34"), std::string::npos);
}

TEST_F(OfflineSyncTest, AnEntryChangedWhileItsGroupIsSentStaysWithItsNewContent) {
  answerBulk();
  struct Case {
    const char* name;
    // Runs while the request is out, so it changes an entry whose old version the server is about
    // to accept.
    std::function<void(const std::string& id)> change;
    std::vector<std::string> sentNext;  // titles the next run sends; none: the entry is gone
  };
  const std::vector<Case> cases{
      {"its title changed",
       [&](const std::string& id) {
         await(FormOfflineTable(manager).updateRecord(id, kMain, testing::offlineEntry(form, "after").fields().toVector()));
       },
       {"after"}},
      {"a subform row added",
       [&](const std::string& id) {
         const Form rows = testing::OfflineEntryStoreTest::withRows(testing::offlineEntry(form, "before"), {"added"});
         await(FormOfflineTable(manager).updateRecord(id, kMain, rows.fields().toVector()));
       },
       {"before"}},
      {"deleted", [&](const std::string& id) { await(FormOfflineTable(manager).deleteRecord(id, form)); }, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The server's log carries over from case to case, so each case counts its requests from here.
    const std::size_t before = requestsTo(kLeadSubmitPath).size();
    const std::string changed = store("before"), other = store("other");
    // The change may be made once only: the hook is still called for the steps that follow. It's
    // atomic because the run may call the hook from a thread other than the test's.
    std::atomic<bool> done{false};
    // The hook stops the run after the request has gone and before the reply is applied. The
    // entry's success then refers to a version that's no longer stored, and deleting it on that
    // answer would lose the user's change.
    detail::setOfflineStoreStepHook([&](std::string_view step) {
      if (step == "request sent" && !done.exchange(true)) test.change(changed);
    });
    testing::runSync(manager);
    detail::setOfflineStoreStepHook(nullptr);
    auto submits = requestsTo(kLeadSubmitPath);
    ASSERT_EQ(submits.size(), before + 1);
    // The request still shows the old title, so the change did come after the group had been
    // built.
    EXPECT_EQ(testing::bulkTitles(submits[before]), (std::vector<std::string>{"before", "other"}));
    // The unchanged entry in the same group is removed as usual; the check for changes is made per
    // entry, not per group.
    EXPECT_EQ(status(other), std::nullopt);
    // An entry deleted meanwhile stays deleted: applying the reply neither brings it back nor
    // leaves a status for it.
    if (test.sentNext.empty()) {
      EXPECT_TRUE(storedIDs().empty());
      EXPECT_EQ(status(changed), std::nullopt);
      continue;
    }
    // The changed entry is still pending, with its new content, and the next run sends it.
    EXPECT_EQ(storedIDs(), std::set<std::string>{changed});
    // It's waiting and not failed, even though the server accepted the old version.
    EXPECT_EQ(status(changed), 0);
    testing::runSync(manager);
    submits = requestsTo(kLeadSubmitPath);
    ASSERT_EQ(submits.size(), before + 2);
    EXPECT_EQ(testing::bulkTitles(submits[before + 1]), test.sentNext);
    EXPECT_TRUE(storedIDs().empty());
  }
}

TEST_F(OfflineSyncTest, AnEntryChangedBeforeItIsPreparedIsSentWhollyAsItsNewVersion) {
  answerBulk();
  answerUploads();
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> change;
    std::vector<std::string> sent;   // titles of the one bulk submit
    std::size_t rowsOfTheChanged;    // its subform rows in that submit, when sent
  };
  const std::vector<Case> cases{
      {"rewritten with a row",
       [&](const std::string& id) {
         const Form rows = testing::OfflineEntryStoreTest::withRows(testing::offlineEntry(form, "after"), {"added"});
         await(FormOfflineTable(manager).updateRecord(id, kMain, rows.fields().toVector()));
       },
       {"first", "after"},
       1},
      {"deleted", [&](const std::string& id) { await(FormOfflineTable(manager).deleteRecord(id, form)); }, {"first"}, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::size_t before = requestsTo(kLeadSubmitPath).size();
    // The media matter here: without an upload for the first entry there would be no step at which
    // to change the second.
    store("first", true);  // listed first; its upload runs before the second entry is prepared
    const std::string changed = store("before");
    std::atomic<bool> done{false};
    // The change falls after the run has listed the entries but before it reads the second one, so
    // the run has to use the content found at preparation, not at listing.
    detail::setOfflineStoreStepHook([&](std::string_view step) {
      if (step == "upload" && !done.exchange(true)) test.change(changed);
    });
    testing::runSync(manager);
    detail::setOfflineStoreStepHook(nullptr);
    const auto submits = requestsTo(kLeadSubmitPath);
    ASSERT_EQ(submits.size(), before + 1);
    // A rewritten entry goes with its new title. A deleted one is left out quietly, and the rest
    // of the group still goes.
    EXPECT_EQ(testing::bulkTitles(submits[before]), test.sent);
    if (test.sent.size() == 2) {
      // Index 1 is the changed entry, since the one stored first comes first. Its new title
      // together with exactly one row shows that the fields and the rows come from the same
      // version.
      const JSON rows = testing::bodyJSON(submits[before])["data"][1]["Items"];
      ASSERT_TRUE(rows.is_array()) << rows.dump();
      EXPECT_EQ(rows.size(), test.rowsOfTheChanged) << rows.dump();
    }
    // Everything sent was accepted as it is stored, so nothing is left to send again.
    EXPECT_TRUE(storedIDs().empty());
    EXPECT_EQ(status(changed), std::nullopt);
  }
}

// An entry's rows are read in a read transaction; its media files only after it, so that no other
// reader of the connection waits for the disk.
TEST_F(OfflineSyncTest, AnotherReaderGoesOnWhileAnEntrysMediaFileIsRead) {
  answerBulk();
  answerUploads();
  const std::string id = store("held", true);
  testing::Latch reading;
  testing::Latch release;
  std::atomic<bool> first{true};
  // Holds the run at its first media read, and only there, until the test lets it go. The wait has
  // a limit, so a test that fails early doesn't hang the run for good.
  detail::setOfflineStoreStepHook([&](std::string_view step) {
    if (step != "media read" || !first.exchange(false)) return;
    reading.countDown();
    EXPECT_TRUE(release.waitFor(testing::kSettleTimeout));
  });
  // Starts the run without waiting for it, as the test has to act while the run is held. The
  // structured binding is copied into a capture of its own because a lambda can't capture such a
  // binding directly before C++20.
  auto [synced, ended] = Promise<void>::pending();
  FormOfflineHandler(manager).syncOfflineRecords([ended = ended] { ended.fulfill(); });
  ASSERT_TRUE(reading.waitFor(testing::kSettleTimeout));

  // The count runs on its own thread, so if the run did hold the connection, only that thread
  // would be stuck and the test could still release the hook.
  auto counted = std::async(std::launch::async, [this] { return manager->db().count(kMain); });
  // Half the hook's own limit. With an equal or longer wait, the hook could give up first and free
  // the connection, and the read would seem to have gone on meanwhile.
  const bool readMeanwhile = counted.wait_for(testing::kSettleTimeout / 2) == std::future_status::ready;
  // Released before the checks, because get() below waits for the count and would otherwise depend
  // on the hook's time limit if the reader were blocked.
  release.countDown();
  EXPECT_TRUE(readMeanwhile);
  EXPECT_EQ(counted.get(), 1);
  await(synced);
  EXPECT_EQ(testing::bulkTitles(requestsTo(kLeadSubmitPath).at(0)), std::vector<std::string>{"held"});
  EXPECT_EQ(status(id), std::nullopt);
}

// A file that went between reading an entry's rows and its files, with the entry deleted or
// rewritten, is no fault of the entry: it is not marked failed, and a rewritten one goes next run.
TEST_F(OfflineSyncTest, AnEntryChangedWhileItsFilesAreReadIsLeftToTheNextRun) {
  answerBulk();
  answerUploads();
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> change;
    // Status after the first run: 0 for the rewritten entry, which is waiting again, and none for
    // the deleted one.
    std::optional<std::int64_t> statusAfter;
    std::vector<std::string> sentNext;
  };
  const std::vector<Case> cases{
      {"rewritten with new media",
       [&](const std::string& id) {
         // The new version brings its own media, so the file names the run has already read belong
         // to content that has been replaced.
         await(FormOfflineTable(manager).updateRecord(id, kMain, testing::offlineEntry(form, "after", true).fields().toVector()));
       },
       0,
       {"after"}},
      {"deleted", [&](const std::string& id) { await(FormOfflineTable(manager).deleteRecord(id, form)); }, std::nullopt, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::size_t before = requestsTo(kLeadSubmitPath).size();
    const std::string id = store("before", true);
    std::atomic<bool> first{true};
    // Makes the change between the reading of the rows and the reading of the first file, once
    // only.
    detail::setOfflineStoreStepHook([&](std::string_view step) {
      if (step == "media read" && first.exchange(false)) test.change(id);
    });
    testing::runSync(manager);
    detail::setOfflineStoreStepHook(nullptr);
    // Nothing goes out in the first run: the old version can't be completed, and the new one is
    // left for later.
    EXPECT_EQ(requestsTo(kLeadSubmitPath).size(), before);
    EXPECT_EQ(status(id), test.statusAfter);
    // The second run sees a settled store and sends the new version, or finds nothing if the entry
    // was deleted.
    testing::runSync(manager);
    const auto submits = requestsTo(kLeadSubmitPath);
    if (test.sentNext.empty()) {
      EXPECT_EQ(submits.size(), before);
    } else {
      ASSERT_EQ(submits.size(), before + 1);
      EXPECT_EQ(testing::bulkTitles(submits[before]), test.sentNext);
    }
    EXPECT_TRUE(storedIDs().empty());
  }
}

// A stored file that is no regular file (a FIFO) is refused without being opened for a blocking
// read: the run goes on, the entry fails.
TEST_F(OfflineSyncTest, AFifoInPlaceOfAStoredFileNeitherHoldsTheRunNorIsSent) {
  answerBulk();
  answerUploads();
  const std::string id = store("fifo", true);
  // The column holds the photo's path relative to the documents directory, not its bytes.
  const auto photo = rows(kMain).at(0).get<std::string>(FormOfflineTable::getColumnName(**form.getField("Photo")));
  const auto path = FileLocations::documentsDirectory() / photo;
  // Required to succeed, because that proves the path really is the stored file and the FIFO takes
  // its place.
  ASSERT_TRUE(std::filesystem::remove(path));
  // Opening a FIFO for reading normally blocks until some process opens it for writing, and
  // nothing here does. A run that opened it in that way would hang.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  testing::runSync(manager);
  EXPECT_TRUE(requestsTo(kLeadSubmitPath).empty());
  EXPECT_EQ(status(id), 2);
}

TEST_F(OfflineSyncTest, StoredSubformRowsAreSentWithoutTheDefinitionsBlankRows) {
  const Form visit = testing::saveOfflineEntryForm(manager, "visit", 2);
  // Makes sure the definition does have two blank rows; without them the test would prove nothing.
  ASSERT_EQ(visit.getField("Items")->typeCast<SubFormField>()->getEntriesCount(), 2);
  server->on("POST", "/api/v2/acme/crm/form/visit",
             [](const CannedRequest& request) -> CannedReply { return testing::bulkReplyFor(request.bodyString()); });
  // The user removed the two blank rows and added one.
  Form entry = testing::offlineEntry(visit, "one row");
  Field items = *entry.getField("Items");
  // The field is a copy, so emptying it changes nothing in the entry until setField puts it back.
  items.edit<SubFormField>()->replaceEntries({});
  entry.setField(items);
  entry = testing::OfflineEntryStoreTest::withRows(entry, {"the only row"});
  await(FormOfflineTable(manager).insertRecord(entry));
  testing::runSync(manager);
  const auto submits = requestsTo("/api/v2/acme/crm/form/visit");
  ASSERT_EQ(submits.size(), 1u);
  const JSON body = testing::bodyJSON(submits[0]);
  ASSERT_EQ(body["data"].size(), 1u);
  const JSON& rows = body["data"][0]["Items"];
  ASSERT_TRUE(rows.is_array()) << body.dump();
  // One row, not three: restoring the entry has to replace the two blank rows of the definition,
  // not add the stored row after them.
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_NE(rows[0].dump().find("the only row"), std::string::npos) << rows.dump();
}

TEST_F(OfflineSyncTest, AFormWhoseEntriesCannotBeReadRejectsInsteadOfThrowing) {
  struct Case {
    const char* name;
    Form form;
    std::optional<Error> expected;  // nothing: the database's error
  };
  // The first name is refused for the space in it, before a table is looked for. The second is a
  // valid name for a form that was never saved, so the error comes from the database and its exact
  // text is left open.
  const std::vector<Case> cases{
      {"invalid table name", testing::offlineEntryForm({}, "acme", "crm", "le ad"),
       Error(FormError::offlineError("Invalid Table Name"))},
      {"no entry table", testing::offlineEntryForm({}, "acme", "crm", "never"), std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::optional<Promise<void>> sent;
    // The optional lets the call stand inside the macro and still hand its promise out. Callers
    // handle errors through the promise alone, so an exception from the call itself would pass
    // them by.
    EXPECT_NO_THROW(sent = FormOfflineTable(manager).offlineSubmitModel(test.form));
    // Empty only if the call threw, which the line above has already reported.
    if (!sent) continue;
    const std::optional<Error> error = testing::awaitError(*sent);
    ASSERT_TRUE(error);
    if (test.expected) {
      EXPECT_EQ(*error, *test.expected) << error->what();
    }
  }
  EXPECT_TRUE(server->requests().empty());
}

// ------------------------------------------------------------------------------------------------
// One run at a time

TEST_F(OfflineSyncTest, CallsDuringARunAreDroppedAndTheRunCompletesOnce) {
  testing::Latch held;
  // The reply is held back, so the run is still going while the other calls arrive.
  server->on("POST", kLeadSubmitPath, [&held](const CannedRequest& request) -> CannedReply {
    EXPECT_TRUE(held.waitFor(testing::kSettleTimeout));
    return testing::bulkReplyFor(request.bodyString());
  });
  store("one");
  std::atomic<int> completions{0};
  testing::Latch completed;
  std::vector<std::thread> callers;
  // Each of the eight threads waits here for the others, so the calls reach the handler as close
  // together as possible and compete to start the run.
  testing::Latch together(8);
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      together.arriveAndWaitFor(testing::kSettleTimeout);
      FormOfflineHandler(manager).syncOfflineRecords([&] {
        ++completions;
        completed.countDown();
      });
    });
  }
  for (auto& caller : callers) caller.join();
  // Waits until the run has reached the server, so the check for a run in progress looks at one
  // that's held there.
  ASSERT_TRUE(server->waitForRequests(1, testing::kSettleTimeout));
  EXPECT_TRUE(FormOfflineHandler::isRecordSubmissionInProgress());
  held.countDown();
  ASSERT_TRUE(completed.waitFor(testing::kSettleTimeout));
  // A run after the end is a new run; when it completes, a second completion of the first would
  // have come before it on the default queue.
  testing::runSync(manager);
  // Eight calls give one completion: the callbacks of the seven dropped calls aren't run, neither
  // at once nor when the run ends.
  EXPECT_EQ(completions.load(), 1);
  // The later run found nothing stored, so the one request is that of the first run.
  EXPECT_EQ(requestsTo(kLeadSubmitPath).size(), 1u);
  EXPECT_FALSE(FormOfflineHandler::isRecordSubmissionInProgress());
}

TEST_F(OfflineSyncTest, ARunWithoutFormsCompletesOnce) {
  // Removes the entry table and the stored form data, so the run has no form to go through. It
  // still has to complete, or its caller would wait for good.
  await(FormOfflineTable(manager).deleteFormRecordTable(form));
  manager->db().execute("DELETE FROM om_offline_component_meta");
  std::atomic<int> completions{0};
  testing::Latch completed;
  FormOfflineHandler(manager).syncOfflineRecords([&] {
    ++completions;
    completed.countDown();
  });
  ASSERT_TRUE(completed.waitFor(testing::kSettleTimeout));
  // A further run gives a second completion of the first the time to show up before the count is
  // checked.
  testing::runSync(manager);
  EXPECT_EQ(completions.load(), 1);
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(OfflineSyncTest, ARunEndsOnlyWhenTheSlowFormsReplyIsApplied) {
  // A second form, so that the run has two requests of which one ends long before the other.
  const Form other = testing::saveOfflineEntryForm(manager, "deal");
  const std::string slow = store("slow");
  await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(other, "failing")));
  testing::Latch held;
  server->on("POST", kLeadSubmitPath, [&held](const CannedRequest& request) -> CannedReply {
    EXPECT_TRUE(held.waitFor(testing::kSettleTimeout));
    return testing::bulkReplyFor(request.bodyString());
  });
  server->on("POST", "/api/v2/acme/crm/form/deal", CannedReply::failure(-1004));
  testing::Latch completed;
  std::atomic<bool> appliedAtCompletion{false};
  FormOfflineHandler(manager).syncOfflineRecords([&] {
    // Looked up inside the callback itself, because a check made afterwards could pass even if the
    // run had completed before applying the reply.
    appliedAtCompletion = storedIDs().count(slow) == 0;
    completed.countDown();
  });
  // Both requests have arrived, so the failing form isn't merely waiting for its turn behind the
  // slow one.
  ASSERT_TRUE(server->waitForRequests(2, testing::kSettleTimeout));
  // The failing form has failed; the run is still on.
  EXPECT_FALSE(completed.waitFor(std::chrono::milliseconds(200)));
  held.countDown();
  ASSERT_TRUE(completed.waitFor(testing::kSettleTimeout));
  EXPECT_TRUE(appliedAtCompletion.load());
  // The entry of the failing form is kept, and its failure didn't stop the other form's reply from
  // being applied.
  EXPECT_EQ(manager->db().count("acme_crm_deal"), 1);
}

// ------------------------------------------------------------------------------------------------
// Media

TEST_F(OfflineSyncTest, UploadsGoOneAtATimeInFieldOrderUnderTheirPaths) {
  // Counts the uploads being answered at the moment; more than one at any time sets the flag for
  // good.
  std::atomic<int> inFlight{0};
  std::atomic<bool> overlapped{false};
  std::mutex lock;
  std::vector<std::string> order;
  std::vector<std::string> photoBodies;
  for (const char* path : {kPhotoUpload, kFileUpload, kCellUpload}) {
    server->on("POST", path, [&, path = std::string(path)](const CannedRequest& request) -> CannedReply {
      if (++inFlight > 1) overlapped = true;
      {
        // The vectors need the lock because the server may answer on different threads. The
        // counters are atomic and stay outside it, so that the lock can't hide an overlap.
        std::lock_guard guard(lock);
        order.push_back(path);
        if (path == kPhotoUpload) photoBodies.push_back(request.bodyString());
      }
      // Gives another upload, if one were under way, a chance to come in before the counter goes
      // down.
      std::this_thread::yield();
      --inFlight;
      // Skips the five characters of "lead/" and takes the next four as the file name, so that the
      // paths get different replies.
      return uploaded("server/" + path.substr(path.find("lead/") + 5, 4) + ".bin");
    });
  }
  answerBulk();
  store("a", true);
  store("b", true);
  testing::runSync(manager);
  EXPECT_FALSE(overlapped.load());
  // Photo, file, then the picture in the subform row. The whole sequence for the first entry comes
  // before the second entry's, six uploads in all, so uploads are not grouped by field.
  const std::vector<std::string> one{kPhotoUpload, kFileUpload, kCellUpload};
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(order, both);
  EXPECT_TRUE(storedIDs().empty());
  // An image goes up as it was stored: its own bytes under its own name, not re-encoded.
  ASSERT_EQ(photoBodies.size(), 2U);
  for (const std::string& body : photoBodies) {
    EXPECT_NE(body.find("photo-bytes"), std::string::npos);
    EXPECT_NE(body.find("p.jpg\""), std::string::npos);
  }
}

TEST_F(OfflineSyncTest, ImageRepliesGetThePrefixUnlessTheyHoldItInAnyCase) {
  const FileUploadResponse bare{1, "x.jpg", FileUploadResponse::FileType::image};
  // The prefix in capitals. Comparing with regard to case would miss it and put a second prefix in
  // front.
  const FileUploadResponse prefixed{1, "/SHAREDBY/APPLINKNAME/VIEWLINKNAME/FIELDNAME/IMAGE/y.jpg",
                                    FileUploadResponse::FileType::image};
  const Field photo = *testing::offlineEntryWith(form, "Photo",
                                                 InputValues::imageFieldValue(testing::OfflineEntryStoreTest::image("b", "p.jpg")))
                           .getField("Photo");
  // Gets the source path from either an image or a file value. Any other kind of value gives
  // nothing.
  const auto sourceOf = [](const Field& field) {
    const InputValues value = getValue(field);
    if (const auto* image = std::get_if<InputValues::ImageFieldValueCase>(&value.value)) return image->fieldValue.sourcePath();
    if (const auto* media = std::get_if<InputValues::MediaFieldValueCase>(&value.value)) return media->fieldValue.sourcePath();
    return std::optional<std::string>();
  };
  EXPECT_EQ(sourceOf(FormOfflineRecordSync::applyFileUploadResponse(photo, bare)),
            "/sharedBy/appLinkName/viewLinkName/fieldName/image/x.jpg");
  // The name is kept as the server wrote it, capitals included.
  EXPECT_EQ(sourceOf(FormOfflineRecordSync::applyFileUploadResponse(photo, prefixed)), prefixed.fileName);
  const Field file = *testing::offlineEntryWith(form, "Upload",
                                                InputValues::mediaFieldValue(MediaFieldValue(dataOf("d"), std::string("a.pdf"))))
                          .getField("Upload");
  // The same reply, which calls itself an image, gets no prefix in a file field: the field
  // decides, not the type given in the reply.
  EXPECT_EQ(sourceOf(FormOfflineRecordSync::applyFileUploadResponse(file, bare)), "x.jpg");
  const Field title = *form.getField("Title");
  // A field that holds no media comes back with its value unchanged.
  EXPECT_EQ(getValue(FormOfflineRecordSync::applyFileUploadResponse(title, bare)), getValue(title));
}

TEST_F(OfflineSyncTest, UploadsAreTriedAgainOnlyAfterATimeOut) {
  struct Case {
    const char* name;
    std::vector<CannedReply> replies;
    int tries;
    bool sent;
  };
  // Only a time-out leads to another try, up to three in all. Where no second try is expected, a
  // success stands ready as the next reply, so a wrong one would show both in the count and in the
  // entry being sent.
  const std::vector<Case> cases{
      {"time-out then success", {CannedReply::failure(-1001), uploaded("p.jpg")}, 2, true},
      {"three time-outs", {CannedReply::failure(-1001), CannedReply::failure(-1001), CannedReply::failure(-1001)}, 3, false},
      {"connection refused", {CannedReply::failure(-1004), uploaded("p.jpg")}, 1, false},
      {"refused by the server", {Reply::json(200, R"({"code":2001,"message":"no"})"), uploaded("p.jpg")}, 1, false},
  };
  answerBulk();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Shared with the handler, which the server keeps beyond this pass of the loop.
    auto tries = std::make_shared<std::atomic<int>>(0);
    server->on("POST", kPhotoUpload, [tries, replies = test.replies](const CannedRequest&) -> CannedReply {
      const int index = (*tries)++;
      // Tries beyond the list get its last reply again, so an unexpected extra try raises the
      // count instead of reading past the end. With three replies, a fourth try would use index 2.
      return replies[std::min<std::size_t>(index, replies.size() - 1)];
    });
    // The photo is the only media in this entry, so no other upload can decide the outcome.
    Form entry = testing::offlineEntryWith(
        testing::offlineEntry(form, test.name), "Photo",
        InputValues::imageFieldValue(testing::OfflineEntryStoreTest::image("bytes", "p.jpg")));
    const std::string id = await(FormOfflineTable(manager).insertRecord(entry));
    const std::size_t submitsBefore = requestsTo(kLeadSubmitPath).size();
    testing::runSync(manager);
    EXPECT_EQ(tries->load(), test.tries);
    EXPECT_EQ(requestsTo(kLeadSubmitPath).size(), submitsBefore + (test.sent ? 1 : 0));
    if (test.sent) {
      EXPECT_EQ(status(id), std::nullopt);
    } else {
      EXPECT_EQ(status(id), 2);
      // Otherwise the failed entry would be tried again in the next pass, adding to that pass's
      // upload count.
      await(FormOfflineTable(manager).deleteRecord(id, form));
    }
  }
}

TEST_F(OfflineSyncTest, TwentyEntriesWithMediaSyncWhileTheGlobalPoolStaysFree) {
  answerBulk();
  answerUploads();
  for (int i = 0; i < 20; ++i) store("e" + std::to_string(i), true);
  auto [done, resolver] = Promise<void>::pending();
  FormOfflineHandler(manager).syncOfflineRecords([resolver = resolver] { resolver.fulfill(); });
  // A block on the global pool runs at once, while the run is going on.
  testing::Latch probe;
  // If the run kept the pool's threads blocked while waiting for uploads, this block would have to
  // queue behind them and the probe would run out of time.
  DispatchQueue::global().async([&probe] { probe.countDown(); });
  EXPECT_TRUE(probe.waitFor(std::chrono::seconds(2)));
  await(done, testing::kWorkTimeout);
  EXPECT_TRUE(storedIDs().empty());
  // Twenty entries make two groups of ten, and each entry brings one picture in a subform row.
  EXPECT_EQ(requestsTo(kLeadSubmitPath).size(), 2u);
  EXPECT_EQ(requestsTo(kCellUpload).size(), 20u);
}

}  // namespace
}  // namespace omcore

namespace omcore {
namespace {

// Over the wire: the fake platform server on 127.0.0.1, HTTP and HTTPS.
class OfflineSyncEndToEnd : public testing::EndToEndTest {
 protected:
  // The base is set up first, since the database and the form are created on top of what it
  // prepares. The handling of media folders is reset as well, because that state is kept outside
  // the fixture.
  void SetUp() override {
    EndToEndTest::SetUp();
    manager = DBManager::shared();
    detail::forgetCleanedOfflineMediaFolders();
    form = testing::saveOfflineEntryForm(manager);
  }

  std::shared_ptr<DBManager> manager;
  Form form;
};

TEST_P(OfflineSyncEndToEnd, TwentyFiveEntriesGoAsTenTenAndFiveAfterTheirMedia) {
  server->on("POST", testing::kLeadSubmitPath,
             [](const testing::RecordedRequest& request) { return testing::bulkReplyFor(request.bodyString()); });
  for (const char* path : {testing::kPhotoUpload, testing::kFileUpload, testing::kCellUpload}) {
    server->on("POST", path, testing::uploaded("up/x.bin"));
  }
  for (int i = 0; i < 25; ++i) {
    // Only entry 7 has media, which gives the three uploads expected at the end: photo, file and
    // the row's picture.
    await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, "entry " + std::to_string(i), i == 7)));
  }
  testing::runSync(manager);
  std::multiset<std::size_t> sizes;
  std::size_t uploads = 0;
  for (const auto& request : server->requests()) {
    if (request.path == testing::kLeadSubmitPath) {
      EXPECT_EQ(testing::queryItems(request).front(), (std::pair<std::string, std::string>{"formAccessType", "1"}));
      EXPECT_EQ(testing::bodyJSON(request)["result"], (JSON{{"message", true}, {"tasks", true}}));
      sizes.insert(testing::bulkEntries(request));
    } else {
      // Any path other than the submit counts as an upload, so a request to an unexpected path
      // would also upset the total.
      ++uploads;
    }
  }
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{10, 10, 5}));
  EXPECT_EQ(uploads, 3u);
  EXPECT_EQ(manager->db().count(kMain), 0);
}

// A TEST_P runs only once it's instantiated with parameters; here they're the schemes, so the test
// above is run for each of them.
OMCORE_END_TO_END_SCHEMES(OfflineSyncEndToEnd);

}  // namespace
}  // namespace omcore
