/*
 * Checks how pages are read into a node tree, written back as HTML, and changed by code. Reading
 * tests parse a body and compare a canonical dump of the tree; writing tests compare the HTML
 * produced and feed it to the reader again; tree tests move, copy, remove and drop nodes and look
 * at the HTML that results. Tables of rows run in loops with a trace for each row, so a failing
 * row names itself and the later rows still run. Each test parses or builds its own nodes, so the
 * tests can run in any order.
 */
#include "omcore/page/html/DOM.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "omcore/page/html/ParsedHTML.h"
#include "omcore/page/html/internal/DOMDump.h"
#include "testing/Await.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

// The explicit body tag puts the input in the body from its first character. Without it a leading
// script, style or title would land in the head, and leading white space would be dropped.
std::string bodyHTML(const std::string& html) { return HTMLReader::parse("<body>" + html)->body()->innerHTML(); }

// Dumps the body's children without the body itself, by gathering copies of them under a fragment.
std::string bodyDump(const std::string& html) {
  // The document is dropped at the end of this statement. The body lives on through this pointer,
  // and its children live on because a parent owns them.
  auto body = HTMLReader::parse("<body>" + html)->body();
  auto holder = DOMFragment::create();
  // The copy matters: appending the child itself would take it out of the body, changing the very
  // list this loop is walking.
  for (const auto& child : body->childNodes()) holder->appendChild(child->deepCopy());
  return detail::canonicalDOMDump(*holder);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct TreeCase {
  std::string html;  // body content
  // Each line starts with "| " and two more spaces per level. Attributes and children stand one
  // level below their element, and text stands in quotes.
  std::string dump;  // canonical dump of the body's children
};

TEST(HTMLReader, BuildsTheTreeABrowserBuilds) {
  // The form rows hinge on which end tag closes the form. In "<form><div>x</form>y</div>z</form>w"
  // the first "</form>" closes the form while the div stays open, so "y" joins "x" in the div.
  // After "</div>" the "z" falls outside the form, the second "</form>" has nothing to close, and
  // "w" joins "z" in one text node. Rows with a NUL give their length to std::string, which would
  // otherwise stop at the NUL.
  const std::vector<TreeCase> cases = {
      {"<p>One<p>Two", "| <p>\n|   \"One\"\n| <p>\n|   \"Two\"\n"},
      {"<ul><li>a<li>b</ul>", "| <ul>\n|   <li>\n|     \"a\"\n|   <li>\n|     \"b\"\n"},
      // Attribute names read from HTML are lower-cased; order kept; a repeated name keeps the first.
      {"<div ID=a Class=x id=b data-Z=1>t</div>",
       "| <div>\n|   id=\"a\"\n|   class=\"x\"\n|   data-z=\"1\"\n|   \"t\"\n"},
      // Foster parenting: text in a table goes before it.
      {"<table>x<tr><td>c</table>",
       "| \"x\"\n| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"c\"\n"},
      // SVG names keep their adjusted case; foreign attributes their namespace.
      {"<svg viewbox='0 0 1 1'><foreignobject/><use xlink:href='#g'/></svg>",
       "| <svg svg>\n|   viewBox=\"0 0 1 1\"\n|   <svg foreignObject>\n|   <svg use>\n|     xlink href=\"#g\"\n"},
      {"<math><mi>x</mi></math>", "| <math math>\n|   <math mi>\n|     \"x\"\n"},
      // Template content lives in its own fragment.
      {"<template><td>c</td></template>", "| <template>\n|   content\n|     <td>\n|       \"c\"\n"},
      // Entities without ";" and the first newline of pre.
      {"<pre>\nx &amp y &notit;</pre>", "| <pre>\n|   \"x & y ¬it;\"\n"},
      {"a<!-- c -->b", "| \"a\"\n| <!-- \" c \" -->\n| \"b\"\n"},
      // Text runs stay one node across a dropped NUL.
      {std::string("a\0b", 3), "| \"ab\"\n"},
      // The name of an unknown tag gets what the tokenizer does to names: lower case, U+FFFD for NUL.
      {std::string("<Cus\0tom-Tag X=1>in</cus\0tom-tag>", 33),
       "| <cus\xEF\xBF\xBDtom-tag>\n|   x=\"1\"\n|   \"in\"\n"},
      // An ignored "</>" right before an unknown tag is not part of its name.
      {"a</><Dq<b a>y", "| \"a\"\n| <dq<b>\n|   a=\"\"\n|   \"y\"\n"},
      // Text right before the end tag of a form stays in the form, however it is written.
      {"<form><p>one</p>two</form>after", "| <form>\n|   <p>\n|     \"one\"\n|   \"two\"\n| \"after\"\n"},
      {"<form>a &amp; b</form>c", "| <form>\n|   \"a & b\"\n| \"c\"\n"},
      {"<form>a &amp</form>c", "| <form>\n|   \"a &\"\n| \"c\"\n"},
      {"<form>\r\n  <input>\r\n</form>\r\n", "| <form>\n|   \"\\n  \"\n|   <input>\n|   \"\\n\"\n| \"\\n\"\n"},
      {"<form>a</form>", "| <form>\n|   \"a\"\n"},
      {"<form><br>t</form><p>u</p>", "| <form>\n|   <br>\n|   \"t\"\n| <p>\n|   \"u\"\n"},
      {"<button><form>a</form>b", "| <button>\n|   <form>\n|     \"a\"\n|   \"b\"\n"},
      // Tags the tree ignores do not end the text; the first end tag of the form does.
      {"<form>a</span>b</form>c</form>d", "| <form>\n|   \"ab\"\n| \"cd\"\n"},
      {"<form>x<form title='</form>'>y</FORM >z", "| <form>\n|   \"xy\"\n| \"z\"\n"},
      // Text that came after the form had closed stays after it.
      {"<form><p>one</p></form>a</form>b", "| <form>\n|   <p>\n|     \"one\"\n| \"ab\"\n"},
      {"<form><div>x</form>y</div>z</form>w", "| <form>\n|   <div>\n|     \"xy\"\n| \"zw\"\n"},
      {"<form><script>'</form>'</script></form>a</form>b",
       "| <form>\n|   <script>\n|     \"'</form>'\"\n| \"ab\"\n"},
      {"<form><!--</form>--></form>a</form>b", "| <form>\n|   <!-- \"</form>\" -->\n| \"ab\"\n"},
      {"<form><li></form>a</form>b", "| <form>\n|   <li>\n| \"ab\"\n"},
      {"<table><form>  </form>  <tr><td>x</table>",
       "| <table>\n|   <form>\n|   \"    \"\n|   <tbody>\n|     <tr>\n|       <td>\n|         \"x\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(bodyDump(c.html), c.dump);
  }
}

TEST(HTMLReader, KeepsTheDoctypeWhereItStood) {
  // The "<p>" makes the parser add html, head and body by itself, so the third child of the
  // document is the html element.
  auto document = HTMLReader::parse("<!-- first --><!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><p>x");
  const auto& nodes = document->childNodes();
  // Stops the test here when nodes are missing, since the indexing below would read past the end
  // of the list.
  ASSERT_GE(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->kind(), DOMNodeKind::comment);
  ASSERT_EQ(nodes[1]->kind(), DOMNodeKind::doctype);
  // The cast is valid only because the kind was asserted just above.
  EXPECT_EQ(static_cast<const DOMDoctype&>(*nodes[1]).publicId(), "-//W3C//DTD HTML 4.01//EN");
  EXPECT_EQ(nodes[2]->kind(), DOMNodeKind::element);
  EXPECT_EQ(document->outerHTML(),
            "<!-- first --><!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html><head></head><body><p>x</p></body></html>");
}

TEST(HTMLReader, RefusesInputPastItsBounds) {
  // Builds one tag with the names a0 to a1000, which is 1,001 distinct attributes and one more
  // than a tag may have.
  std::string manyAttributes = "<p";
  for (int i = 0; i < 1001; ++i) manyAttributes += " a" + std::to_string(i);
  manyAttributes += ">";
  std::string manyInAll;
  // 101 tags of 1,000 attributes make 101,000. Each tag stays exactly at the bound for one tag, so
  // only the bound on the total can refuse this input.
  for (int i = 0; i < 101; ++i) {
    manyInAll += "<p";
    for (int k = 0; k < 1000; ++k) manyInAll += " b" + std::to_string(k);
    manyInAll += ">";
  }
  // 16u << 20 is 16,777,216 bytes, so one byte more is the smallest size refused. The 20,001 "<"
  // are likewise one past their bound.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"over 16 MiB", std::string((16u << 20) + 1, 'x')},
      {"over 16 MiB, not UTF-8", std::string((16u << 20) + 1, '\xE9')},
      {"over 20,000 tags", std::string(20001, '<')},
      {"1,001 attributes in one tag", manyAttributes},
      {"over 100,000 attributes in all", manyInAll},
  };
  for (const auto& [why, html] : refused) {
    SCOPED_TRACE(why);
    EXPECT_EQ(testing::thrownError([&] { (void)HTMLReader::parse(html); }), std::optional<Error>(HtmlParserError::parsingError));
  }
  // Right at the bounds the input is read.
  EXPECT_NO_THROW((void)HTMLReader::parse(std::string(20000, '<')));
  // Cutting at " a1000" leaves a0 to a999, exactly 1,000 attributes. The space in the search text
  // keeps the cut in front of the whole last attribute.
  EXPECT_NO_THROW((void)HTMLReader::parse(manyAttributes.substr(0, manyAttributes.rfind(" a1000")) + ">"));
}

TEST(HTMLReader, ReadsBytesThatAreNotUTF8AsReplacementCharacters) {
  // Each maximal part of a sequence that cannot become a character reads as one U+FFFD.
  const std::string r = "\xEF\xBF\xBD";
  // How many U+FFFD appear depends on how far a sequence could still have become a character. E2
  // 82 is a good start of three bytes, so "\xE2\x82\x41" gives one U+FFFD and then "A". After F0
  // the next byte must be at least 90, so in "\xF0\x80\x80" no byte can join another and each
  // gives its own, three in all. ED A0 (a surrogate) and F4 90 (above U+10FFFF) break off after
  // the first byte in the same way.
  const std::vector<TreeCase> cases = {
      {"caf\xE9 cr\xE8me", "| \"caf" + r + " cr" + r + "me\"\n"},
      {"\xC3\x28", "| \"" + r + "(\"\n"},
      {"a\xE2\x82", "| \"a" + r + "\"\n"},
      {"\xE2\x82\x41", "| \"" + r + "A\"\n"},
      {"\xF0\x80\x80", "| \"" + r + r + r + "\"\n"},
      {"\xED\xA0\x80", "| \"" + r + r + r + "\"\n"},
      {"\xF4\x90\x80\x80", "| \"" + r + r + r + r + "\"\n"},
      {"\xC0\xAF\xFF\xF5", "| \"" + r + r + r + r + "\"\n"},
      {"\xF1\x80\x80", "| \"" + r + "\"\n"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98", "| \"\xF0\x9F\x98\x80" + r + "\"\n"},
      // A broken sequence never takes the markup after it.
      {"<p title='\xE9'>\xE2<b>x</b></p>", "| <p>\n|   title=\"" + r + "\"\n|   \"" + r + "\"\n|   <b>\n|     \"x\"\n"},
      {"<x-\xE9 a\xE9=1></x-\xE9>", "| <x-" + r + ">\n|   a" + r + "=\"1\"\n"},
      {"<!--\xE9-->", "| <!-- \"" + r + "\" -->\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(bodyDump(c.html), c.dump);
  }
  // The whole page is read, and written back as UTF-8.
  auto page = HTMLReader::parse("<!DOCTYPE html><title>Caf\xE9</title><p class=note>Voil\xE0 <a href='#s\xE9'>\xA7 1</a></p>");
  EXPECT_EQ(page->outerHTML(), "<!DOCTYPE html><html><head><title>Caf" + r + "</title></head><body><p class=\"note\">Voil" + r +
                                   " <a href=\"#s" + r + "\">" + r + " 1</a></p></body></html>");
}

TEST(HTMLReader, DeepNestingCostsNoStack) {
  // As deep as the tag bound allows: reading, copying, searching, serialising and dropping the
  // tree must not recurse once per level.
  std::string html;
  // End tags are left out because each holds a "<" that counts towards the bound of 20,000, which
  // would halve the depth that can be reached.
  for (int i = 0; i < 19990; ++i) html += "<div>";
  html += "deep";
  auto document = HTMLReader::parse(html);
  auto copy = document->deepCopy();
  EXPECT_EQ(copy->getElementsByTag("div").size(), 19990u);
  const std::string out = copy->outerHTML();
  // Each level adds "<div>" and "</div>", 5 + 6 = 11 characters, so the 19,990 levels add 219,890
  // to the 43 of the bare page.
  EXPECT_EQ(out.size(), std::string("<html><head></head><body>deep</body></html>").size() + 19990 * 11);
  // The length alone would not show wrong nesting, so the innermost levels are checked as text.
  EXPECT_NE(out.find("<div><div>deep</div></div>"), std::string::npos);
  EXPECT_EQ(document->text(), "deep");
}

// ---------------------------------------------------------------------------------------------
// Writing

struct SerialiseCase {
  std::string html;      // body content read
  std::string expected;  // the body's inner HTML written
};

TEST(HTMLSerialiser, WritesWhatReadsBackToTheSameTree) {
  // The parser drops a newline that comes right after the start tag of pre, listing or textarea.
  // "<pre>\n\nkept" is therefore held as "\nkept", and the writer has to put a newline in front
  // again or the next reading would lose the real one. Script, style, xmp and noembed text is
  // written unescaped because the parser decodes no entities there; escaping it would change the
  // text on every round.
  const std::vector<SerialiseCase> cases = {
      {"<br><img src=a.png><input disabled><hr/>", "<br><img src=\"a.png\"><input disabled=\"\"><hr>"},
      {"<p title='a\"b&amp;c<d>\xC2\xA0'>x</p>", "<p title=\"a&quot;b&amp;c&lt;d&gt;&nbsp;\">x</p>"},
      {"<p>a &lt;b&gt; &amp; \xC2\xA0 \"q\"</p>", "<p>a &lt;b&gt; &amp; &nbsp; \"q\"</p>"},
      {"<script>if (a < b && c > d) x = \"</p>\";</script>",
       "<script>if (a < b && c > d) x = \"</p>\";</script>"},
      {"<style>a > b { content: \"&amp;\" }</style>", "<style>a > b { content: \"&amp;\" }</style>"},
      {"<xmp><b>&amp;</b></xmp><noembed>&lt;</noembed>", "<xmp><b>&amp;</b></xmp><noembed>&lt;</noembed>"},
      // noscript is read as markup (scripting off), so its text is escaped.
      {"<noscript>&lt;p&gt;</noscript>", "<noscript>&lt;p&gt;</noscript>"},
      {"<textarea>\n\nkept</textarea>", "<textarea>\n\nkept</textarea>"},
      {"<pre>\n\nkept</pre><listing>\n\nkept</listing>", "<pre>\n\nkept</pre><listing>\n\nkept</listing>"},
      {"<pre>no newline</pre>", "<pre>no newline</pre>"},
      {"<textarea>a &amp; <b></textarea>", "<textarea>a &amp; &lt;b&gt;</textarea>"},
      {"<svg><use xlink:href='#x' xml:lang='en'/><path d='M0'></path></svg>",
       "<svg><use xlink:href=\"#x\" xml:lang=\"en\"></use><path d=\"M0\"></path></svg>"},
      {"<template><tr><td>c</td></tr></template>", "<template><tr><td>c</td></tr></template>"},
      {"<p>x</p><!--c-->", "<p>x</p><!--c-->"},
      {"<UL><LI>a</UL>", "<ul><li>a</li></ul>"},
      // A form's last text is written before its end tag and read back into it.
      {"<div><form>a</div>b", "<div><form>a</form></div>b"},
      {"<form><input>\n</form>", "<form><input>\n</form>"},
      // A carriage return cannot be written as it is: reading turns it into a line feed.
      {"<p title='a&#13;b'>c&#13;d&#xD;</p>", "<p title=\"a&#13;b\">c&#13;d&#13;</p>"},
      {"<textarea>&#13;x</textarea><title>&#13;</title>", "<textarea>&#13;x</textarea><title>&#13;</title>"},
      {"<p>a\r\nb\rc</p>", "<p>a\nb\nc</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(bodyHTML(c.html), c.expected);
    // And the output, read again, writes itself.
    EXPECT_EQ(bodyHTML(c.expected), c.expected);
  }
}

// Covers names whose case differs from what the reader would produce: the tag name is lower-cased
// on creation, while attribute keys are kept.
TEST(HTMLSerialiser, KeepsNamesSetByCodeAsWritten) {
  auto element = DOMElement::create("DIV", "", {});
  element->setAttribute("isToAdd", "true");
  element->setAttribute("data-X", "1");
  auto text = DOMText::create("t");
  text->attributes().put("isToAdd", "true");  // marks on text nodes are never written
  element->appendChild(text);
  EXPECT_EQ(element->tagName(), "div");
  // Reading this output again would give "istoadd" and "data-x", so the case of names set by code
  // does not survive a round trip.
  EXPECT_EQ(element->outerHTML(), "<div isToAdd=\"true\" data-X=\"1\">t</div>");
  // The exact lookup misses because the key is "isToAdd", and it answers a miss with the empty
  // text. The lookup below ignores ASCII case and finds it.
  EXPECT_EQ(element->attr("istoadd"), "");
  EXPECT_EQ(element->attributeValue("ISTOADD"), "true");
}

// The parser turns a raw carriage return, alone or before a line feed, into one line feed. A
// character reference escapes that step, so "a\r\nb\r" is written as "a&#13;\nb&#13;" and comes
// back with both characters of the pair.
TEST(HTMLSerialiser, CarriageReturnsSetByCodeReadBack) {
  auto element = DOMElement::create("p");
  element->setAttribute("title", "a\r\nb\r");
  element->appendChild(DOMText::create("\rc\r\nd"));
  const std::string html = element->outerHTML();
  EXPECT_EQ(html, "<p title=\"a&#13;\nb&#13;\">&#13;c&#13;\nd</p>");
  // The pointer is copied out of a temporary list, and the document goes at the end of this
  // statement. The p element stays alive with its text, but has no parent from here on.
  auto read = HTMLReader::parse(html)->getElementsByTag("p").at(0);
  EXPECT_EQ(read->attr("title"), "a\r\nb\r");
  ASSERT_EQ(read->childNodes().size(), 1u);
  ASSERT_TRUE(read->childNodes()[0]->isText());
  EXPECT_EQ(static_cast<const DOMText&>(*read->childNodes()[0]).data(), "\rc\r\nd");
}

// Any element accepts children, so the append succeeds; it is the writer that leaves out the
// content of a void element.
TEST(HTMLSerialiser, VoidElementsDropChildrenCodeGaveThem) {
  auto br = DOMElement::create("br");
  br->appendChild(DOMText::create("lost"));
  EXPECT_EQ(br->outerHTML(), "<br>");
  // The same name in the SVG namespace is no void element, so its child and end tag are written.
  // The plain create function makes HTML elements only.
  auto svgBr = DOMElement::createInNamespace("br", DOMNamespace::svg);
  svgBr->appendChild(DOMText::create("kept"));
  EXPECT_EQ(svgBr->outerHTML(), "<br>kept</br>");
}

// ---------------------------------------------------------------------------------------------
// The tree

TEST(DOMTree, AppendingMovesANodeAndRefusesCycles) {
  auto document = HTMLReader::parse("<div id=a><p id=p>x</p></div><div id=b></div>");
  auto a = document->getElementsByAttributeValue("id", "a").at(0);
  auto b = document->getElementsByAttributeValue("id", "b").at(0);
  auto p = document->getElementsByAttributeValue("id", "p").at(0);
  // No removal from the first div is needed beforehand, since appending takes the node out of its
  // earlier parent.
  b->appendChild(p);
  EXPECT_EQ(a->outerHTML(), "<div id=\"a\"></div>");
  EXPECT_EQ(b->outerHTML(), "<div id=\"b\"><p id=\"p\">x</p></div>");
  EXPECT_EQ(p->parentElement(), b);

  // The four refusals in turn: an ancestor as child, the node itself as child, a text node as
  // parent, and a document as child.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { p->appendChild(b); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { p->appendChild(p); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { p->childNodes()[0]->appendChild(a); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { p->appendChild(DOMDocument::create()); }));
  // A template cannot go into its own content either.
  auto tpl = DOMElement::create("template");
  // The content fragment has no parent, so following parents alone would never meet the template.
  // The check must go through the fragment's host; otherwise template and content would own each
  // other and never be freed.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { tpl->templateContent()->appendChild(tpl); }));
  // Refused for another reason: a fragment can never be a child, whatever it is appended to.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { p->appendChild(tpl->templateContent()); }));
  // Nothing was changed by the refused calls.
  EXPECT_EQ(document->body()->innerHTML(), "<div id=\"a\"></div><div id=\"b\"><p id=\"p\">x</p></div>");
}

TEST(DOMTree, RemovingAndCopying) {
  auto document = HTMLReader::parse("<div class=w title=t><b>x</b>y</div>");
  auto div = document->getElementsByTag("DIV").at(0);
  // Both copies are made before the original changes, so the checks below show that they share no
  // children with it.
  auto copy = div->deepCopyElement();
  auto shell = div->shallowCopy();
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(shell->outerHTML(), "<div class=\"w\" title=\"t\"></div>");
  div->childNodes()[0]->remove();
  EXPECT_EQ(div->outerHTML(), "<div class=\"w\" title=\"t\">y</div>");
  EXPECT_EQ(copy->outerHTML(), "<div class=\"w\" title=\"t\"><b>x</b>y</div>");
  // The copy was made without a parent, and taking out a node that has none is an error, not a
  // silent no-op.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { copy->remove(); }));
  div->remove();
  EXPECT_EQ(document->body()->innerHTML(), "");
  // The local pointer still holds the div, so it stays usable after leaving the tree.
  EXPECT_EQ(div->parent(), nullptr);

  copy->removeAllChildren();
  EXPECT_TRUE(copy->childNodes().empty());
  // The text is stored as given and never parsed as markup; the "<" becomes "&lt;" only when
  // written.
  copy->setText("a < b");
  EXPECT_EQ(copy->outerHTML(), "<div class=\"w\" title=\"t\">a &lt; b</div>");
  copy->clearAllAttributes();
  EXPECT_EQ(copy->outerHTML(), "<div>a &lt; b</div>");
}

TEST(DOMTree, AChildOutlivesItsParent) {
  std::shared_ptr<DOMElement> kept;
  {
    // This pointer is the only owner of the document, so the document, body and section are
    // destroyed at the closing brace. The article survives because the pointer outside holds it.
    auto document = HTMLReader::parse("<section><article><p>x</p></article></section>");
    kept = document->getElementsByTag("article").at(0);
  }
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_EQ(kept->outerHTML(), "<article><p>x</p></article>");
  // Climbing from the p element stops at the article, because the destroyed section cleared the
  // link upwards. In the whole page the climb would have gone on to the html element.
  EXPECT_EQ(DOMElement::topMostParentElement(kept->children().at(0)), kept);
}

TEST(DOMTree, TextSearchesAndAttributes) {
  auto document = HTMLReader::parse(
      "<div ELNAME=' Om-Component ' name=''>  Loading\n\t<b>now</b><br>later  </div><span elname=om-component-x></span>");
  auto div = document->getElementsByTag("div").at(0);
  // The line feed and tab collapse to one space, the br separates "now" from "later", and the
  // outer spaces are trimmed.
  EXPECT_EQ(div->text(), "Loading now later");
  EXPECT_EQ(div->attributeValue("elName"), " Om-Component ");
  // An attribute that is present but empty gives "", while a missing one gives no value at all.
  EXPECT_EQ(div->attributeValue("NAME"), "");
  EXPECT_EQ(div->attributeValue("missing"), std::nullopt);
  // The reader lower-cased "ELNAME" to "elname", so the mixed-case key misses here.
  EXPECT_EQ(div->attr("elName"), "");  // exact key
  EXPECT_EQ(div->attributes().getIgnoringCase("elName"), " Om-Component ");

  // The whole value is compared after trimming and without regard to case, so " Om-Component "
  // matches and "om-component-x" does not.
  const auto found = document->getElementsByAttributeValue("elName", "om-component");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], div);
  EXPECT_EQ(div->getElementsByTag("div").at(0), div);  // the element itself counts
  // The elements are b and br. The two text nodes are the runs before b and after br; "now"
  // belongs to b and is not counted.
  EXPECT_EQ(div->children().size(), 2u);
  EXPECT_EQ(div->textNodes().size(), 2u);
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { div->setAttribute("", "x"); }));
}

TEST(DOMTree, NormalisingGivesOneHtmlWithHeadAndBody) {
  struct Case {
    // A function rather than a document, so each row's document is built only when the loop
    // reaches it; normalising then changes it in place.
    std::function<std::shared_ptr<DOMDocument>()> make;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[] { return DOMDocument::create(); }, "<html><head></head><body></body></html>"},
      {[] {
         // The html element exists but lacks head and body. Both are added, and its loose children
         // move into the body in their old order.
         auto d = DOMDocument::create();
         auto html = DOMElement::create("html");
         d->appendChild(html);
         html->appendChild(DOMElement::create("p"));
         html->appendChild(DOMText::create("t"));
         return d;
       },
       "<html><head></head><body><p></p>t</body></html>"},
      {[] {
         // The comment before the html element keeps its place, while the div after it moves into
         // the new body.
         auto d = DOMDocument::create();
         d->appendChild(DOMComment::create("c"));
         d->appendChild(DOMElement::create("html"));
         d->appendChild(DOMElement::create("div"));
         return d;
       },
       "<!--c--><html><head></head><body><div></div></body></html>"},
      {[] { return HTMLReader::parse("<frameset><frame></frameset>"); },
       "<html><head></head><frameset><frame></frameset></html>"},
      {[] { return HTMLReader::parse("x"); }, "<html><head></head><body>x</body></html>"},
  };
  for (const auto& c : cases) {
    auto document = c.make();
    // The last two rows come from the reader and must pass through unchanged. A frameset takes the
    // place of the body, so none is added beside it.
    document->normalise();
    EXPECT_EQ(document->outerHTML(), c.expected);
  }
}

}  // namespace
}  // namespace omcore
