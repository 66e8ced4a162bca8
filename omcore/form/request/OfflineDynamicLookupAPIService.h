#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "omcore/core/Request.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/CSVParser.h"

namespace omcore {

class Form;

/// One page of every option of a form's lookup field, for keeping the form offline. The server
/// answers with CSV text (header line, then one quoted line per option), read with
/// `CSVParser::parse`; the page then goes to the field's lookup-data table (`save` in
/// OfflineLookupData.h) with the same start index.
///
/// A download asks for pages of `pageSize` options from start index 0; a page of `pageSize` rows
/// or more is followed by the page at `nextStartIndex`, a shorter one is the field's last.
class OMCORE_API OfflineDynamicLookupAPIService {
 public:
  using ResultType = CSVModel;

  struct OMCORE_API Keys {
    static constexpr std::string_view from = "from";
    static constexpr std::string_view limit = "limit";
    static constexpr std::string_view formAccessType = "formAccessType";
    static constexpr std::string_view advancedLookupSearch = "advanced_lookup_search";
  };

  /// The options asked for per page, sent as "limit".
  static constexpr std::int64_t pageSize = 10000;
  /// The start index of the page after the one starting at `startIndex` (+ 10000 + 1, as the
  /// server counts its pages: 0, 10001, 20002, ...).
  static constexpr std::int64_t nextStartIndex(std::int64_t startIndex) noexcept { return startIndex + pageSize + 1; }

  /// The most rows a page may hold: the options from "from" to "from" + "limit", both included (so
  /// that the next page, from `nextStartIndex`, leaves none out).
  static constexpr std::int64_t maximumPageRows = pageSize + 1;
  /// How much of a field's options: rows, and bytes of the texts they store.
  struct OMCORE_API Amount {
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    friend bool operator==(const Amount&, const Amount&) = default;
  };

  /// The most options one lookup field may hold unless the host sets another bound: 1,000,000.
  static constexpr std::int64_t defaultRowLimit = 1'000'000;
  /// Sets the most options one lookup field may hold in all, for every download that checks a page
  /// after the call (process-wide; a negative number counts as 0). A server that keeps sending
  /// full pages would otherwise fill the device's disk.
  static void setRowLimit(std::int64_t rows) noexcept;
  /// The bound `setRowLimit` set; `defaultRowLimit` until it is called.
  static std::int64_t rowLimit() noexcept;
  /// The most bytes of option texts the lookup fields of one form may hold together unless the host
  /// sets another bound: 256 MiB, what a phone's storage bears beside the rest of the app's data.
  static constexpr std::int64_t defaultByteLimit = std::int64_t{256} * 1024 * 1024;
  /// Sets the most bytes of option texts (`amountOf`) that one download may store in all: the bound
  /// is per form, the sum over all of its lookup fields (a download of one field alone, as the
  /// demo's, holds that field to it), for every download made after the call (process-wide; a
  /// negative number counts as 0). Rows alone do not bound the disk: a million options of 3,000
  /// bytes each are 3 GB, and more in the database and its log. Per form, the room a download
  /// takes on disk follows from this one number, however many fields the form has.
  static void setByteLimit(std::int64_t bytes) noexcept;
  /// The bound `setByteLimit` set; `defaultByteLimit` until it is called.
  static std::int64_t byteLimit() noexcept;
  /// The bounds as the host set them now: `rowLimit()` rows of a field, `byteLimit()` bytes of a form.
  static Amount limits() noexcept;

  /// What `page` adds to its field: its rows, and the bytes of the values that are stored (those
  /// at a position below the number of headers), as the server sent them.
  static Amount amountOf(const CSVModel& page) noexcept;
  /// Whether a page may be stored after `storedBefore` (the rows of its field, the bytes of the
  /// whole download: the form's, or the one field's): nothing when it may;
  /// `FormError::offlineError("Lookup data exceed <n> rows")` when it holds more than
  /// `maximumPageRows` (n = 10001: the server ignored "limit"), or would bring the field past
  /// `limits.rows` options (n = `limits.rows`); `FormError::offlineError("Lookup data exceed <n>
  /// bytes")` when it would bring the download past `limits.bytes` bytes (n = `limits.bytes`). The
  /// bounds are checked in that order. A download refused so stores nothing more and drops what it
  /// stored.
  static std::optional<Error> pageBeyondBounds(const CSVModel& page, Amount storedBefore, Amount limits);

  /// Builds the request at once: GET "/api/v2/<workspace>/<app>/form/<form>/field/<field>/
  /// getalloptions" (the field's name as `FieldAccessPath::getLinkNameForV2` writes it) with "from"
  /// = `startIndex`, "limit" = "10000", "formAccessType" = the access type's number, and
  /// "advanced_lookup_search" = "true" only when the form has the field, it is a choice field and
  /// its advanced lookup search is on; then the language items, authenticated, not retried, the
  /// host's environment. Never throws: a name that cannot be a path segment ("." or "..") makes a
  /// request that fails with `RequestError::invalidURL` when sent, and nothing is sent.
  OfflineDynamicLookupAPIService(const Form& component, std::int64_t startIndex, FormAccessType formAccessType,
                                 const FieldAccessPath& fieldAccessPath);

  /// Sends the request on a transport of its own and reads the reply on the promise library's
  /// default queue with `readReply`. Transport errors reject unchanged.
  Promise<CSVModel> execute() const;

  /// A reply body as a page: a JSON object carrying "code" (whatever its value) is the server's
  /// error instead of CSV, and a body that is not UTF-8 text is no CSV either: both throw
  /// `CommonError::networkError(NetworkError::invalidResponse)`. Anything else is CSV text.
  static CSVModel readReply(const Data& body);

  Request customUrlRequest;
};

}  // namespace omcore
