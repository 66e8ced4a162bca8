/*
 * Checks how layout markup is turned into a Layout, how a default Layout is built from report
 * metadata when there is no markup, and what JSON a data block sends for related records. The
 * parsing tests wrap small fragments in the elements the parser insists on and then inspect the
 * resulting views and blocks. The default-layout tests instead pass hand-built metadata and a
 * component to Layout::defaultLayout. Menus and field lists are flattened into short texts, so one
 * comparison covers kind, order and content. The device idiom is shared static state, so a test
 * that depends on it sets it before building anything.
 */
#include "omcore/report/model/Layout.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/DeviceInfo.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// Puts the idiom back to phone after each test, because the value is set through a static call and
// would otherwise carry over from a tablet or desktop case into whichever test runs next.
class LayoutTest : public ::testing::Test {
 protected:
  void TearDown() override { DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone); }
};

// Parses a complete document. The tests pass roots named both "layout" and "l", so the root's name
// plays no part in the result.
Layout layoutTestParse(const std::string& markup) { return LayoutParser(OMLKit::XMLNode::node(markup)).parse(); }

/// A layout whose quick view holds `view` (the detail view is empty).
Layout layoutTestQuick(const std::string& view) {
  // The empty detail view has to be there: without it the parser throws
  // valueNotFound("detailview") and the quick view under test is never reached.
  return layoutTestParse("<layout><quickview>" + view + "</quickview><detailview/></layout>");
}

// Parses one block inside a quick view and returns a copy of it. The layout type is fixed at 0
// because a block without one is rejected, so callers pass just the attributes and child elements
// they care about.
DataBlock layoutTestBlock(const std::string& attributes, const std::string& children = "") {
  auto layout = layoutTestQuick("<datablocks><block layouttype=\"0\" " + attributes + ">" + children +
                                "</block></datablocks>");
  // A non-fatal EXPECT is used since ASSERT macros need a function returning void. If no block was
  // parsed, at(0) then throws and the test still fails.
  EXPECT_EQ(layout.quickView.dataBlocks.size(), 1u);
  return layout.quickView.dataBlocks.at(0);
}

// Renders each item as kind(name,functionID) and a space, with "-" for a value that is not set. A
// custom action C with function 77 becomes "customAction(C,77) ", including the trailing space,
// which expected texts must repeat.
std::string layoutTestItems(const std::vector<MenuItem>& items) {
  std::string text;
  for (const auto& item : items) {
    text += std::string(caseName(item.type.kind())) + "(" + item.name.value_or("-") + "," +
            item.functionID.value_or("-") + ") ";
  }
  return text;
}

// Lists entries in order, "f:" for a field and "b:" for a button, each followed by its id, such as
// "f:A b:9 ". A missing list gives "absent" while an empty list gives "", so the two states cannot
// be confused.
std::string layoutTestFieldIDs(const DataBlock& block) {
  std::string text;
  if (!block.layoutFields) return "absent";
  for (const auto& entry : *block.layoutFields) text += (entry.layoutField() ? "f:" : "b:") + entry.id() + " ";
  return text;
}

// Covers menus and block lists directly under a view. Each row gives the fragment, the header
// items expected from it and the number of blocks.
TEST_F(LayoutTest, ViewMarkupCases) {
  struct Case {
    const char* name;
    std::string view;
    std::string headerItems;
    std::size_t blocks;
  };
  // A later header menu replaces an earlier one, whereas blocks from several datablocks elements
  // accumulate: 1 + 2 = 3, with the unknown element between them skipped. An item needs a name and
  // a recognised type; in the malformed row types 0 and 9 survive, while type 11 and the items
  // lacking a name or type are dropped without failing the parse.
  const std::vector<Case> cases = {
      {"empty header menu", R"(<menu position="header"/>)", "", 0},
      {"second header menu wins",
       R"(<menu position="header"><i name="A" type="1"/></menu><menu position="header"><i name="B" type="3"/></menu>)",
       "delete(B,-) ", 0},
      {"bottom menu of a view is ignored", R"(<menu position="bottom"><i name="A" type="1"/></menu>)", "", 0},
      {"menu without attributes ignored", R"(<menu><i name="A" type="1"/></menu>)", "", 0},
      {"malformed items skipped",
       R"(<menu position="header"><i name="A" type="11"/><i type="1"/><i name="N"/><i/><i name="C" type="0" functionid="77"/><i name="E" type="9"/></menu>)",
       "customAction(C,77) export(E,-) ", 0},
      {"several datablocks elements add up",
       R"(<datablocks><b layouttype="1"/></datablocks><unknown/><datablocks><b layouttype="-1"/><b layouttype="0"/></datablocks>)",
       "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layout = layoutTestQuick(c.view);
    // The header menu exists with its position set even when the markup has no usable menu; in
    // that case its action list is simply empty.
    EXPECT_EQ(layout.quickView.headerMenu.position, MenuPosition::header);
    EXPECT_EQ(layoutTestItems(layout.quickView.headerMenu.actions), c.headerItems);
    EXPECT_EQ(layout.quickView.dataBlocks.size(), c.blocks);
    // A parsed view gets no footer menu in these cases, not even from a menu at the bottom
    // position. The default layout's detail view does have one.
    EXPECT_FALSE(layout.quickView.footerMenu);
    EXPECT_FALSE(layout.isDefaultLayout);
  }
}

// Gives every attribute a distinct value, so that a mix-up between two similar link names shows up
// as a failed comparison.
TEST_F(LayoutTest, DataBlockAttributes) {
  const auto block = layoutTestBlock(
      R"(identifier="id1" baseidentifier="base1" displaytype="2" title="Orders" applinkname="app" viewlinkname="view" formlinkname="form" fieldname="field" viewid="v9" isheaderenabled="true" blocktype="2")");
  EXPECT_EQ(block.identifier, "id1");
  EXPECT_EQ(block.baseidentifier, "base1");
  EXPECT_EQ(block.displayType, DataBlock::DisplayType::card);
  EXPECT_EQ(block.layoutType, DataBlock::LayoutType::oml);
  EXPECT_EQ(block.blockType, DataBlock::BlockType::related);
  // The header flag is kept as the attribute's text, not converted to a boolean.
  EXPECT_EQ(block.isHeaderEnabled, "true");
  EXPECT_EQ(block.title, "Orders");
  EXPECT_EQ(block.appLinkName, "app");
  EXPECT_EQ(block.viewLinkName, "view");
  EXPECT_EQ(block.formLinkName, "form");
  // The attribute is called fieldname, but its value ends up in fieldLinkName.
  EXPECT_EQ(block.fieldLinkName, "field");
  EXPECT_EQ(block.viewID, "v9");
  EXPECT_TRUE(block.menuDict.empty());
  // A block parsed without fields holds an empty list, not a missing one.
  ASSERT_TRUE(block.layoutFields);
  EXPECT_TRUE(block.layoutFields->empty());
  EXPECT_FALSE(block.panel);

  // With the optional attributes left out, the form and field link names are unset, but the title
  // is an empty text. Display and block type fall back to automatic and normal.
  const auto bare = layoutTestBlock("");
  EXPECT_FALSE(bare.formLinkName);
  EXPECT_FALSE(bare.fieldLinkName);
  EXPECT_EQ(bare.title, "");
  EXPECT_EQ(bare.displayType, DataBlock::DisplayType::automatic);
  EXPECT_EQ(bare.blockType, DataBlock::BlockType::normal);
}

// Contrasts two ways of treating bad values: display and block types fall back to a default,
// whereas the layout type throws.
TEST_F(LayoutTest, DisplayBlockAndLayoutTypes) {
  struct Case {
    // This is a std::string, unlike the text in TypeCase, because it is joined to string literals
    // when the attributes are built.
    std::string text;
    DataBlock::DisplayType display;
    DataBlock::BlockType block;
  };
  // The same text goes into both attributes. For example, "2" means card for the display type and
  // related for the block type, while "3" and "x" are unknown to both and yield automatic and
  // normal.
  for (const auto& c : std::vector<Case>{{"1", DataBlock::DisplayType::plain, DataBlock::BlockType::normal},
                                         {"2", DataBlock::DisplayType::card, DataBlock::BlockType::related},
                                         {"3", DataBlock::DisplayType::automatic, DataBlock::BlockType::normal},
                                         {"x", DataBlock::DisplayType::automatic, DataBlock::BlockType::normal}}) {
    const auto block = layoutTestBlock("displaytype=\"" + c.text + "\" blocktype=\"" + c.text + "\"");
    EXPECT_EQ(block.displayType, c.display) << c.text;
    EXPECT_EQ(block.blockType, c.block) << c.text;
  }
  struct TypeCase {
    const char* text;
    std::optional<DataBlock::LayoutType> type;
  };
  // The whole text must be an integer, with an optional sign, and then the sign of the number
  // decides: below zero is default_, zero and above is oml. So "-25" is default_, but "-0" equals
  // zero and is oml. A lone "-", a fraction, a leading space and an empty text are all mismatches.
  for (const auto& c : std::vector<TypeCase>{{"-1", DataBlock::LayoutType::default_},
                                             {"-25", DataBlock::LayoutType::default_},
                                             {"0", DataBlock::LayoutType::oml},
                                             {"-0", DataBlock::LayoutType::oml},
                                             {"1", DataBlock::LayoutType::oml},
                                             {"+7", DataBlock::LayoutType::oml},
                                             {"word", std::nullopt},
                                             {"", std::nullopt},
                                             {"-", std::nullopt},
                                             {"1.5", std::nullopt},
                                             {" 1", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    if (c.type) {
      EXPECT_EQ(DataBlock::layoutTypeFrom(c.text), *c.type);
    } else {
      const auto error = testing::thrownError([&] { (void)DataBlock::layoutTypeFrom(c.text); });
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, Error(ParsingError::valueTypeMismatch("Layout Type Value Mismatch")));
    }
  }
}

// An error in one block is not confined to that block: parsing throws and no partial layout is
// returned.
TEST_F(LayoutTest, ABadDataBlockFailsTheWholeLayout) {
  const auto mismatch = Error(ParsingError::valueTypeMismatch("Layout Type Value Mismatch"));
  struct Case {
    const char* name;
    std::string markup;
    Error expected;
  };
  // The first row puts a valid block before the bad one to show that earlier success does not
  // help. A block with some attributes but no layout type reports a type mismatch, while one with
  // no attributes at all reports invalidValue, so the two need separate expectations. Both views
  // are required even if they are empty.
  const std::vector<Case> cases = {
      {"layouttype a word",
       R"(<l><quickview><datablocks><b layouttype="0"/><b layouttype="word"/></datablocks></quickview><detailview/></l>)",
       mismatch},
      {"no layouttype",
       R"(<l><quickview/><detailview><datablocks><b title="t"/></datablocks></detailview></l>)", mismatch},
      {"no attributes at all",
       R"(<l><quickview><datablocks><b/></datablocks></quickview><detailview/></l>)",
       Error(ParserGeneralError::invalidValue())},
      {"no quickview", R"(<l><detailview/></l>)", Error(ParsingError::valueNotFound("quickview"))},
      {"no detailview", R"(<l><quickview/></l>)", Error(ParsingError::valueNotFound("detailview"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = testing::thrownError([&] { (void)layoutTestParse(c.markup); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.expected);
  }
}

// Covers the menus of a data block, which are stored by position, with gesture elements stored in
// the same map under their own positions.
TEST_F(LayoutTest, DataBlockMenusAndGestures) {
  const auto block = layoutTestBlock("", R"(
    <menu position="header"><i name="H1" type="1"/></menu>
    <menu position="header"><i name="H2" type="2"/></menu>
    <menu position="bottom"><i name="B" type="4"/></menu>
    <menu position="footer"><i name="F" type="4"/></menu>
    <menu><i name="X" type="4"/></menu>
    <ontap/>
    <onlongpress><i name="L" type="12"/></onlongpress>
    <onleftswipe><i name="S" type="0" functionid="5"/></onleftswipe>
    <onrightswipe><i name="R" type="10"/></onrightswipe>)");
  // Nine elements leave six entries: the second header menu replaces the first, and the footer
  // menu and the menu without a position are dropped.
  ASSERT_EQ(block.menuDict.size(), 6u);
  // Each menu repeats the position it is filed under, and the two must agree.
  for (const auto& [position, menu] : block.menuDict) EXPECT_EQ(menu.position, position);
  EXPECT_EQ(layoutTestItems(block.menuDict.at(MenuPosition::header).actions), "edit(H2,-) ");
  EXPECT_EQ(layoutTestItems(block.menuDict.at(MenuPosition::bottom).actions), "duplicate(B,-) ");
  // An empty tap element still creates an entry, so a gesture declared without actions differs
  // from one that was not declared.
  EXPECT_TRUE(block.menuDict.at(MenuPosition::onTap).actions.empty());
  EXPECT_EQ(layoutTestItems(block.menuDict.at(MenuPosition::onLongPress).actions), "viewRecord(L,-) ");
  EXPECT_EQ(layoutTestItems(block.menuDict.at(MenuPosition::onLeftSwipe).actions), "customAction(S,5) ");
  EXPECT_EQ(layoutTestItems(block.menuDict.at(MenuPosition::onRightSwipe).actions), "print(R,-) ");
  EXPECT_FALSE(block.menuDict.contains(MenuPosition::footer));
}

// Covers the contents of oml elements: fields, buttons, or a panel that takes the place of both.
TEST_F(LayoutTest, OmlFieldsButtonsAndPanels) {
  struct Case {
    const char* name;
    std::string children;
    std::string fields;
    std::size_t fieldCount;
    bool panel;
  };
  // A button needs both actionid and action_name, and a field needs text; otherwise the entry is
  // skipped. In the second row only button 9 is left, so the entry list has one element while
  // fields(), which leaves buttons out, has none. Where a panel is present the fields beside it
  // are ignored, yet the list is empty and not absent. Fields from several oml elements are joined
  // in document order.
  const std::vector<Case> cases = {
      {"fields and a button missing action_name",
       R"(<oml><layoutfields><field>A</field><button actionid="1">Go</button><field>B</field></layoutfields></oml>)",
       "f:A f:B ", 2, false},
      {"buttons with both attributes, empty field skipped",
       R"(<oml><layoutfields><field></field><button actionid="9" action_name="run">Run</button><other>x</other><button action_name="n">N</button></layoutfields></oml>)",
       "b:9 ", 0, false},
      {"panel wins over layoutfields", R"(<oml><panel><pr/></panel><layoutfields><field>A</field></layoutfields></oml>)",
       "", 0, true},
      {"two oml elements add fields", R"(<oml><layoutfields><field>A</field></layoutfields></oml><oml><layoutfields><field>C</field></layoutfields></oml>)",
       "f:A f:C ", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = layoutTestBlock("", c.children);
    EXPECT_EQ(layoutTestFieldIDs(block), c.fields);
    EXPECT_EQ(block.fields().size(), c.fieldCount);
    EXPECT_EQ(block.panel.has_value(), c.panel);
  }
  const auto withButton = layoutTestBlock(
      "", R"(<oml><layoutfields><button actionid="9" action_name="run">Run</button></layoutfields></oml>)");
  const auto* button = withButton.layoutFields->at(0).layoutButton();
  ASSERT_TRUE(button);
  // The values are the button's text, its actionid and its action_name, in that order.
  EXPECT_EQ(*button, (LayoutButton{"Run", "9", "run"}));
  const auto withPanel = layoutTestBlock("", R"(<oml><panel id="p1"><pr/></panel></oml>)");
  // The panel keeps its own element as the root node, so its attributes stay readable next to its
  // children.
  EXPECT_EQ(withPanel.panel->node().attribute("id"), "p1");
  EXPECT_EQ(withPanel.panel->node().children().size(), 1u);
}

// Builds metadata with three columns of which "Second" is hidden, so default layouts are expected
// to list First and Third. The arguments add custom actions and the custom summary flag.
ReportMeta layoutTestMeta(std::vector<CustomAction> actions = {}, bool customSummary = false) {
  ReportMeta meta;
  meta.linkName = "All_Orders";
  meta.baseFormLinkName = "Order_Form";
  meta.hasCustomRecordSummary = customSummary;
  meta.customActions = std::move(actions);
  auto column = [](const char* name, bool hidden) {
    Column c(name, name, ColumnType::singleline, ColumnProperty::none(), true, true, ColumnAccessType::report);
    c.setHidden(hidden);
    return c;
  };
  meta.columns = {column("First", false), column("Second", true), column("Third", false)};
  return meta;
}

// Uses the same link name as the metadata, so an expected "All_Orders" does not tell which of the
// two it was taken from.
std::shared_ptr<const ReportInfo> layoutTestComponent(ComponentType type) {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders", type, std::nullopt,
                                            std::nullopt, false, std::nullopt);
}

// Default layout for a plain report on a tablet, without custom actions or a custom summary. Both
// views get one block that lists the visible columns.
TEST_F(LayoutTest, DefaultLayoutOnATablet) {
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::pad);
  const auto layout = Layout::defaultLayout(layoutTestMeta(), *layoutTestComponent(ComponentType::report));
  EXPECT_TRUE(layout.isDefaultLayout);
  // Built-in actions carry neither a name nor a function ID, hence "(-,-)" throughout.
  EXPECT_EQ(layoutTestItems(layout.quickView.headerMenu.actions),
            "add(-,-) bulkEdit(-,-) delete(-,-) duplicate(-,-) print(-,-) export(-,-) import(-,-) ");
  EXPECT_FALSE(layout.quickView.footerMenu);
  ASSERT_EQ(layout.quickView.dataBlocks.size(), 1u);
  const auto& quick = layout.quickView.dataBlocks[0];
  EXPECT_EQ(quick.identifier, "~q4:default~");
  EXPECT_EQ(quick.baseidentifier, "");
  EXPECT_EQ(quick.displayType, DataBlock::DisplayType::automatic);
  EXPECT_EQ(quick.layoutType, DataBlock::LayoutType::default_);
  EXPECT_EQ(quick.blockType, DataBlock::BlockType::normal);
  EXPECT_EQ(quick.isHeaderEnabled, "false");
  EXPECT_EQ(quick.title, "Quick View");
  EXPECT_EQ(quick.appLinkName, "");
  EXPECT_EQ(quick.viewLinkName, "All_Orders");
  EXPECT_EQ(quick.formLinkName, "Order_Form");
  EXPECT_FALSE(quick.fieldLinkName);
  // The view ID is the view's link name between tildes.
  EXPECT_EQ(quick.viewID, "~All_Orders~");
  EXPECT_EQ(layoutTestFieldIDs(quick), "f:First f:Third ");
  EXPECT_FALSE(quick.panel);
  // The quick view's block has a tap menu that opens the record; the detail block, checked further
  // down, has no menus.
  ASSERT_EQ(quick.menuDict.size(), 1u);
  EXPECT_EQ(layoutTestItems(quick.menuDict.at(MenuPosition::onTap).actions), "viewRecord(-,-) ");

  EXPECT_TRUE(layout.detailView.headerMenu.actions.empty());
  ASSERT_TRUE(layout.detailView.footerMenu);
  EXPECT_EQ(layout.detailView.footerMenu->position, MenuPosition::footer);
  EXPECT_EQ(layoutTestItems(layout.detailView.footerMenu->actions), "edit(-,-) delete(-,-) duplicate(-,-) print(-,-) ");
  const auto& detail = layout.detailView.dataBlocks.at(0);
  EXPECT_EQ(detail.title, "Detail View");
  EXPECT_EQ(detail.identifier, "~q4:default~");
  EXPECT_TRUE(detail.menuDict.empty());
  EXPECT_EQ(layoutTestFieldIDs(detail), "f:First f:Third ");
}

// Changes the idiom, component type, custom actions and summary flag together, so the expected
// values show their combined effect and not that of one setting.
TEST_F(LayoutTest, DefaultLayoutOnAPhoneWithActionsAndSummary) {
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
  // The last three flags decide placement here. The first of them puts an action in the quick
  // view's header (Approve, Both); either of the other two puts it in the detail view's footer
  // (Ship through the second, Both through the third). Neither has none set and appears in no
  // menu.
  std::vector<CustomAction> actions = {
      CustomAction("11", "Approve", "wf1", std::nullopt, std::nullopt, false, true, false, false),
      CustomAction("12", "Ship", "wf2", std::nullopt, std::nullopt, false, false, true, false),
      CustomAction("13", "Both", "wf3", std::nullopt, std::nullopt, false, true, false, true),
      CustomAction("14", "Neither", "wf4", std::nullopt, std::nullopt, false, false, false, false),
  };
  const auto layout = Layout::defaultLayout(layoutTestMeta(actions, true), *layoutTestComponent(ComponentType::summary));
  // Custom actions keep their given order and sit between duplicate and print, both here and in
  // the detail footer.
  EXPECT_EQ(layoutTestItems(layout.quickView.headerMenu.actions),
            "add(-,-) bulkEdit(-,-) delete(-,-) duplicate(-,-) customAction(Approve,11) customAction(Both,13) "
            "print(-,-) export(-,-) import(-,-) ");
  EXPECT_EQ(layoutTestItems(layout.detailView.headerMenu.actions), "add(-,-) ");
  EXPECT_EQ(layoutTestItems(layout.detailView.footerMenu->actions),
            "edit(-,-) delete(-,-) duplicate(-,-) customAction(Ship,12) customAction(Both,13) print(-,-) "
            "exportPdf(-,-) ");
  const auto& quick = layout.quickView.dataBlocks.at(0);
  // A default block that shows the card panel has no field list at all, unlike a parsed block with
  // a panel, whose list is empty.
  EXPECT_FALSE(quick.layoutFields);
  ASSERT_TRUE(quick.panel);
  EXPECT_EQ(*quick.panel, OMLKit::PagePanel(OMLKit::XMLNode::node(Layout::defaultCardPanelMarkup())));
  EXPECT_EQ(quick.panel->node().name(), "panel");
  // The card panel is used for the quick view alone; the detail view still lists the visible
  // columns.
  EXPECT_EQ(layoutTestFieldIDs(layout.detailView.dataBlocks.at(0)), "f:First f:Third ");
  EXPECT_FALSE(layout.detailView.dataBlocks.at(0).panel);
}

// Pins the built-in card markup by its length, line breaks and a few excerpts, then parses it to
// check the nesting. Any edit to that text, even to whitespace, must be matched here.
TEST_F(LayoutTest, DefaultCardPanelMarkupIsTheFixedText) {
  const auto markup = Layout::defaultCardPanelMarkup();
  EXPECT_EQ(markup.size(), 537u);
  // Fifteen line breaks with none at the end make sixteen lines.
  EXPECT_EQ(std::count(markup.begin(), markup.end(), '\n'), 15);
  EXPECT_NE(markup.back(), '\n');
  EXPECT_EQ(markup.substr(0, 30), "<panel>\n<pr id=\"pr1\" width=\"fi");
  EXPECT_NE(markup.find("<text color=\"#505050\" id=\"txt11\" marginBottom=\"13px\" marginTop=\"6px\" numOfLines=\"1\" "
                        "size=\"1\" textAlign=\"left\" value=\"${-secondary-title-}\"/>"),
            std::string_view::npos);
  const auto node = OMLKit::XMLNode::node(markup);
  ASSERT_EQ(node.children().size(), 1u);
  const auto& outer = node.children()[0];
  EXPECT_EQ(outer.attribute("id"), "pr1");
  ASSERT_EQ(outer.children().size(), 1u);
  EXPECT_EQ(outer.children()[0].children().size(), 2u);
  // Follows the first child at each level down to the text element that holds the primary title
  // placeholder.
  EXPECT_EQ(outer.children()[0].children()[0].children()[0].children()[0].attribute("value"), "${-primary-title-}");
}

// The block identifier sent is baseidentifier; identifier is set to a different value to prove
// that it is not used.
TEST_F(LayoutTest, RelatedBlockParameter) {
  DataBlock block;
  block.identifier = "other";
  block.baseidentifier = "b7";
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
  EXPECT_EQ(block.datablockParamInfo("42"), R"({"relatedrecordid":"42","blockidentifier":"b7","devicetype":2})");
  // Phone is sent as device type 2, and each of the other idioms tested as 3.
  for (auto idiom : {UserInterfaceIdiom::pad, UserInterfaceIdiom::desktop, UserInterfaceIdiom::unspecified}) {
    DeviceInfo::setUserInterfaceIdiom(idiom);
    EXPECT_EQ(block.datablockParamInfo("42"), R"({"relatedrecordid":"42","blockidentifier":"b7","devicetype":3})");
  }
  // Quotes and backslashes must be escaped. The result is parsed back, so the check is on the
  // values received and not on one way of escaping. The device type is still 3 because the loop
  // left the idiom at unspecified.
  block.baseidentifier = "b\"7";
  const auto text = block.datablockParamInfo("4\\2\"");
  const auto parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed["relatedrecordid"], "4\\2\"");
  EXPECT_EQ(parsed["blockidentifier"], "b\"7");
  EXPECT_EQ(parsed["devicetype"], 3);
}

}  // namespace
}  // namespace omcore
