/*
 * Posts a request for a view's records and turns the reply into one of the ComponentData cases.
 * The constructor builds the whole request from the report's info; execute() sends it, raises a
 * server error first and only then hands the reply to ViewParser. The parser settles the component
 * type before anything else, because a pivot chart bypasses the report parser, and it falls back
 * to a bare component when the report parser throws an Error.
 */
#include "omcore/report/services/ViewAPIService.h"

#include "omcore/app/Application.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/report/internal/ReportRequest.h"
#include "omcore/report/model/ReportMetaParser.h"
#include "omcore/report/model/ReportParser.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

namespace {

// The type stays a report unless "meta" holds an integer "view_type", so a code written as the
// text "5" changes nothing. The "url" test comes last so that it wins over the code.
ComponentType viewComponentType(const JSONDictionary& reply) {
  ComponentType type = ComponentType::report;
  if (auto meta = reply.object("meta")) {
    if (auto code = meta->integer("view_type")) type = componentType(viewTypeFromMetaCode(*code));
  }
  // A page address makes any view a pivot page. It reads as the text reader of the replies reads
  // a value: a text, or a number's or Boolean's own text.
  if (reply.textAcceptingNumberOrBoolean("url")) type = ComponentType::pivotChart;
  return type;
}

// Both components made during a parse come from here, so the one announced by the reply and the
// one described by the parsed report differ only in type.
Component viewComponent(const ReportInfo& report, ComponentType type) {
  return Component(std::make_shared<const Application>(report.workSpaceName(), report.appLinkName()),
                   report.linkName(), report.displayName(), type, false, ThemeColor::one, std::nullopt, std::nullopt,
                   std::nullopt);
}

}  // namespace

ComponentData::ComponentData(Value value) : value_(std::move(value)) {}

ComponentData ComponentData::component(Component component) { return ComponentData(ComponentCase{std::move(component)}); }
ComponentData ComponentData::report(Report report, Component component) {
  return ComponentData(ReportCase{std::move(report), std::move(component)});
}
ComponentData ComponentData::pivot(std::string urlString, Component component) {
  return ComponentData(PivotCase{std::move(urlString), std::move(component)});
}
ComponentData ComponentData::page(Component component) { return ComponentData(PageCase{std::move(component)}); }

// The cast relies on the variant's alternatives standing in the same order as the Case values;
// reordering one list alone would give wrong kinds.
ComponentData::Case ComponentData::kind() const noexcept { return static_cast<Case>(value_.index()); }

const Component& ComponentData::component() const noexcept {
  // One generic visitor serves each alternative because they all have a member called component; a
  // new alternative needs it too.
  return std::visit([](const auto& value) -> const Component& { return value.component; }, value_);
}

std::optional<Report> ComponentData::report() const {
  if (const auto* value = std::get_if<ReportCase>(&value_)) return value->report;
  return std::nullopt;
}

std::optional<std::string> ComponentData::urlString() const {
  if (const auto* value = std::get_if<PivotCase>(&value_)) return value->urlString;
  return std::nullopt;
}

ViewParser::ViewParser(ReportInfo reportInfo, JSONDictionary reply)
    : reportInfo(std::move(reportInfo)), reply(std::move(reply)) {}

ComponentData ViewParser::parse() const {
  const JSONDictionary* object = &reply;
  const ComponentType type = viewComponentType(*object);
  Component component = viewComponent(reportInfo, type);
  if (type == ComponentType::pivotChart) {
    // The type can be a pivot chart by "view_type" alone, so the address may still be missing. The
    // throw stands outside the try block and therefore reaches the caller.
    auto url = object->textAcceptingNumberOrBoolean("url");
    if (!url) throw Error(ParsingError::valueNotFound("url"));
    return ComponentData::pivot(std::move(*url), std::move(component));
  }
  try {
    // The parser gets its own copy of the component, which leaves the local one whole for the
    // handlers below.
    const ReportParser parser{
        .reportDictionary = *object,
        .component = std::make_shared<const Component>(component),
        .limit = 50,
    };
    Report report = parser.parse();
    // The view type is read here, before the report is moved into the result.
    Component described = viewComponent(reportInfo, componentType(report.viewType()));
    return ComponentData::report(std::move(report), std::move(described));
  } catch (const Error& error) {
    if (const auto* mapError = error.getIf<MapReportError>()) {
      if (const auto* location = mapError->getIf<MapReportError::Case::mapLatLongError>()) {
        return ComponentData::component(detail::componentWithMapComponentInfo(component, location->mapCompInfo));
      }
    }
    // A view that is no readable report is handed over as its component.
    return ComponentData::component(std::move(component));
  }
}

// customUrlRequest is declared before reportInfo and is therefore initialised first, so the lambda
// reads the parameter before it is moved. Swapping the two members would build the request from a
// moved-from report.
ViewAPIService::ViewAPIService(ReportInfo report)
    : customUrlRequest([&] {
        Parameters parameters;
        parameters.set(std::string(ParamKeys::deviceType),
                       std::string(rawValue(ReportAPIConfiguration::currentDeviceType())));
        parameters.set(std::string(ParamKeys::viewMeta), "true");
        if (auto openUrl = report.openUrlInfo(); openUrl && openUrl->queryString) {
          parameters.appendParameters(ReportInfo::paramsForQueryString(*openUrl->queryString));
        }
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::viewRecords(report.workSpaceName(), report.appLinkName(), report.linkName()),
            .parameters = std::move(parameters),
            .httpMethod = HTTPMethod::post,
            .environmentInfo = report.environmentInfo(),
        });
      }()),
      reportInfo(std::move(report)) {}

Promise<ComponentData> ViewAPIService::execute() const {
  // The reader holds its own copy of the report info instead of `this`, so reading the reply does
  // not depend on the service still existing.
  return detail::RequestService<ComponentData>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<ComponentData>::jsonObject([report = reportInfo](const JSON& reply) {
        // This must precede parse(), which answers an unreadable report with a bare component and
        // would hide the server's message.
        detail::throwIfServerError(reply);
        return ViewParser(report, JSONDictionary(reply)).parse();
      }),
  }.execute();
}

}  // namespace omcore
