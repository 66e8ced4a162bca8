// The sample platform's approvals, blueprints and push switches read by the library: the façades
// talk to the sample server over HTTPS, so its replies have the shapes the library reads and the
// state requests change moves as a host expects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "omcore/facade/OMApprovalAPIService.h"
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/platform/URLSession.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::tools {
namespace {

// Works through approvals, blueprints and push switches as a host would: fetch a list, open one
// item, act on it, then fetch again and compare. The state lives on the server, so a change is
// shown by a new fetch and not by the objects already held. A summary or blueprint has to be
// fetched before an action can be run from it. Two tests keep such an object after the action has
// gone through and use it again, to see the outdated request refused.
class SamplePlatformCollaboration : public SamplePlatformLibraryTest {
 protected:
  static ApprovalAPIInfo list(ApprovalAPIInfo::ApprovalListType type) {
    return ApprovalAPIInfo("northwind", "field-service", type);
  }
  // Each call fetches anew, so calling it before and after an action shows which tasks have moved.
  Approval recent(ApprovalAPIInfo::ApprovalListType type) {
    return delivered<Approval>([&](auto done) { OMApprovalAPIService::fetchRecentApprovalList(list(type), done); });
  }
  // Keeps the IDs in list order, so one comparison checks both which tasks are present and how
  // they are sorted.
  static std::vector<std::string> records(const Approval& approval) {
    std::vector<std::string> ids;
    for (const auto& task : approval.tasks) ids.push_back(task.recordID);
    return ids;
  }
  // The component is built from the pending list even when the task was taken from the completed
  // one, as happens in the first test. The task itself is picked out by form link name, record ID
  // and approval ID.
  ApprovalSummary summary(const ApprovalTask& task) {
    return delivered<ApprovalSummary>([&](auto done) {
      OMApprovalAPIService::fetchApprovalSummary(task.form.formLinkName, task.recordID, task.approvalID,
                                                 list(ApprovalAPIInfo::ApprovalListType::pending).toComponent(), done);
    });
  }

  // Fetches the whole list report but returns only its base part, which the blueprint and
  // transition calls take beside the record. A test that needs the records fetches them itself.
  BaseReport allJobs() {
    auto report = std::make_shared<const ReportInfo>(std::nullopt, std::string("northwind"), "field-service",
                                                     "All_Jobs", ComponentType::report, std::string("Field Service"),
                                                     std::string("All Jobs"), false, std::nullopt);
    return delivered<ListReport>([&](auto done) {
             OMReportAPIService::fetchListReport(
                 *report,
                 ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50),
                                            ReportAPIConfiguration::defaultConfiguration()),
                 done);
           })
        .baseReport;
  }

};

// Follows record 4100001 through its decision: it starts first in the pending list, is approved,
// turns up in the completed list, and then refuses a second decision.
TEST_F(SamplePlatformCollaboration, AnApprovedTaskMovesToTheCompletedList) {
  const auto pending = recent(ApprovalAPIInfo::ApprovalListType::pending);
  // The recent list mixes tasks of several forms, here three tasks over two forms; the next test
  // asks for a single form instead.
  EXPECT_EQ(pending.forms.size(), 2u);
  EXPECT_EQ(records(pending), (std::vector<std::string>{"4100001", "4100002", "4200001"}));
  EXPECT_EQ(records(recent(ApprovalAPIInfo::ApprovalListType::completed)), (std::vector<std::string>{"4200002"}));

  // This summary is used for both decisions below; by the second one it is out of date.
  const auto fetched = summary(pending.tasks[0]);
  ASSERT_EQ(fetched.approvalElement.actions.size(), 2u);
  // The indexes below depend on this size: value 1 is the site link and value 3 the rich-text
  // note.
  ASSERT_EQ(fetched.recordValues.size(), 4u);
  const auto* site = fetched.recordValues[1].value.getIf<RecordLink>();
  ASSERT_NE(site, nullptr);
  // The ampersand has to arrive as a plain character, not as an escaped entity.
  EXPECT_EQ(site->value, "Pier 4 & Dock");
  // The comment contains markup on purpose, so the history and the note can be compared further
  // down: one keeps it as typed, the other escapes it.
  const auto action = delivered<ApprovalAction>([&](auto done) {
    OMApprovalAPIService::executeApprovalAction(ApprovalStatus::approved, "<b>ok</b>", fetched, done);
  });
  ASSERT_TRUE(action.infoValue.has_value());
  EXPECT_EQ(action.infoValue->headerMessage, "Approved");
  ASSERT_TRUE(action.openUrlTasks.has_value());
  EXPECT_EQ(action.openUrlTasks->size(), 1u);

  EXPECT_EQ(records(recent(ApprovalAPIInfo::ApprovalListType::pending)),
            (std::vector<std::string>{"4100002", "4200001"}));
  const auto completed = recent(ApprovalAPIInfo::ApprovalListType::completed);
  // The approved task stands ahead of 4200002, so completed.tasks[0] on the next line is 4100001.
  EXPECT_EQ(records(completed), (std::vector<std::string>{"4100001", "4200002"}));
  const auto after = summary(completed.tasks[0]);
  EXPECT_TRUE(after.approvalElement.isApprovalFinished);
  // A finished approval offers nothing more to do, where the same task offered two actions while
  // it was pending.
  EXPECT_TRUE(after.approvalElement.actions.empty());
  // Calling back() on an empty vector is undefined, hence this check first. The decision just made
  // is the last entry.
  ASSERT_FALSE(after.recordHistories.empty());
  EXPECT_EQ(after.recordHistories.back().entity.actionComment, "<b>ok</b>");
  EXPECT_EQ(after.recordHistories.back().entity.action, ApprovalStatus::approved);
  // The comment the server wrote into the rich-text note was escaped, so it shows as text.
  const auto* note = after.recordValues[3].value.getIf<RecordText>();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->value, "<p>approved: &lt;b&gt;ok&lt;/b&gt;</p>");

  // A decided task is decided: a second decision is answered with a message, nothing changes.
  const auto again = delivered<ApprovalAction>([&](auto done) {
    // The old summary imitates a host whose screen has not been refreshed. The refusal comes as an
    // ordinary reply with a message, which is why delivered can be used here.
    OMApprovalAPIService::executeApprovalAction(ApprovalStatus::rejected, "", fetched, done);
  });
  ASSERT_TRUE(again.infoValue.has_value());
  EXPECT_EQ(again.infoValue->headerMessage, "Not done");
  EXPECT_EQ(records(recent(ApprovalAPIInfo::ApprovalListType::completed)),
            (std::vector<std::string>{"4100001", "4200002"}));
}

// Relies on the server's initial state: the completed list ends with two tasks, the recalled
// 4100002 and the 4200002 that was there from the start, without the approval made in the test
// above.
TEST_F(SamplePlatformCollaboration, FormPagesAndRecall) {
  const auto workOrders = delivered<Approval>([&](auto done) {
    OMApprovalAPIService::fetchApprovalList(list(ApprovalAPIInfo::ApprovalListType::pending), "Work_Order", 1, done);
  });
  // Of the three pending tasks only this one belongs to Work_Order, so it all fits on one page and
  // loadMore is false.
  EXPECT_EQ(records(workOrders), (std::vector<std::string>{"4100002"}));
  EXPECT_FALSE(workOrders.loadMore);
  const auto fetched = summary(workOrders.tasks[0]);
  // Guards index 2 below: this task has a third action, Recall, where the task in the first test
  // had two.
  ASSERT_EQ(fetched.approvalElement.actions.size(), 3u);
  EXPECT_EQ(fetched.approvalElement.actions[2].buttonName, "Recall");
  // The reply is dropped on purpose; the completed list fetched next shows whether the recall took
  // effect.
  delivered<ApprovalAction>([&](auto done) {
    OMApprovalAPIService::executeApprovalAction(ApprovalStatus::recalled, "", fetched, done);
  });
  const auto completed = recent(ApprovalAPIInfo::ApprovalListType::completed);
  ASSERT_EQ(completed.tasks.size(), 2u);
  EXPECT_EQ(completed.tasks[0].recordID, "4100002");
  EXPECT_EQ(completed.tasks[0].status, ApprovalStatus::recalled);
}

TEST_F(SamplePlatformCollaboration, TransitionsMoveTheStageAndOnlyOfferedOnesRun) {
  const auto base = allJobs();
  // A second fetch is needed because allJobs() hands back only the base report, and the transition
  // calls also need a record.
  ListReport jobs = delivered<ListReport>([&](auto done) {
    OMReportAPIService::fetchListReport(
        ReportInfo(std::nullopt, std::string("northwind"), "field-service", "All_Jobs", ComponentType::report,
                   std::string("Field Service"), std::string("All Jobs"), false, std::nullopt),
        ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50),
                                   ReportAPIConfiguration::defaultConfiguration()),
        done);
  });
  // job is an iterator into jobs.records, so jobs has to stay alive and unchanged for the rest of
  // the test.
  const auto job = std::find_if(jobs.records.begin(), jobs.records.end(),
                                [](const Record& r) { return r.recordID == "4100002"; });
  ASSERT_NE(job, jobs.records.end());
  EXPECT_TRUE(job->hasBluePrint);
  const auto blueprint =
      delivered<BlueprintInfo>([&](auto done) { OMReportAPIService::fetchBlueprintInfo(base, *job, done); });
  EXPECT_EQ(blueprint.stage, "In Progress");
  // The first transition leads to Done and is run now; the second is kept to be tried once it is
  // no longer offered.
  ASSERT_EQ(blueprint.transitions.size(), 2u);
  ASSERT_TRUE(blueprint.transitions[0].confirmation.has_value());
  EXPECT_EQ(blueprint.transitions[0].confirmation->buttons.size(), 2u);

  const auto done = delivered<CustomActionResponse>([&](auto completion) {
    OMReportAPIService::executeTransition(blueprint.transitions[0], blueprint, *job, base, completion);
  });
  ASSERT_EQ(done.tasks.size(), 1u);
  // The record held from before the transition is enough to ask again, since the stage comes from
  // the server and not from job.
  const auto after = delivered<BlueprintInfo>([&](auto c) { OMReportAPIService::fetchBlueprintInfo(base, *job, c); });
  EXPECT_EQ(after.stage, "Done");
  EXPECT_TRUE(after.transitions.empty());
  // "Put on hold" was offered before, not now: refused, the stage stays.
  const auto refused = delivered<CustomActionResponse>([&](auto completion) {
    // The earlier blueprint still lists this transition although the server now offers none. The
    // refusal is delivered as a response without tasks, not as an error.
    OMReportAPIService::executeTransition(blueprint.transitions[1], blueprint, *job, base, completion);
  });
  EXPECT_TRUE(refused.tasks.empty());
  EXPECT_EQ(delivered<BlueprintInfo>([&](auto c) { OMReportAPIService::fetchBlueprintInfo(base, *job, c); }).stage,
            "Done");
}

TEST_F(SamplePlatformCollaboration, PushSwitchesAreKeptPerReport) {
  // Only the link name varies, so the unknown report below differs from the known one in nothing
  // else.
  const auto report = [](const char* name) {
    return ReportInfo(std::nullopt, std::string("northwind"), "field-service", name, ComponentType::report,
                      std::nullopt, std::nullopt, false, std::nullopt);
  };
  EXPECT_TRUE(delivered<bool>([&](auto done) { OMReportAPIService::pushNotification(true, report("All_Jobs"), done); }));
  // The result says whether the request was accepted, not which way the switch now stands: turning
  // it off also gives true.
  EXPECT_TRUE(delivered<bool>([&](auto done) { OMReportAPIService::pushNotification(false, report("All_Jobs"), done); }));
  // An unknown report gives a delivered false, not a failure.
  EXPECT_FALSE(delivered<bool>([&](auto done) { OMReportAPIService::pushNotification(true, report("No_Such"), done); }));
}

}  // namespace
}  // namespace omcore::tools
