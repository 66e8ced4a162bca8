/*
 * Reads a lookup filter written as text into a list of criteria, each with a left operand, an
 * operation, an optional right operand and the chain to the next one. The text is first cut into
 * terms at "&&" and "||", then each term is split around its earliest operation word. Both steps
 * skip quoted parts, so operators inside a value do not count. A term that cannot be read is kept
 * as an invalid criterion, so the others keep their place and chain. The raw-value functions
 * supply the words the search looks for.
 */
#include "omcore/lookup/LookupCriteria.h"

#include <array>
#include <utility>

namespace omcore {
namespace {

// lookupOperationFromRawValue searches this table and allLookupOperations hands it out, so an
// operation left out of it can be neither read from text nor listed.
constexpr std::array<LookupOperation, 9> kLookupOperations = {
    LookupOperation::startsWith, LookupOperation::endsWith, LookupOperation::contains,
    LookupOperation::doesnotContains, LookupOperation::equals, LookupOperation::notEquals,
    LookupOperation::invalid, LookupOperation::isNull, LookupOperation::isNotNull};
constexpr std::array<LookupChain, 3> kLookupChains = {LookupChain::and_, LookupChain::or_, LookupChain::null};

// Returns a view into the same characters, valid only as long as the caller's text. A text of
// blanks alone gives an empty view.
std::string_view trimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string unquoted(std::string_view text) {
  // Only one outer pair of the same mark is removed, so "it's" in double quotes keeps its
  // apostrophe. The size test leaves a lone quote mark as it is.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return std::string(text.substr(1, text.size() - 2));
  }
  return std::string(text);
}

// The terms and the chain after each, split at "&&" and "||" outside quotes.
std::vector<std::pair<std::string_view, LookupChain>> criteriaTerms(std::string_view text) {
  // The terms are views into the given text, which has to outlive them.
  std::vector<std::pair<std::string_view, LookupChain>> terms;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes only the mark that opened them ends them, so an apostrophe within double
    // quotes changes nothing. A quote left open runs to the end of the text, and no further split
    // happens.
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    // For a == "x && y" || b is null the quoted "&&" is passed over; the first term ends at "||"
    // with or_, and the rest becomes the last term with the null chain.
    if (i + 1 < text.size() && ((c == '&' && text[i + 1] == '&') || (c == '|' && text[i + 1] == '|'))) {
      terms.emplace_back(text.substr(start, i - start), c == '&' ? LookupChain::and_ : LookupChain::or_);
      start = i + 2;
      // Steps over the second character of the operator, so that it cannot begin another one.
      ++i;
    }
  }
  // The last term is added even when empty, so a text ending in "&&" gives one more term, which
  // parse turns into an invalid criterion.
  terms.emplace_back(text.substr(start), LookupChain::null);
  return terms;
}

// Where the operation stands in a term: the first match outside quotes, the longer word first
// ("is not null" before "is null", "doesnotContains" before "contains").
struct FoundOperation {
  LookupOperation operation;
  std::size_t position;
  std::size_t length;
};

std::optional<FoundOperation> findOperation(std::string_view term) {
  constexpr std::array<LookupOperation, 8> byLength = {
      LookupOperation::doesnotContains, LookupOperation::isNotNull, LookupOperation::startsWith,
      LookupOperation::endsWith,        LookupOperation::contains,  LookupOperation::isNull,
      LookupOperation::equals,          LookupOperation::notEquals};
  std::optional<FoundOperation> best;
  // Each word is searched for on its own and the smallest position wins. In x == contains the "=="
  // at 2 beats "contains" at 5, so the word after it stays part of the right operand.
  for (const LookupOperation operation : byLength) {
    const std::string_view word = rawValue(operation);
    char quote = 0;
    // Written as a sum because the sizes are unsigned: subtracting a 15-letter word from a
    // 3-letter term would wrap to a huge bound.
    for (std::size_t i = 0; i + word.size() <= term.size(); ++i) {
      const char c = term[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
        continue;
      }
      // The comparison is case-sensitive, so "contains" is not found inside "doesnotContains",
      // which has a capital C.
      if (term.compare(i, word.size(), word) == 0) {
        if (!best || i < best->position) best = FoundOperation{operation, i, word.size()};
        break;
      }
    }
  }
  return best;
}

}  // namespace

// findOperation searches for these texts in the criteria, so changing one also changes which
// filters can be read.
std::string_view rawValue(LookupOperation operation) noexcept {
  switch (operation) {
    case LookupOperation::startsWith: return "startsWith";
    case LookupOperation::endsWith: return "endsWith";
    case LookupOperation::contains: return "contains";
    case LookupOperation::doesnotContains: return "doesnotContains";
    case LookupOperation::equals: return "==";
    case LookupOperation::notEquals: return "!=";
    case LookupOperation::invalid: return "invalid";
    case LookupOperation::isNull: return "is null";
    case LookupOperation::isNotNull: return "is not null";
  }
  return "invalid";
}

// The match is exact, including case and blanks. "invalid" reads as the invalid operation, while
// an unknown word gives no value.
std::optional<LookupOperation> lookupOperationFromRawValue(std::string_view text) noexcept {
  for (const LookupOperation operation : kLookupOperations) {
    if (rawValue(operation) == text) return operation;
  }
  return std::nullopt;
}

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const LookupOperation> allLookupOperations() noexcept { return kLookupOperations; }

std::string_view rawValue(LookupChain chain) noexcept {
  switch (chain) {
    case LookupChain::and_: return "&&";
    case LookupChain::or_: return "||";
    case LookupChain::null: return "null";
  }
  return "null";
}

std::optional<LookupChain> lookupChainFromRawValue(std::string_view text) noexcept {
  for (const LookupChain chain : kLookupChains) {
    if (rawValue(chain) == text) return chain;
  }
  return std::nullopt;
}

std::span<const LookupChain> allLookupChains() noexcept { return kLookupChains; }

LookupCriteria::LookupCriteria(std::string left, std::optional<std::string> right, LookupOperation operation,
                               LookupChain chain)
    : leftOperand_(std::move(left)), rightOperand_(std::move(right)), operations_(operation), nextChain_(chain) {}

// The parser owns its copy of the text, so the views taken during parse stay valid.
LookupCriteriaParser::LookupCriteriaParser(std::string criteriaString) : criteriaString(std::move(criteriaString)) {}

std::vector<LookupCriteria> LookupCriteriaParser::parse() const {
  std::vector<LookupCriteria> criteria;
  // A blank text means no filter and gives an empty list; without this test it would give one
  // invalid criterion.
  if (trimmedBlanks(criteriaString).empty()) return criteria;
  for (const auto& [rawTerm, chain] : criteriaTerms(criteriaString)) {
    const std::string_view term = trimmedBlanks(rawTerm);
    const auto found = findOperation(term);
    if (!found) {
      criteria.push_back(LookupCriteria(std::string(term), std::nullopt, LookupOperation::invalid, chain));
      continue;
    }
    // The position counts from the start of the trimmed term. In Name contains "Ann" it is 5 with
    // length 8, so the left operand is Name and the rest, once trimmed, is "Ann" with its quotes.
    std::string left(trimmedBlanks(term.substr(0, found->position)));
    const std::string_view rest = trimmedBlanks(term.substr(found->position + found->length));
    std::optional<std::string> right;
    if (found->operation != LookupOperation::isNull && found->operation != LookupOperation::isNotNull) {
      // Quotes are taken off after trimming, so blanks inside them survive. With nothing after the
      // operation the right operand is an empty text, not an absent one; absence is kept for null
      // tests and invalid terms.
      right = unquoted(rest);
    } else if (!rest.empty()) {
      // A null test takes no right operand: what follows makes the term unreadable.
      criteria.push_back(LookupCriteria(std::string(term), std::nullopt, LookupOperation::invalid, chain));
      continue;
    }
    criteria.push_back(LookupCriteria(std::move(left), std::move(right), found->operation, chain));
  }
  return criteria;
}

}  // namespace omcore
