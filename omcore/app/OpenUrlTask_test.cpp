/*
 * Checks the value types behind a classified open-URL target: how link words turn into enum cases,
 * and which payload a target carries. Conversions from words run through tables that pair an input
 * with its expected case, and failure messages print the input so that the failing row can be
 * found. The `component` helper builds one fully filled `ComponentInfo`, which the field test
 * reads back and the `OpenUrlType` test wraps in larger payloads. The tests share no mutable state
 * and can run in any order.
 */
#include "omcore/app/OpenUrlTask.h"

#include <gtest/gtest.h>

#include <vector>

namespace omcore {
namespace {

using WindowCase = WindowType::Case;

// Matching ignores letter case but nothing else. Two inner spaces, a leading space or a missing
// space each turn "same window" into an unknown word, which falls back to `newWindow`. The last
// row holds bytes that are not valid UTF-8 and must take the same fallback rather than fail.
TEST(WindowType, WordsAreLowerCasedAndComparedWhole) {
  struct Case {
    const char* word;
    WindowCase expected;
  };
  const std::vector<Case> cases = {
      {"same window", WindowCase::sameWindow},   {"SAME WINDOW", WindowCase::sameWindow},
      {"Same Window", WindowCase::sameWindow},   {"sAmE wInDoW", WindowCase::sameWindow},
      {"new window", WindowCase::newWindow},     {"parent window", WindowCase::parentWindow},
      {"Parent Window", WindowCase::parentWindow}, {"popup window", WindowCase::popupWindow},
      {"POPUP WINDOW", WindowCase::popupWindow}, {"same  window", WindowCase::newWindow},
      {" same window", WindowCase::newWindow},   {"samewindow", WindowCase::newWindow},
      {"", WindowCase::newWindow},               {"window", WindowCase::newWindow},
      {"\xff\xfe", WindowCase::newWindow},
  };
  for (const auto& c : cases) {
    // A frame name is passed for each row although no row is an iframe; without it, the check
    // below that the name is dropped would pass trivially.
    WindowType type(c.word, std::string("frame1"));
    EXPECT_EQ(type.kind(), c.expected) << '"' << c.word << '"';
    EXPECT_EQ(type.iframeName(), std::nullopt) << "only an iframe keeps a name: " << c.word;
  }
}

// The third argument is a component name that must not leak into the result: the iframe name stays
// "details". A missing name is still a valid iframe, and `rawValue` gives "iframe" with or without
// one.
TEST(WindowType, IframeTakesItsNameFromTheArgument) {
  WindowType named("IFrame", std::string("details"), std::string("ignored"));
  EXPECT_EQ(named.kind(), WindowCase::iframe);
  EXPECT_EQ(named.iframeName(), "details");
  EXPECT_EQ(named.rawValue(), "iframe");

  WindowType unnamed("IFRAME", std::nullopt);
  EXPECT_EQ(unnamed.kind(), WindowCase::iframe);
  EXPECT_EQ(unnamed.iframeName(), std::nullopt);
  EXPECT_EQ(unnamed.rawValue(), "iframe");
}

TEST(WindowType, RawValueRoundTripsThroughTheWord) {
  // The name "x" is not part of the word, so the iframe comes back unnamed; that is why only the
  // kinds are compared.
  for (const WindowType& type : {WindowType::sameWindow(), WindowType::newWindow(), WindowType::parentWindow(),
                                 WindowType::popupWindow(), WindowType::iframe(std::string("x"))}) {
    WindowType back(type.rawValue(), std::nullopt);
    EXPECT_EQ(back.kind(), type.kind()) << type.rawValue();
  }
  // The round trip alone would still pass if both directions changed a word in the same way, so
  // the literal words are pinned here as well.
  EXPECT_EQ(WindowType::sameWindow().rawValue(), "same window");
  EXPECT_EQ(WindowType::newWindow().rawValue(), "new window");
  EXPECT_EQ(WindowType::parentWindow().rawValue(), "parent window");
  EXPECT_EQ(WindowType::popupWindow().rawValue(), "popup window");
}

// Each word is tried with `isParent` false and then true. The two dialog words have equal columns
// because the flag does not affect them, while "close" and "closeall" share one result in each
// column.
TEST(ScriptType, WordsWithAndWithoutParent) {
  struct Case {
    const char* word;
    ScriptType child;
    ScriptType parent;
  };
  const std::vector<Case> cases = {
      {"refresh", ScriptType::refreshPage, ScriptType::parentRefresh},
      {"Reload", ScriptType::refreshPage, ScriptType::parentRefresh},
      {"back", ScriptType::goBack, ScriptType::parentBack},
      {"close", ScriptType::close, ScriptType::parentClose},
      {"CloseAll", ScriptType::close, ScriptType::parentClose},
      {"dialogclose", ScriptType::dialogClose, ScriptType::dialogClose},
      {"DialogCloseAll", ScriptType::dialogCloseAll, ScriptType::dialogCloseAll},
      // Lower-casing follows Unicode: the Kelvin sign becomes an ASCII "k".
      {"BAC\xE2\x84\xAA", ScriptType::goBack, ScriptType::parentBack},
      {"goback", ScriptType::unknown, ScriptType::unknown},
      {"close all", ScriptType::unknown, ScriptType::unknown},
      {"", ScriptType::unknown, ScriptType::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scriptTypeFromScriptString(c.word, false), c.child) << c.word;
    EXPECT_EQ(scriptTypeFromScriptString(c.word, true), c.parent) << c.word << " (parent)";
  }
}

// Runs both action classes over the same words, since they follow the same rule. "pdf " with its
// trailing space is `print`, so words are not trimmed. "default" is `print` too: `default_` can be
// reached only through its factory, not from a word.
TEST(PrintActions, PdfCarriesTheNameAndEveryOtherWordIsPrint) {
  struct Case {
    const char* word;
    bool pdf;
  };
  const std::vector<Case> cases = {{"pdf", true},   {"PDF", true},       {"Pdf", true},  {"print", false},
                                   {"PRINT", false}, {"download", false}, {"", false},    {"pdf ", false},
                                   {"default", false}};
  for (const auto& c : cases) {
    ComponentPrintOrPDFInfo::ComponentUrlAction component(c.word, std::string("report.pdf"));
    RecordPrintOrPDFInfo::RecordUrlAction record(c.word, std::string("record.pdf"));
    using CC = ComponentPrintOrPDFInfo::ComponentUrlAction::Case;
    using RC = RecordPrintOrPDFInfo::RecordUrlAction::Case;
    EXPECT_EQ(component.kind(), c.pdf ? CC::pdf : CC::print) << c.word;
    EXPECT_EQ(record.kind(), c.pdf ? RC::pdf : RC::print) << c.word;
    // A name is supplied for each row, so the empty result for `print` shows that the constructor
    // discards it.
    EXPECT_EQ(component.fileName(), c.pdf ? std::optional<std::string>("report.pdf") : std::nullopt) << c.word;
    EXPECT_EQ(record.fileName(), c.pdf ? std::optional<std::string>("record.pdf") : std::nullopt) << c.word;
  }
  ComponentPrintOrPDFInfo::ComponentUrlAction unnamed("PDF", std::nullopt);
  EXPECT_EQ(unnamed.kind(), ComponentPrintOrPDFInfo::ComponentUrlAction::Case::pdf);
  EXPECT_EQ(unnamed.fileName(), std::nullopt);
}

// The path word and the component kind are independent mappings. A predicted report has the word
// "view" but the kind `unknown`, whereas an approval has no word but a definite kind.
TEST(PredictedComponentType, WordsAndKinds) {
  using P = ComponentInfo::PredictedComponentType;
  struct Case {
    P predicted;
    std::optional<std::string> word;
    ComponentType kind;
  };
  const std::vector<Case> cases = {
      {P::form, "form", ComponentType::form},
      {P::report, "view", ComponentType::unknown},
      {P::page, "page", ComponentType::page},
      {P::approval, std::nullopt, ComponentType::approvalPending},
      {P::empty, std::nullopt, ComponentType::unknown},
      {P::unknown, std::nullopt, ComponentType::unknown},
  };
  // A scoped enumeration has no stream output of its own, hence the cast to int in the messages: a
  // failure on the report row prints 1.
  for (const auto& c : cases) {
    EXPECT_EQ(value(c.predicted), c.word) << static_cast<int>(c.predicted);
    EXPECT_EQ(componentType(c.predicted), c.kind) << static_cast<int>(c.predicted);
  }
}

// Fills each optional field, so a constructor that lost one would be noticed. Only the application
// and owner vary, which lets a caller tell this component's application from an enclosing one.
ComponentInfo component(const std::string& app, const std::string& owner) {
  return ComponentInfo(app, owner, "orders", std::string("a=1"), RecordInfo("42", "all_orders"),
                       NextUrlInfo("#Form:next", WindowType::sameWindow()), ComponentInfo::Type::component(),
                       ComponentInfo::PredictedComponentType::form, true, 120.5,
                       EnvironmentInfo{Environment::stage, "demo"}, std::string("div1"));
}

TEST(ComponentInfo, TheFirstTwoArgumentsBecomeTheApplicationAndTheRestIsKept) {
  ComponentInfo info = component("sales", "acme");
  EXPECT_EQ(info.applicationInfo.applicationLinkName, "sales");
  EXPECT_EQ(info.applicationInfo.applicationOwnerName, "acme");
  EXPECT_EQ(info.componentLinkName, "orders");
  EXPECT_EQ(info.queryString, "a=1");
  // ASSERT rather than EXPECT: the test must stop here when the optional is empty, because the
  // following lines dereference it.
  ASSERT_TRUE(info.recordEditInfo);
  EXPECT_EQ(info.recordEditInfo->recordID, "42");
  EXPECT_EQ(info.recordEditInfo->viewLinkName, "all_orders");
  ASSERT_TRUE(info.nextUrlInfo);
  EXPECT_EQ(info.nextUrlInfo->nextUrlString, "#Form:next");
  EXPECT_EQ(info.nextUrlInfo->windowType.kind(), WindowCase::sameWindow);
  EXPECT_EQ(info.type.kind(), ComponentInfo::Type::Case::component);
  EXPECT_TRUE(info.isToRetainQuery);
  // 120.5 has an exact binary representation, so comparing doubles for equality is reliable here.
  EXPECT_EQ(info.inlineComponentHeight, 120.5);
  // The outer parentheses keep the preprocessor from splitting the braced initialiser at its comma
  // into two macro arguments.
  EXPECT_EQ(info.environmentInfo, (EnvironmentInfo{Environment::stage, "demo"}));
  EXPECT_EQ(info.name, "div1");

  auto summary = ComponentInfo::Type::summaryAction(RecordPrintOrPDFInfo::RecordUrlAction::pdf("r.pdf"));
  EXPECT_EQ(summary.kind(), ComponentInfo::Type::Case::summaryAction);
  ASSERT_TRUE(summary.summaryActionValue());
  EXPECT_EQ(summary.summaryActionValue()->fileName(), "r.pdf");
  EXPECT_FALSE(ComponentInfo::Type::recordEdit().summaryActionValue());
}

// Two application names show which one `applicationInfo()` picks. The `recordEditUrl` row carries
// both, "outerApp" in the payload and "innerApp" in the form's component, and must return the
// outer one. The component rows hold just the inner name. A new case needs a row here.
TEST(OpenUrlType, ApplicationInfoOfEveryCase) {
  const ApplicationInfo outer("outerApp", "outerOwner");
  const RecordInfo record("7", "view1");
  using C = OpenUrlType::Case;
  struct Case {
    OpenUrlType type;
    C kind;
    const char* app;
  };
  const std::vector<Case> cases = {
      {OpenUrlType::unknown(outer), C::unknown, "outerApp"},
      {OpenUrlType::applicationUrl(outer), C::applicationUrl, "outerApp"},
      {OpenUrlType::componentUrl(component("innerApp", "innerOwner")), C::componentUrl, "innerApp"},
      {OpenUrlType::summaryUrl(RecordSummaryInfo(outer, record, std::nullopt)), C::summaryUrl, "outerApp"},
      {OpenUrlType::recordEditUrl(RecordEditInfo(outer, component("innerApp", "innerOwner"), record)),
       C::recordEditUrl, "outerApp"},
      {OpenUrlType::componentPrintOrPDFUrl(ComponentPrintOrPDFInfo(
           component("innerApp", "innerOwner"), ComponentPrintOrPDFInfo::ComponentUrlAction::default_())),
       C::componentPrintOrPDFUrl, "innerApp"},
      {OpenUrlType::recordPrintOrPDFUrl(
           RecordPrintOrPDFInfo(outer, record, RecordPrintOrPDFInfo::RecordUrlAction::print(), std::string("q"))),
       C::recordPrintOrPDFUrl, "outerApp"},
      {OpenUrlType::fileUploadUrl(FileUrlInfo(outer, "https://x/file")), C::fileUploadUrl, "outerApp"},
      {OpenUrlType::fileDownloadUrl(FileUrlInfo(outer, "https://x/download")), C::fileDownloadUrl, "outerApp"},
      {OpenUrlType::scriptUrl(ScriptInfo(outer, ScriptType::goBack)), C::scriptUrl, "outerApp"},
  };
  for (const auto& c : cases) {
    // `kind()` is the index of the active variant alternative, so this also guards the order of
    // `Payload` against the order of `Case`: `scriptUrl` is the tenth enumerator and must sit at
    // index 9.
    EXPECT_EQ(c.type.kind(), c.kind);
    EXPECT_EQ(c.type.applicationInfo().applicationLinkName, c.app) << static_cast<int>(c.kind);
  }
}

// Upload and download both hold a `FileUrlInfo`, so the type alone cannot tell them apart; the
// variant index does, 7 for upload and 8 for download. Access by type would not even compile for a
// repeated alternative, which is why `getIf` takes a case. `unknown` and `applicationUrl` share
// `ApplicationInfo` in the same way.
TEST(OpenUrlType, SameTypedPayloadsKeepTheirCase) {
  const FileUrlInfo file(ApplicationInfo("a", "o"), "https://host/f");
  auto upload = OpenUrlType::fileUploadUrl(file);
  auto download = OpenUrlType::fileDownloadUrl(file);
  EXPECT_EQ(upload.kind(), OpenUrlType::Case::fileUploadUrl);
  EXPECT_EQ(download.kind(), OpenUrlType::Case::fileDownloadUrl);
  EXPECT_NE(upload.getIf<OpenUrlType::Case::fileUploadUrl>(), nullptr);
  EXPECT_EQ(upload.getIf<OpenUrlType::Case::fileDownloadUrl>(), nullptr);
  ASSERT_NE(download.getIf<OpenUrlType::Case::fileDownloadUrl>(), nullptr);
  EXPECT_EQ(download.getIf<OpenUrlType::Case::fileDownloadUrl>()->fileUrlString, "https://host/f");

  auto unknown = OpenUrlType::unknown(ApplicationInfo("a", "o"));
  EXPECT_EQ(unknown.getIf<OpenUrlType::Case::applicationUrl>(), nullptr);
  EXPECT_NE(unknown.getIf<OpenUrlType::Case::unknown>(), nullptr);

  // Copying must keep the active index along with the value, or the copy could turn into the other
  // file case.
  OpenUrlType copy = download;
  EXPECT_EQ(copy.kind(), OpenUrlType::Case::fileDownloadUrl);
}

// The encoded query is the fourth argument but the second field. Both queries have the same type,
// so a mix-up would compile; the different spellings "a=b c" and "a=b%20c" expose it. The next
// task stays empty because the constructor of `OpenUrlTask` is private and open only to the
// parser.
TEST(ComponentOpenUrlInfo, ArgumentsLandInTheirFields) {
  ComponentOpenUrlInfo info(std::string("a=b c"), RecordInfo("9", "v"), std::nullopt, std::string("a=b%20c"), true);
  EXPECT_EQ(info.queryString, "a=b c");
  EXPECT_EQ(info.encodedQueryString, "a=b%20c");
  ASSERT_TRUE(info.recordInfo);
  EXPECT_EQ(info.recordInfo->recordID, "9");
  EXPECT_FALSE(info.nextUrlTask);
  EXPECT_TRUE(info.isToRetainQuery);
}

TEST(ScriptInfo, FieldsCanBeChanged) {
  ScriptInfo info(ApplicationInfo("a", "o"), ScriptType::close);
  info.scriptType = ScriptType::parentBack;
  info.applicationInfo = ApplicationInfo("b", "p");
  EXPECT_EQ(info.scriptType, ScriptType::parentBack);
  EXPECT_EQ(info.applicationInfo.applicationOwnerName, "p");
}

}  // namespace
}  // namespace omcore
