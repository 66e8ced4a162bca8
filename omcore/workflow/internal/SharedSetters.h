#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/reference/Choice.h"

// The steps of writing one value into a field that the script runs' setter
// (`FormWorkFlowController::setValue`) and the draft restorer's setter (`DraftParser::setValue`)
// share. Each takes the field as given and answers a changed copy (or the field itself where
// nothing applies); the caller has checked the kind.

namespace omcore::detail {

/// The fallback choice of a set value without a key: the first listed choice as it is, else the
/// text with its character references decoded as key and display text, else two empty texts.
Choice setValueFallbackPair(const std::vector<Choice>& choices, const std::string& text);

/// A checkbox or multi-select: an empty list, or any list on a lookup field, becomes the
/// selection; another field selects the listed choices whose keys it has loaded, in the list's
/// order, each key once, and keeps its selection when none is loaded.
Field setMultipleChoiceSelection(const Field& field, const std::vector<Choice>& choices);

/// An integration or users field: a single one selects `choice`, a multi-users one `choices`, as
/// given; nothing for a field of another kind.
std::optional<Field> setPickedSelection(const Field& field, const std::vector<Choice>& choices, const Choice& choice);

/// A CRM field: nothing selected when the choice's key or display text is empty, else the held
/// record whose id is the key, else a new record of the choice.
Field setCRMSelection(const Field& field, const Choice& choice);

/// A name or address field's sub-field named `subFieldLinkName` (the first of that name): a text
/// sub-field takes the text; a choice sub-field takes `choice` when its key is an offered display
/// text (any letter case), else the fallback pair when that is offered (an address takes its own
/// offered choice); otherwise it stays. An address name that is no sub-field (latitude, longitude)
/// goes to the address's own setter. With `withPreviousValues`, a sub-field that takes a value
/// takes it as its previous value too (a restored draft starts from what it stored).
Field setCompositeSubField(const Field& field, const std::vector<Choice>& choices, const Choice& choice,
                           const std::string& text, const std::string& subFieldLinkName, bool withPreviousValues);

/// A URL field: an anchor's address, title and link text, else the text as the address with an
/// empty title and link text.
Field setUrlText(const Field& field, const std::string& text);

/// An image field: the text with every image tag replaced by its source becomes the image's only
/// member (its path) and the URL text.
Field setImageSource(const Field& field, const std::string& text);

/// The path a media field takes for a text: nothing for the empty text.
std::optional<std::string> mediaPathOfText(const std::string& text);

/// A date-time or time field's text rewritten into its display pattern (seconds shown when the
/// display option holds an "s" in any case); nothing for a field of another struct.
std::optional<std::string> normalizedTimeText(const Field& field, const std::string& text);

}  // namespace omcore::detail
