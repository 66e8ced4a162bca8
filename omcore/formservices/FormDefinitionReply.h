#pragma once

#include <cstdint>
#include <optional>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// How a form-definition reply is read: the definition under "meta" (and, for an edit, the
/// record's values under "data"), or the error the platform answered instead.
struct OMCORE_API FormDefinitionReply {
  FormDefinitionReply() = delete;

  /// The record's values and the definition of an edit reply.
  struct Record {
    JSONDictionary data;
    JSONDictionary meta;
  };

  /// The reply body as a JSON object; `ResponseError::invalidJSON` for anything else.
  static JSONDictionary object(const Data& body);

  /// How a reply's "code" may be written. The definition services take a JSON integer or text
  /// that is wholly one; the download for offline use, whose codes mark the form, a JSON integer
  /// only.
  enum class CodeForm { integerOrText, integerOnly };

  /// The reply's "code" in that form; nothing otherwise.
  static std::optional<std::int64_t> code(const JSONDictionary& reply, CodeForm form = CodeForm::integerOrText);

  /// The error a reply without its definition stands for: its "code" (in `form`) and its
  /// "message" (text) give `FormError::formClosed(message)` for 2942,
  /// `FormError::invalidOpenURL(message)` for 2894 and `FormError::errorMessage(message)` for any
  /// other code; either one missing or of another type gives `ResponseError::invalidJSON`.
  static Error replyError(const JSONDictionary& reply, CodeForm form = CodeForm::integerOrText);

  /// The object under "meta"; throws `replyError(reply)` when there is none. Its "code" is not
  /// looked at when the definition is there.
  static JSONDictionary meta(const JSONDictionary& reply);

  /// The objects under "data" and "meta" of an edit reply; throws `replyError(reply)` unless both
  /// are objects.
  static Record recordAndMeta(const JSONDictionary& reply);
};

}  // namespace omcore
