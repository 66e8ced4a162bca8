/*
 * Checks the sanitizer through its three public functions. Table-driven cases compare whole
 * outputs for markup that must go and markup that must stay, and the address checks are also
 * called directly with one verdict per address. The other tests cover input the HTML reader
 * refuses, bytes that are not UTF-8 and very deep nesting. The tests share no state and can run in
 * any order.
 */
#include "omcore/page/html/HtmlSanitizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/page/html/DOM.h"

namespace omcore {
namespace {

TEST(HtmlSanitizer, RemovesWhatCouldRunOrLoadAndKeepsFormatting) {
  // Each pair is the input and the exact serialised result. The result comes from a rebuilt tree,
  // so it can differ in form from the input even where nothing is removed: src=x comes back with
  // quotes. Character references are decoded before the checks run, which is why the link spelled
  // with a tab reference and "&colon;" must lose its href.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Removed.
      {"<p>a<script>alert(1)</script>b</p>", "<p>ab</p>"},
      {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
      {"<a href=\"javascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\" JaVa&#x09;Script&colon;alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"vbscript:x\" onmouseover=\"x()\">t</a>", "<a>t</a>"},
      {"<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>x", "x"},
      {"<svg onload=alert(1)><circle r=1></circle></svg>y", "y"},
      {"<math><mi xlink:href=\"javascript:x\">m</mi></math>y", "y"},
      {"<meta http-equiv=\"refresh\" content=\"0;url=https://evil.example\">z", "z"},
      {"<p>q</p><meta http-equiv=\"refresh\" content=\"0\"><base href=\"https://evil.example\">", "<p>q</p>"},
      {"<object data=x></object><embed src=x><link rel=stylesheet href=x><style>p{}</style>w", "w"},
      {"<form action=x><input name=q>typed<button>go</button></form>v", "v"},
      {"<div id=\"om-loading\" name=\"x\" onclick=\"y()\" class=\"c\">d</div>", "<div class=\"c\">d</div>"},
      {"<p style=\"background:url(javascript:alert(1))\">s</p>", "<p>s</p>"},
      {"<p style=\"width: expression(alert(1))\">s</p>", "<p>s</p>"},
      // A comment can hide a word from the check: a style with one goes whole.
      {"<p style=\"x:exp/**/ression(alert(1))\">s</p>", "<p>s</p>"},
      {"<p style=\"color:red/* c */\">s</p>", "<p>s</p>"},
      // Placed text could cover the form screen: position goes, the other declarations stay.
      {"<div style=\"position:fixed;top:0;left:0;width:100%;height:100%\">x</div>",
       "<div style=\"top:0;left:0;width:100%;height:100%\">x</div>"},
      {"<p style=\"color:red; POSITION : absolute ; font-family:'a;position:b'\">x</p>",
       "<p style=\"color:red; font-family:'a;position:b'\">x</p>"},
      {"<p style=\"position:absolute\">x</p>", "<p>x</p>"},
      {"<a href=\"mintara-image://evil.example/x\">t</a><img src=\"mintara-image://evil.example/i.png\">", "<a>t</a><img>"},
      {"<img src=\"mintara-image://eu.app.mintara.com:8443/DownloadFileFromMig.do?f=1\">", "<img>"},
      {"<img src=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\"><a href=\"data:image/svg+xml;base64,PHN2Zz4=\">t</a>",
       "<img><a>t</a>"},
      {"<img src=\"data:text/html,&lt;script&gt;\">", "<img>"},
      {"<!-- c --><p>k</p>", "<p>k</p>"},
      {"<custom-tag class=x>kept <b>text</b></custom-tag>", "kept <b>text</b>"},
      // Kept.
      {"<p style=\"color:red;font-size:12px\">p</p>", "<p style=\"color:red;font-size:12px\">p</p>"},
      {"<p style=\"background-position: center; color: red;\">p</p>", "<p style=\"background-position: center; color: red;\">p</p>"},
      {"<a href=\"sms:+4912?body=hi\">s</a><a href=\"ftp://files.x.test/a.txt\">f</a>",
       "<a href=\"sms:+4912?body=hi\">s</a><a href=\"ftp://files.x.test/a.txt\">f</a>"},
      {"<img src=\"mintara-image://eu.app.mintara.com/DownloadFileFromMig.do?f=1\">",
       "<img src=\"mintara-image://eu.app.mintara.com/DownloadFileFromMig.do?f=1\">"},
      {"<b>b</b><i>i</i><u>u</u><s>s</s><font color=\"red\" face=\"Arial\">f</font><br><hr>",
       "<b>b</b><i>i</i><u>u</u><s>s</s><font color=\"red\" face=\"Arial\">f</font><br><hr>"},
      {"<ul><li>1</li></ul><ol start=\"2\" type=\"a\"><li>2</li></ol>", "<ul><li>1</li></ul><ol start=\"2\" type=\"a\"><li>2</li></ol>"},
      {"<table border=\"1\"><tbody><tr><th>h</th><td colspan=\"2\" align=\"left\">c</td></tr></tbody></table>",
       "<table border=\"1\"><tbody><tr><th>h</th><td colspan=\"2\" align=\"left\">c</td></tr></tbody></table>"},
      {"<a href=\"https://x.test/p?a=1&amp;b=2\" target=\"_blank\">l</a>", "<a href=\"https://x.test/p?a=1&amp;b=2\" target=\"_blank\">l</a>"},
      {"<a href=\"mailto:a@x.test\">m</a><a href=\"TEL:+4912\">t</a><a href=\"#Form:orders\">f</a>",
       "<a href=\"mailto:a@x.test\">m</a><a href=\"TEL:+4912\">t</a><a href=\"#Form:orders\">f</a>"},
      {"<img src=\"https://x.test/i.png\" alt=\"i\"><img src=\"data:image/png;base64,AAAA\">",
       "<img src=\"https://x.test/i.png\" alt=\"i\"><img src=\"data:image/png;base64,AAAA\">"},
      {"plain &amp; simple", "plain &amp; simple"},
      {"", ""},
  };
  // EXPECT_EQ does not stop at a failure, so one run reports every broken case, and the streamed
  // input tells which one it was.
  for (const auto& [html, expected] : cases) EXPECT_EQ(HtmlSanitizer::sanitize(html), expected) << html;
}

TEST(HtmlSanitizer, TextTheReaderRefusesComesBackAsText) {
  std::string manyAttributes = "<p";
  // Adds a0 to a1000, 1001 attributes on one element, which is enough for the reader to refuse the
  // whole input. The names hold no character that needs escaping, so they can be reused unchanged
  // in the expected text.
  for (int i = 0; i < 1001; ++i) manyAttributes += " a" + std::to_string(i);
  // The fallback covers the entire input, so even the <b> before the oversized tag comes back
  // escaped, with its onclick as plain text. substr(1) skips the "<" of "<p", which the expected
  // string already spells as "&lt;".
  EXPECT_EQ(HtmlSanitizer::sanitize("<b onclick=\"x\">&" + manyAttributes + ">"),
            "&lt;b onclick=&quot;x&quot;&gt;&amp;&lt;" + manyAttributes.substr(1) + "&gt;");
  // Parentheses choose the constructor that repeats a character, here 20001 times. Only the
  // absence of a raw "<" is asserted, not the exact text.
  const std::string many(20001, '<');
  const std::string out = HtmlSanitizer::sanitize(many);
  EXPECT_EQ(out.find('<'), std::string::npos);
}

TEST(HtmlSanitizer, BytesThatAreNotUTF8AreReadAndSanitised) {
  // The bytes FF and E9 each come back as EF BF BD, the UTF-8 form of U+FFFD, and the lone "&" as
  // "&amp;". The last E9 leaves no trace because it goes with its script element. Each \x escape
  // is followed by "<" or another escape; a hex digit there would be read as part of it.
  EXPECT_EQ(HtmlSanitizer::sanitize("\xff<b onclick=\"x\">&\xE9</b><script>\xE9</script>"), "\xEF\xBF\xBD<b>&amp;\xEF\xBF\xBD</b>");
}

TEST(HtmlSanitizer, SchemesAsABrowserReadsThem) {
  // ":x" and "page.html?x=a:b" show that a colon alone makes no scheme. The entry that starts with
  // \x01 has a control and a space in front and a line break inside the word, and must still be
  // recognised as a script address. With the image scheme, port 443 written out equals no port,
  // while 8443 is refused.
  const std::vector<std::pair<std::string, bool>> links = {
      {"https://x.test", true}, {"HTTP://x.test", true}, {"mailto:a@b", true}, {"tel:1", true}, {"/relative", true},
      {"page.html?x=a:b", true}, {"#Form:f", true}, {":x", true}, {"ftp://x", true}, {"sms:+4912", true},
      {"mintara-image://eu.app.mintara.com/i", true}, {"javascript:x", false}, {"\x01 java\nscript:x", false},
      {"data:text/html,x", false}, {"file:///etc/passwd", false}, {"vbscript:x", false},
      {"data:image/svg+xml,x", false}, {"MINTARA-IMAGE://evil.example/i", false}, {"mintara-image:evil", false},
      // The host loads the image scheme over https: a platform host on another port is another origin.
      {"mintara-image://eu.app.mintara.com:8443/i", false}, {"mintara-image://eu.app.mintara.com:443/i", true},
  };
  for (const auto& [url, allowed] : links) EXPECT_EQ(HtmlSanitizer::isAllowedLink(url), allowed) << url;
  // Stricter than the links above: "mailto" and "ftp" pass there and fail here. Upper case in
  // "DATA:IMAGE/png" must not matter, and a data address passes as an image but not as plain text
  // or SVG.
  const std::vector<std::pair<std::string, bool>> images = {
      {"https://x.test/i.png", true}, {"i.png", true}, {"data:image/gif;base64,R0", true}, {"DATA:IMAGE/png,x", true},
      {"data:text/plain,x", false}, {"javascript:x", false}, {"mailto:a", false}, {"ftp://x/i.png", false},
      {"data:image/svg+xml,x", false}, {"file:///i.png", false}, {"mintara-image://eu.app.mintara.com/i", true},
      {"mintara-image://evil.example/i", false}, {"mintara-image://eu.app.mintara.com:8443/i", false},
      {"mintara-image://eu.app.mintara.com:443/i", true},
  };
  for (const auto& [url, allowed] : images) EXPECT_EQ(HtmlSanitizer::isAllowedImageSource(url), allowed) << url;
}

TEST(HtmlSanitizer, DeepPagesCostNoStack) {
  std::string deep;
  // The divs are never closed, so each nests in the one before, and since div is an allowed
  // element the walk holds a level for each of them at once. A walk that called itself would need
  // as many nested calls.
  for (int i = 0; i < 19000; ++i) deep += "<div>";
  deep += "x";
  const std::string out = HtmlSanitizer::sanitize(deep);
  // Finding ">x<" also proves that the reader accepted this depth: had it refused, the escaped
  // fallback would end in "&gt;x" and the search would fail.
  EXPECT_NE(out.find(">x<"), std::string::npos);
}

}  // namespace
}  // namespace omcore
