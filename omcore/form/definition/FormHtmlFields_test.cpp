/*
 * Tests how Form::parsingHtmlFields rewrites the HTML of notes and rich-text fields into a new
 * form. The tests build small forms with the helpers below, wait for the promise and compare the
 * rewritten HTML as well as what must stay: field order, index, previous values and the storage of
 * untouched fields. The last two tests look for script left in rich text, first in the rewritten
 * values and then in fixed samples that prove the script check itself.
 */
#include "omcore/form/model/Form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/page/html/HtmlSanitizer.h"
#include "testing/Await.h"
#include "testing/ScriptFreeHtml.h"
#include "testing/ScriptVectors.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

Field htmlFieldsNotes(const std::string& linkName, const std::string& html, const std::string& previous = "") {
  NotesField field(FieldBase{.fieldType = FieldType::notes, .linkName = linkName, .displayName = "Notes " + linkName});
  field.htmlText = html;
  // Set directly so that a test can see the rewrite leave the previous value of a notes field
  // alone.
  field.previousValue = previous;
  return field;
}

// A rich-text field whose value holds `value`; with `keepCurrent`, its current value is `current`
// and the next assignment takes its previous value from there.
Field htmlFieldsRichText(const std::string& linkName, const std::string& value, const std::string& current = "",
                         bool keepCurrent = false) {
  RichTextField field(FieldBase{.fieldType = FieldType::richText, .linkName = linkName});
  if (keepCurrent) {
    field.fieldValue.setValue(current);
    // With the flag off, the next assignment leaves the current value in place. That assignment
    // turns the flag on again, so it has to be switched off a second time for the rewrite under
    // test.
    field.fieldValue.setShouldSetPreviousValue(false);
    field.fieldValue.setValue(value);
    field.fieldValue.setShouldSetPreviousValue(false);
  } else if (!value.empty()) {
    // An empty `value` is not assigned at all, so the field stays as it was built.
    field.fieldValue.setValue(value);
  }
  return field;
}

Field htmlFieldsEmail(const std::string& linkName) {
  EmailField field(FieldBase{.fieldType = FieldType::email, .linkName = linkName});
  // The value looks like HTML on purpose: fields are picked by their type, so this one must come
  // through unchanged.
  field.fieldValue.setValue("<b>not html</b>");
  return field;
}

// The named field must exist and be a notes field, since neither step is checked. Use the
// reference only while `form` is alive.
const std::string& htmlFieldsNotesText(const Form& form, const std::string& linkName) {
  return form.getField(linkName)->typeCast<NotesField>()->htmlText;
}
const TextFieldValue& htmlFieldsRichValue(const Form& form, const std::string& linkName) {
  return form.getField(linkName)->typeCast<RichTextField>()->fieldValue;
}

const std::string kHtmlFieldsAnchor = "<a href='https://x.test/p' target='_top'>t</a>";
// The address moves into the `onclick` call, `href` becomes the fixed text `link`, and the target
// `_top` is passed on as 'same window'.
const std::string kHtmlFieldsAnchorRewritten =
    "<a onclick=\"iframeWithWindowOnClick('https://x.test/p' , 'same window')\" href=\"link\" target=\"_top\">t</a>";

TEST(FormHtmlFields, NothingToRewriteIsAnAlreadyFulfilledPromise) {
  // Three ways to have nothing to do: no HTML field, a rich-text field that is empty, and no
  // fields at all.
  const std::vector<Form> forms = {
      Form("acme", "crm", "Lead", {htmlFieldsEmail("Email")}),
      Form("acme", "crm", "Lead", {htmlFieldsEmail("Email"), htmlFieldsRichText("Rich", "")}),
      Form(),
  };
  for (const Form& form : forms) {
    const Promise<Form> promise = form.parsingHtmlFields();
    // Tested without waiting, because the promise must already be settled when the call returns.
    ASSERT_TRUE(promise.isFulfilled());
    const Form result = *promise.value();
    EXPECT_EQ(result.getUniqueID(), form.getUniqueID());
    ASSERT_EQ(result.fields().size(), form.fields().size());
    // Shared storage is a stronger check than equal content: the fields were not even copied for
    // editing.
    for (std::size_t i = 0; i < form.fields().size(); ++i) EXPECT_TRUE(result.fields()[i].sharesStorageWith(form.fields()[i]));
  }
}

TEST(FormHtmlFields, NotesKeepTheirScriptsAndEverythingButTheirHtml) {
  const std::string notes = "<p>n</p><script>var shown = 1;</script>" + kHtmlFieldsAnchor;
  const Form form("acme", "crm", "Lead", {htmlFieldsNotes("Intro", notes, "before"), htmlFieldsNotes("Empty", "")});
  const Form result = testing::await(form.parsingHtmlFields());
  EXPECT_EQ(htmlFieldsNotesText(result, "Intro"), "<p>n</p><script>var shown = 1;</script>" + kHtmlFieldsAnchorRewritten);
  // An empty notes field is still sent through the pipeline, unlike an empty rich-text field, and
  // has to come back empty.
  EXPECT_EQ(htmlFieldsNotesText(result, "Empty"), "");
  const auto* intro = result.getField("Intro")->typeCast<NotesField>();
  EXPECT_EQ(intro->previousValue, "before");
  EXPECT_EQ(intro->fieldBase, form.getField("Intro")->fieldBase());
  // The form it was called on is unchanged.
  EXPECT_EQ(htmlFieldsNotesText(form, "Intro"), notes);
}

TEST(FormHtmlFields, RichTextIsSanitisedThenRewrittenThroughTheValueSetter) {
  // Script sits in three places here: an event attribute, a script element and an image's error
  // handler. The anchor at the end has no script and must be rewritten.
  const std::string typed = "<p onclick='steal()'>x</p><script>steal()</script><img src=x onerror=steal()>" + kHtmlFieldsAnchor;
  // The anchor's `onclick` is in the result while the paragraph's is gone, which fixes the order:
  // sanitising comes first and the rewriting adds its own call afterwards. The other way round,
  // the sanitiser would meet the added `onclick` too.
  const std::string rewritten = "<p>x</p><img src=\"x\">" +
                                std::string("<a onclick=\"iframeWithWindowOnClick('https://x.test/p' , 'same window')\" "
                                            "href=\"link\" target=\"_top\">t</a>");
  struct RichCase {
    Field field;
    // The previous and current values expected after the rewrite has assigned the new text.
    std::string previous;
    std::string current;
  };
  const std::vector<RichCase> cases = {
      // The next assignment takes the previous value from the current one, which stays.
      {htmlFieldsRichText("Rich", typed, "A", true), "A", "A"},
      // It takes the old value, and the current value follows the new one.
      {htmlFieldsRichText("Rich", typed), typed, rewritten},
  };
  for (const auto& c : cases) {
    const Form form("acme", "crm", "Lead", {c.field});
    const Form result = testing::await(form.parsingHtmlFields());
    const TextFieldValue& value = htmlFieldsRichValue(result, "Rich");
    EXPECT_EQ(value.value(), rewritten);
    EXPECT_EQ(value.previousValue(), c.previous);
    EXPECT_EQ(value.currentValue(), c.current);
    // The flag is on in both cases, including the one that started with it off, so the rewrite
    // used it up like any other assignment.
    EXPECT_TRUE(value.shouldSetPreviousValue());
    EXPECT_EQ(result.getField("Rich")->fieldBase(), form.getField("Rich")->fieldBase());
  }
}

TEST(FormHtmlFields, OnlyTopLevelFieldsInTheirOrder) {
  SubFormField subForm(FieldBase{.fieldType = FieldType::subForm, .linkName = "Lines"});
  // The same anchor as in the top-level field `First`, so the two results show that only the top
  // level is rewritten.
  subForm.fields.push_back(htmlFieldsNotes("RowNotes", kHtmlFieldsAnchor));
  const Form form("acme", "crm", "Lead",
                  {htmlFieldsEmail("Email"), htmlFieldsNotes("First", kHtmlFieldsAnchor), subForm,
                   htmlFieldsRichText("Rich", "<b>r</b>"), htmlFieldsRichText("Blank", ""), htmlFieldsNotes("Last", "<i>l</i>")});
  const Form result = testing::await(form.parsingHtmlFields());
  std::vector<std::string> order;
  for (const Field& field : result.fields()) order.push_back(field->linkName());
  EXPECT_EQ(order, (std::vector<std::string>{"Email", "First", "Lines", "Rich", "Blank", "Last"}));
  // Rewritten fields replace the old ones at their positions, so the index built for the original
  // form still fits.
  EXPECT_EQ(result.fieldsIndex(), form.fieldsIndex());
  EXPECT_EQ(result.getUniqueID(), form.getUniqueID());
  EXPECT_EQ(htmlFieldsNotesText(result, "First"), kHtmlFieldsAnchorRewritten);
  EXPECT_EQ(htmlFieldsNotesText(result, "Last"), "<i>l</i>");
  EXPECT_EQ(htmlFieldsRichValue(result, "Rich").value(), "<b>r</b>");
  // Untouched: the other kinds, the empty rich text, the notes in the subform's rows.
  EXPECT_TRUE(result.fields()[0].sharesStorageWith(form.fields()[0]));
  EXPECT_TRUE(result.fields()[2].sharesStorageWith(form.fields()[2]));
  EXPECT_TRUE(result.fields()[4].sharesStorageWith(form.fields()[4]));
  EXPECT_EQ(result.getFieldInSubForm("Lines", "RowNotes")->typeCast<NotesField>()->htmlText, kHtmlFieldsAnchor);
}

TEST(FormHtmlFields, ARewrittenFieldGoesWhereTheIndexPointsItsLinkName) {
  // A link name given twice: the index points at the later field, so both rewrites land there in
  // form order and the earlier field keeps its HTML.
  const Form form("acme", "crm", "Lead", {htmlFieldsNotes("Twice", kHtmlFieldsAnchor), htmlFieldsNotes("Twice", "<i>second</i>"),
                                          htmlFieldsNotes("Other", kHtmlFieldsAnchor)});
  const Form result = testing::await(form.parsingHtmlFields());
  EXPECT_EQ(result.fields()[0].typeCast<NotesField>()->htmlText, kHtmlFieldsAnchor);
  // Position 1 first receives the rewritten anchor that came from position 0 and is then
  // overwritten by its own HTML. Merging in another order would leave the anchor here.
  EXPECT_EQ(result.fields()[1].typeCast<NotesField>()->htmlText, "<i>second</i>");
  EXPECT_EQ(result.fields()[2].typeCast<NotesField>()->htmlText, kHtmlFieldsAnchorRewritten);
}

// What a form keeps of a rich-text value is shown in a web view with script bridges: none of the
// well-known ways of getting script into HTML may survive the sanitiser and the passes after it.
class FormHtmlFieldsScript : public ::testing::Test {
 protected:
  // The shared manager is process-wide state, so it is set for each test of this fixture and
  // cleared after it.
  void SetUp() override { SDKManager::setShared(std::make_shared<SDKManager>(host)); }
  void TearDown() override { SDKManager::setShared(nullptr); }
  // Created with the fixture object and therefore ready before SetUp passes it to the manager.
  std::shared_ptr<testing::TestFrameworkDelegate> host = std::make_shared<testing::TestFrameworkDelegate>();
};

// Puts each finding on a line of its own. An empty list gives an empty text, which the check of
// the inert samples compares against.
std::string htmlFieldsJoined(const std::vector<std::string>& findings) {
  std::string text;
  for (const std::string& finding : findings) text += "\n  " + finding;
  return text;
}

TEST_F(FormHtmlFieldsScript, WellKnownScriptVectorsKeepNoScript) {
  const auto& vectors = testing::wellKnownScriptVectors();
  std::vector<Field> fields;
  // Each vector gets its own field, named after its position (`V0`, `V1` and so on), so a value
  // that fails can be traced back to its vector.
  for (std::size_t i = 0; i < vectors.size(); ++i) fields.push_back(htmlFieldsRichText("V" + std::to_string(i), vectors[i]));
  const Form form("acme", "crm", "Lead", fields);
  const Form result = testing::await(form.parsingHtmlFields());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const std::string kept = htmlFieldsRichValue(result, "V" + std::to_string(i)).value();
    const auto findings = testing::scriptFindings(kept);
    EXPECT_TRUE(findings.empty()) << vectors[i] << "\nkept: " << kept << htmlFieldsJoined(findings);
    // The sanitiser alone already stops each of them.
    const auto sanitised = testing::scriptFindings(HtmlSanitizer::sanitize(vectors[i]));
    EXPECT_TRUE(sanitised.empty()) << vectors[i] << htmlFieldsJoined(sanitised);
  }
}

TEST(FormHtmlFieldsScriptCheck, TheCheckFindsWhatRunsAndPassesThePipelinesOwnCalls) {
  // The check itself: each of these must be found, or a kept value could pass for script-free.
  const std::vector<std::string> live = {
      "<script>x()</script>",
      "<img src=x onerror=x()>",
      "<a href='javascript:x()'>t</a>",
      "<a href=' JAVA&#9;SCRIPT:x()'>t</a>",
      "<a href='data:text/html,x'>t</a>",
      "<p style='width:expression(x())'>t</p>",
      "<p style='x:exp/**/ression(x())'>t</p>",
      "<iframe src='https://x.test'></iframe>",
      "<a onclick=\"iframeWithWindowOnClick('https://x.test' , 'new window');x()\" href='link'>t</a>",
      "<a onclick=\"iframeWithWindowOnClick('https://x.test' , 'new window')\" onfocus='x()' href='link'>t</a>",
      "<a onclick=\"iframeWithWindowOnClick('javascript:x()' , 'new window')\" href='link'>t</a>",
      "<a onclick=\"divComponentOnClick('a'+x()+'')\">t</a>",
      "<svg><a xlink:href='javascript:x()'>t</a></svg>",
      "<template><img src=x onerror=x()></template>",
  };
  // Several samples hide the script: a mixed-case scheme split by an encoded tab, a style word
  // split by a comment, and a second statement after a call that is accepted by itself.
  for (const std::string& html : live) EXPECT_FALSE(testing::scriptFindings(html).empty()) << html;
  // The opposite risk: the calls that the pipeline writes itself, a phone link, an inline image
  // and a script address in a mere title must give no finding, or good output would be reported.
  // In the second sample the escaped quote stays inside the argument and does not end it.
  const std::vector<std::string> inert = {
      "<p style='color:red'>plain <b>text</b></p>",
      "<a onclick=\"iframeWithWindowOnClick('https://x.test/?a=\\'b' , 'new window')\" href='link'>t</a>",
      "<a onclick=\"divComponentOnClick('https://platform.test/o&amp;&amp;a&amp;&amp;f&amp;&amp;')\">f</a>",
      "<a href='tel:+49'>t</a><img src='data:image/png;base64,AAAA'>",
      "<p title='javascript:x()'>a title is no address</p>",
  };
  for (const std::string& html : inert) EXPECT_EQ(htmlFieldsJoined(testing::scriptFindings(html)), "") << html;
}

}  // namespace
}  // namespace omcore
