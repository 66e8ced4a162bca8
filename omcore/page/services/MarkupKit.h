#pragma once

// The markup kit's pieces that the page services and HTML passes call, beside its XML node
// (omcore/markup/XMLNode.h): the page model, the page-button action a host hands back, the embed
// properties of an embedded component's query, and URL decoding of texts.

#include <optional>
#include <string>
#include <string_view>

#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Export.h"

namespace omcore::OMLKit {

/// A page built from its parsed markup. The root node is kept whole for the host's page screens.
class OMCORE_API Page {
 public:
  /// Never fails: any root node makes a page.
  explicit Page(XMLNode root);

  const XMLNode& root() const noexcept { return root_; }
  /// The root element's name ("page" for page markup).
  const std::string& name() const noexcept { return root_.name(); }

  /// The digest of the markup bytes the page came from (lower-case hex MD5); set by the page
  /// service, absent until then.
  std::optional<std::string> markupDigest;

 private:
  XMLNode root_;
};

/// What the host hands back when a page button is pressed. Hosts implement it.
class OMCORE_API PageActionProperties {
 public:
  virtual ~PageActionProperties() = default;
  /// The id of the page element the action belongs to.
  virtual std::optional<std::string> elementId() const = 0;
  /// The argument text of the action.
  virtual std::optional<std::string> argumentText() const = 0;
  /// The names of the fields the action sends, separated by ",".
  virtual std::optional<std::string> fieldList() const = 0;
  /// The action's configuration text.
  virtual std::optional<std::string> configuration() const = 0;
};

/// What an embedded component's query says about its header and title. Two query items decide:
/// "om_showHeader" and "om_showTitle" (names compared without regard to case; the first of a
/// repeated item counts), each true for the value "true", "yes" or "1" (any case, after URL
/// decoding) and false otherwise or when absent. So a component shows a title only when its link
/// asks for one.
class OMCORE_API EmbedProperties {
 public:
  /// Both arguments are the query text (with or without a leading "?"); the flags are read from
  /// `paramString`, and `nonDecodedParamString` is kept as given.
  EmbedProperties(std::string paramString, std::string nonDecodedParamString);

  bool showHeader() const noexcept { return showHeader_; }
  bool showTitle() const noexcept { return showTitle_; }
  const std::string& paramString() const noexcept { return paramString_; }
  const std::string& nonDecodedParamString() const noexcept { return nonDecodedParamString_; }

 private:
  std::string paramString_;
  std::string nonDecodedParamString_;
  bool showHeader_ = false;
  bool showTitle_ = false;
};

/// `text` with each valid "%XX" escape replaced by its byte; everything else (a "%" without two
/// hexadecimal digits, "+") stays as it is. When the decoded bytes are not UTF-8 the text is
/// returned unchanged.
OMCORE_API std::string urlDecoded(std::string_view text);

}  // namespace omcore::OMLKit
