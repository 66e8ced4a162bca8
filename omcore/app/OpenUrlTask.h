#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "omcore/app/ComponentType.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

// The typed targets an open-URL text is classified into. They are plain values: the parser fills
// them once, and the host reads them to decide what to open and where. None of them defines
// equality except `ScriptType` and `ComponentInfo::PredictedComponentType` (enumerations).

/// Where a target is shown. `iframe` carries the iframe's name, which may be absent; the other
/// cases carry nothing.
class OMCORE_API WindowType {
 public:
  enum class Case { iframe, sameWindow, newWindow, parentWindow, popupWindow };

  static WindowType iframe(std::optional<std::string> name = std::nullopt);
  static WindowType sameWindow();
  static WindowType newWindow();
  static WindowType parentWindow();
  static WindowType popupWindow();

  /// The window word of a link, lower-cased and compared whole: "same window", "new window",
  /// "parent window", "popup window", or "iframe" (which takes `iframeName`). Any other word, the
  /// empty word included, is `newWindow`. `componentName` is accepted and not used.
  WindowType(std::string_view windowString, std::optional<std::string> iframeName,
             std::optional<std::string> componentName = std::nullopt);

  Case kind() const noexcept { return kind_; }
  /// The iframe's name; always absent for the other cases.
  const std::optional<std::string>& iframeName() const noexcept { return iframeName_; }

  /// The word of the case ("same window", ..., "iframe" whatever the iframe's name).
  std::string rawValue() const;

 private:
  explicit WindowType(Case kind);
  Case kind_;
  std::optional<std::string> iframeName_{};
};

/// The application a target points into.
struct OMCORE_API ApplicationInfo {
  ApplicationInfo(std::string applicationLinkName, std::string applicationOwnerName);

  std::string applicationLinkName;
  /// The workspace (owner) name.
  std::string applicationOwnerName;
};

/// One record, addressed through a report.
struct OMCORE_API RecordInfo {
  RecordInfo(std::string recordID, std::string viewLinkName);

  std::string recordID;
  std::string viewLinkName;
};

/// What to open once the target is done, and where.
struct OMCORE_API NextUrlInfo {
  NextUrlInfo(std::string nextUrlString, WindowType windowType);

  std::string nextUrlString;
  WindowType windowType;
};

/// Print or PDF export of one record.
struct OMCORE_API RecordPrintOrPDFInfo {
  /// `pdf` carries the file name, which may be absent; `print` carries nothing.
  class RecordUrlAction {
   public:
    enum class Case { pdf, print };

    static RecordUrlAction pdf(std::optional<std::string> fileName);
    static RecordUrlAction print();

    /// The action word, lower-cased: "pdf" is `pdf` carrying `fileName`; every other word is
    /// `print`.
    RecordUrlAction(std::string_view action, std::optional<std::string> fileName);

    Case kind() const noexcept { return kind_; }
    /// The file name of `pdf`; always absent for `print`.
    const std::optional<std::string>& fileName() const noexcept { return fileName_; }

   private:
    RecordUrlAction(Case kind, std::optional<std::string> fileName);
    Case kind_;
    std::optional<std::string> fileName_;
  };

  RecordPrintOrPDFInfo(ApplicationInfo applicationInfo, RecordInfo recordInfo, RecordUrlAction action,
                       std::optional<std::string> queryString);

  ApplicationInfo applicationInfo;
  RecordInfo recordInfo;
  RecordUrlAction action;
  std::optional<std::string> queryString;
};

/// A component addressed by an open URL or embedded in HTML.
struct OMCORE_API ComponentInfo {
  /// What the link asks of the component. `summaryAction` carries the record action.
  class Type {
   public:
    enum class Case { summaryAction, component, summary, recordEdit, unknown };

    static Type summaryAction(RecordPrintOrPDFInfo::RecordUrlAction action);
    static Type component();
    static Type summary();
    static Type recordEdit();
    static Type unknown();

    Case kind() const noexcept { return kind_; }
    /// The action of `summaryAction`; absent for the other cases.
    const std::optional<RecordPrintOrPDFInfo::RecordUrlAction>& summaryActionValue() const noexcept {
      return action_;
    }

   private:
    explicit Type(Case kind);
    explicit Type(RecordPrintOrPDFInfo::RecordUrlAction action);
    Case kind_;
    std::optional<RecordPrintOrPDFInfo::RecordUrlAction> action_{};
  };

  /// The component kind the link's wording predicts.
  enum class PredictedComponentType { form, report, page, approval, empty, unknown };

  /// `applinkName` and `appOwner` become `applicationInfo`; everything else is stored as given.
  ComponentInfo(std::string applinkName, std::string appOwner, std::string componentLinkName,
                std::optional<std::string> queryString, std::optional<RecordInfo> recordEditInfo,
                std::optional<NextUrlInfo> nextUrlInfo, Type type, PredictedComponentType predictedComponentType,
                bool isToRetainQuery, std::optional<double> inlineComponentHeight,
                std::optional<EnvironmentInfo> environmentInfo, std::optional<std::string> name);

  ApplicationInfo applicationInfo;
  std::string componentLinkName;
  std::optional<std::string> queryString;
  std::optional<RecordInfo> recordEditInfo;
  std::optional<NextUrlInfo> nextUrlInfo;
  Type type;
  PredictedComponentType predictedComponentType;
  bool isToRetainQuery;
  /// The height of a component shown inline in HTML.
  std::optional<double> inlineComponentHeight;
  std::optional<EnvironmentInfo> environmentInfo;
  /// The name of the HTML element the component was read from.
  std::optional<std::string> name;
};

/// The path word of a predicted kind: "form", "view" (report), "page"; nothing for the others.
OMCORE_API std::optional<std::string> value(ComponentInfo::PredictedComponentType type);
/// `form`, `page`, `approvalPending` for a predicted approval, and `unknown` for the rest (a
/// predicted report included: the link alone does not say which kind of report).
OMCORE_API ComponentType componentType(ComponentInfo::PredictedComponentType type) noexcept;

/// One record's summary.
struct OMCORE_API RecordSummaryInfo {
  RecordSummaryInfo(ApplicationInfo applicationInfo, RecordInfo recordInfo, std::optional<std::string> queryString);

  ApplicationInfo applicationInfo;
  RecordInfo recordInfo;
  std::optional<std::string> queryString;
};

/// One record opened for editing in a form.
struct OMCORE_API RecordEditInfo {
  RecordEditInfo(ApplicationInfo applicationInfo, ComponentInfo componentInfo, RecordInfo recordInfo);

  ApplicationInfo applicationInfo;
  /// The form to edit in.
  ComponentInfo componentInfo;
  RecordInfo recordInfo;
};

/// A script command of a link.
enum class ScriptType {
  refreshPage,
  goBack,
  close,
  parentRefresh,
  parentBack,
  parentClose,
  dialogClose,
  dialogCloseAll,
  unknown,
};

/// The script word, lower-cased and compared whole: "refresh"/"reload", "back", "close"/"closeall"
/// (their parent forms when `isParent`), "dialogclose", "dialogcloseall"; anything else `unknown`.
OMCORE_API ScriptType scriptTypeFromScriptString(std::string_view scriptString, bool isParent);

/// A script command and the application it runs in; both fields may be changed.
struct OMCORE_API ScriptInfo {
  ScriptInfo(ApplicationInfo applicationInfo, ScriptType scriptType);

  ApplicationInfo applicationInfo;
  ScriptType scriptType;
};

/// A file served by the platform.
struct OMCORE_API FileUrlInfo {
  FileUrlInfo(ApplicationInfo applicationInfo, std::string fileUrlString);

  ApplicationInfo applicationInfo;
  /// The absolute URL of the file.
  std::string fileUrlString;
};

/// Print or PDF export of a component.
struct OMCORE_API ComponentPrintOrPDFInfo {
  /// `pdf` carries the file name, which may be absent; `print` and `default_` carry nothing.
  class ComponentUrlAction {
   public:
    enum class Case { pdf, print, default_ };

    static ComponentUrlAction pdf(std::optional<std::string> name);
    static ComponentUrlAction print();
    static ComponentUrlAction default_();

    /// The action word, lower-cased: "pdf" is `pdf` carrying `name`; every other word is `print`
    /// (never `default_`).
    ComponentUrlAction(std::string_view action, std::optional<std::string> name);

    Case kind() const noexcept { return kind_; }
    /// The file name of `pdf`; always absent for the other cases.
    const std::optional<std::string>& fileName() const noexcept { return fileName_; }

   private:
    ComponentUrlAction(Case kind, std::optional<std::string> fileName);
    Case kind_;
    std::optional<std::string> fileName_;
  };

  ComponentPrintOrPDFInfo(ComponentInfo componentInfo, ComponentUrlAction action);

  ComponentInfo componentInfo;
  ComponentUrlAction action;
};

/// The classified target of an open-URL text; every case carries a payload. `payload()` holds the
/// payload at the index of its case, so `getIf<OpenUrlType::Case::componentUrl>()` reads it.
class OMCORE_API OpenUrlType {
 public:
  enum class Case {
    unknown,
    applicationUrl,
    componentUrl,
    summaryUrl,
    recordEditUrl,
    componentPrintOrPDFUrl,
    recordPrintOrPDFUrl,
    fileUploadUrl,
    fileDownloadUrl,
    scriptUrl,
  };

  using Payload = std::variant<ApplicationInfo, ApplicationInfo, ComponentInfo, RecordSummaryInfo, RecordEditInfo,
                               ComponentPrintOrPDFInfo, RecordPrintOrPDFInfo, FileUrlInfo, FileUrlInfo, ScriptInfo>;

  /// Not a platform link, or one of no known shape; the payload is the caller's application.
  static OpenUrlType unknown(ApplicationInfo info);
  static OpenUrlType applicationUrl(ApplicationInfo info);
  static OpenUrlType componentUrl(ComponentInfo info);
  static OpenUrlType summaryUrl(RecordSummaryInfo info);
  static OpenUrlType recordEditUrl(RecordEditInfo info);
  static OpenUrlType componentPrintOrPDFUrl(ComponentPrintOrPDFInfo info);
  static OpenUrlType recordPrintOrPDFUrl(RecordPrintOrPDFInfo info);
  static OpenUrlType fileUploadUrl(FileUrlInfo info);
  static OpenUrlType fileDownloadUrl(FileUrlInfo info);
  static OpenUrlType scriptUrl(ScriptInfo info);

  Case kind() const noexcept { return static_cast<Case>(payload_.index()); }
  const Payload& payload() const noexcept { return payload_; }

  /// The payload when this is case `C`, else nullptr.
  template <Case C>
  const std::variant_alternative_t<static_cast<std::size_t>(C), Payload>* getIf() const noexcept {
    return std::get_if<static_cast<std::size_t>(C)>(&payload_);
  }

  /// The application the target points into: the payload itself for `unknown` and
  /// `applicationUrl`, the component's application for `componentUrl` and
  /// `componentPrintOrPDFUrl`, and the payload's own `applicationInfo` for the rest (for
  /// `recordEditUrl` the outer one, not the form's).
  const ApplicationInfo& applicationInfo() const noexcept;

 private:
  template <Case C, class T>
  static OpenUrlType make(T&& value) {
    return OpenUrlType(Payload(std::in_place_index<static_cast<std::size_t>(C)>, std::forward<T>(value)));
  }
  explicit OpenUrlType(Payload payload);
  Payload payload_;
};

class OpenUrlParser;

/// One classified open-URL action. Only the open-URL parser creates one.
class OMCORE_API OpenUrlTask {
 public:
  /// The open-URL text exactly as the parser received it.
  const std::string& originalString() const noexcept { return originalString_; }
  /// Where the target is to be shown.
  const WindowType& windowType() const noexcept { return windowType_; }
  /// The text after normalisation.
  const std::string& normalizedString() const noexcept { return normalizedString_; }
  const OpenUrlType& urlType() const noexcept { return urlType_; }
  /// The window the caller wanted when the text names none.
  const std::optional<WindowType>& defaultWindowType() const noexcept { return defaultWindowType_; }
  /// The caller's flag asking that the target keep the link's query; carried, not interpreted.
  bool isToRetainQuery() const noexcept { return isToRetainQuery_; }
  /// The environment the link selects, or else the one the caller gave.
  const std::optional<EnvironmentInfo>& environmentInfo() const noexcept { return environmentInfo_; }

 private:
  friend class OpenUrlParser;

  OpenUrlTask(std::string originalString, WindowType windowType, std::string normalizedString, OpenUrlType urlType,
              std::optional<WindowType> defaultWindowType, bool isToRetainQuery,
              std::optional<EnvironmentInfo> environmentInfo);

  std::string originalString_;
  WindowType windowType_;
  std::string normalizedString_;
  OpenUrlType urlType_;
  std::optional<WindowType> defaultWindowType_;
  bool isToRetainQuery_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

/// The open-URL extras a component descriptor carries when the host opens a component from an
/// open-URL target. The host builds it; the framework only reads it.
struct OMCORE_API ComponentOpenUrlInfo {
  /// Note the argument order, which differs from the field order.
  ComponentOpenUrlInfo(std::optional<std::string> queryString, std::optional<RecordInfo> recordInfo,
                       std::optional<OpenUrlTask> nextUrltask, std::optional<std::string> encodedQueryString,
                       bool isToRetainQuery);

  /// The query of the link that opened the component, to pass on.
  std::optional<std::string> queryString;
  /// That query in percent-encoded form.
  std::optional<std::string> encodedQueryString;
  std::optional<RecordInfo> recordInfo;
  /// What to open after the component is done.
  std::optional<OpenUrlTask> nextUrlTask;
  bool isToRetainQuery;
};

}  // namespace omcore
