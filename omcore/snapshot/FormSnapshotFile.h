#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "omcore/form/model/Form.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

// One form in progress kept on the device, in one file for the whole installation, and read back
// onto a fresh copy of the form's cached definition. The host drives these types; nothing in the
// library calls them.

namespace omcore {

struct CoderFormModel;

/// What to keep: the form with its values, the report view and record it was opened for, and the
/// host's own bytes (returned byte for byte).
struct OMCORE_API FormEncoderItem {
  Form form;
  std::optional<std::string> viewLinkName;
  std::optional<std::string> recordLinkId;
  std::optional<Data> clientData;

  FormEncoderItem(Form form, std::optional<std::string> viewLinkName, std::optional<std::string> recordLinkId,
                  std::optional<Data> clientData);
};

/// What a restore gives back: the form with the snapshot's values, the same fresh form before they
/// were put in (the definition's own values), and the host's bytes.
struct OMCORE_API FormDecoderItem {
  Form form;
  Form unModifiedForm;
  std::optional<Data> clientData;
};

/// Writes the snapshot of its item. Holds its own copy of the item.
class OMCORE_API FormEncoder {
 public:
  explicit FormEncoder(FormEncoderItem item);

  FormEncoderItem formEncoderItem;

  /// Replaces the snapshot file ("CodedForm.json" in the documents folder, mode 0600) as a whole:
  /// a reader, or the file after a crash, sees the old snapshot or the new one, never a part.
  /// Throws `FormError::formCoderError()` when the form cannot be written as JSON and `FileError`
  /// when the file cannot be written; the old snapshot then stays whole.
  void encode() const;
  /// The bytes `encode()` would write; touches no file.
  Data encodedData() const;
  /// Where the snapshot file lives.
  static std::filesystem::path jsonFilePath();
};

/// Reads a snapshot back onto the form's definition as the metadata cache holds it (the add-form
/// fetch caches it). The reading steps are synchronous and throw; the lookup and parsing settle
/// the returned promise on the default queue.
///
/// The file is consumed only by a restore that fulfils, and only when it is still the file that
/// was read: a snapshot that does not read, an uncached definition or a definition that does not
/// parse leave it for another try, and a snapshot written while a restore was waiting is kept.
/// The file steps of encoders and decoders are serialised by one lock.
class OMCORE_API FormDecoder {
 public:
  FormDecoder() = default;

  /// Throws `FormError::formDecoderError()` when there is no snapshot file, `FileError` when it
  /// cannot be read, `ResponseError::invalidJSON` when it is larger than
  /// `CoderFormModel::maximumEncodedSize` or no JSON, `ParsingError` when a member is missing or
  /// mistyped. The promise rejects with `OfflineError::noRecordFound` when the definition is not
  /// cached, `ResponseError::invalidJSON` when the cached bytes are no JSON object,
  /// `FormError::formDecoderError()` when they hold no "meta" object, the parser's error when the
  /// definition does not parse, and `FileError` when the file read cannot be removed afterwards.
  Promise<FormDecoderItem> decode() const;
  /// The same from snapshot bytes (as `FormEncoder::encodedData()` gives them); touches no file.
  Promise<FormDecoderItem> decode(const Data& from) const;
  /// Removes the snapshot file when there is one; throws `FileError` when removal fails.
  void removeEncodedFile() const;

 private:
  static Promise<FormDecoderItem> restore(const CoderFormModel& model);
};

}  // namespace omcore
