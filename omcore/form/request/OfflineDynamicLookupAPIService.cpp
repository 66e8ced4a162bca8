/*
 * Fetches one page of a lookup field's options and measures it against download bounds. The
 * constructor fixes the request, execute() sends it, and readReply() turns the body into rows or
 * throws. The caller then passes the page and the amount stored so far to pageBeyondBounds()
 * before storing it. The bounds live in one process-wide object, shared by the setters and
 * getters, while pageBeyondBounds() uses only the limits handed to it.
 */
#include "omcore/form/request/OfflineDynamicLookupAPIService.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/DownloadBounds.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {
namespace {

// A path that finds no field, or a field that is no choice field, counts as having no advanced
// search.
bool offlineLookupAdvancedSearch(const Form& form, const FieldAccessPath& path) {
  const auto field = form.getField(path);
  if (!field) return false;
  const auto* choice = field->typeCast<ChoiceFieldProtocol>();
  return choice != nullptr && choice->enableAdvancedLookupSearch;
}

// Only a text starting with "{" can be a JSON object: a CSV page of thousands of lines is not
// handed to the JSON reader at all.
bool offlineLookupIsErrorObject(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text[start] != '{') return false;
  // Parsing runs with exceptions off, so malformed text gives a discarded value, for which
  // is_object() is false. CSV that merely starts with "{" is therefore still read as CSV.
  const JSON reply = JSON::parse(text, nullptr, false);
  return reply.is_object() && reply.contains("code");
}

// The function-local static is created on first use with the default bounds, so a setter called
// early in the program's start still finds it ready.
detail::DownloadLimits& offlineLookupLimits() {
  static detail::DownloadLimits limits({.items = OfflineDynamicLookupAPIService::defaultRowLimit,
                                        .bytes = OfflineDynamicLookupAPIService::defaultByteLimit});
  return limits;
}

constexpr std::string_view kLookupData = "Lookup data";

}  // namespace

void OfflineDynamicLookupAPIService::setRowLimit(std::int64_t rows) noexcept { offlineLookupLimits().setItems(rows); }

std::int64_t OfflineDynamicLookupAPIService::rowLimit() noexcept { return offlineLookupLimits().items(); }

void OfflineDynamicLookupAPIService::setByteLimit(std::int64_t bytes) noexcept { offlineLookupLimits().setBytes(bytes); }

std::int64_t OfflineDynamicLookupAPIService::byteLimit() noexcept { return offlineLookupLimits().bytes(); }

OfflineDynamicLookupAPIService::Amount OfflineDynamicLookupAPIService::limits() noexcept {
  return Amount{.rows = rowLimit(), .bytes = byteLimit()};
}

OfflineDynamicLookupAPIService::Amount OfflineDynamicLookupAPIService::amountOf(const CSVModel& page) noexcept {
  Amount amount{.rows = static_cast<std::int64_t>(page.values.size())};
  const std::size_t columns = page.headers.size();
  for (const auto& row : page.values) {
    // Cells beyond the headers are not counted and missing ones add nothing: with three headers, a
    // row of five cells counts its first three and a row of two counts both. The row itself counts
    // either way.
    const std::size_t stored = std::min(row.size(), columns);
    for (std::size_t k = 0; k < stored; ++k) amount.bytes += static_cast<std::int64_t>(row[k].size());
  }
  return amount;
}

std::optional<Error> OfflineDynamicLookupAPIService::pageBeyondBounds(const CSVModel& page, Amount storedBefore,
                                                                      Amount limits) {
  const Amount added = amountOf(page);
  // The page's own size is checked before the totals, so an oversized page is reported as such
  // even when it would also pass the field's limit. A page of 10,001 rows goes on to the next
  // check, one of 10,002 does not.
  if (added.rows > maximumPageRows) return detail::downloadExceeds(kLookupData, maximumPageRows, "rows");
  // The page is added to what was stored before it, so storedBefore must not include it already.
  // With 995,000 rows stored and a limit of 1,000,000, a page of 10,000 rows is refused.
  return detail::beyondDownloadLimits(kLookupData, "rows", {.items = storedBefore.rows, .bytes = storedBefore.bytes},
                                      {.items = added.rows, .bytes = added.bytes},
                                      {.items = limits.rows, .bytes = limits.bytes});
}

OfflineDynamicLookupAPIService::OfflineDynamicLookupAPIService(const Form& component, std::int64_t startIndex,
                                                               FormAccessType formAccessType,
                                                               const FieldAccessPath& fieldAccessPath)
    : customUrlRequest([&] {
        // The lambda is called at once within the initializer, while the arguments it captures by
        // reference are still alive.
        Parameters parameters;
        parameters.set(std::string(Keys::from), std::to_string(startIndex));
        parameters.set(std::string(Keys::limit), std::to_string(pageSize));
        parameters.set(std::string(Keys::formAccessType), std::to_string(rawValue(formAccessType)));
        // Without advanced search the parameter is left out altogether, not sent as "false".
        if (offlineLookupAdvancedSearch(component, fieldAccessPath)) {
          parameters.set(std::string(Keys::advancedLookupSearch), "true");
        }
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::getAllOptions(component.workSpaceName, component.appLinkName,
                                                    component.linkName(),
                                                    FieldAccessPath::getLinkNameForV2(fieldAccessPath)),
            .parameters = std::move(parameters),
        });
      }()) {}

CSVModel OfflineDynamicLookupAPIService::readReply(const Data& body) {
  // The view borrows the body's bytes without copying them, so it must not outlive this call.
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (offlineLookupIsErrorObject(text) || !detail::isValidUTF8(text)) {
    throw Error(CommonError::networkError(NetworkError::invalidResponse));
  }
  return CSVParser::parse(text);
}

Promise<CSVModel> OfflineDynamicLookupAPIService::execute() const {
  // The reader captures nothing and readReply() is static, so handling the reply does not depend
  // on this object still existing. The HTTP response is ignored here; the body alone decides
  // between page and error.
  return detail::RequestService<CSVModel>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<CSVModel>::response(
          [](const Data& body, const HTTPURLResponse&) { return readReply(body); }),
  }.execute();
}

}  // namespace omcore
