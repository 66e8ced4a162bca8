// The sample platform's forms opened through the form façade over HTTPS: New_Job in each access
// mode with its rules and on-load script, and Customer opened from New_Job's lookup field with the
// values New_Job passes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/lookup/LookupPassParamCapture.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "testing/Await.h"
#include "testing/WorkFlowRunFixture.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

// Opens the sample forms through the different OMFormAPIService::fetch overloads and checks the
// form that comes back, then submits and updates records with it. Here newJob merely names the
// form without opening it, so each test chooses the overload and with it the access mode. The
// static helpers read a field's text, selected key or hidden state from a delivered form. SetUp
// starts the server and configures the library before installing the rule readers, which the
// checks of rules and scripts rely on. Expected server errors go through deliver, since delivered
// would fail the test.
class SamplePlatformForms : public SamplePlatformLibraryTest {
 protected:
  void SetUp() override {
    SamplePlatformLibraryTest::SetUp();
    installRulesIntoFormLayer();
  }

  static FormInfo newJob() {
    return FormInfo("New_Job", "New Job", "field-service", "northwind", std::nullopt, std::nullopt);
  }
  // Answers "<no text>" when the field holds another kind of value, so a comparison with "" passes
  // for a text field that is really empty and not for a field of the wrong kind. The name must
  // exist on the form.
  static std::string text(const Form& form, const char* name) {
    const auto value = getValue(*form.getField(name));
    const auto* shown = value.getIf<InputValues::Case::textFieldValue>();
    return shown ? shown->fieldValue : "<no text>";
  }
  // Gives the key of the choice, not its shown text. Both a field of another kind and a single
  // select with nothing chosen come back as nullopt.
  static std::optional<std::string> selected(const Form& form, const char* name) {
    const auto value = getValue(*form.getField(name));
    const auto* choice = value.getIf<InputValues::Case::singleSelectChoiceFieldValue>();
    if (!choice || !choice->fieldValue.selectedChoice) return std::nullopt;
    return choice->fieldValue.selectedChoice->key;
  }
  static bool hidden(const Form& form, const char* name) { return (*form.getField(name))->fieldBase.isHidden; }
};

TEST_F(SamplePlatformForms, NewJobOpensWithItsRulesAndOnLoadScript) {
  const auto screen = std::make_shared<::omcore::testing::RecordingFormDelegate>();
  // Both overloads must give the same form, so the same checks run without a delegate and then
  // with one; the trace tells which pass failed.
  for (const bool withScreen : {false, true}) {
    SCOPED_TRACE(withScreen ? "with a screen" : "without a screen");
    const WorkFlowChangeSet opened = delivered<WorkFlowChangeSet>([&](auto done) {
      if (withScreen) {
        OMFormAPIService::fetch(newJob(), screen, std::move(done));
      } else {
        OMFormAPIService::fetch(newJob(), std::move(done));
      }
    });
    const Form& form = opened.alteredForm;
    EXPECT_EQ(form.formType, FormAccessType::liveForm);
    EXPECT_EQ(selected(form, "Status"), "Open");
    EXPECT_TRUE(hidden(form, "Closed_On"));  // the rule for open jobs
    EXPECT_EQ(text(form, "Checklist"), "Sign in at the site office; ");  // the on-load script
    EXPECT_TRUE(form.alertMessages.empty());
    // Submit, Reset and Estimate (a button that runs its script), each of its own kind.
    std::vector<std::pair<std::string, ButtonType>> buttons;
    // The pairs keep the form's button order, and ElementsAre compares both order and number, so
    // an added or moved button fails the check.
    for (const Button& button : form.buttons) buttons.emplace_back(button.linkName(), button.buttonType());
    EXPECT_THAT(buttons, ::testing::ElementsAre(std::pair<std::string, ButtonType>{"submit", ButtonType::submit},
                                                std::pair<std::string, ButtonType>{"reset", ButtonType::reset},
                                                std::pair<std::string, ButtonType>{"Estimate", ButtonType::button}));
  }
  // These counts cover both passes, but the screen is handed over in the second pass alone, so one
  // call for the current form is expected and none away from the main thread.
  EXPECT_EQ(screen->callsOffMain(), 0);
  EXPECT_EQ(screen->currentFormCalls(), 1);
}

TEST_F(SamplePlatformForms, EachAccessModeReadsItsDefinition) {
  // Naming a report without a record id opens the form for adding through that report, so Notes
  // starts empty.
  const WorkFlowChangeSet viewAdd = delivered<WorkFlowChangeSet>(
      [&](auto done) { OMFormAPIService::fetch(std::string("All_Jobs"), newJob(), std::move(done)); });
  EXPECT_EQ(viewAdd.alteredForm.formType, FormAccessType::viewAddForm);
  EXPECT_EQ(text(viewAdd.alteredForm, "Notes"), "");

  // With a record id in front of the report name the form opens on that record: Notes holds the
  // record's text, and Checklist the same text the on-load script gives a new job.
  const WorkFlowChangeSet edit = delivered<WorkFlowChangeSet>(
      [&](auto done) { OMFormAPIService::fetch("4100001", "All_Jobs", newJob(), std::move(done)); });
  EXPECT_EQ(edit.alteredForm.formType, FormAccessType::editForm);
  EXPECT_EQ(text(edit.alteredForm, "Notes"), "Pump, then valve");
  EXPECT_EQ(text(edit.alteredForm, "Checklist"), "Sign in at the site office; ");

  const ReportInfo jobs(std::nullopt, "northwind", "field-service", "All_Jobs", ComponentType::report, std::nullopt,
                        std::nullopt, false, std::nullopt);
  // The bulk edit overload takes the report and the form's link name, and delivers a Form directly
  // instead of a WorkFlowChangeSet.
  const Form bulk = delivered<Form>(
      [&](auto done) { OMFormAPIService::fetch(jobs, std::string("New_Job"), std::move(done)); });
  EXPECT_EQ(bulk.formType, FormAccessType::bulkEditForm);
  EXPECT_FALSE(hidden(bulk, "Closed_On"));  // no rules run for a bulk edit
  EXPECT_EQ(text(bulk, "Checklist"), "");
}

TEST_F(SamplePlatformForms, ARecordThatCannotBeOpenedIsTheServersMessage) {
  // The refusal is the expected result, so deliver keeps the error for comparison where delivered
  // would throw.
  const auto failed = ::omcore::testing::deliver<WorkFlowChangeSet>(
      [&](auto done) { OMFormAPIService::fetch("9999", "All_Jobs", newJob(), std::move(done)); });
  EXPECT_EQ(failed.result.error(), Error(FormError::formClosed("This record cannot be edited")));
}

TEST_F(SamplePlatformForms, CustomerOpensFromNewJobsLookupWithThePassedValues) {
  Form job = delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(newJob(), std::move(done)); })
                 .alteredForm;
  // Title and Region are filled before the capture below, because the capture reads the values to
  // pass from this form.
  job.setField(*setValueFor(*job.getField("Title"), InputValues::textFieldValue("Boiler check")));
  SingleSelectChoiceFieldValue south;
  south.selectedChoice = Choice("south", "South");
  job.setField(*setValueFor(*job.getField("Region"), InputValues::singleSelectChoiceFieldValue(south)));

  const auto* customer = job.getField("Customer")->typeCast<ChoiceFieldProtocol>();
  ASSERT_NE(customer, nullptr);
  ASSERT_TRUE(customer->lookupPassParamConfiguration);
  // A copy is filled, because the field's own configuration is reached through a pointer to const.
  // The check above matters, as dereferencing an empty optional is undefined.
  LookupPassParamConfiguration passed = *customer->lookupPassParamConfiguration;
  captureLookupPassParamFieldValues(passed, job);
  // The referenced application, environment and form names come from the lookup field itself, so
  // the test follows the definition instead of naming Customer's form. The opening form, the
  // field's path, the job's unique id and the captured values go along with them, which is why the
  // capture has to come first.
  const LookUpAPIConfiguration context(customer->referenceApplicationName, customer->referenceEnvironmentApplicationName,
                                       customer->referenceFormName, FormAccessType::lookupForm, newJob(),
                                       FieldAccessPath::field("Customer"), std::nullopt, job.getUniqueID(), {}, {},
                                       passed);
  const WorkFlowChangeSet opened =
      delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(context, std::move(done)); });
  const Form& form = opened.alteredForm;
  EXPECT_EQ(form.linkName(), "Customer");
  EXPECT_EQ(form.formType, FormAccessType::lookupForm);
  EXPECT_EQ(selected(form, "Region"), "south");          // sent in the query, filled by the platform
  EXPECT_EQ(text(form, "First_Job"), "Boiler check");   // set by the reader from the capture
}

TEST_F(SamplePlatformForms, NewJobIsSavedOnlyWithItsMandatoryTitle) {
  Form job = delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(newJob(), std::move(done)); })
                 .alteredForm;
  // A refused submit is still a delivered SubmitResponse; the refusal shows in failureResponse,
  // with the message for the form and an error tied to the Title field.
  const SubmitResponse refused =
      delivered<SubmitResponse>([&](auto done) { OMFormAPIService::submit(job, std::move(done)); });
  ASSERT_NE(refused.failureResponse(), nullptr);
  EXPECT_EQ(refused.failureResponse()->message(), "Some fields need a value");
  EXPECT_EQ(refused.failureResponse()->fieldErrors(),
            (std::vector<FieldError>{{FieldAccessPath::field("Title"), "Enter a value for Title"}}));

  // The same form is submitted again with Title as the one change, so the different outcome comes
  // from that value.
  job.setField(*setValueFor(*job.getField("Title"), InputValues::textFieldValue("Boiler check")));
  const SubmitResponse saved =
      delivered<SubmitResponse>([&](auto done) { OMFormAPIService::submit(job, std::move(done)); });
  ASSERT_NE(saved.successResponse(), nullptr);
  EXPECT_EQ(saved.successResponse()->successMessage, "Job saved");
  ASSERT_TRUE(saved.successResponse()->recordId.has_value());
  EXPECT_FALSE(saved.successResponse()->recordId->empty());

  // An edit of a record of the report the form edits answers with that record.
  Form edit = delivered<WorkFlowChangeSet>([&](auto done) {
                OMFormAPIService::fetch("4100001", "All_Jobs", newJob(), std::move(done));
              }).alteredForm;
  edit.setField(*setValueFor(*edit.getField("Title"), InputValues::textFieldValue("Pump")));
  // The record id and report name given to fetch are repeated here, and the response must name the
  // same record, 4100001, whereas the new job above just needs some id that is not empty.
  const SubmitResponse updated = delivered<SubmitResponse>(
      [&](auto done) { OMFormAPIService::updateRecord("4100001", "All_Jobs", edit, std::move(done)); });
  ASSERT_NE(updated.successResponse(), nullptr);
  EXPECT_EQ(updated.successResponse()->recordId, "4100001");
}

}  // namespace
}  // namespace omcore::tools
