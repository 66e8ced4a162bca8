#pragma once

// What in a piece of HTML could run script in the host's web view, beyond the HTML pipeline's own
// calls. The rich-text tests (a table of well-known script vectors through what the form keeps)
// and the HTML fuzz target's rich-text property share it. Header-only, so the fuzz targets can use
// it without the test support library.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/page/html/DOM.h"
#include "omcore/page/internal/LinkSchemes.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/platform/Error.h"

namespace omcore::testing {

namespace script_free_detail {

// The content of a JavaScript string in single quotes starting at `at` (just after the opening
// quote), decoded; `at` ends just after the closing quote. None when the string does not end on
// this line.
inline std::optional<std::string> readSingleQuoted(std::string_view text, std::size_t& at) {
  std::string value;
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '\'') return value;
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      value += c;
      continue;
    }
    if (at >= text.size()) return std::nullopt;
    const char escaped = text[at++];
    switch (escaped) {
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 'u':
        if (text.substr(at, 4) == "2028") {
          value += "\xE2\x80\xA8";
        } else if (text.substr(at, 4) == "2029") {
          value += "\xE2\x80\xA9";
        } else {
          return std::nullopt;  // the pipeline writes no other escape of this kind
        }
        at += 4;
        break;
      case '\n':
      case '\r': return std::nullopt;
      default: value += escaped;
    }
  }
  return std::nullopt;
}

// Whether `text` at `at` continues with `word`; `at` moves past it.
inline bool take(std::string_view text, std::size_t& at, std::string_view word) {
  if (text.substr(at, word.size()) != word) return false;
  at += word.size();
  return true;
}

// The URL a click handler of the pipeline opens, when `handler` is exactly one of its calls:
// "iframeWithWindowOnClick('url' , 'window')" or "divComponentOnClick('link')". The empty text
// for a call that opens nothing of its own; none for any other script.
inline std::optional<std::string> pipelineCallAddress(std::string_view handler) {
  std::size_t at = 0;
  if (take(handler, at, "iframeWithWindowOnClick('")) {
    auto url = readSingleQuoted(handler, at);
    if (!url || !take(handler, at, " , '")) return std::nullopt;
    auto window = readSingleQuoted(handler, at);
    if (!window || !take(handler, at, ")") || at != handler.size()) return std::nullopt;
    return url;
  }
  at = 0;
  if (take(handler, at, "divComponentOnClick('")) {
    auto link = readSingleQuoted(handler, at);
    if (!link || !take(handler, at, ")") || at != handler.size()) return std::nullopt;
    return std::string();  // the platform's own component link, built from names
  }
  return std::nullopt;
}

inline bool isActiveElement(std::string_view tag) {
  for (std::string_view active : {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "base", "meta",
                                  "link", "style", "portal", "svg", "math", "form", "input", "button", "textarea",
                                  "select", "isindex", "noscript", "xmp", "noembed", "noframes", "plaintext"}) {
    if (tag == active) return true;
  }
  return false;
}

inline bool isAddressAttribute(std::string_view key) {
  for (std::string_view address : {"href", "src", "action", "formaction", "background", "poster", "data", "codebase",
                                   "cite", "longdesc", "lowsrc", "dynsrc", "xlink:href", "ping", "srcset", "usemap"}) {
    if (key == address) return true;
  }
  return false;
}

inline std::optional<std::string> styleFinding(std::string_view style) {
  std::string compact;
  for (char c : style) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') compact += c;
  }
  const std::string lower = detail::lowercasedASCII(compact);
  for (std::string_view word : {"expression(", "javascript:", "vbscript:", "behavior:", "-moz-binding", "/*", "\\"}) {
    if (lower.find(word) != std::string::npos) return "a style holding \"" + std::string(word) + "\"";
  }
  return std::nullopt;
}

}  // namespace script_free_detail

/// What in `html` could run script once a web view shows it, each as one line: an element that
/// runs or loads script or documents, an event attribute other than the pipeline's own calls
/// (whose opened address must not be script-capable either), a script-capable address, a style
/// that could run something. Empty when there is nothing. HTML the reader refuses is one finding.
inline std::vector<std::string> scriptFindings(std::string_view html) {
  using namespace script_free_detail;
  std::vector<std::string> findings;
  std::shared_ptr<DOMDocument> document;
  try {
    document = HTMLReader::parse(html);
  } catch (const Error& e) {
    findings.push_back("the HTML cannot be read: " + e.description());
    return findings;
  }
  std::vector<std::shared_ptr<DOMNode>> stack{document};
  while (!stack.empty()) {
    const std::shared_ptr<DOMNode> node = stack.back();
    stack.pop_back();
    for (const auto& child : node->childNodes()) stack.push_back(child);
    if (!node->isElement()) continue;
    const auto& element = static_cast<const DOMElement&>(*node);
    if (element.templateContent()) stack.push_back(element.templateContent());
    const std::string tag = detail::lowercasedASCII(element.tagName());
    if (isActiveElement(tag)) findings.push_back("a " + tag + " element");
    for (const DOMAttribute& attribute : element.attributes()) {
      const std::string key = detail::lowercasedASCII(attribute.key);
      const std::string where = " on a " + tag + ": " + attribute.key + "=\"" + attribute.value + "\"";
      if (key.rfind("on", 0) == 0) {
        if (key == "ontouchstart" && attribute.value == "evaulateHeight()") continue;
        const auto address = key == "onclick" ? pipelineCallAddress(attribute.value) : std::nullopt;
        if (!address) {
          findings.push_back("an event attribute" + where);
        } else if (detail::isScriptCapableAddress(*address)) {
          findings.push_back("a call opening a script-capable address" + where);
        }
        continue;
      }
      if (key == "srcdoc") findings.push_back("a document in an attribute" + where);
      if (isAddressAttribute(key) && detail::isScriptCapableAddress(attribute.value)) {
        findings.push_back("a script-capable address" + where);
      }
      if (key == "style") {
        if (auto finding = styleFinding(attribute.value)) findings.push_back(*finding + where);
      }
    }
  }
  return findings;
}

}  // namespace omcore::testing
