/*
 * Builds the document around one piece of body: `fullHtml` copies the html element, appends the
 * head that `completeHeadTag` assembles, and then appends the piece itself. Elements the skeleton
 * holds are copied before they are appended, since appending takes a node out of its old parent,
 * so one skeleton serves many pieces.
 */
#include "omcore/page/html/HtmlSkeleton.h"

#include "omcore/page/PlatformHosts.h"

namespace omcore {

namespace {

std::shared_ptr<DOMElement> skeletonElement(std::string_view tag,
                                            std::initializer_list<std::pair<const char*, std::string>> attributes) {
  DOMAttributes list;
  for (const auto& [key, value] : attributes) list.put(key, value);
  return DOMElement::create(tag, "", std::move(list));
}

}  // namespace

std::vector<std::shared_ptr<DOMElement>> HtmlSkeleton::q4DefaultHeadTags() {
  std::vector<std::shared_ptr<DOMElement>> tags;
  for (const std::string& url : PlatformHosts::webClientStyleSheetURLs()) {
    if (url.empty()) continue;
    tags.push_back(skeletonElement("link", {{"href", url}, {"rel", "stylesheet"}, {"type", "text/css"}}));
  }
  tags.push_back(skeletonElement("meta", {{"http-equiv", "Content-Type"}, {"content", "text/html; charset=utf-8"}}));
  if (std::string logo = PlatformHosts::logoImageURL(); !logo.empty()) {
    tags.push_back(skeletonElement("meta", {{"property", "og:image"}, {"content", std::move(logo)}}));
  }
  tags.push_back(skeletonElement(
      "meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1,minimum-scale=1.0,maximum-scale=1.0"}}));
  return tags;
}

void HtmlSkeleton::normalize(DOMElement& headTag) {
  for (const auto& child : headTag.children()) {
    if (child->tagName() == "script") child->remove();
  }
}

std::shared_ptr<DOMElement> HtmlSkeleton::completeHeadTag() const {
  auto head = headTag ? headTag->deepCopyElement() : DOMElement::create("head");
  // The default tags go in only together with the font link; they are created anew on each call,
  // so they can be appended without a copy.
  if (fontUrlTag) {
    head->appendChild(fontUrlTag->deepCopy());
    for (const auto& tag : q4DefaultHeadTags()) head->appendChild(tag);
  }
  // An element already in the copied head comes out twice: a meta charset there is kept as a child
  // and appended again from `metaTags`.
  for (const auto* list : {&styleTags, &linkTags, &metaTags}) {
    for (const auto& tag : *list) head->appendChild(tag->deepCopy());
  }
  // Runs last and on the copy, so `headTag` itself keeps its scripts.
  normalize(*head);
  return head;
}

std::shared_ptr<DOMElement> HtmlSkeleton::fullHtml(const std::shared_ptr<DOMElement>& from) const {
  auto html = htmlTag ? htmlTag->deepCopyElement() : DOMElement::create("html");
  html->appendChild(completeHeadTag());
  html->appendChild(from);
  return html;
}

}  // namespace omcore
