/*
 * Splits a criteria text into tokens, working on user-perceived characters instead of bytes. The
 * constructor checks the byte length and then cuts the whole text into grapheme clusters;
 * nextToken() walks that list through one shared position, so each call goes on where the last one
 * stopped. tokens() repeats the call until the end token. Token positions therefore count
 * clusters, and some text, such as unknown words, yields no token.
 */
#include "omcore/rules/CriteriaLexer.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>

#include "omcore/core/internal/ICUText.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/form/model/CriteriaError.h"

namespace omcore {
namespace {

using TokenKind = CriteriaToken::Kind;

/// The grapheme clusters of `query`, each as UTF-8 (ill-formed bytes read as U+FFFD).
std::vector<std::string> criteriaLexerCharacters(std::string_view query) {
  // A base character and its combining marks form one entry, so "=" followed by a combining accent
  // does not match a plain "=".
  std::vector<std::string> characters;
  const icu::UnicodeString text = detail::fromUTF8(query);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !iterator) {
    // Without break rules every code point stands alone.
    for (int32_t i = 0; i < text.length();) {
      const int32_t start = i;
      // Moves by whole code points, so a surrogate pair is not split into two unreadable halves.
      i = text.moveIndex32(i, 1);
      characters.push_back(detail::toUTF8(text.tempSubStringBetween(start, i)));
    }
    return characters;
  }
  // The iterator reads `text` without owning it, so the string must stay alive and unchanged
  // through the loop.
  iterator->setText(text);
  int32_t start = iterator->first();
  // `start` takes the old end before next() moves on, so the pieces join without gaps. An empty
  // text gives DONE at once and an empty list.
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
    characters.push_back(detail::toUTF8(text.tempSubStringBetween(start, end)));
  }
  return characters;
}

// The first code point alone decides a cluster's class, so an "e" with a combining accent is
// judged as "e". Callers pass clusters, which hold at least one byte.
UChar32 criteriaLexerFirstCodePoint(const std::string& character) {
  int32_t offset = 0;
  UChar32 codePoint = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset, static_cast<int32_t>(character.size()), codePoint);
  return codePoint;
}

// Wider than the ASCII digits: a character with any numeric type counts, such as "½", and the
// token keeps it as written.
bool isCriteriaNumberCharacter(const std::string& character) {
  return u_getIntPropertyValue(criteriaLexerFirstCodePoint(character), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isCriteriaLetter(const std::string& character) {
  return u_hasBinaryProperty(criteriaLexerFirstCodePoint(character), UCHAR_ALPHABETIC) != 0;
}

bool isCriteriaBlank(const std::string& character) {
  // "\r\n" needs its own entry because the cluster rules join the pair into one character, equal
  // to neither half.
  return character == " " || character == "\t" || character == "\n" || character == "\r" || character == "\r\n";
}

// Keys match by exact case, so "Today" is no keyword. One starting with c, s, e or i would not be
// found, because nextToken() takes those letters before it looks here.
const std::map<std::string, TokenKind, std::less<>>& criteriaKeywords() {
  static const std::map<std::string, TokenKind, std::less<>> keywords{
      {"next", TokenKind::next},   {"last", TokenKind::last},       {"this", TokenKind::this_},
      {"days", TokenKind::days},   {"week", TokenKind::week},       {"weeks", TokenKind::weeks},
      {"month", TokenKind::month}, {"months", TokenKind::months},   {"year", TokenKind::year},
      {"years", TokenKind::years}, {"yesterday", TokenKind::yesterday}, {"today", TokenKind::today},
      {"tomorrow", TokenKind::tomorrow}, {"ago", TokenKind::ago},   {"not", TokenKind::not_},
      {"null", TokenKind::null},
  };
  return keywords;
}

/// Reading holds every character apart (some seventy bytes per byte of text), so a text is
/// measured before it is read.
std::string_view criteriaLexerBoundedText(std::string_view query) {
  // The limit counts bytes, and a text of exactly the maximum length is accepted. Returning the
  // query lets the check run inside the constructor's initialiser, ahead of the split.
  if (query.size() > CriteriaError::maximumLength) {
    throw Error(CriteriaError{CriteriaError::Kind::tooLong, 0,
                              std::to_string(query.size()) + " bytes, more than " +
                                  std::to_string(CriteriaError::maximumLength)});
  }
  return query;
}

}  // namespace

// The start position is left out, so tokens of the same kind and text are equal wherever they
// stand.
bool operator==(const CriteriaToken& a, const CriteriaToken& b) { return a.kind == b.kind && a.text == b.text; }

std::string describeToken(const CriteriaToken& token) {
  switch (token.kind) {
    case TokenKind::field: return "number " + token.text;
    case TokenKind::end: return "end of text";
    case TokenKind::lBracket: return "\"(\"";
    case TokenKind::rBracket: return "\")\"";
    case TokenKind::logicalAND: return "\"&&\"";
    case TokenKind::logicalOR: return "\"||\"";
    case TokenKind::logicalNOT: return "\"!\"";
    case TokenKind::equals: return "\"==\"";
    case TokenKind::notEquals: return "\"!=\"";
    case TokenKind::greaterThan: return "\">\"";
    case TokenKind::lesserThan: return "\"<\"";
    case TokenKind::greaterThanAndEquals: return "\">=\"";
    case TokenKind::lesserThanAndEquals: return "\"<=\"";
    case TokenKind::dot: return "\".\"";
    case TokenKind::In: return "\"in\"";
    case TokenKind::Is: return "\"is\"";
    case TokenKind::not_: return "\"not\"";
    case TokenKind::this_: return "\"this\"";
    // Kinds whose enumerator differs from the written word, such as this_ and In, have their own
    // case above.
    default: return std::string("\"") + caseName(token.kind) + "\"";
  }
}

CriteriaLexer::CriteriaLexer(std::string_view query)
    : characters_(criteriaLexerCharacters(criteriaLexerBoundedText(query))) {}

// Null marks the end of the text and ends the reading loops. The pointer leads into characters_,
// so it stays valid when advance() changes the position.
const std::string* CriteriaLexer::current() const noexcept {
  return position_ < static_cast<std::int64_t>(characters_.size()) ? &characters_[static_cast<std::size_t>(position_)]
                                                                   : nullptr;
}

bool CriteriaLexer::currentIs(std::string_view text) const noexcept {
  const std::string* character = current();
  return character != nullptr && *character == text;
}

void CriteriaLexer::advance() noexcept {
  if (position_ < static_cast<std::int64_t>(characters_.size())) ++position_;
}

CriteriaToken CriteriaLexer::make(TokenKind kind, std::int64_t start, std::string text) const {
  return CriteriaToken{kind, std::move(text), start};
}

// A dot joins the number only when a number character follows it: "1.2.3" is one token, while
// "1.contains(" gives "1" and leaves the dot for the next call.
CriteriaToken CriteriaLexer::readNumber() {
  const std::int64_t start = position_;
  std::string text;
  while (const std::string* character = current()) {
    if (isCriteriaNumberCharacter(*character)) {
      text += *character;
      advance();
    } else if (*character == "." && position_ + 1 < static_cast<std::int64_t>(characters_.size()) &&
               isCriteriaNumberCharacter(characters_[static_cast<std::size_t>(position_ + 1)])) {
      text += '.';
      advance();
    } else {
      break;
    }
  }
  return make(TokenKind::field, start, std::move(text));
}

// The order of the branches matters: those for c, s, e and i stand before the general letter
// branch, which would otherwise take these letters into a plain word.
CriteriaToken CriteriaLexer::nextToken() {
  // Every pass of the loop either returns or moves forward, so the lexer ends on every text.
  while (const std::string* character = current()) {
    const std::int64_t start = position_;
    const std::string& c = *character;
    if (isCriteriaBlank(c)) {
      advance();
      continue;
    }
    if (c == "!") {
      advance();
      // The longer operator is tried first; otherwise "!=" would give "!" and a lone "=".
      if (currentIs("=")) {
        advance();
        return make(TokenKind::notEquals, start);
      }
      return make(TokenKind::logicalNOT, start);
    }
    if (c == "|" || c == "&" || c == "=") {
      // Doubled they are "||", "&&" and "=="; a lone one is passed over.
      const std::string doubled = c;
      advance();
      // The two signs must be adjacent: "= =" holds two lone ones and gives no token.
      if (currentIs(doubled)) {
        advance();
        return make(doubled == "|" ? TokenKind::logicalOR : doubled == "&" ? TokenKind::logicalAND : TokenKind::equals,
                    start);
      }
      continue;
    }
    if (c == "(") {
      advance();
      return make(TokenKind::lBracket, start);
    }
    if (c == ")") {
      advance();
      return make(TokenKind::rBracket, start);
    }
    if (c == ".") {
      advance();
      return make(TokenKind::dot, start);
    }
    if (c == "<" || c == ">") {
      const bool lesser = c == "<";
      advance();
      if (currentIs("=")) {
        advance();
        return make(lesser ? TokenKind::lesserThanAndEquals : TokenKind::greaterThanAndEquals, start);
      }
      return make(lesser ? TokenKind::lesserThan : TokenKind::greaterThan, start);
    }
    if (c == "c" || c == "s" || c == "e") {
      // A method name runs up to its "("; any other such word is passed over whole, up to the
      // "(" (or to the end of the text).
      std::string word;
      // Only "(" ends the word, so blanks count as part of it and a method name must touch its
      // parenthesis.
      while (current() != nullptr && !currentIs("(")) {
        word += *current();
        advance();
      }
      // The "(" is left for the next call, which returns it as its own token. At the end of the
      // text the word is not compared at all.
      if (current() != nullptr) {
        if (word == "contains") return make(TokenKind::contains, start);
        if (word == "startsWith") return make(TokenKind::startsWith, start);
        if (word == "endsWith") return make(TokenKind::endsWith, start);
      }
      continue;
    }
    // The second letter settles the token without a look at what follows, so "isnot" reads as "is"
    // and then "not".
    if (c == "i") {
      advance();
      if (currentIs("n")) {
        advance();
        return make(TokenKind::In, start);
      }
      if (currentIs("s")) {
        advance();
        return make(TokenKind::Is, start);
      }
      continue;
    }
    if (isCriteriaNumberCharacter(c)) return readNumber();
    if (isCriteriaLetter(c)) {
      std::string word;
      // The whole run of letters is taken before the lookup, so "weeks" is not read as "week", and
      // "daysago" is one unknown word that gives no token.
      while (current() != nullptr && isCriteriaLetter(*current())) {
        word += *current();
        advance();
      }
      if (auto keyword = criteriaKeywords().find(word); keyword != criteriaKeywords().end()) {
        return make(keyword->second, start);
      }
      continue;
    }
    // Whatever no branch takes, such as "#", ends the reading with an error that carries the
    // character and its position.
    throw Error(CriteriaError{CriteriaError::Kind::unexpectedCharacter, start, "\"" + c + "\""});
  }
  // Further calls at the end return this token again, placed at the number of characters.
  return make(TokenKind::end, position_);
}

std::vector<CriteriaToken> CriteriaLexer::tokens(std::string_view query) {
  CriteriaLexer lexer(query);
  std::vector<CriteriaToken> result;
  // The loop body runs before the test, so back() has an element to read and an empty query gives
  // just the end token.
  do {
    result.push_back(lexer.nextToken());
  } while (result.back().kind != TokenKind::end);
  return result;
}

}  // namespace omcore
