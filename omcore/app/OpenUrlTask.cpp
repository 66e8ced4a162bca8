/*
 * Builds the value types that describe a parsed link: where it opens, which application,
 * component, record, file or script it targets, and what to do there. Free-text words are
 * lower-cased and matched whole against fixed lists, and a word that matches none falls back to a
 * default case instead of failing. The info structs are plain holders whose constructors move
 * their arguments in without checking them. One of them becomes the payload of an OpenUrlType
 * through the factory for its case, and OpenUrlTask joins that with the window choice and the link
 * text. Nothing here parses a URL or opens anything.
 */
#include "omcore/app/OpenUrlTask.h"

#include <unicode/locid.h>

#include "omcore/core/internal/ICUText.h"

namespace omcore {
namespace {

// Links are typed by people; their words are compared case-insensitively by lower-casing the whole
// text with Unicode rules (not just ASCII), as the platform's web client does.
std::string lowercased(std::string_view text) {
  icu::UnicodeString value = detail::fromUTF8(text);
  // The root locale keeps the result the same on every device. Under Turkish rules "IFRAME" would
  // lower-case to a dotless i and no longer equal "iframe".
  value.toLower(icu::Locale::getRoot());
  return detail::toUTF8(value);
}

// Merges several lambdas into one visitor for std::visit. The using line brings each base's
// operator() into a single overload set; without it, a call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas, whose types cannot be written out by
// hand.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

WindowType::WindowType(Case kind) : kind_(kind) {}

WindowType WindowType::sameWindow() { return WindowType(Case::sameWindow); }
WindowType WindowType::newWindow() { return WindowType(Case::newWindow); }
WindowType WindowType::parentWindow() { return WindowType(Case::parentWindow); }
WindowType WindowType::popupWindow() { return WindowType(Case::popupWindow); }

// The name is attached after construction because the Case constructor takes only the kind.
// Passing nullopt gives an unnamed iframe.
WindowType WindowType::iframe(std::optional<std::string> name) {
  WindowType type(Case::iframe);
  type.iframeName_ = std::move(name);
  return type;
}

// Reads the window from link text. kind_ starts as newWindow, so empty or unrecognised text keeps
// that value. The match covers the whole string and nothing is trimmed: "Same Window" gives
// sameWindow, but " same window" with a leading space gives newWindow.
WindowType::WindowType(std::string_view windowString, std::optional<std::string> iframeName,
                       std::optional<std::string> /*componentName*/)
    : kind_(Case::newWindow) {
  const std::string word = lowercased(windowString);
  if (word == "same window") {
    kind_ = Case::sameWindow;
  } else if (word == "new window") {
    kind_ = Case::newWindow;
  } else if (word == "parent window") {
    kind_ = Case::parentWindow;
  } else if (word == "popup window") {
    kind_ = Case::popupWindow;
  } else if (word == "iframe") {
    kind_ = Case::iframe;
    // The name is kept for an iframe only; with the other words the argument is dropped and
    // iframeName_ stays unset.
    iframeName_ = std::move(iframeName);
  }
}

// Returns the same words that the text constructor accepts, so the kind survives a round trip. The
// iframe name is not part of the string and has to be carried separately. A word changed here must
// be changed there too.
std::string WindowType::rawValue() const {
  switch (kind_) {
    case Case::iframe: return "iframe";
    case Case::sameWindow: return "same window";
    case Case::newWindow: return "new window";
    case Case::parentWindow: return "parent window";
    case Case::popupWindow: return "popup window";
  }
  // Reached only if kind_ matches no case above; the answer agrees with the text constructor's
  // fallback.
  return "new window";
}

// Inside the parentheses each name means the parameter, which hides the member of the same name.
// Code added to the body would therefore see the moved-from parameter unless it used this->. The
// other info constructors below follow the same pattern.
ApplicationInfo::ApplicationInfo(std::string applicationLinkName, std::string applicationOwnerName)
    : applicationLinkName(std::move(applicationLinkName)), applicationOwnerName(std::move(applicationOwnerName)) {}

RecordInfo::RecordInfo(std::string recordID, std::string viewLinkName)
    : recordID(std::move(recordID)), viewLinkName(std::move(viewLinkName)) {}

NextUrlInfo::NextUrlInfo(std::string nextUrlString, WindowType windowType)
    : nextUrlString(std::move(nextUrlString)), windowType(std::move(windowType)) {}

RecordPrintOrPDFInfo::RecordUrlAction::RecordUrlAction(Case kind, std::optional<std::string> fileName)
    : kind_(kind), fileName_(std::move(fileName)) {}

RecordPrintOrPDFInfo::RecordUrlAction RecordPrintOrPDFInfo::RecordUrlAction::pdf(std::optional<std::string> fileName) {
  return RecordUrlAction(Case::pdf, std::move(fileName));
}

RecordPrintOrPDFInfo::RecordUrlAction RecordPrintOrPDFInfo::RecordUrlAction::print() {
  return RecordUrlAction(Case::print, std::nullopt);
}

// Any text other than "pdf", in whatever letter case, means print, including an empty string. The
// file name is kept for pdf only: "PDF" with "a.pdf" stores both, while "print" with "a.pdf" drops
// the name.
RecordPrintOrPDFInfo::RecordUrlAction::RecordUrlAction(std::string_view action, std::optional<std::string> fileName)
    : kind_(Case::print) {
  if (lowercased(action) == "pdf") {
    kind_ = Case::pdf;
    fileName_ = std::move(fileName);
  }
}

RecordPrintOrPDFInfo::RecordPrintOrPDFInfo(ApplicationInfo applicationInfo, RecordInfo recordInfo,
                                           RecordUrlAction action, std::optional<std::string> queryString)
    : applicationInfo(std::move(applicationInfo)),
      recordInfo(std::move(recordInfo)),
      action(std::move(action)),
      queryString(std::move(queryString)) {}

ComponentPrintOrPDFInfo::ComponentUrlAction::ComponentUrlAction(Case kind, std::optional<std::string> fileName)
    : kind_(kind), fileName_(std::move(fileName)) {}

ComponentPrintOrPDFInfo::ComponentUrlAction ComponentPrintOrPDFInfo::ComponentUrlAction::pdf(
    std::optional<std::string> name) {
  return ComponentUrlAction(Case::pdf, std::move(name));
}

ComponentPrintOrPDFInfo::ComponentUrlAction ComponentPrintOrPDFInfo::ComponentUrlAction::print() {
  return ComponentUrlAction(Case::print, std::nullopt);
}

ComponentPrintOrPDFInfo::ComponentUrlAction ComponentPrintOrPDFInfo::ComponentUrlAction::default_() {
  return ComponentUrlAction(Case::default_, std::nullopt);
}

// Follows the same rule as the record action: "pdf" keeps the name and everything else becomes
// print. Text never produces default_, so a caller that wants it has to use the factory.
ComponentPrintOrPDFInfo::ComponentUrlAction::ComponentUrlAction(std::string_view action, std::optional<std::string> name)
    : kind_(Case::print) {
  if (lowercased(action) == "pdf") {
    kind_ = Case::pdf;
    fileName_ = std::move(name);
  }
}

ComponentPrintOrPDFInfo::ComponentPrintOrPDFInfo(ComponentInfo componentInfo, ComponentUrlAction action)
    : componentInfo(std::move(componentInfo)), action(std::move(action)) {}

ComponentInfo::Type::Type(Case kind) : kind_(kind) {}

// Sets the case and its action together, so a summaryAction built here always has one. The
// constructor taking a Case leaves action_ at its default.
ComponentInfo::Type::Type(RecordPrintOrPDFInfo::RecordUrlAction action)
    : kind_(Case::summaryAction), action_(std::move(action)) {}

ComponentInfo::Type ComponentInfo::Type::summaryAction(RecordPrintOrPDFInfo::RecordUrlAction action) {
  return Type(std::move(action));
}
ComponentInfo::Type ComponentInfo::Type::component() { return Type(Case::component); }
ComponentInfo::Type ComponentInfo::Type::summary() { return Type(Case::summary); }
ComponentInfo::Type ComponentInfo::Type::recordEdit() { return Type(Case::recordEdit); }
ComponentInfo::Type ComponentInfo::Type::unknown() { return Type(Case::unknown); }

// The first two strings are combined into applicationInfo. They and componentLinkName are three
// adjacent strings, so swapping them at a call site still compiles. Each parameter is moved into
// exactly one member, which makes the order of member initialisation harmless.
ComponentInfo::ComponentInfo(std::string applinkName, std::string appOwner, std::string componentLinkName,
                             std::optional<std::string> queryString, std::optional<RecordInfo> recordEditInfo,
                             std::optional<NextUrlInfo> nextUrlInfo, Type type,
                             PredictedComponentType predictedComponentType, bool isToRetainQuery,
                             std::optional<double> inlineComponentHeight,
                             std::optional<EnvironmentInfo> environmentInfo, std::optional<std::string> name)
    : applicationInfo(std::move(applinkName), std::move(appOwner)),
      componentLinkName(std::move(componentLinkName)),
      queryString(std::move(queryString)),
      recordEditInfo(std::move(recordEditInfo)),
      nextUrlInfo(std::move(nextUrlInfo)),
      type(std::move(type)),
      predictedComponentType(predictedComponentType),
      isToRetainQuery(isToRetainQuery),
      inlineComponentHeight(inlineComponentHeight),
      environmentInfo(std::move(environmentInfo)),
      name(std::move(name)) {}

RecordSummaryInfo::RecordSummaryInfo(ApplicationInfo applicationInfo, RecordInfo recordInfo,
                                     std::optional<std::string> queryString)
    : applicationInfo(std::move(applicationInfo)), recordInfo(std::move(recordInfo)), queryString(std::move(queryString)) {}

// The application is given twice, here and inside componentInfo, and the two are not compared.
// OpenUrlType::applicationInfo() returns the outer one.
RecordEditInfo::RecordEditInfo(ApplicationInfo applicationInfo, ComponentInfo componentInfo, RecordInfo recordInfo)
    : applicationInfo(std::move(applicationInfo)), componentInfo(std::move(componentInfo)), recordInfo(std::move(recordInfo)) {}

ScriptInfo::ScriptInfo(ApplicationInfo applicationInfo, ScriptType scriptType)
    : applicationInfo(std::move(applicationInfo)), scriptType(scriptType) {}

FileUrlInfo::FileUrlInfo(ApplicationInfo applicationInfo, std::string fileUrlString)
    : applicationInfo(std::move(applicationInfo)), fileUrlString(std::move(fileUrlString)) {}

// Gives the word for a predicted type. A report's word is "view", not "report"; approval, empty
// and unknown have none and give nullopt, so callers must check before using the result.
std::optional<std::string> value(ComponentInfo::PredictedComponentType type) {
  using P = ComponentInfo::PredictedComponentType;
  switch (type) {
    case P::form: return "form";
    case P::report: return "view";
    case P::page: return "page";
    case P::approval:
    case P::empty:
    case P::unknown: return std::nullopt;
  }
  return std::nullopt;
}

// Covers a different set from value(): approval has a component type but no word, while report has
// a word but maps to unknown. A caller that must tell a report from an unknown component has to
// look at the predicted type itself.
ComponentType componentType(ComponentInfo::PredictedComponentType type) noexcept {
  using P = ComponentInfo::PredictedComponentType;
  switch (type) {
    case P::form: return ComponentType::form;
    case P::page: return ComponentType::page;
    case P::approval: return ComponentType::approvalPending;
    case P::report:
    case P::empty:
    case P::unknown: return ComponentType::unknown;
  }
  return ComponentType::unknown;
}

// Matches the whole word, ignoring case, and isParent then picks between the current window's
// action and its parent's. For example, "CloseAll" with isParent true gives parentClose, the same
// as "close". Text with anything extra, such as "close()", gives unknown.
ScriptType scriptTypeFromScriptString(std::string_view scriptString, bool isParent) {
  const std::string word = lowercased(scriptString);
  if (word == "refresh" || word == "reload") return isParent ? ScriptType::parentRefresh : ScriptType::refreshPage;
  if (word == "back") return isParent ? ScriptType::parentBack : ScriptType::goBack;
  if (word == "close" || word == "closeall") return isParent ? ScriptType::parentClose : ScriptType::close;
  // The dialog words have no parent variant, so isParent makes no difference to them.
  if (word == "dialogclose") return ScriptType::dialogClose;
  if (word == "dialogcloseall") return ScriptType::dialogCloseAll;
  return ScriptType::unknown;
}

OpenUrlType::OpenUrlType(Payload payload) : payload_(std::move(payload)) {}

// Each factory names its case explicitly because the payload type alone cannot identify it:
// unknown and applicationUrl both take an ApplicationInfo, and fileUploadUrl and fileDownloadUrl
// both take a FileUrlInfo.
OpenUrlType OpenUrlType::unknown(ApplicationInfo info) { return make<Case::unknown>(std::move(info)); }
OpenUrlType OpenUrlType::applicationUrl(ApplicationInfo info) { return make<Case::applicationUrl>(std::move(info)); }
OpenUrlType OpenUrlType::componentUrl(ComponentInfo info) { return make<Case::componentUrl>(std::move(info)); }
OpenUrlType OpenUrlType::summaryUrl(RecordSummaryInfo info) { return make<Case::summaryUrl>(std::move(info)); }
OpenUrlType OpenUrlType::recordEditUrl(RecordEditInfo info) { return make<Case::recordEditUrl>(std::move(info)); }
OpenUrlType OpenUrlType::componentPrintOrPDFUrl(ComponentPrintOrPDFInfo info) {
  return make<Case::componentPrintOrPDFUrl>(std::move(info));
}
OpenUrlType OpenUrlType::recordPrintOrPDFUrl(RecordPrintOrPDFInfo info) {
  return make<Case::recordPrintOrPDFUrl>(std::move(info));
}
OpenUrlType OpenUrlType::fileUploadUrl(FileUrlInfo info) { return make<Case::fileUploadUrl>(std::move(info)); }
OpenUrlType OpenUrlType::fileDownloadUrl(FileUrlInfo info) { return make<Case::fileDownloadUrl>(std::move(info)); }
OpenUrlType OpenUrlType::scriptUrl(ScriptInfo info) { return make<Case::scriptUrl>(std::move(info)); }

// Finds the application whichever payload is held. The result refers into payload_, so it must not
// outlive this object or be kept across an assignment to it. The explicit reference return types
// matter: with plain deduction the lambdas would return copies, and the reference would dangle.
const ApplicationInfo& OpenUrlType::applicationInfo() const noexcept {
  return std::visit(Overloaded{
                        [](const ApplicationInfo& info) -> const ApplicationInfo& { return info; },
                        [](const ComponentInfo& info) -> const ApplicationInfo& { return info.applicationInfo; },
                        [](const ComponentPrintOrPDFInfo& info) -> const ApplicationInfo& {
                          // This payload has no applicationInfo of its own, so it is reached
                          // through the component. The exact-type lambdas win over the generic
                          // one, which handles payloads that hold the member directly.
                          return info.componentInfo.applicationInfo;
                        },
                        [](const auto& info) -> const ApplicationInfo& { return info.applicationInfo; },
                    },
                    payload_);
}


// Stores both forms of the link as given; normalizedString is not derived from originalString
// here. The default window also stays separate from windowType_, so choosing between them is left
// to the reader of the task.
OpenUrlTask::OpenUrlTask(std::string originalString, WindowType windowType, std::string normalizedString,
                         OpenUrlType urlType, std::optional<WindowType> defaultWindowType, bool isToRetainQuery,
                         std::optional<EnvironmentInfo> environmentInfo)
    : originalString_(std::move(originalString)),
      windowType_(std::move(windowType)),
      normalizedString_(std::move(normalizedString)),
      urlType_(std::move(urlType)),
      defaultWindowType_(std::move(defaultWindowType)),
      isToRetainQuery_(isToRetainQuery),
      environmentInfo_(std::move(environmentInfo)) {}

// The parameter nextUrltask and the member nextUrlTask differ only in one capital. The move must
// name the parameter, since using the member's spelling would compile and initialise it from
// itself. Neither query string is computed from the other, so the caller supplies both.
ComponentOpenUrlInfo::ComponentOpenUrlInfo(std::optional<std::string> queryString, std::optional<RecordInfo> recordInfo,
                                           std::optional<OpenUrlTask> nextUrltask,
                                           std::optional<std::string> encodedQueryString, bool isToRetainQuery)
    : queryString(std::move(queryString)),
      encodedQueryString(std::move(encodedQueryString)),
      recordInfo(std::move(recordInfo)),
      nextUrlTask(std::move(nextUrltask)),
      isToRetainQuery(isToRetainQuery) {}

}  // namespace omcore
