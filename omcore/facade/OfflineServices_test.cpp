// The offline façade over one form kept offline (acme/crm/lead of testing/OfflineEntryFixture.h):
// opening it from its stored definition, storing, changing, deleting and resending entries, the
// counts, and the notifications that tell the host of changed entries.

#include "omcore/facade/OfflineServices.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineFormErrorResponse.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/offline/internal/OfflineEntryHooks.h"
#include "omcore/platform/Reachability.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineRecordActionTable.h"
#include "testing/ChangeSetChecks.h"
#include "testing/Latch.h"
#include "testing/OfflineSyncFixture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
using testing::CannedReply;
using testing::CannedRequest;
using testing::kLeadSubmitPath;
using testing::kMain;
using testing::Reply;

// Spelled out instead of taken from notificationName(), so a changed name in the façade fails
// these comparisons rather than matching itself.
const std::string kChanged = "OfflineEntriesChanged";

/// Returns once the default queue has run every block queued before the call.
void drainDefaultQueue() { await(Promise<void>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(); })); }

/// Everything the façade posts about stored entries, in the order heard, while it lives.
class HeardNotifications {
 public:
  // Listening starts at construction, so a test creates this object after the setup whose posts it
  // does not want to count. The observer key is the object's own address, and the callback writes
  // through the same pointer.
  HeardNotifications() {
    for (auto kind : kinds) {
      OfflineServices::register_(kind, this, [this](const Notification& notification) {
        const std::lock_guard lock(mutex_);
        names_.push_back(notification.name);
        EXPECT_EQ(notification.sender, nullptr);
        EXPECT_TRUE(notification.userInfo.empty());
      });
    }
  }
  // Uses the same key and the same list of kinds as the constructor. A registration left behind
  // would call into a destroyed object.
  ~HeardNotifications() {
    for (auto kind : kinds) OfflineServices::unRegister(kind, this);
  }
  // Registrations are tied to this object's address, so a copy would hear nothing and would
  // unregister a key that was never registered.
  HeardNotifications(const HeardNotifications&) = delete;
  HeardNotifications& operator=(const HeardNotifications&) = delete;

  /// What was heard once the default queue has run every block queued before this call.
  std::vector<std::string> afterQueuedWork() {
    // Drain first, lock second. A callback that is still to run needs mutex_ to finish, so waiting
    // for the queue with the lock held could block for good.
    drainDefaultQueue();
    const std::lock_guard lock(mutex_);
    return names_;
  }
  void clear() {
    const std::lock_guard lock(mutex_);
    names_.clear();
  }

 private:
  // One list serves both the constructor and the destructor, so the kinds registered and
  // unregistered cannot drift apart. Kinds that no test expects are listed too: an unexpected post
  // then shows up as an extra name in the compared vector.
  static constexpr OfflineEntiresNotification kinds[] = {
      OfflineEntiresNotification::offlineEntriesSubmitting,       OfflineEntiresNotification::offlineEntriesEnded,
      OfflineEntiresNotification::offlineEntriesChanged,          OfflineEntiresNotification::offlineEntriesSubmissionFailed,
      OfflineEntiresNotification::offlineEntriesAdded,            OfflineEntiresNotification::offlineEntriesDeleted};
  // Guards names_, which the notification callbacks write and the test body reads.
  std::mutex mutex_;
  std::vector<std::string> names_;
};

// The usual path through the helpers is stored(), which leaves a pending entry, then refuse(),
// which turns it into a failed one, then opened(), which gives the form to pass to
// submitFailedEntry(). Afterwards status() and entryRows() tell whether the entry survived:
// status() gives 0 for pending, 2 for failed and nullopt once the entry is gone.
class OfflineServicesTest : public testing::KeptOfflineFormTest {
 protected:
  static FormInfo leadInfo() { return FormInfo("lead", "Lead", std::string("crm"), std::string("acme"), {}, {}); }

  /// Stores an entry titled `title` through the façade and answers its display record.
  OfflineRecord stored(const std::string& title) {
    // The success answer carries no record ID, so the new entry has to be found again by its title
    // in the report. The first match wins, so a title must be unique among the entries stored at
    // that moment.
    EXPECT_TRUE(await(OfflineServices::submitForm(testing::offlineEntry(form, title))).isSuccess());
    for (const OfflineRecord& record : await(OfflineServices::fetchOfflineReport(leadInfo())).records) {
      if (record.getPrimaryTitle() == title) return record;
    }
    // Marks the test failed but lets it run on with an empty record, because gtest's fatal
    // assertions cannot be used in a function that returns a value.
    ADD_FAILURE() << "no entry " << title;
    return {};
  }
  /// Marks the entry refused with `message` as the bulk synchronisation does.
  void refuse(const OfflineRecord& record, const std::string& message) {
    // Written straight to the action table without going through the façade. The field error is
    // stored along with the message, so that opening the entry can give back both "Bad title" and
    // the message itself.
    const FailureResponse failure(message, {FieldError{FieldAccessPath::field("Title"), "Bad title"}}, {});
    OfflineRecordActionTable().updateStatus(manager->db(), OfflineRecordStatus::failed,
                                            *OfflineFormErrorResponse::jsonStringFrom(failure), record.recordID);
  }
  /// The entry's form as the host opens it to send it again.
  static Form opened(const OfflineRecord& entry) {
    const auto delivery = testing::deliver<OfflineServices::FormWithFailure>(
        [&](auto done) { OfflineServices::fetchForm(leadInfo(), entry, done); });
    // A non-fatal check, as the function returns a value. On failure the caller gets an empty
    // Form, and the test is already marked as failed.
    EXPECT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    return delivery.result.isSuccess() ? delivery.result.value().first : Form();
  }
  // Counts the rows of the lead form's main table whatever their status. Together with status() it
  // shows that an entry's data and its action record stay or go together.
  std::size_t entryRows() { return manager->db().query(std::string("SELECT * FROM \"") + kMain + "\"").size(); }
  /// How often the entry titled `title` reached the platform, alone or in a bulk submit, in the
  /// requests from the `from`-th on.
  std::size_t timesSent(const std::string& title, std::size_t from = 0) {
    // Passing the request count taken before a step as `from` limits the tally to that step, which
    // is how a test that reuses one title in several rounds counts each round alone.
    std::size_t sent = 0;
    const auto requests = server->requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
      if (requests[i].path != kLeadSubmitPath) continue;
      const JSON data = testing::bodyJSON(requests[i])["data"];
      // A single submit carries one object in "data" and a bulk submit an array, so the single
      // object is wrapped to let one loop serve both. Each match adds 1: a bulk body with the
      // titles "a" and "retry" counts once for "retry". An object without a Title counts as an
      // empty title.
      for (const JSON& object : data.is_array() ? data : JSON::array({data})) sent += object.value("Title", "") == title;
    }
    return sent;
  }
};

// ------------------------------------------------------------------------------------------------
// Opening the stored form

TEST_F(OfflineServicesTest, FetchFormFillsTheEntryAndPairsItWithItsFailureOnlyWhenItFailed) {
  // Two entries of the same form differ only in status, so a failure paired with the wrong one
  // would show in the cases below.
  const OfflineRecord pending = stored("waiting");
  const OfflineRecord failed = stored("refused");
  refuse(failed, "Check the title");

  struct Case {
    const char* name;
    // Without an entry the stored form opens blank, with an empty Title and no failure.
    std::optional<OfflineRecord> entry;
    InputValues title;
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases = {
      {"no entry", std::nullopt, InputValues::textFieldValue(""), std::nullopt},
      {"pending", pending, InputValues::textFieldValue("waiting"), std::nullopt},
      {"failed", failed, InputValues::textFieldValue("refused"), "Check the title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto delivery = testing::deliver<OfflineServices::FormWithFailure>(
        [&](auto done) { OfflineServices::fetchForm(leadInfo(), c.entry, done); });
    EXPECT_TRUE(delivery.onDefaultQueue);
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    const auto& [opened, failure] = delivery.result.value();
    EXPECT_EQ(opened.linkName(), "lead");
    EXPECT_EQ(getValue(*opened.getField("Title")), c.title);
    // Presence is compared before content. Otherwise a failure missing from the refused entry
    // would go unnoticed, because the block below is skipped when there is none.
    ASSERT_EQ(failure.has_value(), c.failure.has_value());
    if (failure) {
      EXPECT_EQ(failure->message(), c.failure);
      ASSERT_EQ(failure->fieldErrors().size(), 1u);
      EXPECT_EQ(failure->fieldErrors()[0].errorMessage, "Bad title");
    }
  }
  // Opening works from the local store alone, whichever of the three cases it is.
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(OfflineServicesTest, AStoredDefinitionThatCannotBeReadFailsWithItsOwnError) {
  // Same application as the lead form, but a link name that was never saved. This tells an absent
  // definition (noRecordFound) apart from the stored but unreadable ones below.
  const FormInfo missing("ghost", "Ghost", std::string("crm"), std::string("acme"), {}, {});
  const auto notStored = awaitError(OfflineServices::fetchOfflineForm(missing));
  ASSERT_TRUE(notStored && notStored->is<OfflineError>());
  EXPECT_EQ(notStored->as<OfflineError>(), OfflineError::noRecordFound);

  struct Case {
    const char* name;
    const char* stored;
    Error expected;
  };
  // The first text does not parse at all. The second parses but lacks the "meta" key, so the error
  // names that key.
  const std::vector<Case> cases = {
      {"not JSON", "<html>", Error(CommonError::responseError(ResponseError::invalidJSON))},
      {"no meta", R"({"form":{}})", Error(ParsingError::valueNotFound("meta"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.stored;
    // Saving accepts the text without reading it as a definition, so a bad one is only noticed on
    // opening. Each round replaces the definition that the previous round saved for the same form.
    ASSERT_TRUE(await(OfflineServices::saveFormOffline(form, text)));
    const auto error = awaitError(OfflineServices::fetchOfflineForm(leadInfo()));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.expected) << error->description();
    // fetchForm has to pass on the very error that fetchOfflineForm rejects with, not one of its
    // own.
    const auto delivery = testing::deliver<OfflineServices::FormWithFailure>(
        [&](auto done) { OfflineServices::fetchForm(leadInfo(), std::nullopt, done); });
    ASSERT_FALSE(delivery.result.isSuccess());
    EXPECT_EQ(delivery.result.error(), c.expected);
  }
}

TEST_F(OfflineServicesTest, FetchWithoutANetworkWrapsTheStoredFormInAnEmptyChangeSetAndSendsNothing) {
  Reachability::setOverride(false);
  // The last argument must not be called when the form comes from the store, so the lambda fails
  // the test if it is.
  const auto delivery = testing::deliver<WorkFlowChangeSet>(
      [](auto done) { OfflineServices::fetch(leadInfo(), done, true, [](bool) { ADD_FAILURE() << "called"; }); });
  EXPECT_TRUE(delivery.onDefaultQueue);
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  const WorkFlowChangeSet& changeSet = delivery.result.value();
  EXPECT_EQ(changeSet.alteredForm.linkName(), "lead");
  EXPECT_TRUE(changeSet.alteredForm.getField("Items").has_value());
  testing::expectNoTasks(changeSet);
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(OfflineServicesTest, FetchWithANetworkOpensTheFormOnline) {
  // The canned definition has a field "Online" that the stored form lacks, and leaves out the
  // stored form's "Title". Finding the one and not the other proves that the answer came from the
  // server and not from the store.
  reply("GET", "/api/v2/acme/crm/form/lead/meta",
        R"({"code":3000,"meta":{"field_layout":[{"type":28,"link_name":"Main","fields":[
            {"type":1,"link_name":"Online","form_component_id":90}]}]}})");
  const auto delivery =
      testing::deliver<WorkFlowChangeSet>([](auto done) { OfflineServices::fetch(leadInfo(), done, false); });
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.result.value().alteredForm.getField("Online").has_value());
  EXPECT_FALSE(delivery.result.value().alteredForm.getField("Title").has_value());
  EXPECT_EQ(onlyRequest().path, "/api/v2/acme/crm/form/lead/meta");
}

// ------------------------------------------------------------------------------------------------
// Storing, changing, deleting

TEST_F(OfflineServicesTest, SubmitFormStoresAPendingEntryAnswersTheEmptySuccessThenPosts) {
  HeardNotifications heard;
  const SubmitResponse response = await(OfflineServices::submitForm(testing::offlineEntry(form, "new")));
  ASSERT_TRUE(response.isSuccess());
  const SuccessResponse& success = *response.successResponse();
  // The entry has only been stored, so there is no platform message, record ID or task to report
  // yet.
  EXPECT_EQ(success.successMessage, std::nullopt);
  EXPECT_EQ(success.recordId, std::nullopt);
  EXPECT_TRUE(success.openURLTasks.empty());
  // Storing posts the general change only. OfflineEntriesAdded is listened for as well and would
  // appear here if it were posted.
  EXPECT_EQ(heard.afterQueuedWork(), std::vector<std::string>{kChanged});
  const auto records = await(OfflineServices::fetchOfflineReport(leadInfo())).records;
  ASSERT_EQ(records.size(), 1u);
  // Status 0 is pending: the entry waits for a synchronisation, and nothing has been sent.
  EXPECT_EQ(status(records[0].recordID), 0);
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(OfflineServicesTest, SubmitFormOfAFormNeverSavedOfflineRejectsAndPostsNothing) {
  HeardNotifications heard;
  // Same application as the saved form but with a link name for which saveFormOffline was never
  // called, so there is no table to take the entry.
  const Form never = testing::offlineEntryForm({}, "acme", "crm", "never");
  const auto error = awaitError(OfflineServices::submitForm(testing::offlineEntry(never, "lost")));
  ASSERT_TRUE(error);
  // Not the database's "no such table": the form must be saved offline first.
  EXPECT_EQ(*error, Error(OfflineError::noRecordFound)) << error->description();
  EXPECT_TRUE(heard.afterQueuedWork().empty());
  EXPECT_TRUE(server->requests().empty());
  EXPECT_EQ(await(OfflineServices::fetchOfflineEntriesCount()), 0);
}

TEST_F(OfflineServicesTest, SubmitRecordDictAnswersWhetherItStored) {
  HeardNotifications heard;
  // Takes the values as JSON keyed by field link name and answers a plain bool instead of a
  // SubmitResponse.
  EXPECT_TRUE(await(OfflineServices::submitRecordDict(JSON{{"Title", "from host"}}, form)));
  const auto records = await(OfflineServices::fetchOfflineReport(leadInfo())).records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].getPrimaryTitle(), "from host");

  const Form never = testing::offlineEntryForm({}, "acme", "crm", "never");
  // Where submitForm rejects with noRecordFound for an unsaved form, this call resolves to false.
  EXPECT_FALSE(await(OfflineServices::submitRecordDict(JSON{{"Title", "lost"}}, never)));
  // Covers both calls above. Even the one that stored its entry posts nothing, unlike submitForm,
  // so a host using this call gets no change notification from it.
  EXPECT_TRUE(heard.afterQueuedWork().empty());
}

TEST_F(OfflineServicesTest, SaveFormOfflineRefusesAFormThatCannotBeKeptOffline) {
  // A password without the host's key to seal it.
  std::vector<Field> fields = form.fields().toVector();
  fields.push_back(SingleLineField(
      FieldBase{.fieldType = FieldType::password, .linkName = "Secret", .formCompId = 31, .displayName = "Secret"}));
  const Form notCapable("acme", "crm", "sealed", std::move(fields));
  // Checks the precondition, so that the refusal below is known to come from the password field.
  ASSERT_FALSE(notCapable.isOfflineCapable());
  EXPECT_FALSE(await(OfflineServices::saveFormOffline(notCapable, R"({"meta":{}})")));
  EXPECT_FALSE(OfflineServices::isReportSavedInOffline(notCapable.component()));
  // The table name joins the workspace, application and form link names. A refused form must not
  // leave a table behind, nor count as saved.
  EXPECT_FALSE(manager->db().tableExists("acme_crm_sealed"));
}

TEST_F(OfflineServicesTest, UpdateFormRewritesTheEntryAndKeepsItsStatusAndFailure) {
  const OfflineRecord entry = stored("first");
  refuse(entry, "Nope");
  HeardNotifications heard;
  // Changes both the title and the subform rows, so the rewrite has to reach the row data as well
  // as the main record.
  const Form changed = testing::OfflineEntryStoreTest::withRows(testing::offlineEntry(form, "second"), {"row"});
  ASSERT_TRUE(await(OfflineServices::updateForm(changed, entry)).isSuccess());

  const auto delivery = testing::deliver<OfflineServices::FormWithFailure>(
      [&](auto done) { OfflineServices::fetchForm(leadInfo(), entry, done); });
  ASSERT_TRUE(delivery.result.isSuccess());
  const auto& [opened, failure] = delivery.result.value();
  EXPECT_EQ(getValue(*opened.getField("Title")), InputValues::textFieldValue("second"));
  EXPECT_EQ(opened.getField("Items")->typeCast<SubFormField>()->getEntries().size(), 1u);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "Nope");
  // Editing does not turn a failed entry back into a pending one. It keeps status 2 and its old
  // message until it is sent again.
  EXPECT_EQ(status(entry.recordID), 2);
  // An update is silent, unlike storing and deleting, which post OfflineEntriesChanged.
  EXPECT_TRUE(heard.afterQueuedWork().empty());
}

TEST_F(OfflineServicesTest, DeletingAnEntryTwiceAnswersTrueAndPostsBothTimes) {
  // Deleting an entry that is already gone runs the same statements, deletes nothing and is told
  // to observers all the same.
  const OfflineRecord entry = stored("doomed");
  // Read once, before the first deletion, and passed to both calls. The second deletion therefore
  // works from a report that still lists the entry.
  const OfflineReport report = await(OfflineServices::fetchOfflineReport(leadInfo()));
  HeardNotifications heard;
  EXPECT_TRUE(await(OfflineServices::deleteOfflinRecord(entry, report)));
  EXPECT_EQ(entryRows(), 0u);
  EXPECT_EQ(status(entry.recordID), std::nullopt);
  EXPECT_TRUE(await(OfflineServices::deleteOfflinRecord(entry, report)));
  EXPECT_EQ(heard.afterQueuedWork(), (std::vector<std::string>{kChanged, kChanged}));
}

TEST_F(OfflineServicesTest, ADeletionThatFailsAnswersFalseAndPostsNothing) {
  const OfflineRecord entry = stored("kept");
  const OfflineReport report = await(OfflineServices::fetchOfflineReport(leadInfo()));
  HeardNotifications heard;
  // Throws when the store reports the step "removed", so the deletion breaks off partway. The row
  // must still be there afterwards, and the caller gets false instead of a rejection.
  detail::setOfflineStoreStepHook([](std::string_view step) {
    if (step == "removed") throw Error(GenericError{"disk full"});
  });
  EXPECT_FALSE(await(OfflineServices::deleteOfflinRecord(entry, report)));
  EXPECT_EQ(entryRows(), 1u);
  EXPECT_TRUE(heard.afterQueuedWork().empty());
}

// ------------------------------------------------------------------------------------------------
// Counts

TEST_F(OfflineServicesTest, CountsTellPendingFailedAndPerAppEntries) {
  // The setup gives acme/crm one failed entry (a1) and one pending entry (a2), and beta/crm one
  // pending entry (b1).
  refuse(stored("a1"), "No");
  stored("a2");
  // App B: the same app link name in another workspace.
  const Form other = testing::offlineEntryForm({}, "beta", "crm", "lead");
  const std::string meta = std::string("{\"meta\":") + testing::offlineEntryMeta() + "}";
  ASSERT_TRUE(await(OfflineServices::saveFormOffline(other, meta)));
  ASSERT_TRUE(await(OfflineServices::submitForm(testing::offlineEntry(other, "b1"))).isSuccess());

  // Without an application, only pending entries are counted, across all applications: a2 and b1
  // make 2, and the failed a1 is left to fetchFailedEntriesCount.
  EXPECT_EQ(await(OfflineServices::fetchOfflineEntriesCount()), 2);
  EXPECT_EQ(await(OfflineServices::fetchFailedEntriesCount()), 1);
  // With an application, failed entries count too: a1 and a2 make 2. The overload therefore
  // answers a different question from the call without an argument.
  EXPECT_EQ(await(OfflineServices::fetchOfflineEntriesCount(Application("acme", "crm"))), 2);
  EXPECT_EQ(await(OfflineServices::fetchOfflineEntriesCount(Application("beta", "crm"))), 1);
  // The workspace matches but the application does not, so both parts have to agree for an entry
  // to count.
  EXPECT_EQ(await(OfflineServices::fetchOfflineEntriesCount(Application("acme", "hr"))), 0);
}

// ------------------------------------------------------------------------------------------------
// Sending one entry

constexpr const char* kAcceptedReply =
    R"({"code":3000,"message":"Saved","payment_url":"https://pay.test/1",)"
    R"("data":{"ID":"42","combinedlookupvalue":"A"},"tasks":{"openurl":{"url":"https://x.test"}}})";

TEST_F(OfflineServicesTest, AnAcceptedFailedEntryIsDeletedBeforeTheAnswerKeepingOnlyTheMessage) {
  const OfflineRecord entry = stored("retry");
  refuse(entry, "Check");
  // A second failed entry as a control: the failed count must drop from 2 to 1, which shows that
  // only the accepted entry was deleted.
  refuse(stored("other"), "Check");
  ASSERT_EQ(await(OfflineServices::fetchFailedEntriesCount()), 2);
  reply("POST", kLeadSubmitPath, kAcceptedReply);
  HeardNotifications heard;

  const SubmitResponse response = await(OfflineServices::submitFailedEntry(entry, opened(entry)));
  // Gone by the time the host hears of the success.
  EXPECT_EQ(status(entry.recordID), std::nullopt);
  EXPECT_EQ(await(OfflineServices::fetchFailedEntriesCount()), 1);
  EXPECT_EQ(entryRows(), 1u);
  ASSERT_TRUE(response.isSuccess());
  const SuccessResponse& success = *response.successResponse();
  EXPECT_EQ(success.successMessage, "Saved");
  // The canned reply does contain an ID, a payment URL, a lookup value and a task to open a URL.
  // They must be dropped, and only the message passed on.
  EXPECT_EQ(success.recordId, std::nullopt);
  EXPECT_EQ(success.paymentURL, std::nullopt);
  EXPECT_EQ(success.lookUpChoiceValue, std::nullopt);
  EXPECT_TRUE(success.openURLTasks.empty());
  EXPECT_EQ(heard.afterQueuedWork(), std::vector<std::string>{kChanged});

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(testing::bodyJSON(request)["data"]["Title"], "retry");
}

TEST_F(OfflineServicesTest, ARefusedFailedEntryStaysAsItWasAndTheRefusalIsTheAnswer) {
  const OfflineRecord entry = stored("retry");
  refuse(entry, "Old failure");
  // A refusal by the platform is still an answer: the promise resolves with a failure response and
  // does not reject.
  reply("POST", kLeadSubmitPath, R"({"code":2001,"message":"Still wrong"})");
  HeardNotifications heard;

  const SubmitResponse response = await(OfflineServices::submitFailedEntry(entry, opened(entry)));
  ASSERT_FALSE(response.isSuccess());
  EXPECT_EQ(response.failureResponse()->message(), "Still wrong");
  EXPECT_EQ(status(entry.recordID), 2);
  EXPECT_EQ(entryRows(), 1u);
  const auto delivery = testing::deliver<OfflineServices::FormWithFailure>(
      [&](auto done) { OfflineServices::fetchForm(leadInfo(), entry, done); });
  ASSERT_TRUE(delivery.result.isSuccess());
  // The new refusal goes to the caller only. The stored entry keeps "Old failure", so opening it
  // again shows the earlier message and not "Still wrong".
  EXPECT_EQ(delivery.result.value().second->message(), "Old failure");
  EXPECT_TRUE(heard.afterQueuedWork().empty());
}

TEST_F(OfflineServicesTest, AnAcceptedEntryWhoseDeletionFailsRejectsAndStaysStored) {
  const OfflineRecord entry = stored("retry");
  refuse(entry, "Check");
  reply("POST", kLeadSubmitPath, kAcceptedReply);
  HeardNotifications heard;
  // The platform accepts the entry, but deleting it locally breaks off. The caller then gets the
  // store's own error instead of the success, the entry keeps its failed status, and no change is
  // posted.
  detail::setOfflineStoreStepHook([](std::string_view step) {
    if (step == "removed") throw Error(GenericError{"disk full"});
  });
  const auto error = awaitError(OfflineServices::submitFailedEntry(entry, opened(entry)));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is<GenericError>()) << error->description();
  EXPECT_EQ(status(entry.recordID), 2);
  EXPECT_EQ(entryRows(), 1u);
  EXPECT_TRUE(heard.afterQueuedWork().empty());
}

TEST_F(OfflineServicesTest, ARequestOrUploadThatFailsRejectsAndLeavesTheEntry) {
  const OfflineRecord entry = stored("retry");
  refuse(entry, "Check");

  // A request that gets no reply at all rejects, unlike a refusal, which resolves with a failure
  // response.
  server->on("POST", kLeadSubmitPath, CannedReply::failure(-1009));
  const auto lost = awaitError(OfflineServices::submitFailedEntry(entry, opened(entry)));
  ASSERT_TRUE(lost);
  EXPECT_EQ(status(entry.recordID), 2);

  // A photo that cannot be uploaded: nothing is submitted.
  const std::size_t before = server->requestCount();
  server->on("POST", testing::kPhotoUpload, Reply::json(500, "{}"));
  const Form withPhoto = testing::offlineEntryWith(
      opened(entry), "Photo", InputValues::imageFieldValue(testing::OfflineEntryStoreTest::image("bytes", "p.jpg")));
  EXPECT_TRUE(awaitError(OfflineServices::submitFailedEntry(entry, withPhoto)));
  const auto requests = server->requests();
  // Proves that an upload was attempted. Without a new request the loop below would have nothing
  // to check and would pass for the wrong reason.
  ASSERT_GT(requests.size(), before);
  for (std::size_t i = before; i < requests.size(); ++i) EXPECT_NE(requests[i].path, kLeadSubmitPath);
  EXPECT_EQ(status(entry.recordID), 2);
}

// One entry is in flight from the moment a synchronisation group or a resubmission takes it until
// its reply is applied: whichever takes it first sends it, the other leaves it alone.
TEST_F(OfflineServicesTest, AFailedEntrySentByASyncAndAResubmissionAtOnceReachesThePlatformOnce) {
  // Three rounds: one with no fixed order, and one for each operation given a head start. Each
  // round must end with the entry sent once and deleted, which also lets the next round store the
  // title "retry" again.
  enum class First { neither, resubmission, sync };
  for (First first : {First::neither, First::resubmission, First::sync}) {
    SCOPED_TRACE(first == First::neither ? "started together" : first == First::sync ? "sync first" : "resubmission first");
    const OfflineRecord entry = stored("retry");
    refuse(entry, "Check");
    const Form edited = opened(entry);
    const std::size_t before = server->requestCount();
    // Each submit is held until the other operation has settled, so that the two overlap.
    auto otherSettled = std::make_shared<testing::Latch>();
    // The handler blocks the winner's submit until the loser has finished, so the loser always
    // meets an entry that is in flight. The shape of "data" decides the reply: an array came from
    // the synchronisation and needs a bulk reply, a single object from the resubmission.
    server->on("POST", kLeadSubmitPath, [otherSettled](const CannedRequest& request) -> CannedReply {
      EXPECT_TRUE(otherSettled->waitFor(testing::kSettleTimeout));
      if (testing::bodyJSON(request)["data"].is_array()) return testing::bulkReplyFor(request.bodyString());
      return Reply::json(200, kAcceptedReply);
    });
    auto [synced, syncEnded] = Promise<void>::pending();
    const auto sync = [&, syncEnded = syncEnded] {
      FormOfflineHandler(manager).syncOfflineRecords([otherSettled, syncEnded] {
        otherSettled->countDown();
        syncEnded.fulfill();
      });
    };
    const auto resubmit = [&] {
      // always() runs on rejection too. That matters when the synchronisation wins: the refused
      // resubmission must still release the latch, or the held bulk submit would wait until its
      // timeout.
      return OfflineServices::submitFailedEntry(entry, edited).always([otherSettled] { otherSettled->countDown(); });
    };
    std::optional<Promise<SubmitResponse>> resent;
    if (first == First::resubmission) {
      resent = resubmit();
      // One more request at the server proves that the first operation has taken the entry.
      // Starting the second before that would leave the winner to chance.
      ASSERT_TRUE(server->waitForRequests(before + 1));
      sync();
    } else if (first == First::sync) {
      sync();
      ASSERT_TRUE(server->waitForRequests(before + 1));
      resent = resubmit();
    } else {
      // Nothing is awaited between the two starts, so either may win. The checks below accept both
      // outcomes here.
      sync();
      resent = resubmit();
    }
    const auto answer = testing::settle(*resent);
    await(synced);

    EXPECT_EQ(timesSent("retry", before), 1u);
    // A success means that the resubmission took the entry, which cannot happen when the
    // synchronisation had the head start. A rejection means the reverse, and must name the entry
    // as being sent.
    if (answer.isSuccess()) {
      EXPECT_TRUE(answer.value().isSuccess());
      EXPECT_NE(first, First::sync);
    } else {
      EXPECT_EQ(answer.error(), Error(FormError::offlineError(entry.recordID + " is being sent")));
      EXPECT_NE(first, First::resubmission);
    }
    // Whichever operation won, its accepted reply deletes the entry and its row.
    EXPECT_EQ(status(entry.recordID), std::nullopt);
    EXPECT_EQ(entryRows(), 0u);
  }
}

TEST_F(OfflineServicesTest, AnEntryNoLongerStoredAsFailedIsNotResubmittedAndNothingIsUploadedOrSent) {
  const OfflineRecord entry = stored("retry");
  refuse(entry, "Check");
  // The host's copy, with a photo to upload, read before a synchronisation sends the entry.
  const Form held = testing::offlineEntryWith(
      opened(entry), "Photo", InputValues::imageFieldValue(testing::OfflineEntryStoreTest::image("bytes", "p.jpg")));
  server->on("POST", kLeadSubmitPath, [](const CannedRequest& request) -> CannedReply {
    if (testing::bodyJSON(request)["data"].is_array()) return testing::bulkReplyFor(request.bodyString());
    return Reply::json(200, kAcceptedReply);
  });
  server->on("POST", testing::kPhotoUpload, testing::uploaded("/photos/p.jpg"));
  // A synchronisation sends failed entries as well as pending ones, so this run delivers the entry
  // while the host still holds its old copy.
  testing::runSync(manager);
  ASSERT_EQ(status(entry.recordID), std::nullopt);
  // Stored after the run, so it is still pending when the cases below try to resubmit it.
  const OfflineRecord waiting = stored("waiting");
  const std::size_t before = server->requestCount();
  HeardNotifications heard;

  struct Case {
    const char* name;
    OfflineRecord record;
    Form form;
    std::string refusal;
  };
  // Each reason has its own message: the first record no longer exists, the second exists but has
  // not failed. The first form also carries a photo, so an upload made before the check would show
  // in the request count.
  const Case cases[] = {
      {"sent and deleted by a synchronisation", entry, held, entry.recordID + " is no longer stored"},
      {"pending", waiting, opened(waiting), waiting.recordID + " is not a failed entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(awaitError(OfflineServices::submitFailedEntry(c.record, c.form)), Error(FormError::offlineError(c.refusal)));
  }
  // The upload and the submit would both have been answered with success, so only the unchanged
  // count shows that neither was tried.
  EXPECT_EQ(server->requestCount(), before);
  EXPECT_TRUE(heard.afterQueuedWork().empty());
  EXPECT_EQ(status(waiting.recordID), 0);
  // The platform saw the entry once, from the synchronisation.
  EXPECT_EQ(timesSent("retry"), 1u);
  // A refusal lets the entry go: once it has failed, it is sent.
  refuse(waiting, "Check");
  EXPECT_TRUE(await(OfflineServices::submitFailedEntry(waiting, opened(waiting))).isSuccess());
  EXPECT_EQ(status(waiting.recordID), std::nullopt);
}

TEST_F(OfflineServicesTest, AnotherEntrysResubmissionRunsWhileASyncSendsAndASecondOneOfTheSameIsRefused) {
  const OfflineRecord queued = stored("queued");
  testing::Latch held;
  server->on("POST", kLeadSubmitPath, [&held](const CannedRequest& request) -> CannedReply {
    // Only the bulk submit is held. A single submit is answered at once, which lets a resubmission
    // finish while the synchronisation is still waiting.
    if (!testing::bodyJSON(request)["data"].is_array()) return Reply::json(200, kAcceptedReply);
    EXPECT_TRUE(held.waitFor(testing::kSettleTimeout));
    return testing::bulkReplyFor(request.bodyString());
  });
  auto [synced, syncEnded] = Promise<void>::pending();
  FormOfflineHandler(manager).syncOfflineRecords([syncEnded = syncEnded] { syncEnded.fulfill(); });
  // Once the bulk request has arrived, the run has fixed its set of entries, and anything stored
  // from here on is outside it.
  ASSERT_TRUE(server->waitForRequests(1));

  // Stored after the run took its entries: not the run's, so its resubmission goes at once.
  const OfflineRecord later = stored("later");
  refuse(later, "Check");
  EXPECT_TRUE(await(OfflineServices::submitFailedEntry(later, opened(later))).isSuccess());
  EXPECT_EQ(status(later.recordID), std::nullopt);
  // The run's own entry is refused, nothing uploaded or sent.
  const std::size_t sentBefore = server->requestCount();
  // This entry is pending, never refused, yet the answer is "is being sent" and not "is not a
  // failed entry". Being in flight therefore takes precedence over the status.
  EXPECT_EQ(awaitError(OfflineServices::submitFailedEntry(queued, opened(queued))),
            Error(FormError::offlineError(queued.recordID + " is being sent")));
  EXPECT_EQ(server->requestCount(), sentBefore);

  held.countDown();
  await(synced);
  EXPECT_EQ(status(queued.recordID), std::nullopt);
  EXPECT_EQ(entryRows(), 0u);
}

// ------------------------------------------------------------------------------------------------
// Notifications

TEST(OfflineEntiresNotification, EachCaseNamesItsNotification) {
  // The posted strings are what observers match on. They do not all follow the case names:
  // offlineEntriesEnded is posted as "OfflineEntriesSubmitted".
  const std::vector<std::pair<OfflineEntiresNotification, std::string>> cases = {
      {OfflineEntiresNotification::offlineEntriesSubmitting, "OfflineEntriesSubmitting"},
      {OfflineEntiresNotification::offlineEntriesEnded, "OfflineEntriesSubmitted"},
      {OfflineEntiresNotification::offlineEntriesChanged, "OfflineEntriesChanged"},
      {OfflineEntiresNotification::offlineEntriesSubmissionFailed, "OfflineEntriesSubmissionFailed"},
      {OfflineEntiresNotification::offlineEntriesAdded, "OfflineEntriesAdded"},
      {OfflineEntiresNotification::offlineEntriesDeleted, "OfflineEntriesDeleted"},
  };
  for (const auto& [notification, name] : cases) EXPECT_EQ(notificationName(notification), name);
}

TEST_F(OfflineServicesTest, TwoSyncCallsAtOncePostSubmittingTwiceAndTheEndOnce) {
  stored("queued");
  testing::Latch held;
  // Holding the reply keeps the first run going, so the second call arrives while it is still
  // active.
  server->on("POST", kLeadSubmitPath, [&held](const CannedRequest& request) -> CannedReply {
    EXPECT_TRUE(held.waitFor(testing::kSettleTimeout));
    return testing::bulkReplyFor(request.bodyString());
  });
  HeardNotifications heard;
  testing::Latch ended;
  // Only the address matters, as a key separate from the one HeardNotifications uses. Removing
  // this registration leaves the other in place.
  const int endObserver = 0;
  // OfflineEntriesChanged is the last post of a run, so waiting for it means that the earlier ones
  // have been made.
  OfflineServices::register_(OfflineEntiresNotification::offlineEntriesChanged, &endObserver,
                             [&ended](const Notification&) { ended.countDown(); });

  OfflineServices::syncOfflineRecords();
  OfflineServices::syncOfflineRecords();
  ASSERT_TRUE(server->waitForRequests(1, testing::kSettleTimeout));
  held.countDown();
  ASSERT_TRUE(ended.waitFor(testing::kSettleTimeout));
  OfflineServices::unRegister(OfflineEntiresNotification::offlineEntriesChanged, &endObserver);

  // Each call announces its start, but both share one run: a single request, one end and one
  // change, in that order.
  EXPECT_EQ(heard.afterQueuedWork(),
            (std::vector<std::string>{"OfflineEntriesSubmitting", "OfflineEntriesSubmitting", "OfflineEntriesSubmitted",
                                      kChanged}));
  EXPECT_EQ(server->requestCount(), 1u);
  EXPECT_EQ(entryRows(), 0u);
}

TEST_F(OfflineServicesTest, AnObserverOfTheEndHearsSubmittedAndKeepsItWhenItsOtherRegistrationGoes) {
  const int observer = 0;
  std::mutex mutex;
  std::vector<std::string> names;
  testing::Latch ended;
  // One callback serves both registrations and records the name, so a post through the
  // registration that was removed would be visible in names.
  const auto record = [&](const Notification& notification) {
    const std::lock_guard lock(mutex);
    names.push_back(notification.name);
    if (notification.name == "OfflineEntriesSubmitted") ended.countDown();
  };
  OfflineServices::register_(OfflineEntiresNotification::offlineEntriesEnded, &observer, record);
  OfflineServices::register_(OfflineEntiresNotification::offlineEntriesChanged, &observer, record);
  // Removes one kind for this observer. The registration for the end, made under the same key,
  // must survive.
  OfflineServices::unRegister(OfflineEntiresNotification::offlineEntriesChanged, &observer);
  EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("OfflineEntriesChanged"), 0u);

  // Nothing is stored here, yet a synchronisation without entries still has to post its end.
  OfflineServices::syncOfflineRecords();
  ASSERT_TRUE(ended.waitFor(testing::kSettleTimeout));
  // Lets blocks that are already queued run before names is compared, so a change notification
  // that arrived late would still be caught.
  drainDefaultQueue();
  OfflineServices::unRegister(OfflineEntiresNotification::offlineEntriesEnded, &observer);
  const std::lock_guard lock(mutex);
  EXPECT_EQ(names, std::vector<std::string>{"OfflineEntriesSubmitted"});
  EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("OfflineEntriesSubmitted"), 0u);
}

}  // namespace
}  // namespace omcore
