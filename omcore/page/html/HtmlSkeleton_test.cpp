/*
 * Compares the heads and documents built from a skeleton with exact HTML strings, so the order of
 * elements and attributes and the quoting all count. The fixture fills a skeleton from a small
 * page, with or without a font link, and each test builds from it or calls the static helpers
 * directly. Further checks confirm that building leaves the skeleton's own elements as they were.
 */
#include "omcore/page/html/HtmlSkeleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/page/PlatformHosts.h"

namespace omcore {
namespace {

// The default tags as they serialise under the reset host settings: four style sheets, then
// content type, logo and viewport, in the order `q4DefaultHeadTags` pushes them.
const char* const kDefaultTags =
    "<link href=\"https://static.mintara.example/web/css/mintara-base.css\" rel=\"stylesheet\" type=\"text/css\">"
    "<link href=\"https://static.mintara.example/web/css/mintara-components.css\" rel=\"stylesheet\" type=\"text/css\">"
    "<link href=\"https://static.mintara.example/web/css/mintara-theme.css\" rel=\"stylesheet\" type=\"text/css\">"
    "<link href=\"https://static.mintara.example/web/css/mintara-page.css\" rel=\"stylesheet\" type=\"text/css\">"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<meta property=\"og:image\" content=\"https://static.mintara.example/web/images/mintara-logo.png\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1,minimum-scale=1.0,maximum-scale=1.0\">";

class HtmlSkeletonTest : public ::testing::Test {
 protected:
  // The host settings are static and outlive a test, so they are reset on both sides: a test that
  // changes them cannot alter the default tags another one expects.
  void SetUp() override { PlatformHosts::reset(); }
  void TearDown() override { PlatformHosts::reset(); }

  // A skeleton as the normaliser would fill it from this page.
  static HtmlSkeleton skeletonOf(const std::string& html, bool withFont) {
    auto document = HTMLReader::parse(html);
    HtmlSkeleton skeleton;
    skeleton.htmlTag = document->documentElement()->shallowCopy();
    skeleton.headTag = document->head()->deepCopyElement();
    skeleton.bodyTag = document->body()->deepCopyElement();
    skeleton.emptyBodyTag = document->body()->shallowCopy();
    // The search covers the whole document, so a link or style inside the body is collected too,
    // while the copy in `bodyTag` still holds its own.
    for (const auto& e : document->getElementsByTag("link")) skeleton.linkTags.push_back(e->deepCopyElement());
    for (const auto& e : document->getElementsByTag("meta")) skeleton.metaTags.push_back(e->deepCopyElement());
    for (const auto& e : document->getElementsByTag("style")) skeleton.styleTags.push_back(e->deepCopyElement());
    if (withFont) {
      DOMAttributes font;
      font.put("href", "https://fonts.example/f.css");
      font.put("rel", "stylesheet");
      font.put("type", "text/css");
      skeleton.fontUrlTag = DOMElement::create("link", "", font);
    }
    return skeleton;
  }
};

// The script and meta sit in the head, the style and link in the body, so the results show both
// the head's own children and elements collected from elsewhere.
const char* const kPage =
    "<html lang=en><head><title>T</title><script>var a;</script><meta charset=utf-8></head>"
    "<body class=b><style>.x{}</style><link rel=icon href=i.png><p>x</p></body></html>";

TEST_F(HtmlSkeletonTest, CompletedHeadKeepsItsOwnChildrenThenTheDefaultsThenStyleLinkMeta) {
  const HtmlSkeleton withFont = skeletonOf(kPage, true);
  // The meta charset is expected twice, first as a child of the copied head and at the end from
  // `metaTags`; the title comes once, as no list collects it.
  EXPECT_EQ(withFont.completeHeadTag()->outerHTML(),
            std::string("<head><title>T</title><meta charset=\"utf-8\">") +
                "<link href=\"https://fonts.example/f.css\" rel=\"stylesheet\" type=\"text/css\">" + kDefaultTags +
                "<style>.x{}</style><link rel=\"icon\" href=\"i.png\"><meta charset=\"utf-8\"></head>");
  // Without a font, no defaults either; and never a script.
  const HtmlSkeleton withoutFont = skeletonOf(kPage, false);
  EXPECT_EQ(withoutFont.completeHeadTag()->outerHTML(),
            "<head><title>T</title><meta charset=\"utf-8\"><style>.x{}</style><link rel=\"icon\" href=\"i.png\">"
            "<meta charset=\"utf-8\"></head>");
}

TEST_F(HtmlSkeletonTest, EachCallGivesANewHeadAndLeavesTheSkeletonAsItWas) {
  const HtmlSkeleton skeleton = skeletonOf(kPage, true);
  const std::string first = skeleton.completeHeadTag()->outerHTML();
  EXPECT_EQ(skeleton.completeHeadTag()->outerHTML(), first);
  // Only copies were appended, so the originals still have no parent after two calls.
  EXPECT_EQ(skeleton.fontUrlTag->parent(), nullptr);
  EXPECT_EQ(skeleton.styleTags.at(0)->parent(), nullptr);
  // The script is still here because it was removed from the copied head alone.
  EXPECT_EQ(skeleton.headTag->outerHTML(), "<head><title>T</title><script>var a;</script><meta charset=\"utf-8\"></head>");
}

TEST_F(HtmlSkeletonTest, FullHtmlWrapsTheBodyPiece) {
  const HtmlSkeleton skeleton = skeletonOf(kPage, false);
  // A copy of the template takes the hr, so `emptyBodyTag` stays without children for further
  // pieces.
  auto piece = skeleton.emptyBodyTag->shallowCopy();
  piece->appendChild(DOMElement::create("hr"));
  EXPECT_EQ(skeleton.fullHtml(piece)->outerHTML(),
            "<html lang=\"en\"><head><title>T</title><meta charset=\"utf-8\"><style>.x{}</style>"
            "<link rel=\"icon\" href=\"i.png\"><meta charset=\"utf-8\"></head><body class=\"b\"><hr></body></html>");
  // The head and body went into a copy, so `htmlTag` can wrap the next piece without carrying this
  // one along.
  EXPECT_EQ(skeleton.htmlTag->childNodes().size(), 0u);
}

TEST_F(HtmlSkeletonTest, DefaultTagsFollowTheHostSettings) {
  auto describe = [] {
    std::string out;
    for (const auto& tag : HtmlSkeleton::q4DefaultHeadTags()) out += tag->outerHTML();
    return out;
  };
  EXPECT_EQ(describe(), kDefaultTags);
  // The second and fourth URLs are empty, so two links remain, in their order. The empty logo URL
  // drops the "og:image" element, while the content type and viewport elements depend on no
  // setting.
  PlatformHosts::setWebClientStyleSheetURLs({"https://s.test/1.css", "", "https://s.test/3.css", ""});
  PlatformHosts::setLogoImageURL("");
  EXPECT_EQ(describe(),
            "<link href=\"https://s.test/1.css\" rel=\"stylesheet\" type=\"text/css\">"
            "<link href=\"https://s.test/3.css\" rel=\"stylesheet\" type=\"text/css\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1,minimum-scale=1.0,maximum-scale=1.0\">");
  PlatformHosts::reset();
  EXPECT_EQ(describe(), kDefaultTags);
}

TEST_F(HtmlSkeletonTest, NormalizeRemovesEveryScriptChild) {
  // One script has text and the other only a src, and both go. The noscript stays because the
  // whole tag name is compared.
  auto head = HTMLReader::parse("<head><script>1</script><title>t</title><script src=x></script><noscript></noscript>")->head();
  HtmlSkeleton::normalize(*head);
  EXPECT_EQ(head->outerHTML(), "<head><title>t</title><noscript></noscript></head>");
}

}  // namespace
}  // namespace omcore
