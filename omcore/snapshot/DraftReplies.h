#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

// What the platform answers to the draft requests of a form: the list of its drafts, the outcome
// of a save, and the outcome of a deletion. Each reader takes the reply's bytes and throws
// `Error(ResponseError::invalidJSON)` for a reply it cannot read; a reply that reads but reports a
// refusal throws `Error(FormError::errorMessage(server text))` where that is said.

namespace omcore {

/// The code of a save's outcome.
enum class DraftResponseStatusCode : std::int64_t {
  savedSuccessfully = 3000,
  limitExceeded = 9130,
  unknown = 9131,
};

OMCORE_API std::int64_t rawValue(DraftResponseStatusCode code) noexcept;
/// One of the three codes, or nothing.
OMCORE_API std::optional<DraftResponseStatusCode> draftResponseStatusCodeFromRawValue(std::int64_t rawValue) noexcept;
/// The code's JSON form: its raw number (a whole number; 9130.0 counts). Any other value, and a
/// number that is none of the three codes, throws `ResponseError::invalidJSON`.
OMCORE_API DraftResponseStatusCode draftResponseStatusCodeFromEncodedJSON(const JSON& json);

/// A saved draft.
struct OMCORE_API DraftSuccessResponse {
  DraftResponseStatusCode code = DraftResponseStatusCode::savedSuccessfully;
  std::string status;

  friend bool operator==(const DraftSuccessResponse&, const DraftSuccessResponse&) = default;
};

/// A draft the server did not keep (a form holds at most so many drafts); `message` is the
/// server's text, for the host to show.
struct OMCORE_API DraftLimitExceededResponse {
  DraftResponseStatusCode code = DraftResponseStatusCode::limitExceeded;
  std::string message;

  /// {"code": raw code, "message": text}.
  JSON encodedJSON() const;
  /// Both members required, matched exactly: "code" one of the three codes
  /// (`draftResponseStatusCodeFromEncodedJSON`), "message" a text; other members ignored. Throws
  /// `ResponseError::invalidJSON` otherwise.
  static DraftLimitExceededResponse fromEncodedJSON(const JSON& json);

  friend bool operator==(const DraftLimitExceededResponse&, const DraftLimitExceededResponse&) = default;
};

/// The outcome of a save: the draft was kept, or the form's drafts are at their limit.
class OMCORE_API SaveDraftResponse {
 public:
  static SaveDraftResponse success(DraftSuccessResponse response);
  static SaveDraftResponse limitExceeded(DraftLimitExceededResponse response);

  bool isSuccess() const noexcept;
  const DraftSuccessResponse* successResponse() const noexcept;
  const DraftLimitExceededResponse* limitExceededResponse() const noexcept;

  /// Reads a save's reply. The code decides: 3000 saved, with the reply's "status" text (else its
  /// "message"); 9130 the limit reached and 9131 an unknown outcome the server reports as refused,
  /// each with the server's "message" (else "status"), the text the host shows. Another code
  /// throws `FormError::errorMessage` of the "message" (else "status"); a reply that is no object,
  /// has no whole-number "code" or neither text throws `ResponseError::invalidJSON`.
  static SaveDraftResponse fromReply(const Data& reply);

  friend bool operator==(const SaveDraftResponse&, const SaveDraftResponse&) = default;

 private:
  explicit SaveDraftResponse(DraftSuccessResponse response);
  explicit SaveDraftResponse(DraftLimitExceededResponse response);

  std::variant<DraftSuccessResponse, DraftLimitExceededResponse> value_;
};

/// One saved draft of a form as the list shows it.
struct OMCORE_API SingleDraftInPreview {
  /// The JSON keys of the members.
  enum class CodingKeys { draftId, modifiedDate, content };

  SingleDraftInPreview() = default;
  SingleDraftInPreview(std::int64_t draftId, std::string modifiedDate,
                       std::vector<std::map<std::string, std::string>> content);

  std::int64_t draftId = 0;
  std::string modifiedDate;
  std::vector<std::map<std::string, std::string>> content;

  /// {"draft_id", "modified_date", "content"}.
  JSON encodedJSON() const;
  /// Every member required: "draft_id" a whole number, "modified_date" a text, "content" an
  /// array of objects whose members are all texts; other members ignored. Throws
  /// `ResponseError::invalidJSON` otherwise.
  static SingleDraftInPreview fromEncodedJSON(const JSON& json);

  friend bool operator==(const SingleDraftInPreview&, const SingleDraftInPreview&) = default;
};

/// "draft_id", "modified_date", "content".
OMCORE_API std::string_view rawValue(SingleDraftInPreview::CodingKeys key) noexcept;
/// The key of that exact text, or nothing.
OMCORE_API std::optional<SingleDraftInPreview::CodingKeys> codingKeysFromRawValue(std::string_view rawValue) noexcept;

/// A form's saved drafts.
struct OMCORE_API DraftPreview {
  /// The server's code; always 3000 in a list handed to the host.
  std::int64_t code = 3000;
  std::vector<SingleDraftInPreview> drafts;

  /// {"code", "drafts"}.
  JSON encodedJSON() const;
  /// Reads a list reply. A "code" other than 3000 throws `FormError::errorMessage` of the reply's
  /// "message"; a reply that is no object, has no whole-number code, or whose "drafts" is not an
  /// array of readable drafts (with 3000) throws `ResponseError::invalidJSON`.
  static DraftPreview fromReply(const Data& reply);

  friend bool operator==(const DraftPreview&, const DraftPreview&) = default;
};

/// The outcome of deleting a draft, as the server states it; the code is not judged.
struct OMCORE_API SingleDraftDeletionResponse {
  std::int64_t code = 0;
  std::string status;

  /// Exactly {"code": number, "status": text}.
  JSON encodedJSON() const;
  /// Both members required, matched exactly: "code" a whole number, "status" a text; other members
  /// ignored. Throws `ResponseError::invalidJSON` otherwise.
  static SingleDraftDeletionResponse fromEncodedJSON(const JSON& json);
  /// `fromEncodedJSON` of the reply's bytes.
  static SingleDraftDeletionResponse fromReply(const Data& reply);

  friend bool operator==(const SingleDraftDeletionResponse&, const SingleDraftDeletionResponse&) = default;
};

}  // namespace omcore
