// form-host: opens the sample platform's New_Job form, sets its Title and Hours, and submits it.
// Usage: form-host SERVER_URL TOKEN CA_FILE TITLE HOURS (exit 0 saved, 4 refused, 1 failed)
#include <iostream>
#include <string>

#include "examples/host-start/HostStart.h"
#include "omcore/OMCoreFramework.h"

using namespace omcore;

// [readme: form-host]
int submitJob(const std::string& title, const std::string& hours) {
  // FormInfo takes the form's link and display names, then the app's link name BEFORE its owner.
  const FormInfo newJob("New_Job", "New Job", "field-service", "northwind", std::nullopt, std::nullopt);

  // Opening runs the form's rules and on-load script; the change set's `alteredForm` is the form.
  Form form = example::await<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(newJob, done); })
                  .alteredForm;
  // Fields are values: set one on a copy, then put the copy back into the form.
  form.setField(setValue(form.getField("Title").value(), title, false));
  form.setField(setValue(form.getField("Hours").value(), hours, false));

  // Saved or refused, a reply is a success of the call; its case tells which.
  const SubmitResponse answer =
      example::await<SubmitResponse>([&](auto done) { OMFormAPIService::submit(form, done); });
  if (const SuccessResponse* saved = answer.successResponse()) {
    std::cout << "Saved: " << saved->successMessage.value_or("") << " (record " << saved->recordId.value_or("")
              << ")\n";
    return 0;
  }
  // A refusal is the run's failure: on stderr, with the field errors that say why.
  const FailureResponse& refused = *answer.failureResponse();
  std::cerr << "Refused: " << refused.message().value_or("") << '\n';
  for (const FieldError& error : refused.fieldErrors()) {
    std::cerr << "  " << error.fieldAccessPath.linkName() << ": " << error.errorMessage << '\n';
  }
  return 4;
}
// [readme end]

int main(int argc, char** argv) {
  return example::runHost(argc, argv, "form-host", 2, "TITLE HOURS", [&] { return submitJob(argv[4], argv[5]); });
}
