#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/report/services/ExportConfiguration.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

/// Exports a report's records, all or the selected ones, as the report is currently shown
/// (search, filters, grouping, sorting), in the format and with the options of an
/// `ExportConfiguration`.
struct OMCORE_API ReportExportAPI {
  using ResultType = Data;

  struct OMCORE_API ActionType : TaggedUnion<ActionType> {
    enum class Case { selectedRecords, allRecords };
    struct SelectedRecordsCase {
      std::vector<std::string> recordIDs;
      friend bool operator==(const SelectedRecordsCase&, const SelectedRecordsCase&) = default;
    };
    struct AllRecordsCase {
      friend bool operator==(const AllRecordsCase&, const AllRecordsCase&) = default;
    };
    std::variant<SelectedRecordsCase, AllRecordsCase> value;

    static ActionType selectedRecords(std::vector<std::string> recordIDs);
    static ActionType allRecords();
    friend bool operator==(const ActionType&, const ActionType&) = default;
  };

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view fileType = "filetype";
    static constexpr std::string_view exportConfig = "export_config";
    static constexpr std::string_view selectedRecordIDs = "om_SelectedRecId";
  };

  ReportExportAPI(std::shared_ptr<const ComponentProtocol> component, ActionType action,
                  ReportAPIConfiguration reportConfig, ExportConfiguration exportConfig);
  /// For a host that knows only the names: a report component of a light app (owner and link
  /// name, nothing else), named `reportLinkname` and shown as it.
  ReportExportAPI(const std::string& appOwner, const std::string& appLinkname, const std::string& reportLinkname,
                  ActionType action, ReportAPIConfiguration reportConfig, ExportConfiguration exportConfig);

  /// GET "api/v2/<workspace>/<app>/report/<report>/export" with, in order: "filetype" (the
  /// configuration's export type), "om_SelectedRecId" (the selected ids joined by ",", only for
  /// selected records), the parameters of the report's query items and query text, then
  /// "export_config" (`ExportConfiguration::configJSON`, which holds the file's password, as the
  /// server expects) and the language items; the component's environment; no retry. A selected id
  /// that is not one or more ASCII letters, digits, "_" and "-" would change the list: the request
  /// then fails with `CommonError::requestError(invalidRequest)`, nothing sent. Built anew on each
  /// call; never throws.
  Request makeRequest() const;

  /// The exported file's bytes, up to the file-download size limit. The server's error object
  /// ({"code", "description"}) fails with `ReportError::serverError`, a status outside 200-299
  /// with `HTTPStatusError`: neither is the file. Transport failures reject unchanged, except that
  /// a `URLError`'s failing URL loses its query (it holds the password).
  Promise<Data> execute() const;

  std::shared_ptr<const ComponentProtocol> component;
  ActionType action;
  ReportAPIConfiguration apiConfig;
  ExportConfiguration exportConfig;
};

}  // namespace omcore
