#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/platform/JSON.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/WorkFlowChangeSet.h"

// The draft restorer's working state, its readers and its decoders, shared by its units: the
// entry loop (DraftParser.cpp), the main-form decoders (DraftFieldDecoders.cpp) and the subform
// restore (DraftSubFormRestore.cpp).

namespace omcore::detail::drafts {

/// The diagnostics origin of everything the restorer reports.
inline constexpr std::string_view kOrigin = "drafts";

/// One restore's state: the form as given, the working copy the fields are written into, and the
/// change set being built.
struct Restore {
  const Form& given;
  Form working;
  WorkFlowChangeSet changeSet;
};

/// The members every entry may carry, read once.
struct Entry {
  std::string linkName;
  const JSON& object;
  /// The field as the given form holds it.
  Field field;
  /// "field_value" as it is (the empty text when absent).
  JSON fieldValue;
  bool isDisabled = false;
  bool isHidden = false;
  /// "clear_existing_choices" is the Boolean true.
  bool clearExistingChoices = false;
  /// "modified_choices" when it is a list of objects whose members are all texts.
  std::optional<std::vector<DraftParser::TextMap>> modifiedChoices;
};

/// Writes a warning to the diagnostics.
void report(std::string message);

/// A text of a draft read as JSON once more: a list of choices, an id and text pair, a file-store
/// descriptor, an address object, ... The text is read once; a text that is no JSON makes each
/// shape answer nothing. A plain text (one that does not open an object or a list) is a value of
/// its own and goes unreported; a broken object or list is reported once (naming `what`, never the
/// text, which may be a user's value).
class DraftText {
 public:
  DraftText(std::string_view text, std::string_view what);

  /// The JSON it holds, when it is JSON.
  const std::optional<JSON>& json() const noexcept { return json_; }
  std::optional<std::string> text() const;
  std::optional<std::vector<std::string>> textList() const;
  std::optional<DraftParser::TextMap> textMap() const;
  std::optional<std::vector<DraftParser::TextMap>> textMapList() const;
  std::optional<std::map<std::string, DraftParser::TextMap, std::less<>>> nestedTextMap() const;
  /// Any object, as a file-store descriptor; one whose members have other types is reported.
  std::optional<FileNimbraValue> fileNimbra() const;

 private:
  std::optional<JSON> json_;
  std::string what_;
};

/// A JSON value as a map from text to text: an object whose members are all texts.
std::optional<DraftParser::TextMap> textMapOf(const JSON& value);
/// A JSON value as a list of such maps.
std::optional<std::vector<DraftParser::TextMap>> textMapListOf(const JSON& value);

/// The member `key` of an object when it is a text.
std::optional<std::string> textMember(const JSON& object, std::string_view key);

/// The choice of an id and a text, or empty texts for absent members (no map dropped).
Choice choiceOfIdAndText(const DraftParser::TextMap& map);

/// The AR model of a draft's {"model_id", "model_name", ...} map (id 1 when "model_id" is absent,
/// empty or no decimal integer).
ARModel draftARModel(const DraftParser::TextMap& model);

/// The image path prefix of a draft image whose "image_type" is not 1.
inline constexpr std::string_view kSharedImagePrefix = "/sharedBy/appLinkName/viewLinkName/fieldName/image/";

/// Whether "image_type" of an entry or a cell is a text holding the decimal integer 1.
bool isFirstImageType(const JSON& object);

/// Records a field whose value did not decode: its disabled and hidden states alone, on the field
/// as the working form holds it (a clearing recorded before stays).
void recordStates(Restore& restore, const Entry& entry);

/// The decoder of a main-form field's kind; it ends with `DraftParser::modify` or `recordStates`.
void restoreMainFormField(Restore& restore, Entry& entry);

/// The subform step of an entry whose field is a subform.
void restoreSubForm(Restore& restore, const Entry& entry);

}  // namespace omcore::detail::drafts
