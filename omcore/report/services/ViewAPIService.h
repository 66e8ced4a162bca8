#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "omcore/app/Component.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/Report.h"

namespace omcore {

/// What the server shows for a report-like component: a bare component the host must complete
/// first (`component`), a report with records and the component describing it (`report`), a pivot
/// report or chart shown from a page address (`pivot`), or a page (`page`, for the host; the view
/// reader never gives it).
class OMCORE_API ComponentData {
 public:
  enum class Case { component, report, pivot, page };

  static ComponentData component(Component component);
  static ComponentData report(Report report, Component component);
  static ComponentData pivot(std::string urlString, Component component);
  static ComponentData page(Component component);

  Case kind() const noexcept;
  /// The component of whichever case.
  const Component& component() const noexcept;
  /// The report of the `report` case; nothing for the others.
  std::optional<Report> report() const;
  /// The page address of the `pivot` case; nothing for the others.
  std::optional<std::string> urlString() const;

 private:
  struct ComponentCase {
    Component component;
  };
  struct ReportCase {
    Report report;
    Component component;
  };
  struct PivotCase {
    std::string urlString;
    Component component;
  };
  struct PageCase {
    Component component;
  };
  using Value = std::variant<ComponentCase, ReportCase, PivotCase, PageCase>;
  explicit ComponentData(Value value);
  Value value_;
};

/// Decides what a view reply holds for the report it was asked for.
struct OMCORE_API ViewParser {
  ViewParser(ReportInfo reportInfo, JSONDictionary reply);

  /// A component of the kind the reply announces (the report's owner and app as a light app, its
  /// link and display names, no notifications, theme colour one, no environment). The kind: from
  /// "meta"'s integer "view_type" (`report` without one), and `pivotChart` whenever the reply has
  /// a top-level "url" that reads as text (a text, or a number's or Boolean's own text, as the
  /// replies' text reader takes it). A pivot chart gives the `pivot` case with that "url" (a missing one
  /// throws `ParsingError::valueNotFound("url")`). Otherwise the report parser (limit 50) reads
  /// the reply: a report gives the `report` case whose component takes its kind from the report's
  /// view type; a map asking for the user's location gives the `component` case carrying the
  /// map's settings; any other failure gives the `component` case, and is not reported.
  ComponentData parse() const;

  ReportInfo reportInfo;
  JSONDictionary reply;
};

/// Asks the server what it shows for a report-like component (records, a pivot page, or a
/// component that needs the device's location), with the component's metadata.
class OMCORE_API ViewAPIService {
 public:
  using ResultType = ComponentData;

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view deviceType = "deviceType";
    static constexpr std::string_view viewMeta = "viewmeta";
  };

  /// POST "/mobileapi/v2/<workspace>/<app>/view/<report>/viewrecords" with "deviceType" ("2" on a
  /// phone, "3" otherwise), "viewmeta" = "true", then the parameters of the report's open-URL query
  /// string (`ReportInfo::paramsForQueryString`), then the language items; no body; not retried;
  /// the report's environment. Never throws.
  explicit ViewAPIService(ReportInfo reportInfo);

  /// The view, read on the promise library's default queue: a server error body (an integer
  /// "code" and a text "description") rejects with `ReportError::serverError`; otherwise
  /// `ViewParser`. Transport errors reject unchanged.
  Promise<ComponentData> execute() const;

  Request customUrlRequest;
  ReportInfo reportInfo;
};

}  // namespace omcore
