#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/markup/PagePanel.h"
#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Menu.h"
#include "omcore/report/model/ReportMeta.h"

namespace omcore {

/// A field a data block shows: the link name of a report column.
struct OMCORE_API LayoutField {
  std::string fieldLinkName;
  friend bool operator==(const LayoutField&, const LayoutField&) = default;
};

/// An action button a data block shows.
struct OMCORE_API LayoutButton {
  /// The button's label.
  std::string fieldDisplayName;
  std::string actionID;
  std::string actionName;
  friend bool operator==(const LayoutButton&, const LayoutButton&) = default;
};

/// One entry of a data block's field list: a field or a button.
struct OMCORE_API LayoutFieldType {
  std::variant<LayoutField, LayoutButton> value;

  static LayoutFieldType field(LayoutField layoutField);
  static LayoutFieldType button(LayoutButton layoutButton);

  const LayoutField* layoutField() const noexcept;
  const LayoutButton* layoutButton() const noexcept;
  /// The field's link name, or the button's action id.
  const std::string& id() const noexcept;

  friend bool operator==(const LayoutFieldType&, const LayoutFieldType&) = default;
};

/// One section of a record view: fields and buttons, a markup panel, or a related block.
struct OMCORE_API DataBlock {
  enum class DisplayType { automatic, plain, card };
  enum class LayoutType { default_, oml };
  enum class BlockType { normal, related };

  /// The whole text must be a decimal integer (optional sign, digits): below zero `default_`,
  /// else `oml`. Anything else throws `ParsingError::valueTypeMismatch("Layout Type Value
  /// Mismatch")`.
  static LayoutType layoutTypeFrom(std::string_view text);

  std::string identifier;
  /// The block this one derives from; sent as "blockidentifier".
  std::string baseidentifier;
  DisplayType displayType = DisplayType::automatic;
  LayoutType layoutType = LayoutType::default_;
  BlockType blockType = BlockType::normal;
  /// Whether the block shows its header, as the markup text.
  std::string isHeaderEnabled;
  std::string title;
  std::string appLinkName;
  std::string viewLinkName;
  std::optional<std::string> formLinkName;
  std::optional<std::string> fieldLinkName;
  std::string viewID;
  /// The block's menus; each menu's own position equals its key.
  std::map<MenuPosition, Menu> menuDict;
  std::optional<std::vector<LayoutFieldType>> layoutFields;
  std::optional<OMLKit::PagePanel> panel;

  /// The field entries of `layoutFields`, in order, buttons skipped.
  std::vector<LayoutField> fields() const;

  /// The related-block parameter "relatedblockinfo": a compact JSON object with "relatedrecordid"
  /// (the record id), "blockidentifier" (`baseidentifier`) and "devicetype" (2 on a phone, 3 on any
  /// other device), in this order. Written by the JSON writer, so an id holding a quote or a
  /// backslash still gives valid JSON; plain ids give the bytes the server has always read.
  std::string datablockParamInfo(std::string_view recordID) const;

  friend bool operator==(const DataBlock&, const DataBlock&) = default;
};

OMCORE_API const char* caseName(DataBlock::LayoutType type) noexcept;

/// One record view: its header menu, data blocks and optional footer menu.
struct OMCORE_API DataBlockView {
  DataBlockView(Menu headerMenu, std::vector<DataBlock> dataBlocks, std::optional<Menu> footerMenu = std::nullopt);
  /// Reads a view element ("quickview", "detailview"): header "menu" children and "datablocks"
  /// children. Throws what its first failing data block throws.
  explicit DataBlockView(const OMLKit::XMLNode& xmlNode);

  Menu headerMenu;
  std::vector<DataBlock> dataBlocks;
  std::optional<Menu> footerMenu;

  friend bool operator==(const DataBlockView&, const DataBlockView&) = default;
};

/// How a report's records are shown: the quick view (the list) and the detail view (one record).
struct OMCORE_API Layout {
  DataBlockView quickView;
  DataBlockView detailView;
  bool isDefaultLayout = false;

  /// The layout built from the meta when the reply has none. `component`'s type `summary` gives
  /// the detail view an `add` header item. The device idiom decides the quick-view block's shape.
  static Layout defaultLayout(const ReportMeta& meta, const ComponentProtocol& component);

  /// The fixed markup of the default card panel (537 bytes).
  static std::string_view defaultCardPanelMarkup() noexcept;

  friend bool operator==(const Layout&, const Layout&) = default;
};

/// Reads a layout from the root node of its markup.
class OMCORE_API LayoutParser {
 public:
  explicit LayoutParser(OMLKit::XMLNode root);
  /// Both views of the root. A root without a "quickview" or a "detailview" child throws
  /// `ParsingError::valueNotFound` with the missing name; a data block's error is thrown on
  /// unchanged. Never returns a part-built layout.
  Layout parse() const;

 private:
  OMLKit::XMLNode root_;
};

/// Reads one data-block element.
class OMCORE_API DataBlockParser {
 public:
  explicit DataBlockParser(const OMLKit::XMLNode& node) : node_(node) {}
  /// A node without attributes throws `ParserGeneralError::invalidValue`; a missing or
  /// non-integer "layouttype" throws as `DataBlock::layoutTypeFrom` does.
  DataBlock parse() const;

 private:
  const OMLKit::XMLNode& node_;
};

}  // namespace omcore
