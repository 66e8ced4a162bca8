// The sample platform's server drafts through the form façade over HTTPS: New_Job saved with
// values, listed, reopened onto a fresh form, saved over, deleted; the draft limit and an unknown
// draft.

#include <gtest/gtest.h>

#include <string>

#include "omcore/app/FormInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "testing/Await.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

// Takes server drafts through their life against a running sample server, with each test opening
// its own New_Job form through newJob and handing it to OMFormAPIService. In the first test the id
// read from the first listing ties the later fetches, the second save and the delete to one draft,
// so its steps depend on their order. The second test fills the drafts up to their limit. Calls go
// through delivered, which throws on an error; the fetch of the deleted draft goes through deliver
// instead, so that its error can be compared.
class SamplePlatformDrafts : public SamplePlatformFormTest {
 protected:
  // The name must be that of a field on the form, because the lookup is dereferenced unchecked.
  // The changed field has to be put back with setField to become part of the form.
  static void set(Form& form, const char* name, const std::string& value) {
    form.setField(setValue(*form.getField(name), value, false));
  }
  static InputValues valueOf(const Form& form, const char* name) { return getValue(*form.getField(name)); }
};

TEST_F(SamplePlatformDrafts, ADraftIsSavedListedReopenedAndDeleted) {
  Form form = newJob();
  set(form, "Hours", "3");
  set(form, "Rate", "40");
  const auto saved = delivered<SaveDraftResponse>([&](auto done) { OMFormAPIService::saveInDrafts(form, done); });
  EXPECT_EQ(saved, SaveDraftResponse::success({DraftResponseStatusCode::savedSuccessfully, "success"}));

  const auto listed = delivered<DraftPreview>([&](auto done) { OMFormAPIService::fetchSavedDrafts(form, done); });
  ASSERT_EQ(listed.drafts.size(), 1U);
  const std::int64_t id = listed.drafts[0].draftId;

  const Form fresh = newJob();
  const auto reopened =
      delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetchDraft(id, fresh, done); });
  EXPECT_EQ(valueOf(reopened.alteredForm, "Hours"), InputValues::textFieldValue("3"));
  EXPECT_EQ(valueOf(reopened.alteredForm, "Rate"), InputValues::textFieldValue("40"));
  // The draft's values arrive on the delivered form; the fresh form passed in keeps its empty
  // Hours and can serve again for the later fetches.
  EXPECT_EQ(valueOf(fresh, "Hours"), InputValues::textFieldValue(""));

  // Saved over: the same draft, no second one.
  Form again = reopened.alteredForm;
  // The listing gives the id as an integer while DraftInfo takes it as text, hence to_string.
  again.draftInfo = DraftInfo(true, true, std::to_string(id));
  set(again, "Hours", "5");
  (void)delivered<SaveDraftResponse>([&](auto done) { OMFormAPIService::saveInDrafts(again, done); });
  const auto relisted = delivered<DraftPreview>([&](auto done) { OMFormAPIService::fetchSavedDrafts(form, done); });
  ASSERT_EQ(relisted.drafts.size(), 1U);
  const auto updated = delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetchDraft(id, fresh, done); });
  EXPECT_EQ(valueOf(updated.alteredForm, "Hours"), InputValues::textFieldValue("5"));

  const auto deleted =
      delivered<SingleDraftDeletionResponse>([&](auto done) { OMFormAPIService::deleteDraft(id, form, done); });
  EXPECT_EQ(deleted, (SingleDraftDeletionResponse{3000, "success"}));
  EXPECT_TRUE(delivered<DraftPreview>([&](auto done) { OMFormAPIService::fetchSavedDrafts(form, done); })
                  .drafts.empty());
  const auto gone = ::omcore::testing::deliver<WorkFlowChangeSet>(
      [&](auto done) { OMFormAPIService::fetchDraft(id, fresh, done); });
  EXPECT_EQ(gone.result.error(), std::optional<Error>(FormError::errorMessage("Draft not found")));
}

TEST_F(SamplePlatformDrafts, TheSixthDraftReachesTheLimit) {
  const Form form = newJob();
  // The form is const and gets no draft id between saves, so five saves count as five drafts.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(delivered<SaveDraftResponse>([&](auto done) { OMFormAPIService::saveInDrafts(form, done); })
                    .isSuccess());
  }
  // Hitting the limit comes back as a SaveDraftResponse and not as an error, so delivered does not
  // fail the test here.
  EXPECT_EQ(delivered<SaveDraftResponse>([&](auto done) { OMFormAPIService::saveInDrafts(form, done); }),
            SaveDraftResponse::limitExceeded({DraftResponseStatusCode::limitExceeded, "Draft limit reached"}));
}

}  // namespace
}  // namespace omcore::tools
