/*
 * Builds the workflow task records and the tagged values they can carry. Constructors take
 * strings, paths and values by value and move them into the members, so a caller that passes a
 * temporary pays for no extra copy. Nothing is checked or converted on the way in: an empty name
 * or a negative row number is stored as given and comes back unchanged from the getters.
 */
#include "omcore/rules/WorkFlowTaskConfiguration.h"

namespace omcore {

// Defined out of line although it is defaulted: as the first virtual function here that is neither
// pure nor inline, it gives compilers that follow the Itanium ABI one place to emit the vtable.
WorkFlowTaskConfigurationProtocol::~WorkFlowTaskConfigurationProtocol() = default;

// Naming the case struct picks the variant alternative by type, so no implicit conversion can
// choose it.
FieldValueClassification FieldValueClassification::text(std::string value) { return {TextCase{std::move(value)}}; }

FieldValueClassification FieldValueClassification::decisive(bool value) { return {DecisiveCase{value}}; }

// An empty optional is kept as a single-select case without a choice; it does not turn into an
// empty text.
FieldValueClassification FieldValueClassification::singleSelect(std::optional<Choice> value) {
  return {SingleSelectCase{std::move(value)}};
}

// Order and duplicates in the list are kept as passed.
FieldValueClassification FieldValueClassification::multiSelect(std::vector<Choice> value) {
  return {MultiSelectCase{std::move(value)}};
}

// Function name and form name are neighbouring strings here, so swapping them still compiles. The
// form name comes last, whereas the field records take it first.
FormMetaTaskConfiguration::FormMetaTaskConfiguration(FieldTaskType taskType, std::string functionName,
                                                     std::string formName)
    : taskType_(taskType), functionName_(std::move(functionName)), formName_(std::move(formName)) {}

FieldTaskConfiguration::FieldTaskConfiguration(std::string formName, FieldTaskType taskType, std::string functionName,
                                               FieldAccessPath fieldAccessPath)
    : formName_(std::move(formName)),
      taskType_(taskType),
      functionName_(std::move(functionName)),
      fieldAccessPath_(std::move(fieldAccessPath)) {}

FieldSetValueTaskConfiguration::FieldSetValueTaskConfiguration(std::string formName, FieldTaskType taskType,
                                                               std::string functionName,
                                                               FieldAccessPath fieldAccessPath,
                                                               FieldValueClassification value)
    : formName_(std::move(formName)),
      taskType_(taskType),
      functionName_(std::move(functionName)),
      fieldAccessPath_(std::move(fieldAccessPath)),
      value_(std::move(value)) {}

// The form name opens the list and the sub-form name closes it; both are plain strings, so check
// the order at each call.
SubFormTaskConfiguration::SubFormTaskConfiguration(std::string formName, FieldTaskType taskType,
                                                   std::string functionName, FieldAccessPath fieldAccessPath,
                                                   std::int64_t rowNumber, std::string subFormName)
    : formName_(std::move(formName)),
      taskType_(taskType),
      functionName_(std::move(functionName)),
      fieldAccessPath_(std::move(fieldAccessPath)),
      rowNumber_(rowNumber),
      subFormName_(std::move(subFormName)) {}

// The value stands before the row number, in the parameters as in the members. Members are
// initialised in the order the class declares them, so keep this list in step with the header.
SubFormSetValueTaskConfiguration::SubFormSetValueTaskConfiguration(std::string formName, FieldTaskType taskType,
                                                                   std::string functionName,
                                                                   FieldAccessPath fieldAccessPath,
                                                                   FieldValueClassification value,
                                                                   std::int64_t rowNumber, std::string subFormName)
    : formName_(std::move(formName)),
      taskType_(taskType),
      functionName_(std::move(functionName)),
      fieldAccessPath_(std::move(fieldAccessPath)),
      value_(std::move(value)),
      rowNumber_(rowNumber),
      subFormName_(std::move(subFormName)) {}

OpenUrlTaskConfiguration::OpenUrlTaskConfiguration(FieldTaskType taskType, std::string functionName,
                                                   std::string urlString, WindowType windowType)
    : taskType_(taskType),
      functionName_(std::move(functionName)),
      urlString_(std::move(urlString)),
      windowType_(std::move(windowType)) {}

// The alert, info and error records inherit this constructor, so a change to its parameters
// changes theirs too.
StoredMessageTaskConfiguration::StoredMessageTaskConfiguration(FieldTaskType taskType, std::string functionName,
                                                               std::string message)
    : taskType_(taskType), functionName_(std::move(functionName)), message_(std::move(message)) {}

}  // namespace omcore
