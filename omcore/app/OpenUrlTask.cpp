#include "omcore/app/OpenUrlTask.h"

#include <unicode/locid.h>

#include "omcore/core/internal/ICUText.h"

namespace omcore {
namespace {

// Links are typed by people; their words are compared case-insensitively by lower-casing the whole
// text with Unicode rules (not just ASCII), as the platform's web client does.
std::string lowercased(std::string_view text) {
  icu::UnicodeString value = detail::fromUTF8(text);
  value.toLower(icu::Locale::getRoot());
  return detail::toUTF8(value);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

WindowType WindowType::iframe(std::optional<std::string> name) {
  WindowType type(Case::iframe);
  type.iframeName_ = std::move(name);
  return type;
}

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
    iframeName_ = std::move(iframeName);
  }
}

std::string WindowType::rawValue() const {
  switch (kind_) {
    case Case::iframe: return "iframe";
    case Case::sameWindow: return "same window";
    case Case::newWindow: return "new window";
    case Case::parentWindow: return "parent window";
    case Case::popupWindow: return "popup window";
  }
  return "new window";
}

RecordPrintOrPDFInfo::RecordUrlAction::RecordUrlAction(std::string_view action, std::optional<std::string> fileName)
    : kind_(Case::print) {
  if (lowercased(action) == "pdf") {
    kind_ = Case::pdf;
    fileName_ = std::move(fileName);
  }
}

ComponentPrintOrPDFInfo::ComponentUrlAction::ComponentUrlAction(std::string_view action, std::optional<std::string> name)
    : kind_(Case::print) {
  if (lowercased(action) == "pdf") {
    kind_ = Case::pdf;
    fileName_ = std::move(name);
  }
}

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

ScriptType scriptTypeFromScriptString(std::string_view scriptString, bool isParent) {
  const std::string word = lowercased(scriptString);
  if (word == "refresh" || word == "reload") return isParent ? ScriptType::parentRefresh : ScriptType::refreshPage;
  if (word == "back") return isParent ? ScriptType::parentBack : ScriptType::goBack;
  if (word == "close" || word == "closeall") return isParent ? ScriptType::parentClose : ScriptType::close;
  if (word == "dialogclose") return ScriptType::dialogClose;
  if (word == "dialogcloseall") return ScriptType::dialogCloseAll;
  return ScriptType::unknown;
}

const ApplicationInfo& OpenUrlType::applicationInfo() const noexcept {
  return std::visit(Overloaded{
                        [](const ApplicationInfo& info) -> const ApplicationInfo& { return info; },
                        [](const ComponentInfo& info) -> const ApplicationInfo& { return info.applicationInfo; },
                        [](const ComponentPrintOrPDFInfo& info) -> const ApplicationInfo& {
                          return info.componentInfo.applicationInfo;
                        },
                        [](const auto& info) -> const ApplicationInfo& { return info.applicationInfo; },
                    },
                    payload_);
}

}  // namespace omcore
