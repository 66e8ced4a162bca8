// JSON replies: the reader every service uses, then every parser of a server reply (app list,
// section list, workspaces, components, portal info, notifications, user details, geocoder hits,
// report metadata, report records and their display texts, whole reports of every kind, their
// query state and summaries, record counts, pivot page addresses, automatic-filter options,
// report views, the report's location search, record actions, decrypted values and downloaded
// documents, page element data, refreshed page markup and page-function replies, submit replies,
// an app's connections and their components and authorisations,
// a lookup's choices (plain and joined through display columns), its display columns and CRM records,
// a form field's upload reply),
// which must answer a value or throw omcore::Error and nothing else (anything else ends the run).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "omcore/app/AppListParser.h"
#include "omcore/app/Application.h"
#include "omcore/app/ComponentsParser.h"
#include "omcore/app/PortalInfoParser.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/app/SectionListParser.h"
#include "omcore/app/WorkSpaceParser.h"
#include "omcore/collaboration/Approval.h"
#include "omcore/collaboration/ApprovalAction.h"
#include "omcore/collaboration/ApprovalSummary.h"
#include "omcore/collaboration/BlueprintInfo.h"
#include "omcore/collaboration/Comment.h"
#include "omcore/collaboration/internal/CommentsParser.h"
#include "omcore/collaboration/internal/ConnectionReplies.h"
#include "omcore/collaboration/internal/FeedbackReplies.h"
#include "omcore/collaboration/internal/PushReplies.h"
#include "omcore/collaboration/MobileNotificationAPI.h"
#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/collaboration/UserInfo.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/formservices/FormSubmitResponseParser.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/lookup/ChoicesV2APIService.h"
#include "omcore/lookup/LookUpDisplayFieldAPIService.h"
#include "omcore/media/ARReportServices.h"
#include "omcore/media/MediaUploadAPIServiceV2.h"
#include "omcore/media/internal/ARDownloads.h"
#include "omcore/page/services/PageFunctionAPIService.h"
#include "omcore/page/services/PageServices.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/reference/AddressMapInfoParser.h"
#include "omcore/report/internal/FileReply.h"
#include "omcore/report/internal/ReportReplies.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/AggregateSummary.h"
#include "omcore/report/model/ReportMetaParser.h"
#include "omcore/report/model/ReportParser.h"
#include "omcore/report/model/ReportQueryParser.h"
#include "omcore/report/services/AutofilterAPIService.h"
#include "omcore/report/services/CustomActionResponse.h"
#include "omcore/report/services/DecryptionAPIService.h"
#include "omcore/report/services/PivotComponentAPIService.h"
#include "omcore/report/services/RecordCountAPIService.h"
#include "omcore/report/services/RecordDeletionAPIService.h"
#include "omcore/report/services/ReportMapsAPIService.h"
#include "omcore/report/services/ViewAPIService.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The section-list parser writes the offline flag to the settings file: keep it in a folder of
  // the run's own.
  static const auto root = std::filesystem::temp_directory_path() / ("omcore-fuzz-" + std::to_string(::getpid()));
  omcore::FileLocations::setRoot(root);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  omcore::Data bytes(data, data + size);
  const omcore::JSON json = omcore::detail::decodeJSON(bytes);
  // Report replies that need not be objects: places of the location search, the readers of
  // downloaded documents, the Boolean replies of record actions.
  const auto tryParse = [](auto&& parse) {
    try {
      parse();
    } catch (const omcore::Error&) {
    }
  };
  tryParse([&] { (void)omcore::parseLocationInfos(bytes); });
  tryParse([&] { (void)omcore::detail::exportReplyBody(bytes, omcore::HTTPURLResponse{}); });
  tryParse([&] { (void)omcore::detail::duplicationSucceeded(json); });
  tryParse([&] { (void)omcore::detail::auditAccepted(json); });
  tryParse([&] { (void)omcore::CustomActionResponse::fromJSON(json); });
  // Collaboration replies that need not be objects: an approval action's list, the push switch.
  const auto approvalList = std::make_shared<const omcore::Component>(
      omcore::ApprovalAPIInfo("owner", "app", omcore::ApprovalAPIInfo::ApprovalListType::pending).toComponent());
  tryParse([&] {
    omcore::ApprovalSummary acted;
    acted.component = approvalList;
    const omcore::ApprovalActionParser parser(json, acted);
    (void)parser.openUrlTasksForApprovalAction();
    (void)parser.infoMessage();
  });
  tryParse([&] { (void)omcore::MobileNotificationAPI::parseResponse(bytes); });
  // Push registration, the feedback upload and the per-app feedback (which take any bytes).
  tryParse([&] { (void)omcore::detail::installIdReply(json); });
  tryParse([&] { (void)omcore::detail::registrationReply(json); });
  tryParse([&] { (void)omcore::detail::feedbackUploadReply(bytes); });
  tryParse([&] { (void)omcore::detail::individualAppFeedbackReply(bytes, 200); });
  // Page replies: element data and refreshed markup (each text parsed as markup).
  tryParse([&] { (void)omcore::pageExternalDataFromReply(json); });
  tryParse([&] { (void)omcore::pageUpdatedMarkupFromReply(json); });
  // Submit replies (objects, lists of them, bulk results): never throw, whatever arrives. The form
  // was opened from a lookup that fetched all its choices, so the added record's row is read too.
  static const omcore::FormSubmitResponseParser submitReplies(
      omcore::Form("owner", "app", "form", {}),
      omcore::LookUpAPIConfiguration("app", "app", "form", omcore::FormAccessType::lookupForm,
                                     omcore::FormInfo("parent", "Parent", "app", "owner", std::nullopt, std::nullopt),
                                     omcore::FieldAccessPath::field("lookup"), std::nullopt, "uuid",
                                     omcore::LookUpAPIConfiguration::FieldInfo{true}, {}, std::nullopt));
  (void)submitReplies.getSubmitResponse(bytes);
  (void)submitReplies.parseBulkSubmit(bytes);
  (void)submitReplies.parseFieldError(json);
  // Lookup replies: choices plain and joined through two display columns, the display columns
  // themselves (also as stored data, which never throws), CRM pages and summaries.
  tryParse([&] { (void)omcore::ChoicesV2APIService::readReply(json, std::nullopt); });
  tryParse([&] {
    omcore::AdvancedLookupDisplayField name;
    name.fieldLinkName = "name";
    omcore::AdvancedLookupDisplayField city;
    city.fieldLinkName = "city";
    city.separator = " - ";
    (void)omcore::ChoicesV2APIService::readReply(json, std::vector<omcore::AdvancedLookupDisplayField>{name, city});
  });
  tryParse([&] {
    (void)omcore::LookUpDisplayFieldAPIService::advancedLookupDisplayFieldsParser(
        omcore::LookUpDisplayFieldAPIService::checkedFields(json));
  });
  (void)omcore::LookUpDisplayFieldAPIService::getAdvancedLookupDisplayFields(bytes);
  // A form field's upload reply: the stored path and the kind of file, or the reply error.
  tryParse([&] { (void)omcore::MediaUploadAPIServiceV2::readReply(bytes); });
  auto dictionary = omcore::JSONParserUtil::jsonDictionary(bytes);
  if (!dictionary) return 0;
  try {
    (void)omcore::AppListParser{*dictionary}.parse();
  } catch (const omcore::Error&) {
  }
  // Each parser on its own: one that throws must not keep the next from running.
  const auto attempt = [](auto&& parse) {
    try {
      parse();
    } catch (const omcore::Error&) {
    }
  };
  const auto application = std::make_shared<const omcore::Application>("owner", "app");
  attempt([&] { (void)omcore::SectionListParser(*dictionary, *application, std::nullopt).parse(); });
  attempt([&] { (void)omcore::WorkSpaceParser{*dictionary}.parse(); });
  attempt([&] { (void)omcore::ComponentsParser{*dictionary, application, {"first", "second"}}.parse(); });
  attempt([&] { (void)omcore::NotificationListParser{*dictionary}.parse(); });
  attempt([&] { (void)omcore::ApprovalParser{approvalList, *dictionary}.parse(); });
  attempt([&] { (void)omcore::ApprovalSummaryParser{*dictionary, approvalList}.parse(); });
  attempt([&] { (void)omcore::BlueprintInfoParser(*dictionary).parse(); });
  attempt([&] { (void)omcore::PortalInfoParser(json).parse(); });
  attempt([&] { (void)omcore::UserInfoParser().parse(json); });
  // Record comments: the four replies, and the whole object as one comment and as a display.
  const omcore::detail::CommentsParser comments{*dictionary};
  attempt([&] { (void)comments.parseUsersResponse(); });
  attempt([&] {
    auto list = comments.parseJsonDict();
    // The thread operations on what was read: counts from the server must not overflow.
    for (const auto& comment : list.comments) list.deleteComment(comment.commentID);
  });
  attempt([&] { (void)comments.parseAddCommentResponse(); });
  attempt([&] { (void)comments.parseDeleteCommentResponse(); });
  attempt([&] { (void)omcore::Comment(*dictionary); });
  attempt([&] { (void)omcore::CommentsDisplay(*dictionary); });
  // An app's connections: the list, the components (with their parent chains), the matched
  // authorisations and a reuse.
  attempt([&] { (void)omcore::detail::connectionListReply(*dictionary, application); });
  attempt([&] { (void)omcore::detail::connectionComponentsReply(*dictionary); });
  attempt([&] { (void)omcore::detail::matchedAuthorizationsReply(*dictionary, nullptr); });
  attempt([&] { (void)omcore::detail::reuseAuthorizationReply(*dictionary); });
  attempt([&] { (void)omcore::AddressMapInfoParser::parseAddress(json); });
  attempt([&] { (void)omcore::FieldParser::parseValuesForCRMField(*dictionary, omcore::ModuleType::contacts); });
  attempt([&] { (void)omcore::FieldParser::parseValuesForCRMField(*dictionary, omcore::ModuleType::users); });
  // AR replies: the sets of a form's field or a page, the tags and render details of a record's model.
  attempt([&] { (void)omcore::detail::arSetsFromReply(json); });
  attempt([&] { (void)omcore::ARDetailsAPIService::readReply(json); });
  // A page function's reply, whose open-URL task goes through the open-URL parser.
  static const omcore::PageInfo page(std::string("owner"), std::string("app"), "page");
  attempt([&] { (void)omcore::ExecuteFuctionResult(*dictionary, page); });
  // A report reply carries its metadata under "meta"; a bare metadata object is read as well.
  const auto report = std::make_shared<const omcore::ReportInfo>(std::nullopt, "owner", "app", "report",
                                                                 omcore::ComponentType::report, std::nullopt,
                                                                 std::nullopt, false, std::nullopt);
  attempt([&] { (void)omcore::ReportMetaParser(report).reportMeta(dictionary->object("meta").value_or(*dictionary)); });
  // Records: those of "data" with the reply's own metadata, and the whole object as one record of
  // a column of every type (each column linked, so the linked readers run too).
  const omcore::RecordParser records{report, std::nullopt, nullptr, std::nullopt, std::nullopt, std::nullopt, *dictionary};
  const auto show = [](const omcore::Record& record) {
    for (const auto& value : record.recordValues) {
      (void)value.value.string(value.column(), omcore::ReportViewType::quickView, record.recordID);
      (void)value.value.string(value.column(), omcore::ReportViewType::detailView, std::nullopt);
    }
  };
  attempt([&] {
    const auto meta = omcore::ReportMetaParser(report).reportMeta(dictionary->object("meta").value_or(*dictionary));
    for (const auto& item : dictionary->array<omcore::JSONDictionary>("data").value_or(std::vector<omcore::JSONDictionary>{})) {
      attempt([&] { show(records.record(item, meta)); });
    }
  });
  static const omcore::ReportMeta everyType = [] {
    omcore::ReportMeta meta;
    for (int type = 0; type <= static_cast<int>(omcore::ColumnType::unknown); ++type) {
      omcore::Column column("c" + std::to_string(type), "C", static_cast<omcore::ColumnType>(type),
                            omcore::ColumnProperty::none(), true, true, omcore::ColumnAccessType::report);
      column.isLinked = true;
      column.subColumns = {omcore::Column("part", "Part", omcore::ColumnType::singleline,
                                          omcore::ColumnProperty::none(), true, true, omcore::ColumnAccessType::report)};
      meta.columns.push_back(std::move(column));
    }
    return meta;
  }();
  attempt([&] { show(records.record(*dictionary, everyType)); });

  // The whole reply as a report of each kind (and of a kind no report has), paged by 50, then its
  // query state read again from "meta" and from the text of the reply as an open-URL query.
  for (auto type : {omcore::ComponentType::report, omcore::ComponentType::calendar, omcore::ComponentType::map,
                    omcore::ComponentType::kanban, omcore::ComponentType::pivotTable}) {
    attempt([&] {
      omcore::ReportParser parser;
      parser.reportDictionary = *dictionary;
      parser.component = std::make_shared<const omcore::ReportInfo>(std::nullopt, "owner", "app", "report", type,
                                                                    std::nullopt, std::nullopt, false, std::nullopt);
      parser.limit = 50;
      auto parsed = parser.parse();
      if (const auto* list = parsed.getIf<omcore::Report::Case::list>()) {
        for (const auto& record : list->records) show(record);
        auto merged = *list;
        merged.merge(*list);
      } else if (const auto* calendar = parsed.getIf<omcore::Report::Case::calendar>()) {
        (void)calendar->calendarConfiguration.eventConfiguration.eventsDictionary.allEvents();
      } else if (const auto* map = parsed.getIf<omcore::Report::Case::map>()) {
        (void)map->mapRecordsDictionary.allRecords();
      }
    });
  }
  attempt([&] {
    const auto meta = omcore::ReportMetaParser(report).reportMeta(dictionary->object("meta").value_or(*dictionary));
    (void)omcore::ReportQueryParser::queryItems(dictionary->object("meta").value_or(*dictionary), meta);
    (void)omcore::ReportQueryParser::queryItems(std::string_view(reinterpret_cast<const char*>(data), size), meta);
  });
  attempt([&] { (void)omcore::AggregateSummaryParser(*dictionary).parse(); });
  attempt([&] { (void)omcore::AggregateSummaryParser(*dictionary).parseForGroup(); });
  // Record actions: a deletion's results (URLs classified for the app), a decrypted value read as
  // a column of every type.
  attempt([&] { (void)omcore::DeleteResponseParser{*dictionary, application}.parse(); });
  for (const auto& column : everyType.columns) {
    attempt([&] {
      omcore::Record record;
      record.recordID = "1";
      (void)omcore::DecryptionAPIService(omcore::RecordValue{column, omcore::RecordValueKind::text("")}, record, report)
          .parse(json);
    });
  }
  // The report services' own replies.
  attempt([&] { (void)omcore::RecordCountAPIService::recordCount(json); });
  attempt([&] { (void)omcore::PivotComponentParser(*dictionary).parse(); });
  attempt([&] { (void)omcore::AutofilterAPIService::parseResponse(json); });
  // The view reader: the reply's own view type chooses the report kind the report parser reads.
  attempt([&] { (void)omcore::ViewParser(*report, *dictionary).parse(); });
  return 0;
}
