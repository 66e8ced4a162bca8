/*
 * Turns HTML into a flat list of text runs, each with its own attributes. The input is checked
 * against size bounds, parsed by gumbo into memory owned by an arena, and searched for style
 * sheets before any text is written, so a rule applies wherever its style element stands. The tree
 * is then walked with an explicit stack: an element copies its parent's style and changes it by
 * tag defaults, matching rules and its style attribute, in that order. A writer collapses white
 * space, adds line feeds, list markers and tabs, and appends to the result, which merges
 * neighbouring runs with equal attributes. Too many rules or too much matching work gives nothing
 * instead of a partial text.
 */
#include "omcore/core/StyledText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <gumbo.h>

#include "omcore/core/internal/HTMLReaderBounds.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

// Going through append, rather than storing the vector, drops empty runs and joins equal
// neighbours. Runs "a" and "b" with the same attributes become one run "ab".
StyledText::StyledText(std::vector<StyledRun> runs) {
  for (auto& run : runs) append(run.text, run.attributes);
}

std::string StyledText::string() const {
  std::string text;
  for (const auto& run : runs_) text += run.text;
  return text;
}

// Keeps two rules about the run list: no run it adds is empty, and it extends the last run when
// the attributes are equal, so it never places two equal neighbours side by side. Without the
// second rule the writer, which appends word by word, would leave a separate run for each word and
// space.
void StyledText::append(std::string_view text, const TextAttributes& attributes) {
  if (text.empty()) return;
  if (!runs_.empty() && runs_.back().attributes == attributes) {
    runs_.back().text.append(text);
  } else {
    runs_.push_back(StyledRun{std::string(text), attributes});
  }
}

namespace {

// Deeper elements still give their text but take their parent's style: it bounds the work of
// matching descendant selectors, as browsers bound the depth of the tree they build.
constexpr std::size_t kMaximumStyledDepth = 512;
// Style sheets: rules past this many selectors are refused, and the matching of selectors against
// elements has a budget of compound tests for the whole document. Rules are indexed by what their
// last compound needs (id, class, type), so ordinary sheets stay far inside it.
constexpr std::size_t kMaximumRuleCount = 10000;
// One step is one test of a compound against one element, whether it succeeds or not. The total is
// compared with this limit after an element's candidates are done, so it can be passed slightly
// before the walk stops.
constexpr std::size_t kMaximumMatchSteps = 1'000'000;
// Starting size at the root of the document, and also the base for "rem", for keyword sizes and
// for the levels of the font element's size attribute.
constexpr double kDefaultFontSize = 12;

// ---------------------------------------------------------------------------------------------
// Small text helpers (CSS is ASCII-case-insensitive in the parts read here).

std::string lowercasedText(std::string_view text) {
  std::string result(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of UTF-8 can be where char is signed. Bytes are changed in place one for one, so
  // positions in the result match those in the input; parseDeclarations depends on that.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The non-breaking space U+00A0 is not in this set, since its UTF-8 bytes match none of these. It
// therefore survives white space collapsing and counts as part of a word.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the argument's memory, so it must not outlive the string it was cut
// from.
std::string_view trimmedText(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts the text only when all of it is one finite number: "12" and " 1.5 " pass, while "12px",
// "inf" and an empty text give nothing. The copy is there because strtod needs a terminating zero,
// which a view doesn't have.
std::optional<double> parseNumber(std::string_view text) {
  text = trimmedText(text);
  if (text.empty()) return std::nullopt;
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------------------------
// Colours.

std::optional<Color> namedColor(std::string_view name) {
  // The names are lower case and compared exactly, so the caller has to lower-case first, as
  // parseColor does.
  static const std::array<std::pair<std::string_view, std::string_view>, 24> names{{
      {"black", "000000"},   {"silver", "C0C0C0"}, {"gray", "808080"},    {"grey", "808080"},
      {"white", "FFFFFF"},   {"maroon", "800000"}, {"red", "FF0000"},     {"purple", "800080"},
      {"fuchsia", "FF00FF"}, {"magenta", "FF00FF"}, {"green", "008000"},  {"lime", "00FF00"},
      {"olive", "808000"},   {"yellow", "FFFF00"}, {"navy", "000080"},    {"blue", "0000FF"},
      {"teal", "008080"},    {"aqua", "00FFFF"},   {"cyan", "00FFFF"},    {"orange", "FFA500"},
      {"brown", "A52A2A"},   {"pink", "FFC0CB"},   {"darkgray", "A9A9A9"}, {"lightgray", "D3D3D3"},
  }};
  for (const auto& [key, hex] : names) {
    if (key == name) return Color::fromHex(hex);
  }
  if (name == "transparent") return Color{0, 0, 0, 0};
  return std::nullopt;
}

// The scale is the number that means full strength: 255 for red, green and blue, 1 for opacity. A
// percentage ignores it, so "50%" is 0.5 for either kind. Values outside the range are held to its
// ends, so "300" at scale 255 gives 1.
std::optional<double> colorChannel(std::string_view text, double scale) {
  text = trimmedText(text);
  if (!text.empty() && text.back() == '%') {
    auto value = parseNumber(text.substr(0, text.size() - 1));
    if (!value) return std::nullopt;
    return std::clamp(*value / 100.0, 0.0, 1.0);
  }
  auto value = parseNumber(text);
  if (!value) return std::nullopt;
  return std::clamp(*value / scale, 0.0, 1.0);
}

// Nothing means the value could not be read, and the callers then leave the colour the element
// already has. It is not a request for black or for no colour.
std::optional<Color> parseColor(std::string_view value) {
  std::string text = lowercasedText(trimmedText(value));
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    std::string_view digits = std::string_view(text).substr(1);
    if (digits.size() == 3 || digits.size() == 6 || digits.size() == 8) return Color::fromHex(digits);
    return std::nullopt;
  }
  if (text.rfind("rgb(", 0) == 0 || text.rfind("rgba(", 0) == 0) {
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (close == std::string::npos || close < open) return std::nullopt;
    std::string inside = text.substr(open + 1, close - open - 1);
    std::replace(inside.begin(), inside.end(), '/', ',');
    std::vector<std::string_view> parts;
    std::string_view rest(inside);
    // A single comma anywhere selects comma splitting for the whole list; otherwise the parts are
    // split at blanks, as in "rgb(255 0 0)".
    bool commas = rest.find(',') != std::string_view::npos;
    while (!rest.empty()) {
      auto cut = commas ? rest.find(',') : rest.find_first_of(" \t");
      std::string_view part = trimmedText(rest.substr(0, cut));
      // Blank parts are dropped, so two spaces in a row still count as one separator.
      if (!part.empty()) parts.push_back(part);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    auto red = colorChannel(parts[0], 255);
    auto green = colorChannel(parts[1], 255);
    auto blue = colorChannel(parts[2], 255);
    // Opacity is optional in both spellings, "rgb" and "rgba", and is full when not given.
    auto alpha = parts.size() == 4 ? colorChannel(parts[3], 1) : std::optional<double>(1.0);
    if (!red || !green || !blue || !alpha) return std::nullopt;
    return Color{*red, *green, *blue, *alpha};
  }
  // The legacy colour attribute of <font> also takes bare hex digits.
  if (auto named = namedColor(text)) return named;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Computed style.

enum class Display { inherit, none, inlineBox, block, listItem };

// A child starts with a full copy of its parent's style, so whatever is stored here is inherited
// unless a default or declaration changes it.
struct RunStyle {
  TextAttributes attributes;
  bool preserveWhitespace = false;
};

// Answers a size in the units of TextAttributes, with "px" and bare numbers taken as they are.
// With a parent size of 20, "1.5em" and "150%" both give 30, while "12pt" gives 16 whatever the
// parent is. A value that can't be read gives nothing and the inherited size stays.
std::optional<double> parseFontSize(std::string_view value, double parentSize) {
  std::string text = lowercasedText(trimmedText(value));
  if (text.empty()) return std::nullopt;
  static const std::array<std::pair<std::string_view, double>, 8> keywords{{
      {"xx-small", 3.0 / 5},
      {"x-small", 3.0 / 4},
      {"small", 8.0 / 9},
      {"medium", 1.0},
      {"large", 6.0 / 5},
      {"x-large", 3.0 / 2},
      {"xx-large", 2.0},
      {"xxx-large", 3.0},
  }};
  for (const auto& [keyword, factor] : keywords) {
    // Keyword sizes depend on the default and not on the parent, so "large" is 14.4 at any depth.
    if (text == keyword) return kDefaultFontSize * factor;
  }
  if (text == "smaller") return parentSize / 1.2;
  if (text == "larger") return parentSize * 1.2;
  struct Unit {
    std::string_view suffix;
    double factor;
    bool relative;
  };
  // The order matters, because the first suffix that fits decides. "2rem" also ends in "em", so
  // "rem" has to come first, otherwise "2r" would be left and fail as a number. The empty suffix
  // fits any text and has to be last.
  static const std::array<Unit, 6> units{{
      {"px", 1.0, false},
      {"pt", 4.0 / 3, false},
      {"rem", kDefaultFontSize, false},
      {"em", 1.0, true},
      {"%", 0.01, true},
      {"", 1.0, false},
  }};
  for (const auto& unit : units) {
    if (text.size() < unit.suffix.size() || text.compare(text.size() - unit.suffix.size(), unit.suffix.size(), unit.suffix) != 0) {
      continue;
    }
    auto number = parseNumber(std::string_view(text).substr(0, text.size() - unit.suffix.size()));
    if (!number || *number < 0) return std::nullopt;
    return unit.relative ? *number * unit.factor * parentSize : *number * unit.factor;
  }
  return std::nullopt;
}

// Keeps the first choice of a font list and drops one matching pair of quotes: "'Custom Sans',
// serif" gives "Custom Sans". Letter case is kept, since the name is handed on to the attributes
// as it stands.
std::string firstFamily(std::string_view value) {
  std::string_view first = value.substr(0, value.find(','));
  first = trimmedText(first);
  if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') && first.back() == first.front()) {
    first = first.substr(1, first.size() - 2);
  }
  return std::string(first);
}

// Applies one declaration; `display` is set when the declaration is about display.
void applyDeclaration(const std::string& property, std::string_view value, RunStyle& style, double parentSize,
                      Display& display) {
  // Keywords are compared in lower case, but colour, size and family get the original value; a
  // family name in particular must not lose its capitals.
  std::string lowered = lowercasedText(trimmedText(value));
  TextAttributes& attributes = style.attributes;
  if (property == "color") {
    if (auto color = parseColor(value)) attributes.foregroundColor = *color;
  } else if (property == "font-size") {
    if (auto size = parseFontSize(value, parentSize)) attributes.fontSize = *size;
  } else if (property == "font-weight") {
    if (lowered == "bold" || lowered == "bolder") {
      attributes.bold = true;
    } else if (lowered == "normal" || lowered == "lighter") {
      attributes.bold = false;
    } else if (auto weight = parseNumber(lowered)) {
      // Numeric weights collapse to a yes or no: 600 and above are bold, so 500 switches inherited
      // bold off. Text that is neither a known word nor a number changes nothing.
      attributes.bold = *weight >= 600;
    }
  } else if (property == "font-style") {
    if (lowered == "italic" || lowered.rfind("oblique", 0) == 0) {
      attributes.italic = true;
    } else if (lowered == "normal") {
      attributes.italic = false;
    }
  } else if (property == "font-family") {
    std::string family = firstFamily(value);
    if (!family.empty()) attributes.fontFamily = family;
  } else if (property == "direction") {
    if (lowered == "rtl") attributes.direction = WritingDirection::rightToLeft;
    if (lowered == "ltr") attributes.direction = WritingDirection::leftToRight;
  } else if (property == "text-decoration" || property == "text-decoration-line") {
    if (lowered == "none") {
      attributes.underline = false;
      attributes.strikethrough = false;
    } else {
      // The value is searched rather than compared, because it may list several words: "underline
      // line-through" switches both on, and a colour or line style beside them is passed over.
      if (lowered.find("underline") != std::string::npos) attributes.underline = true;
      if (lowered.find("line-through") != std::string::npos) attributes.strikethrough = true;
    }
  } else if (property == "white-space") {
    style.preserveWhitespace = lowered == "pre" || lowered == "pre-wrap" || lowered == "pre-line" ||
                               lowered == "break-spaces";
  } else if (property == "display") {
    // A value that isn't listed leaves the variable as it was, so an earlier declaration, or
    // failing that the tag's own kind, still decides.
    if (lowered == "none") display = Display::none;
    else if (lowered == "block" || lowered == "flex" || lowered == "grid" || lowered == "table") display = Display::block;
    else if (lowered == "list-item") display = Display::listItem;
    else if (lowered == "inline" || lowered == "inline-block") display = Display::inlineBox;
  }
}

// ---------------------------------------------------------------------------------------------
// Style sheets.

struct Declaration {
  std::string property;
  std::string value;
  bool important = false;
};

// Splits "a: b; c: d" at the semicolons that are outside quotes and parentheses.
std::vector<Declaration> parseDeclarations(std::string_view block) {
  std::vector<Declaration> declarations;
  std::size_t start = 0;
  int depth = 0;
  char quote = 0;
  // Handles the text from the current start up to the given end. The split is at the first colon,
  // so a value may hold further colons, as a URL does. A part without a colon or without a
  // property name is dropped, but the start still moves on past it.
  auto finish = [&](std::size_t end) {
    std::string_view part = block.substr(start, end - start);
    auto colon = part.find(':');
    if (colon != std::string_view::npos) {
      Declaration declaration;
      declaration.property = lowercasedText(trimmedText(part.substr(0, colon)));
      std::string_view value = trimmedText(part.substr(colon + 1));
      std::string loweredValue = lowercasedText(value);
      auto bang = loweredValue.rfind("!important");
      // "!important" has 10 characters and must be the last thing in the value. The position found
      // in the lower-cased copy is valid in the original too, because lower-casing keeps the
      // length, so the value itself is cut with its case intact.
      if (bang != std::string::npos && trimmedText(std::string_view(loweredValue).substr(bang + 10)).empty()) {
        declaration.important = true;
        value = trimmedText(value.substr(0, bang));
      }
      declaration.value = std::string(value);
      if (!declaration.property.empty()) declarations.push_back(std::move(declaration));
    }
    start = end + 1;
  };
  for (std::size_t i = 0; i < block.size(); ++i) {
    char c = block[i];
    if (quote != 0) {
      // A backslash protects the next character, so an escaped quote doesn't close the string.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // The depth is held at zero, so a stray ")" can't make it negative and hide all later
      // semicolons.
      depth = std::max(0, depth - 1);
    } else if (c == ';' && depth == 0) {
      finish(i);
    }
  }
  // The last declaration needs no semicolon. An unclosed quote or parenthesis also ends up here,
  // with everything after its start taken as one declaration.
  if (start < block.size()) finish(block.size());
  return declarations;
}

// One step of a selector, such as "li.item#first". All given parts have to fit the same element;
// with all of them empty, as for "*", any element fits.
struct Compound {
  std::string type;  // empty: any element
  std::string id;
  std::vector<std::string> classes;
};

// There is one combinator fewer than there are compounds: the combinator at index i joins the
// compounds at i and i + 1. The matching code indexes both lists on that basis.
struct Selector {
  std::vector<Compound> compounds;    // left to right
  std::vector<char> combinators;      // between compounds: ' ' descendant, '>' child
  int specificity = 0;                // ids * 10000 + classes * 100 + types
};

// Bytes from 0x80 up count as name characters, so a class name outside ASCII is read whole and not
// cut in the middle of a character.
bool isNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Reads one selector, without commas, or gives nothing. "ul > li.item" becomes the compounds "ul"
// and "li" with class "item", joined by '>', and its specificity is one class and two types, 102.
std::optional<Selector> parseSelector(std::string_view text) {
  Selector selector;
  std::size_t i = 0;
  char pending = 0;
  int ids = 0;
  int classes = 0;
  int types = 0;
  text = trimmedText(text);
  if (text.empty()) return std::nullopt;
  while (i < text.size()) {
    if (isSpace(text[i]) || text[i] == '>') {
      char combinator = ' ';
      // Blanks around ">" are taken together with it, so "a > b" has one child combinator and not
      // a descendant on either side of it. A combinator at the start or end has no partner, and
      // the selector is refused.
      while (i < text.size() && (isSpace(text[i]) || text[i] == '>')) {
        if (text[i] == '>') combinator = '>';
        ++i;
      }
      if (selector.compounds.empty() || i >= text.size()) return std::nullopt;
      pending = combinator;
      continue;
    }
    Compound compound;
    bool any = false;
    // The star marks the compound as present but adds nothing to the specificity, so "html *"
    // counts as 1.
    if (text[i] == '*') {
      ++i;
      any = true;
    } else if (isNameCharacter(text[i])) {
      std::size_t start = i;
      while (i < text.size() && isNameCharacter(text[i])) ++i;
      compound.type = lowercasedText(text.substr(start, i - start));
      ++types;
      any = true;
    }
    while (i < text.size() && (text[i] == '.' || text[i] == '#')) {
      char kind = text[i++];
      std::size_t start = i;
      while (i < text.size() && isNameCharacter(text[i])) ++i;
      if (i == start) return std::nullopt;
      std::string name(text.substr(start, i - start));
      if (kind == '.') {
        compound.classes.push_back(std::move(name));
        ++classes;
      } else {
        compound.id = std::move(name);
        ++ids;
      }
      any = true;
    }
    // Pseudo-classes, attribute selectors and the sibling combinators are not read: such a
    // selector matches nothing rather than too much.
    if (!any || (i < text.size() && !isSpace(text[i]) && text[i] != '>')) return std::nullopt;
    if (!selector.compounds.empty()) selector.combinators.push_back(pending == 0 ? ' ' : pending);
    selector.compounds.push_back(std::move(compound));
    pending = 0;
  }
  selector.specificity = ids * 10000 + classes * 100 + types;
  return selector;
}

// One selector with its block. A list such as "h1, h2" makes one rule for each selector, because
// each has its own specificity.
struct StyleRule {
  Selector selector;
  // Shared by the selectors of one list ("h1, h2 { ... }"), so a long list does not copy a long block.
  std::shared_ptr<const std::vector<Declaration>> declarations;
  // Position in the list over all style sheets of the document. It settles ties between rules of
  // equal specificity and is the sort key when candidates are gathered.
  std::size_t order = 0;
};

// A comment becomes a space, so the words on either side of it stay apart. A comment that is never
// closed removes the rest of the sheet.
std::string withoutComments(std::string_view css) {
  std::string result;
  std::size_t i = 0;
  while (i < css.size()) {
    if (css.compare(i, 2, "/*") == 0) {
      auto end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
      result += ' ';
    } else {
      result += css[i++];
    }
  }
  return result;
}

// Skips a block that starts at `i` ("{"), nested blocks included; returns the index after it.
std::size_t skipBlock(std::string_view css, std::size_t i) {
  int depth = 0;
  for (; i < css.size(); ++i) {
    if (css[i] == '{') ++depth;
    if (css[i] == '}' && --depth == 0) return i + 1;
  }
  return css.size();
}

// Adds to the rules already collected, so a later style element continues the numbering of an
// earlier one and wins ties against it.
void parseStyleSheet(std::string_view source, std::vector<StyleRule>& rules) {
  std::string css = withoutComments(source);
  std::string_view text(css);
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (isSpace(text[i]) || text[i] == ';' || text[i] == '}')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '@') {
      // At-rules (@font-face, @media, @import) describe nothing that is drawn here.
      auto brace = text.find('{', i);
      auto semicolon = text.find(';', i);
      // An at-rule ends at whichever comes first. "@import x;" stops at its semicolon, while
      // "@media print { p { color: red } }" is skipped as a block with the rules nested inside.
      // With neither, the rest of the sheet is dropped.
      if (semicolon != std::string_view::npos && (brace == std::string_view::npos || semicolon < brace)) {
        i = semicolon + 1;
      } else if (brace != std::string_view::npos) {
        i = skipBlock(text, brace);
      } else {
        break;
      }
      continue;
    }
    auto brace = text.find('{', i);
    if (brace == std::string_view::npos) break;
    auto close = text.find('}', brace);
    // A block that is never closed runs to the end of the sheet, and its declarations still count.
    if (close == std::string_view::npos) close = text.size();
    std::string_view selectors = text.substr(i, brace - i);
    auto declarations =
        std::make_shared<const std::vector<Declaration>>(parseDeclarations(text.substr(brace + 1, close - brace - 1)));
    std::size_t start = 0;
    while (start <= selectors.size()) {
      auto comma = selectors.find(',', start);
      std::string_view one = selectors.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      // A selector that can't be read is left out alone and its neighbours in the list keep
      // working: "h1, a:hover" still styles h1.
      if (auto selector = parseSelector(one)) {
        rules.push_back(StyleRule{std::move(*selector), declarations, rules.size()});
        // One past the bound is enough for the caller to refuse the document.
        if (rules.size() > kMaximumRuleCount) return;
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    i = close + 1;
  }
}

// ---------------------------------------------------------------------------------------------
// The element stack the traversal keeps, for selector matching.

struct ElementInfo {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
};

// The step is counted before any test, so failed comparisons use up the budget as well. A class
// name has to equal one of the element's classes exactly, case included.
bool matches(const Compound& compound, const ElementInfo& element, std::size_t& steps) {
  ++steps;
  if (!compound.type.empty() && compound.type != element.tag) return false;
  if (!compound.id.empty() && compound.id != element.id) return false;
  for (const auto& name : compound.classes) {
    if (std::find(element.classes.begin(), element.classes.end(), name) == element.classes.end()) return false;
  }
  return true;
}

// `path` runs from the root to the element itself.
bool matches(const Selector& selector, const std::vector<const ElementInfo*>& path, std::size_t& steps) {
  // Matching goes from right to left, starting with the element itself, so most rules are
  // dismissed after one test. For "div p" on the path html, body, div, p, the last compound fits
  // p, then the search goes upwards and finds div.
  if (path.empty() || !matches(selector.compounds.back(), *path.back(), steps)) return false;
  std::ptrdiff_t position = static_cast<std::ptrdiff_t>(path.size()) - 1;
  for (std::ptrdiff_t c = static_cast<std::ptrdiff_t>(selector.compounds.size()) - 2; c >= 0; --c) {
    char combinator = selector.combinators[static_cast<std::size_t>(c)];
    const Compound& compound = selector.compounds[static_cast<std::size_t>(c)];
    if (combinator == '>') {
      // A child combinator looks at exactly one ancestor, the one directly above the last match,
      // and fails if that is past the root.
      --position;
      if (position < 0 || !matches(compound, *path[static_cast<std::size_t>(position)], steps)) return false;
    } else {
      // A descendant combinator starts one level higher and keeps climbing until an ancestor fits
      // or the root is passed.
      --position;
      while (position >= 0 && !matches(compound, *path[static_cast<std::size_t>(position)], steps)) --position;
      if (position < 0) return false;
    }
  }
  return true;
}

// Rules by what the last compound of their selector needs: an element can match only the rules
// filed under its id, one of its classes or its type, and the rules that need none of these.
class RuleIndex {
 public:
  // The index keeps pointers into the given vector, so that vector has to outlive it and must not
  // grow or be reordered meanwhile. Each rule is filed once, under its id if it has one, else its
  // first class, else its type. That is enough, because a rule whose filed part is absent from an
  // element cannot match it.
  explicit RuleIndex(const std::vector<StyleRule>& rules) {
    for (const StyleRule& rule : rules) {
      const Compound& last = rule.selector.compounds.back();
      if (!last.id.empty()) {
        byId_[last.id].push_back(&rule);
      } else if (!last.classes.empty()) {
        byClass_[last.classes.front()].push_back(&rule);
      } else if (!last.type.empty()) {
        byType_[last.type].push_back(&rule);
      } else {
        universal_.push_back(&rule);
      }
    }
  }

  /// The rules that may match `element`, in document order.
  void candidates(const ElementInfo& element, std::vector<const StyleRule*>& out) const {
    // The output vector is reused from element to element, which saves an allocation each time; it
    // has to be emptied here or earlier candidates would remain.
    out.clear();
    auto add = [&out](const auto& map, const std::string& key) {
      if (auto found = map.find(key); found != map.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    };
    out.insert(out.end(), universal_.begin(), universal_.end());
    if (!element.id.empty()) add(byId_, element.id);
    for (const auto& name : element.classes) add(byClass_, name);
    add(byType_, element.tag);
    // Sorting comes before the removal of duplicates because std::unique drops only neighbours. It
    // also restores document order across the lists, and the stable sort by specificity in render
    // builds on that.
    std::sort(out.begin(), out.end(), [](const StyleRule* a, const StyleRule* b) { return a->order < b->order; });
    out.erase(std::unique(out.begin(), out.end()), out.end());  // a class given twice
  }

 private:
  std::unordered_map<std::string, std::vector<const StyleRule*>> byId_, byClass_, byType_;
  std::vector<const StyleRule*> universal_;
};

// ---------------------------------------------------------------------------------------------
// Gumbo's memory, held in one place so that the tree is freed without walking it (gumbo's own
// release recurses once per level of nesting).

struct Arena {
  // Holds the blocks gumbo has asked for and not given back. The destructor frees whatever is left
  // in a plain loop, so the depth of the tree plays no part.
  std::unordered_set<void*> blocks;
  ~Arena() {
    for (void* block : blocks) std::free(block);
  }
  static void* allocate(void* userdata, size_t size) {
    auto* arena = static_cast<Arena*>(userdata);
    // A request for zero bytes may lawfully answer null, which would look like a failure, so at
    // least one byte is asked for.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) arena->blocks.insert(block);
    return block;
  }
  static void deallocate(void* userdata, void* block) {
    auto* arena = static_cast<Arena*>(userdata);
    // The block is freed only if it was still recorded, and it leaves the record at the same time,
    // so the destructor can't free it again.
    if (block != nullptr && arena->blocks.erase(block) > 0) std::free(block);
  }
};

// The pointer leads into the parsed tree and is valid as long as the arena lives. Null means the
// attribute is absent, which is different from an empty value.
const char* attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  return found != nullptr ? found->value : nullptr;
}

// Tags unknown to gumbo, such as custom elements, take their name from the source text, where the
// call below strips the brackets and attributes from the piece. The name is lower-cased because
// selector types are too. The text may be missing, and then the name is empty.
std::string tagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  if (original.data == nullptr || original.length == 0) return {};
  gumbo_tag_from_original_text(&original);
  return lowercasedText(std::string_view(original.data, original.length));
}

// Elements that begin and end on their own line unless a display declaration says otherwise. The
// html and body elements aren't listed, so plain text in a body gets no line feed at its end.
// Table cells aren't listed either, as they are separated by tabs.
bool isBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_CAPTION:
      return true;
    default:
      return false;
  }
}

// Elements whose whole content is left out, whatever the style sheets say, since this is asked
// before any style is computed. Style elements are among them; their text has been read by
// collectStyleSheets by then.
bool isHidden(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
      return true;
    default:
      return false;
  }
}

// The tag's own look, before the style sheets (a browser's default style sheet and the
// presentational attributes).
void applyTagDefaults(const GumboElement& element, RunStyle& style, double parentSize) {
  // Sizes here are computed from the parent's size, not from the copy in the style. Whatever is
  // set can still be changed by rules and the style attribute, which are applied afterwards.
  TextAttributes& attributes = style.attributes;
  switch (element.tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TH:
      attributes.bold = true;
      break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_ADDRESS:
      attributes.italic = true;
      break;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
      attributes.underline = true;
      break;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
      attributes.strikethrough = true;
      break;
    case GUMBO_TAG_SMALL:
      attributes.fontSize = parentSize / 1.2;
      break;
    case GUMBO_TAG_BIG:
      attributes.fontSize = parentSize * 1.2;
      break;
    case GUMBO_TAG_PRE:
      style.preserveWhitespace = true;
      break;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: {
      static constexpr double factors[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
      attributes.bold = true;
      // The index relies on gumbo numbering H1 to H6 one after another. Under a parent of size 12,
      // h1 gives 24 and h4 stays at 12.
      attributes.fontSize = parentSize * factors[element.tag - GUMBO_TAG_H1];
      break;
    }
    case GUMBO_TAG_A:
      if (const char* href = attribute(element, "href")) attributes.link = std::string(href);
      break;
    case GUMBO_TAG_FONT: {
      if (const char* color = attribute(element, "color")) {
        auto parsed = parseColor(color);
        if (!parsed) {
          // A value such as "ff0000" is no colour name and fails at first, so it is tried once
          // more with "#" in front. Names go first and are not affected.
          std::string hex = std::string("#") + color;
          parsed = parseColor(hex);
        }
        if (parsed) attributes.foregroundColor = *parsed;
      }
      if (const char* face = attribute(element, "face")) {
        std::string family = firstFamily(face);
        if (!family.empty()) attributes.fontFamily = family;
      }
      if (const char* size = attribute(element, "size")) {
        std::string_view text = trimmedText(size);
        int value = 0;
        bool relative = !text.empty() && (text.front() == '+' || text.front() == '-');
        // The plus sign is cut off because from_chars doesn't accept one; a minus sign is accepted
        // and stays.
        auto digits = text.substr(!text.empty() && text.front() == '+' ? 1 : 0);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc() && end == digits.data() + digits.size()) {
          // A signed value counts from level 3, the middle size. "+1" is level 4 and gives 12 ×
          // 6/5 = 14.4, "-1" is level 2, and a plain "9" is held to level 7, which gives 36.
          int level = std::clamp(relative ? 3 + value : value, 1, 7);
          static constexpr double factors[] = {3.0 / 5, 8.0 / 9, 1.0, 6.0 / 5, 3.0 / 2, 2.0, 3.0};
          attributes.fontSize = kDefaultFontSize * factors[level - 1];
        }
      }
      break;
    }
    default:
      break;
  }
  if (const char* dir = attribute(element, "dir")) {
    std::string value = lowercasedText(trimmedText(dir));
    if (value == "rtl") attributes.direction = WritingDirection::rightToLeft;
    if (value == "ltr") attributes.direction = WritingDirection::leftToRight;
  }
}

// ---------------------------------------------------------------------------------------------
// Text output with whitespace collapsed as a browser lays it out.

class Writer {
 public:
  void text(std::string_view text, const RunStyle& style) {
    if (style.preserveWhitespace) {
      // A space still owed from collapsed text before this element has to be written first, or the
      // two texts would run together.
      flushSpace();
      std::string normalised;
      normalised.reserve(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Line ends are unified: a carriage return, alone or with a line feed after it, becomes
        // one line feed.
        if (text[i] == '\r') {
          normalised += '\n';
          if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
          normalised += text[i];
        }
      }
      if (normalised.empty()) return;
      out_.append(normalised, style.attributes);
      atLineStart_ = normalised.back() == '\n';
      return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
      if (isSpace(text[i])) {
        while (i < text.size() && isSpace(text[i])) ++i;
        // White space is only noted here and written when a word follows, so it disappears before
        // a line break or at the end of the text. At the start of a line it isn't noted at all. In
        // "a <b> b</b>" the second space replaces the note of the first, so one space comes out,
        // with the bold element's attributes.
        if (!atLineStart_) {
          pendingSpace_ = true;
          spaceAttributes_ = style.attributes;
        }
        continue;
      }
      std::size_t start = i;
      while (i < text.size() && !isSpace(text[i])) ++i;
      flushSpace();
      out_.append(text.substr(start, i - start), style.attributes);
      atLineStart_ = false;
    }
  }

  // Writes a line feed each time, so two br elements in a row leave an empty line, whereas
  // repeated block edges add at most one line feed between them.
  void lineBreak(const TextAttributes& attributes) {
    pendingSpace_ = false;
    out_.append("\n", attributes);
    atLineStart_ = true;
  }

  void tab(const TextAttributes& attributes) {
    pendingSpace_ = false;
    out_.append("\t", attributes);
    atLineStart_ = false;
  }

  // The edge of a block: the text so far ends its line.
  void blockBoundary(const TextAttributes& attributes) {
    pendingSpace_ = false;
    if (!atLineStart_) lineBreak(attributes);
  }

  // The line now counts as begun, so an item without any text still gets its line feed when its
  // block closes.
  void prefix(std::string_view text, const TextAttributes& attributes) {
    out_.append(text, attributes);
    atLineStart_ = false;
  }

  // Moves the text out, so the writer is not to be used afterwards. A space still pending is
  // dropped with it.
  StyledText finish() { return std::move(out_); }

 private:
  void flushSpace() {
    if (pendingSpace_) out_.append(" ", spaceAttributes_);
    pendingSpace_ = false;
  }

  StyledText out_;
  // Starts as true, so white space and block edges before the first word write nothing.
  bool atLineStart_ = true;
  bool pendingSpace_ = false;
  TextAttributes spaceAttributes_;
};

// One open node of the walk. Keeping these on a deque instead of calling recursively means deep
// nesting uses heap memory and not the call stack.
struct Frame {
  const GumboNode* node = nullptr;
  std::size_t nextChild = 0;
  RunStyle style;
  bool block = false;
  bool styled = false;  // pushed an entry on the element path
  ElementInfo info;
  // Belongs to the list's own frame, so a nested list starts again at 1 and the outer one
  // continues where it was.
  int listCounter = 0;  // for <ol>
  bool cellsSeen = false;  // for <tr>
};

std::vector<std::string> splitClasses(const char* value) {
  std::vector<std::string> classes;
  if (value == nullptr) return classes;
  std::string_view rest(value);
  while (!rest.empty()) {
    while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isSpace(rest[end])) ++end;
    if (end > 0) classes.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return classes;
}

// Runs over the whole tree before any text is produced, because a style element late in the body
// also applies to elements before it.
void collectStyleSheets(const GumboNode* root, std::vector<StyleRule>& rules) {
  std::vector<const GumboNode*> stack{root};
  std::vector<std::string> sheets;
  // Depth-first in document order: children pushed in reverse.
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_STYLE) {
      const char* type = attribute(node->v.element, "type");
      // A style element without a type, or with a blank one, counts as CSS; any other type is
      // passed over.
      if (type == nullptr || lowercasedText(trimmedText(type)) == "text/css" || trimmedText(type).empty()) {
        std::string sheet;
        for (unsigned i = 0; i < children.length; ++i) {
          const auto* child = static_cast<const GumboNode*>(children.data[i]);
          if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
              child->type == GUMBO_NODE_CDATA) {
            sheet += child->v.text.text;
          }
        }
        parseStyleSheet(sheet, rules);
      }
      continue;
    }
    for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
}

/// Nothing when matching the style sheets against the elements passes its budget.
std::optional<StyledText> render(const GumboNode* document, const std::vector<StyleRule>& rules) {
  const RuleIndex index(rules);
  std::vector<const StyleRule*> candidates;
  std::size_t steps = 0;
  Writer writer;
  std::deque<Frame> frames;
  std::vector<const ElementInfo*> path;
  Frame root;
  root.node = document;
  root.style.attributes.fontSize = kDefaultFontSize;
  frames.push_back(std::move(root));

  while (!frames.empty()) {
    Frame& frame = frames.back();
    const GumboVector& children =
        frame.node->type == GUMBO_NODE_DOCUMENT ? frame.node->v.document.children : frame.node->v.element.children;
    if (frame.nextChild >= children.length) {
      if (frame.block) writer.blockBoundary(frame.style.attributes);
      if (frame.styled) path.pop_back();
      frames.pop_back();
      continue;
    }
    // The position moves on before the child is looked at, because the code below leaves by
    // several continue statements and must not meet the same child again.
    const auto* child = static_cast<const GumboNode*>(children.data[frame.nextChild++]);
    switch (child->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        writer.text(child->v.text.text, frame.style);
        continue;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        break;
      default:
        continue;
    }
    const GumboElement& element = child->v.element;
    if (isHidden(element.tag)) continue;

    Frame next;
    next.node = child;
    next.style = frame.style;
    Display display = Display::inherit;
    // Taken before the defaults are applied, so relative sizes refer to the parent. With a parent
    // of 12, "font-size: 2em" on an h1 gives 24, not twice the 24 the tag default has already set.
    double parentSize = frame.style.attributes.fontSize;
    // Presentation that is not inherited by text in the usual way stays with the element.
    if (path.size() < kMaximumStyledDepth) {
      next.info.tag = tagName(element);
      if (const char* id = attribute(element, "id")) next.info.id = id;
      next.info.classes = splitClasses(attribute(element, "class"));
      // The element has to be on the path while rules are matched, as the path must end with the
      // element itself. This pointer is to a local variable, so it is taken off again below,
      // before the frame is moved; the lasting entry is added after the move.
      path.push_back(&next.info);
      applyTagDefaults(element, next.style, parentSize);
      // Matching rules in cascade order: normal declarations by specificity then order, the
      // style attribute, then the important declarations the same way.
      std::vector<const StyleRule*> matched;
      index.candidates(next.info, candidates);
      for (const StyleRule* rule : candidates) {
        if (matches(rule->selector, path, steps)) matched.push_back(rule);
      }
      // The limit refuses the whole document. Going on without the remaining rules would give text
      // with some styles silently missing.
      if (steps > kMaximumMatchSteps) return std::nullopt;
      // The sort has to be stable: the candidates arrive in document order, and at equal
      // specificity the later rule must stay later, since the last declaration applied wins.
      std::stable_sort(matched.begin(), matched.end(), [](const StyleRule* a, const StyleRule* b) {
        return a->selector.specificity < b->selector.specificity;
      });
      std::vector<Declaration> inlineDeclarations;
      if (const char* inlineStyle = attribute(element, "style")) inlineDeclarations = parseDeclarations(inlineStyle);
      // Two passes over the same declarations, the important ones last. A rule "p { color: red
      // !important }" thus beats style="color: blue", while without the mark the style attribute
      // wins because it comes after the rules within its pass.
      for (bool important : {false, true}) {
        for (const StyleRule* rule : matched) {
          for (const auto& declaration : *rule->declarations) {
            if (declaration.important == important) {
              applyDeclaration(declaration.property, declaration.value, next.style, parentSize, display);
            }
          }
        }
        for (const auto& declaration : inlineDeclarations) {
          if (declaration.important == important) {
            applyDeclaration(declaration.property, declaration.value, next.style, parentSize, display);
          }
        }
      }
      path.pop_back();
    }
    // Leaving without pushing a frame drops the element and everything below it, and no line break
    // is written for it.
    if (display == Display::none) continue;

    bool block = display == Display::block || display == Display::listItem ||
                 (display == Display::inherit && isBlock(element.tag));
    next.block = block;

    if (element.tag == GUMBO_TAG_BR) {
      writer.lineBreak(next.style.attributes);
      continue;
    }
    // Ends the line before the block begins. The line feed takes the parent's attributes, as it
    // closes the parent's text and not the new element's.
    if (block) writer.blockBoundary(frame.style.attributes);
    if (element.tag == GUMBO_TAG_LI || display == Display::listItem) {
      // Numbers are given when the direct parent is an ol element; other items get a bullet. The
      // counter is raised before it is written, so the first item is "1. ".
      if (frame.node->type == GUMBO_NODE_ELEMENT && frame.node->v.element.tag == GUMBO_TAG_OL) {
        writer.prefix(std::to_string(++frame.listCounter) + ". ", next.style.attributes);
      } else {
        writer.prefix("\u2022 ", next.style.attributes);
      }
    }
    if ((element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH) && frame.node->type == GUMBO_NODE_ELEMENT &&
        frame.node->v.element.tag == GUMBO_TAG_TR) {
      // The tab goes before each cell except the row's first, so a row of two cells reads "a",
      // tab, "b" without a tab at the end.
      if (frame.cellsSeen) writer.tab(frame.style.attributes);
      frame.cellsSeen = true;
    }
    if (element.tag == GUMBO_TAG_HR) continue;

    // Past the depth limit the name was never filled in, so the element stays off the path. The
    // path therefore stops growing there, and deeper elements keep the style copied from their
    // parent.
    next.styled = !next.info.tag.empty();
    // A deque keeps the frames (and the infos the path points at) in place as it grows.
    frames.push_back(std::move(next));
    if (frames.back().styled) path.push_back(&frames.back().info);
  }
  return writer.finish();
}

}  // namespace

std::optional<StyledText> StyledText::fromHTML(std::string_view html) {
  // The bounds are checked on the raw text, before the parser spends any memory or time on it.
  if (!detail::htmlWithinReaderBounds(html)) return std::nullopt;
  // Declared first so that it outlives the parsed tree's last use. The result holds its own copies
  // of the text, so it remains valid after the arena has freed everything.
  Arena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::allocate;
  options.deallocator = &Arena::deallocate;
  options.userdata = &arena;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (output == nullptr || output->document == nullptr) return std::nullopt;
  std::vector<StyleRule> rules;
  collectStyleSheets(output->document, rules);
  // The parser of style sheets stops one rule past the limit, so more than the limit means rules
  // may have been left unread.
  if (rules.size() > kMaximumRuleCount) return std::nullopt;
  // The arena frees the tree when it goes out of scope.
  return render(output->document, rules);
}

}  // namespace omcore
