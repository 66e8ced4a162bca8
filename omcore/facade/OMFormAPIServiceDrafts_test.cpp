// The form façade's draft operations: each runs its draft service and answers once on the default
// queue, never inside the call, failures included.

#include "omcore/facade/OMFormAPIService.h"

#include <gtest/gtest.h>

#include <string>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "testing/Await.h"
#include "testing/DraftReplyFixture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

// Listing and saving share this path and differ by method, GET or POST. Fetching and deleting one
// draft add a slash and the draft id, as in ".../drafts/3".
constexpr const char* kOrderDrafts = "/api/v2/acme/orders/form/Order/drafts";

class OMFormAPIServiceDrafts : public testing::ServiceTest {
 protected:
  // Shared starting form. A test that needs another draft state changes a copy of it, as the
  // failure test does.
  Form form = testing::draftFixtureForm();
};

TEST_F(OMFormAPIServiceDrafts, EachOperationAnswersOnceOnTheDefaultQueue) {
  // The four method and path pairs are all different, so each answer checked below can only come
  // from the endpoint meant for that operation.
  reply("GET", kOrderDrafts, R"({"code":3000,"drafts":[{"draft_id":3,"modified_date":"d","content":[]}]})");
  reply("POST", kOrderDrafts, R"({"code":3000,"status":"Saved"})");
  reply("GET", std::string(kOrderDrafts) + "/3", testing::draftReply(R"({"Title": {"field_value": "Pump"}})"));
  reply("DELETE", std::string(kOrderDrafts) + "/3", R"({"code":3000,"status":"success"})");

  const auto listed = testing::deliver<DraftPreview>(
      [&](auto completion) { OMFormAPIService::fetchSavedDrafts(form, std::move(completion)); });
  // Fatal, because the next lines dereference the resolved value, which is null when the operation
  // failed.
  ASSERT_TRUE(listed.result.resolve()) << testing::describe(listed.result.error());
  ASSERT_EQ(listed.result.resolve()->drafts.size(), 1U);
  EXPECT_EQ(listed.result.resolve()->drafts[0].draftId, 3);

  const auto saved = testing::deliver<SaveDraftResponse>(
      [&](auto completion) { OMFormAPIService::saveInDrafts(form, std::move(completion)); });
  ASSERT_TRUE(saved.result.resolve()) << testing::describe(saved.result.error());
  // Code 3000 in the reply becomes savedSuccessfully, and the status text "Saved" is passed on
  // unchanged.
  EXPECT_EQ(*saved.result.resolve(), SaveDraftResponse::success({DraftResponseStatusCode::savedSuccessfully, "Saved"}));

  const auto fetched = testing::deliver<WorkFlowChangeSet>(
      [&](auto completion) { OMFormAPIService::fetchDraft(3, form, std::move(completion)); });
  ASSERT_TRUE(fetched.result.resolve()) << testing::describe(fetched.result.error());
  // The draft's "Title" value, "Pump", has to end up in the altered form inside the change set.
  EXPECT_EQ(getValue(*fetched.result.resolve()->alteredForm.getField("Title")), InputValues::textFieldValue("Pump"));

  const auto deleted = testing::deliver<SingleDraftDeletionResponse>(
      [&](auto completion) { OMFormAPIService::deleteDraft(3, form, std::move(completion)); });
  ASSERT_TRUE(deleted.result.resolve()) << testing::describe(deleted.result.error());
  EXPECT_EQ(*deleted.result.resolve(), (SingleDraftDeletionResponse{3000, "success"}));

  for (const bool onDefaultQueue : {listed.onDefaultQueue, saved.onDefaultQueue, fetched.onDefaultQueue,
                                    deleted.onDefaultQueue}) {
    EXPECT_TRUE(onDefaultQueue);
  }
  for (const bool inline_ : {listed.inline_, saved.inline_, fetched.inline_, deleted.inline_}) EXPECT_FALSE(inline_);
  // Four operations and four requests, so none was sent twice.
  EXPECT_EQ(server->requestCount(), 4U);
}

TEST_F(OMFormAPIServiceDrafts, FailuresArriveTheSameWay) {
  Form refused = form;
  // A draft id with path segments in it, which would alter the request path if it were joined in.
  // The save is expected to end in invalidRequest.
  refused.draftInfo = DraftInfo(true, true, "7/../8");
  const auto save = testing::deliver<SaveDraftResponse>(
      [&](auto completion) { OMFormAPIService::saveInDrafts(refused, std::move(completion)); });
  EXPECT_EQ(save.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_TRUE(save.onDefaultQueue);
  EXPECT_FALSE(save.inline_);

  // Well-formed JSON, but an array where the other draft replies are objects. It has to be
  // reported as invalidJSON, not as an empty draft.
  reply("GET", std::string(kOrderDrafts) + "/9", R"([1])");
  const auto fetch = testing::deliver<WorkFlowChangeSet>(
      [&](auto completion) { OMFormAPIService::fetchDraft(9, form, std::move(completion)); });
  EXPECT_EQ(fetch.result.error(), std::optional<Error>(ResponseError::invalidJSON));
  EXPECT_TRUE(fetch.onDefaultQueue);
  EXPECT_FALSE(fetch.inline_);
  // The single request is the fetch of draft 9, so the refused save sent nothing.
  EXPECT_EQ(server->requestCount(), 1U);
}

}  // namespace
}  // namespace omcore
