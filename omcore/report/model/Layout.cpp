/*
 * Produces the layout of a report's records in one of two ways. `LayoutParser` reads it from
 * markup, handing each view to `DataBlockView`, which hands each block to `DataBlockParser`;
 * `Layout::defaultLayout` builds it from the report's meta and marks it as the default. While
 * parsing, a malformed menu item, field or button is dropped silently, but a failing data block
 * ends the whole parse. The device idiom shapes the default quick view and the parameter text for
 * related blocks.
 */
#include "omcore/report/model/Layout.h"

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/JSON.h"

namespace omcore {

namespace {

// `defaultLayout` parses this text on a phone and `defaultCardPanelMarkup` returns it as it
// stands, so an edit reaches both and must keep the markup well formed.
constexpr std::string_view kDefaultCardPanelMarkup =
    "<panel>\n"
    "<pr id=\"pr1\" width=\"fill\">\n"
    "<pc paddingLeft=\"15px\" paddingRight=\"15px\" width=\"100%\">\n"
    "<pr height=\"auto\" id=\"pr3\" width=\"fill\">\n"
    "<pc hAlign=\"left\" paddingRight=\"50px\">\n"
    "<text color=\"#000000\" id=\"txt10\" marginTop=\"12px\" numOfLines=\"1\" size=\"3\" textAlign=\"left\" "
    "value=\"${-primary-title-}\"/>\n"
    "</pc>\n"
    "</pr>\n"
    "<pr height=\"auto\" id=\"pr4\" width=\"fill\">\n"
    "<pc hAlign=\"left\">\n"
    "<text color=\"#505050\" id=\"txt11\" marginBottom=\"13px\" marginTop=\"6px\" numOfLines=\"1\" size=\"1\" "
    "textAlign=\"left\" value=\"${-secondary-title-}\"/>\n"
    "</pc>\n"
    "</pr>\n"
    "</pc>\n"
    "</pr>\n"
    "</panel>";

bool layoutIsOnPhone() { return DeviceInfo::userInterfaceIdiom() == UserInterfaceIdiom::phone; }

/// The menu items of a menu or gesture element; malformed items are skipped.
std::vector<MenuItem> layoutMenuItems(const OMLKit::XMLNode& element) {
  std::vector<MenuItem> items;
  for (const auto& child : element.children()) {
    auto name = child.attribute("name");
    auto typeText = child.attribute("type");
    // Name and type are both needed; a missing "functionid" is kept as an absent value.
    if (!name || !typeText) continue;
    auto type = MenuItemType::from(*typeText);
    // An unknown code such as "5" drops this item only; the items around it stay.
    if (!type) continue;
    items.emplace_back(std::move(name), std::move(*type), child.attribute("functionid"));
  }
  return items;
}

// Matches element names, not attribute values. No match lets `DataBlockParser::parse` go on to try
// the name as "oml".
std::optional<MenuPosition> layoutGesturePosition(std::string_view name) {
  if (name == "ontap") return MenuPosition::onTap;
  if (name == "onlongpress") return MenuPosition::onLongPress;
  if (name == "onleftswipe") return MenuPosition::onLeftSwipe;
  if (name == "onrightswipe") return MenuPosition::onRightSwipe;
  return std::nullopt;
}

void readLayoutFields(const OMLKit::XMLNode& layoutFields, std::vector<LayoutFieldType>& into) {
  for (const auto& child : layoutFields.children()) {
    // The text is a field's link name or a button's label, so an entry without it is skipped in
    // both cases.
    if (child.text().empty()) continue;
    if (child.name() == "field") {
      into.push_back(LayoutFieldType::field({child.text()}));
    } else if (child.name() == "button") {
      auto actionID = child.attribute("actionid");
      auto actionName = child.attribute("action_name");
      if (actionID && actionName) into.push_back(LayoutFieldType::button({child.text(), *actionID, *actionName}));
    }
  }
}

// The function id links the menu item back to its action; the display name becomes the item's
// name.
MenuItem customActionItem(const CustomAction& action) {
  return MenuItem(action.displayName, MenuItemType::customAction(), action.functionId);
}

MenuItem plainLayoutItem(MenuItemType type) { return MenuItem(std::nullopt, std::move(type), std::nullopt); }

// Fills what both default blocks share. The base identifier stays empty, and the display, layout
// and block types keep the defaults of the struct.
DataBlock defaultDataBlock(const ReportMeta& meta, std::string title) {
  DataBlock block;
  block.identifier = "~q4:default~";
  block.isHeaderEnabled = "false";
  block.title = std::move(title);
  block.viewLinkName = meta.linkName;
  block.formLinkName = meta.baseFormLinkName;
  // The view id is the link name between tildes: "Orders" gives "~Orders~".
  block.viewID = "~" + meta.linkName + "~";
  return block;
}

std::vector<LayoutFieldType> visibleColumnFields(const ReportMeta& meta) {
  std::vector<LayoutFieldType> fields;
  for (const auto& column : meta.columns) {
    if (!column.isHidden) fields.push_back(LayoutFieldType::field({column.linkName}));
  }
  return fields;
}

}  // namespace

LayoutFieldType LayoutFieldType::field(LayoutField layoutField) { return {std::move(layoutField)}; }
LayoutFieldType LayoutFieldType::button(LayoutButton layoutButton) { return {std::move(layoutButton)}; }

const LayoutField* LayoutFieldType::layoutField() const noexcept { return std::get_if<LayoutField>(&value); }
const LayoutButton* LayoutFieldType::layoutButton() const noexcept { return std::get_if<LayoutButton>(&value); }

// With two alternatives, an entry that is not a field must be a button, so the second pointer is
// not null. A third alternative would need its own branch here.
const std::string& LayoutFieldType::id() const noexcept {
  if (const auto* field = layoutField()) return field->fieldLinkName;
  return layoutButton()->actionID;
}

// Works on the characters and converts nothing, so a long number cannot overflow. For example,
// "-5" gives `default_`, while "0", "+3" and "-0" give `oml`.
DataBlock::LayoutType DataBlock::layoutTypeFrom(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Starts as false when nothing follows the sign, so an empty text, "-" and "+" all throw.
  bool digits = i < text.size();
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') digits = false;
  }
  if (!digits) throw Error(ParsingError::valueTypeMismatch("Layout Type Value Mismatch"));
  // Any digit other than zero makes a negative number below zero; "-0" is zero.
  const bool belowZero = negative && text.substr(i).find_first_not_of('0') != std::string_view::npos;
  return belowZero ? LayoutType::default_ : LayoutType::oml;
}

const char* caseName(DataBlock::LayoutType type) noexcept {
  return type == DataBlock::LayoutType::default_ ? "default" : "oml";
}

std::vector<LayoutField> DataBlock::fields() const {
  std::vector<LayoutField> result;
  // A block without a list gives the same empty result as one holding only buttons.
  if (!layoutFields) return result;
  for (const auto& entry : *layoutFields) {
    if (const auto* field = entry.layoutField()) result.push_back(*field);
  }
  return result;
}

std::string DataBlock::datablockParamInfo(std::string_view recordID) const {
  JSON info = JSON::object();
  info["relatedrecordid"] = std::string(recordID);
  info["blockidentifier"] = baseidentifier;
  info["devicetype"] = layoutIsOnPhone() ? 2 : 3;
  // Ids that are not UTF-8 are written with replacement characters rather than failing.
  return info.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

DataBlockView::DataBlockView(Menu headerMenu, std::vector<DataBlock> dataBlocks, std::optional<Menu> footerMenu)
    : headerMenu(std::move(headerMenu)), dataBlocks(std::move(dataBlocks)), footerMenu(std::move(footerMenu)) {}

// The header menu starts out empty, so a view without one still has a valid menu. The footer is
// not read from markup and stays absent.
DataBlockView::DataBlockView(const OMLKit::XMLNode& xmlNode) : headerMenu{MenuPosition::header, {}} {
  for (const auto& child : xmlNode.children()) {
    if (child.name() == "menu") {
      // A later header menu replaces the items of an earlier one. A menu with another position, or
      // with none, is passed over.
      if (child.attribute("position") == "header") headerMenu.actions = layoutMenuItems(child);
    } else if (child.name() == "datablocks") {
      // Each child is parsed as a block whatever its element name, and blocks from several
      // "datablocks" elements are appended in order. The parser keeps only a reference to the
      // node, which is fine here as it is gone by the end of the statement.
      for (const auto& block : child.children()) dataBlocks.push_back(DataBlockParser(block).parse());
    }
  }
}

DataBlock DataBlockParser::parse() const {
  if (node_.attributes().empty()) throw Error(ParserGeneralError::invalidValue());
  // Makes a missing attribute and an empty one look the same. The form and field link names are
  // read without it so that their absence stays visible.
  const auto text = [&](std::string_view name) { return node_.attribute(name).value_or(""); };
  DataBlock block;
  block.identifier = text("identifier");
  block.baseidentifier = text("baseidentifier");
  block.title = text("title");
  block.appLinkName = text("applinkname");
  block.viewLinkName = text("viewlinkname");
  block.formLinkName = node_.attribute("formlinkname");
  block.fieldLinkName = node_.attribute("fieldname");
  block.viewID = text("viewid");
  block.isHeaderEnabled = text("isheaderenabled");
  // The list must exist before `readLayoutFields` dereferences it. A parsed block thus has a list
  // even when it is empty, which does not compare equal to an absent one.
  block.layoutFields.emplace();
  for (const auto& child : node_.children()) {
    const auto& name = child.name();
    if (name == "menu") {
      const auto position = child.attribute("position");
      if (position == "header") {
        // The position is given twice, as key and inside the menu, and the two must agree. A
        // repeated menu replaces the earlier one.
        block.menuDict.insert_or_assign(MenuPosition::header, Menu{MenuPosition::header, layoutMenuItems(child)});
      } else if (position == "bottom") {
        block.menuDict.insert_or_assign(MenuPosition::bottom, Menu{MenuPosition::bottom, layoutMenuItems(child)});
      }
    } else if (auto gesture = layoutGesturePosition(name)) {
      block.menuDict.insert_or_assign(*gesture, Menu{*gesture, layoutMenuItems(child)});
    } else if (name == "oml") {
      // A panel takes precedence: "layoutfields" is looked for only when this element has no
      // panel.
      if (const auto* panel = child.child("panel")) {
        block.panel.emplace(*panel);
      } else if (const auto* fields = child.child("layoutfields")) {
        readLayoutFields(*fields, *block.layoutFields);
      }
    }
  }
  // Matched as exact text, so a missing value, "3" or "02" all fall back to `automatic` without an
  // error.
  const auto displayType = text("displaytype");
  block.displayType = displayType == "1"   ? DataBlock::DisplayType::plain
                      : displayType == "2" ? DataBlock::DisplayType::card
                                           : DataBlock::DisplayType::automatic;
  block.blockType = text("blocktype") == "2" ? DataBlock::BlockType::related : DataBlock::BlockType::normal;
  // Unlike the two types above, this one has no fallback: a missing attribute arrives as an empty
  // text and throws.
  block.layoutType = DataBlock::layoutTypeFrom(text("layouttype"));
  return block;
}

LayoutParser::LayoutParser(OMLKit::XMLNode root) : root_(std::move(root)) {}

Layout LayoutParser::parse() const {
  // Both children are looked up before either is read, so a missing "detailview" is reported even
  // when a block in the quick view would fail too. The pointers refer into `root_`, which the
  // parser owns.
  const auto* quick = root_.child("quickview");
  if (!quick) throw Error(ParsingError::valueNotFound("quickview"));
  const auto* detail = root_.child("detailview");
  if (!detail) throw Error(ParsingError::valueNotFound("detailview"));
  DataBlockView quickView(*quick);
  DataBlockView detailView(*detail);
  return Layout{std::move(quickView), std::move(detailView), false};
}

std::string_view Layout::defaultCardPanelMarkup() noexcept { return kDefaultCardPanelMarkup; }

// An action can land in the quick view's header, in the detail view's footer, in both or in
// neither, depending on its flags. In both menus the custom actions sit after `duplicate` and
// before `print`, in the order of the meta.
Layout Layout::defaultLayout(const ReportMeta& meta, const ComponentProtocol& component) {
  const bool phone = layoutIsOnPhone();
  std::vector<MenuItem> quickHeader{plainLayoutItem(MenuItemType::add()), plainLayoutItem(MenuItemType::bulkEdit()),
                                    plainLayoutItem(MenuItemType::delete_()),
                                    plainLayoutItem(MenuItemType::duplicate())};
  for (const auto& action : meta.customActions) {
    if (action.isReportHeader) quickHeader.push_back(customActionItem(action));
  }
  quickHeader.push_back(plainLayoutItem(MenuItemType::print()));
  quickHeader.push_back(plainLayoutItem(MenuItemType::export_()));
  quickHeader.push_back(plainLayoutItem(MenuItemType::import_()));

  DataBlock quickBlock = defaultDataBlock(meta, "Quick View");
  quickBlock.menuDict.emplace(MenuPosition::onTap,
                              Menu{MenuPosition::onTap, {plainLayoutItem(MenuItemType::viewRecord())}});
  // The two shapes exclude each other: on a phone the block has a panel and no field list, so
  // `fields()` is empty; elsewhere it has the visible columns and no panel.
  if (phone) {
    quickBlock.panel.emplace(OMLKit::XMLNode::node(kDefaultCardPanelMarkup));
  } else {
    quickBlock.layoutFields = visibleColumnFields(meta);
  }

  // For a component of another type the list stays empty, and the detail view still gets a header
  // menu, only without items.
  std::vector<MenuItem> detailHeader;
  if (component.type() == ComponentType::summary) detailHeader.push_back(plainLayoutItem(MenuItemType::add()));

  std::vector<MenuItem> footer{plainLayoutItem(MenuItemType::edit()), plainLayoutItem(MenuItemType::delete_()),
                               plainLayoutItem(MenuItemType::duplicate())};
  for (const auto& action : meta.customActions) {
    // One test for both flags, so an action that has both set is added once.
    if (action.isEachRecord || action.isMenuAction) footer.push_back(customActionItem(action));
  }
  footer.push_back(plainLayoutItem(MenuItemType::print()));
  // The PDF export is offered only when the report has its own record summary.
  if (meta.hasCustomRecordSummary) footer.push_back(plainLayoutItem(MenuItemType::exportPdf()));

  DataBlock detailBlock = defaultDataBlock(meta, "Detail View");
  detailBlock.layoutFields = visibleColumnFields(meta);

  // The quick view is given no footer, so its footer menu stays absent. The closing `true` sets
  // `isDefaultLayout`, which `LayoutParser::parse` sets to false.
  return Layout{DataBlockView(Menu{MenuPosition::header, std::move(quickHeader)}, {std::move(quickBlock)}),
                DataBlockView(Menu{MenuPosition::header, std::move(detailHeader)}, {std::move(detailBlock)},
                              Menu{MenuPosition::footer, std::move(footer)}),
                true};
}

}  // namespace omcore
