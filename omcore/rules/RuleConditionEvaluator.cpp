/*
 * Judges a textual rule condition against a form's fields. System variables in the text are first
 * replaced by quoted values, then pattern passes swap comparisons and bare words for placeholders,
 * and a recursive reader turns the remaining operators and brackets into postfix steps. Running
 * those steps on a stack calls back into the evaluator, which finds the field and picks the
 * predicate for its type. Parsed conditions are kept in the rules library under the replaced text,
 * so replacement has to come before the lookup. A condition that cannot be read leaves parsing as
 * a stored error without steps, and that evaluates to false.
 */
#include "omcore/rules/RuleConditionEvaluator.h"

#include <array>
#include <utility>
#include <variant>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "omcore/core/Calendar.h"
#include "omcore/core/DateFormatter.h"
#include "omcore/core/internal/ICUText.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

using RuleStep = ParsedRuleCondition::Step;

// A comparison: a field (a link name, or a name or address field's and its sub-field's joined by
// "."), an operator written as a word or as a method after ".", and a value. One pattern for
// double-quoted texts, one for single-quoted ones.
constexpr std::string_view kRulePatternDoubleQuotes =
    R"(([\w.]+?)( |\.)(is|in|==|!=|<|<=|>|>=|startsWith|endsWith|contains)( |)(\("[^"\\]*(?:\\.[^"\\]*)*"\)|"[^"\\]*(?:\\.[^"\\]*)*"|[0-9]*[.][0-9]*|[\d]+|true|false|null|not null|yesterday|today|tomorrow|last [\d]+ (days|weeks|months|years)|next [\d]+ (days|weeks|months|years)|ago [\d]+ days|last week|this week|next week|last month|this month|next month|last year|this year| next year))";
// Has the same group numbers as the double-quoted pattern, so one piece of code reads both: 1 is
// the field, 3 the operator, 5 the value.
constexpr std::string_view kRulePatternSingleQuotes =
    R"(([\w.]+?)( |\.)(is|in|==|!=|<|<=|>|>=|startsWith|endsWith|contains)( |)(\(\'[^\'\\]*(?:\\.[^\'\\]*)*\'\)|\'[^\'\\]*(?:\\.[^\'\\]*)*\'|[0-9]*[.][0-9]*|[\d]+|true|false|null|not null|yesterday|today|tomorrow|last [\d]+ (days|weeks|months|years)|next [\d]+ (days|weeks|months|years)|ago [\d]+ days|last week|this week|next week|last month|this month|next month|last year|this year| next year))";
// Searched for inside a captured value, not matched against the whole of it.
constexpr std::string_view kRulePatternDateCount =
    "last [0-9]* days|next [0-9]* days|last [0-9]* weeks|next [0-9]* weeks|last [0-9]* months|next [0-9]* "
    "months|last [0-9]* years|next [0-9]* years";
// `\w` also matches digits, so the constants 1 and 0 are found too and the word pass has to skip
// them.
constexpr std::string_view kRulePatternWord = R"((\w+))";
constexpr std::string_view kRulePatternDigits = "[0-9]+";

// A pattern search on a hostile text must end: the engine gives up after about this many of its
// time units (and the condition then counts as too complex).
constexpr std::int32_t kRuleRegexTimeLimit = 2000;

// Compared whole and case-sensitively with the captured value, after its leading spaces are
// dropped.
constexpr std::array<std::string_view, 12> kRuleDateWords{
    "today",     "tomorrow",   "yesterday", "last week", "this week", "next week",
    "last month", "this month", "next month", "last year", "this year", "next year"};

// The order matters: replaceOrvoSystemVariables hands the index of an entry to a switch, where the
// last entry falls to the default case. A new or moved entry needs its case changed with it.
constexpr std::array<std::string_view, 8> kRuleSystemVariables{
    "orvo.adminuserid",           "orvo.currentdate",              "orvo.currenttime",
    "orvo.loginuserid",           OrvoSystemVariables::loginUser,  OrvoSystemVariables::adminUser,
    OrvoSystemVariables::appName, OrvoSystemVariables::appOwnerAndName};

// The values index the array in rulePattern, so both must keep the same order.
enum class RulePatternKind { doubleQuotes, singleQuotes, dateCount, word, digits };

/// The patterns, compiled once: the comparison and word patterns ignore case, the others do not.
const icu::RegexPattern& rulePattern(RulePatternKind kind) {
  // A local static is initialized once even when threads race for it. If a compile throws, the
  // next call tries again.
  static const std::array<std::unique_ptr<icu::RegexPattern>, 5> compiled = [] {
    const auto compile = [](std::string_view pattern, std::uint32_t flags) {
      UErrorCode status = U_ZERO_ERROR;
      UParseError parseError{};
      std::unique_ptr<icu::RegexPattern> result(
          icu::RegexPattern::compile(detail::fromUTF8(pattern), flags, parseError, status));
      // The patterns are constants, so this is a programming error and not a RuleConditionError;
      // parse() lets it through to the caller.
      if (U_FAILURE(status) || !result) throw Error(UsageError{"rule condition pattern does not compile"});
      return result;
    };
    return std::array<std::unique_ptr<icu::RegexPattern>, 5>{
        compile(kRulePatternDoubleQuotes, UREGEX_CASE_INSENSITIVE),
        compile(kRulePatternSingleQuotes, UREGEX_CASE_INSENSITIVE), compile(kRulePatternDateCount, 0),
        compile(kRulePatternWord, UREGEX_CASE_INSENSITIVE), compile(kRulePatternDigits, 0)};
  }();
  return *compiled[static_cast<std::size_t>(kind)];
}

/// Signals that a pattern search gave up.
struct RuleRegexGaveUp {};

// The ICU matcher refers to `text` without copying it, so callers must keep the string alive and
// unchanged while they search. Passing a temporary would leave the matcher dangling.
std::unique_ptr<icu::RegexMatcher> ruleMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status) || !matcher) throw RuleRegexGaveUp{};
  matcher->setTimeLimit(kRuleRegexTimeLimit, status);
  return matcher;
}

// A search that fails, for instance on the time limit, must not look like "no match": the rest of
// the text would then be read as literal.
bool ruleFind(icu::RegexMatcher& matcher) {
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher.find(status);
  if (U_FAILURE(status)) throw RuleRegexGaveUp{};
  return found;
}

// A failed lookup gives empty text here, while a failed offset throws, because a wrong offset
// would cut the text in the wrong place.
icu::UnicodeString ruleGroup(icu::RegexMatcher& matcher, int group) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = matcher.group(group, status);
  if (U_FAILURE(status)) return {};
  return text;
}

// Offsets count UTF-16 units, which is what the UnicodeString pieces in parse() are cut by.
std::int32_t ruleOffset(icu::RegexMatcher& matcher, bool end) {
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t offset = end ? matcher.end(status) : matcher.start(status);
  if (U_FAILURE(status)) throw RuleRegexGaveUp{};
  return offset;
}

/// The text being read: literal pieces and placeholders of comparisons found so far.
using RulePiece = std::variant<icu::UnicodeString, std::size_t>;

void replaceAllRuleText(std::string& text, std::string_view what, std::string_view with) {
  // An empty search text is found at each position, so the loop below would not end.
  if (what.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), with);
    // Continues after the inserted text, so a replacement that contains `what` is not replaced
    // again.
    at += with.size();
  }
}

/// A value inside double quotes that a condition reads back as exactly that value.
std::string quotedRuleValue(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    // Without the escape a quote in the value would end the quoted text early. The value a"b
    // becomes "a\"b", and trimValueForEvaluation takes the backslash out again.
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Keeps empty pieces, so joining them with the separator restores the text exactly: "a..b" split
// at "." gives "a", "" and "b". Empty text gives one empty piece, never an empty list.
std::vector<std::string> splitRuleText(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Decides two things that must agree: which fields checkRule refuses while empty, and which go to
// the number predicate.
bool isRuleNumberKind(FieldType type) {
  switch (type) {
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::autoNumber: return true;
    default: return false;
  }
}

/// The strict reader of what is left of a condition once its comparisons are placeholders.
class RuleBooleanExpressionReader {
 public:
  // Pieces at even positions are literal text; those at odd positions stand for comparisons.
  explicit RuleBooleanExpressionReader(const std::vector<std::string>& pieces) { tokenize(pieces); }

  // Call it once, because it uses up the tokens and moves the steps out. A token left after a
  // complete expression is an error: "1)" has a stray bracket, "1 1" an operand too many.
  std::vector<RuleStep> read() {
    readOr(0);
    if (position_ < tokens_.size()) {
      if (tokens_[position_].kind == TokenKind::close) fail(RuleConditionError::Kind::unbalancedBracket, "\")\"");
      fail(RuleConditionError::Kind::unexpectedText, "an operand after a complete expression");
    }
    return std::move(steps_);
  }

 private:
  // The trailing underscores are needed because `not`, `and` and `or` are reserved words in C++.
  enum class TokenKind { operand, constant, open, close, not_, and_, or_ };
  struct Token {
    TokenKind kind;
    // The operand's number for an operand, 1 or 0 for a constant, and unused for the other kinds.
    std::size_t value = 0;
  };

  [[noreturn]] static void fail(RuleConditionError::Kind kind, std::string message) {
    throw Error(RuleConditionError{kind, std::move(message)});
  }

  void tokenize(const std::vector<std::string>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i % 2 == 1) {
        // Only the position of an odd piece counts, not its text: piece 1 is operand 0, piece 3 is
        // operand 1.
        tokens_.push_back({TokenKind::operand, (i - 1) / 2});
        continue;
      }
      const std::string& text = pieces[i];
      for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::string_view rest = std::string_view(text).substr(at);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
          ++at;
        } else if (c == '(') {
          tokens_.push_back({TokenKind::open});
          ++at;
        } else if (c == ')') {
          tokens_.push_back({TokenKind::close});
          ++at;
        } else if (rest.starts_with("&&")) {
          // Both characters are required; a single "&" reaches the last branch and is refused.
          tokens_.push_back({TokenKind::and_});
          at += 2;
        } else if (rest.starts_with("||")) {
          tokens_.push_back({TokenKind::or_});
          at += 2;
        } else if (c == '!') {
          tokens_.push_back({TokenKind::not_});
          ++at;
        } else if (c == '1' || c == '0') {
          // Reads one digit at a time, so a literal "10" becomes two constants and is refused as
          // an operand after a complete expression. In parse() the word pass has already taken
          // "10" as a comparison.
          tokens_.push_back({TokenKind::constant, c == '1' ? 1U : 0U});
          ++at;
        } else {
          fail(RuleConditionError::Kind::unexpectedText, "\"" + std::string(rest.substr(0, 16)) + "\"");
        }
      }
    }
  }

  bool at(TokenKind kind) const { return position_ < tokens_.size() && tokens_[position_].kind == kind; }

  // The three readers form the precedence: "||" binds loosest, then "&&", then "!" and brackets.
  // Each operator is pushed after its operands, so "a || b && c" gives the steps a, b, c, and, or.
  // Chains are read by the loops and do not add depth; only readUnary does.
  void readOr(int depth) {
    readAnd(depth);
    while (at(TokenKind::or_)) {
      ++position_;
      readAnd(depth);
      steps_.push_back({RuleStep::Kind::or_});
    }
  }

  void readAnd(int depth) {
    readUnary(depth);
    while (at(TokenKind::and_)) {
      ++position_;
      readUnary(depth);
      steps_.push_back({RuleStep::Kind::and_});
    }
  }

  void readUnary(int depth) {
    // Bounds the recursion, since each "!" and each "(" adds one level. A value inside 100
    // brackets is read at depth 100 and passes; one more bracket fails.
    if (depth > RuleConditionError::maximumNesting) fail(RuleConditionError::Kind::tooComplex, "nesting");
    if (at(TokenKind::not_)) {
      ++position_;
      readUnary(depth + 1);
      // Pushed once its operand is complete and before a following "&&" is looked at, so "!a && b"
      // negates only a.
      steps_.push_back({RuleStep::Kind::not_});
      return;
    }
    if (at(TokenKind::open)) {
      ++position_;
      readOr(depth + 1);
      if (!at(TokenKind::close)) fail(RuleConditionError::Kind::unbalancedBracket, "a \"(\" without \")\"");
      ++position_;
      return;
    }
    if (at(TokenKind::operand)) {
      // The number is the operand's place in the text; parse() later changes it to the index of
      // its comparison.
      steps_.push_back({RuleStep::Kind::comparison, tokens_[position_++].value});
      return;
    }
    if (at(TokenKind::constant)) {
      steps_.push_back({RuleStep::Kind::constant, tokens_[position_++].value});
      return;
    }
    // A ")" where a value is due, as in "()", counts as a missing operand and not as an unbalanced
    // bracket.
    if (at(TokenKind::close)) fail(RuleConditionError::Kind::operandExpected, "\")\"");
    fail(RuleConditionError::Kind::operandExpected, position_ < tokens_.size() ? "an operator" : "end of text");
  }

  std::vector<Token> tokens_;
  std::size_t position_ = 0;
  std::vector<RuleStep> steps_;
};

}  // namespace

ParsedRuleCondition::ParsedRuleCondition(std::vector<RuleCondition> ruleConditions, std::vector<RuleStep> steps,
                                         std::optional<RuleConditionError> error)
    : ruleConditions_(std::move(ruleConditions)), steps_(std::move(steps)), error_(std::move(error)) {}

// Runs the postfix steps on a stack of truth values: for 1, 0, or it holds [1], then [1, 0], then
// [1], which is true. There is no short circuit, so `judge` is called for each comparison reached,
// even when the other side already settles the result.
bool ParsedRuleCondition::evaluate(const std::function<bool(const RuleCondition&)>& judge) const {
  if (error_ || steps_.empty()) return false;
  std::vector<bool> stack;
  stack.reserve(steps_.size());
  for (const Step& step : steps_) {
    switch (step.kind) {
      case RuleStep::Kind::comparison:
        // An index beyond the comparisons counts as false and does not reach `judge`.
        stack.push_back(step.value < ruleConditions_.size() && judge(ruleConditions_[step.value]));
        break;
      case RuleStep::Kind::constant: stack.push_back(step.value == 1); break;
      case RuleStep::Kind::not_:
        // Steps come in through the constructor, so a sequence with too few operands gives false
        // here instead of touching an empty stack.
        if (stack.empty()) return false;
        stack.back() = !stack.back();
        break;
      case RuleStep::Kind::and_:
      case RuleStep::Kind::or_: {
        if (stack.size() < 2) return false;
        const bool right = stack.back();
        stack.pop_back();
        // The right operand has been popped, so the result overwrites the left one and the stack
        // ends one shorter.
        stack.back() = step.kind == RuleStep::Kind::and_ ? (stack.back() && right) : (stack.back() || right);
        break;
      }
    }
  }
  // Exactly one value must remain; leftovers mean the steps were not one complete expression.
  return stack.size() == 1 && stack.back();
}

// Throws an Error holding a RuleConditionError when the text is not a complete expression.
// Comparison steps number the odd pieces from 0 in text order.
std::vector<ParsedRuleCondition::Step> compileRuleBooleanExpression(const std::vector<std::string>& pieces) {
  return RuleBooleanExpressionReader(pieces).read();
}

RuleConditionEvaluator::RuleConditionEvaluator(std::string condition, Form form, RulesLibrary rulesLibrary,
                                               RuleEvaluationEnvironment environment, std::string dateFormat)
    : condition_(std::move(condition)),
      form_(std::move(form)),
      rulesLibrary_(std::move(rulesLibrary)),
      environment_(std::move(environment)),
      dateFormat_(std::move(dateFormat)) {}

// Looks for the names anywhere in the text, including inside quoted values.
bool RuleConditionEvaluator::hasSystemVariables() const {
  for (const std::string_view variable : kRuleSystemVariables) {
    if (condition_.find(variable) != std::string::npos) return true;
  }
  return false;
}

// Works on the pieces between separators and replaces the names of at most one variable in each
// piece. The result overwrites condition_, which parse() and the library lookup then use.
void RuleConditionEvaluator::replaceOrvoSystemVariables() {
  if (!hasSystemVariables()) return;
  char separator = ' ';
  std::vector<std::string> pieces = splitRuleText(condition_, separator);
  // Text with neither a space nor a double quote is split at "(" instead.
  // "User==(orvo.loginuserid)" gives "User==" and "orvo.loginuserid)"; with the login id 42 the
  // joined text is User==("42"), a bracketed value that the comparison pattern accepts.
  if (pieces.size() < 2 && condition_.find('"') == std::string::npos) {
    separator = '(';
    pieces = splitRuleText(condition_, separator);
  }
  if (pieces.size() < 2) return;

  const std::string& workSpaceName = form_.workSpaceName;
  const std::string& appLinkName = form_.appLinkName;
  // No value means that the variable's name stays in the text. Cases 5 to 7 give a value even when
  // the names are empty.
  const auto valueOf = [&](std::size_t variable) -> std::optional<std::string> {
    switch (variable) {
      case 0: return workSpaceName.empty() ? std::nullopt : std::optional(workSpaceName);
      case 1:
        return Date::cachedFormatter(DateFormatter::Style::medium, DateFormatter::Style::none, environment_.timeZone,
                                     environment_.locale)
            ->string(environment_.now);
      // Both date variables read environment_.now and not the clock, so they describe the same
      // moment within one evaluation.
      case 2:
        return Date::cachedFormatter("dd-MMM-yyyy HH:mm:ss", environment_.timeZone, environment_.locale)
            ->string(environment_.now);
      case 3:
        if (!environment_.loginUserId || environment_.loginUserId->empty()) return std::nullopt;
        return environment_.loginUserId;
      case 4: return environment_.ouid.empty() ? std::nullopt : std::optional(environment_.ouid);
      case 5: return workSpaceName;
      case 6: return appLinkName;
      default: return "/" + workSpaceName + "/" + appLinkName + "/";
    }
  };
  for (std::string& piece : pieces) {
    for (std::size_t variable = 0; variable < kRuleSystemVariables.size(); ++variable) {
      if (piece.find(kRuleSystemVariables[variable]) == std::string::npos) continue;
      if (const auto value = valueOf(variable)) {
        replaceAllRuleText(piece, kRuleSystemVariables[variable], quotedRuleValue(*value));
      }
      // Stops at the first variable found, with or without a value, so text just inserted is not
      // searched for later names.
      break;
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Puts back the separator used for the split, so nothing but the variables changes.
    if (i > 0) joined += separator;
    joined += pieces[i];
  }
  condition_ = std::move(joined);
}

// Strips the outer spaces, then the quotes or brackets, and undoes the escapes of quotedRuleValue:
// ("a\"b") becomes a"b.
std::string RuleConditionEvaluator::trimValueForEvaluation(std::string_view value) {
  std::size_t first = value.find_first_not_of(' ');
  // Later code reads the first character, so text that is empty or all spaces must leave here.
  if (first == std::string_view::npos) return {};
  const std::size_t last = value.find_last_not_of(' ');
  const icu::UnicodeString t = detail::fromUTF8(value.substr(first, last - first + 1));
  const std::int32_t n = t.countChar32();
  // Counts whole code points, so a character that takes two UTF-16 units is not cut in half. If
  // the two cuts meet or cross, as for the three characters (") with two taken from each end, the
  // result is empty.
  const auto cut = [&](std::int32_t front, std::int32_t back) {
    const std::int32_t begin = t.moveIndex32(0, front);
    const std::int32_t end = t.moveIndex32(t.length(), -back);
    return end > begin ? detail::toUTF8(t.tempSubStringBetween(begin, end)) : std::string();
  };
  std::string text;
  const UChar32 head = t.char32At(0);
  // Single-quoted text returns at once, so its backslashes stay as written.
  if (head == '\'') return n < 3 ? std::string() : cut(1, 1);
  if (head == '"') {
    text = n > 2 ? cut(1, 1) : std::string();
  } else if (head == '(') {
    if (n <= 2) {
      text.clear();
    } else if (t.char32At(t.moveIndex32(0, 1)) == '"') {
      // A bracket followed by a double quote loses two characters at each end; other bracketed
      // text loses only its brackets.
      text = cut(2, 2);
    } else {
      text = cut(1, 1);
    }
  } else {
    text = detail::toUTF8(t);
  }
  std::string unescaped;
  unescaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the backslash and copies the character behind it, which therefore cannot start another
    // escape. Backslashes before other characters stay.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) ++i;
    unescaped += text[i];
  }
  return unescaped;
}

std::shared_ptr<const ParsedRuleCondition> RuleConditionEvaluator::parse() const {
  // Decides which text a comparison carries: its own match in a joined condition, otherwise the
  // whole condition.
  const bool joined = condition_.find("||") != std::string::npos || condition_.find("&&") != std::string::npos;
  std::vector<RuleCondition> comparisons;

  // One comparison of the text: the field, the operator text and the value as the pattern split
  // them, with the rewrites of date fields and of "is null".
  const auto record = [&](std::string lhs, std::string operatorText, std::string value, const std::string& text) {
    // Only date and date-time fields get this rewrite; for other fields "today" remains an
    // ordinary value.
    if (const auto field = form_.getField(lhs);
        field && ((*field)->fieldType() == FieldType::date || (*field)->fieldType() == FieldType::dateTime)) {
      std::string format = dateFormat_.empty() ? std::string("dd-MMM-yyyy") : dateFormat_;
      if ((*field)->fieldType() == FieldType::dateTime) format += " HH:mm:ss";
      // The value as captured may begin with a space (" next year" is written so in the pattern);
      // the word is what counts.
      const std::size_t first = value.find_first_not_of(' ');
      const std::string word = first == std::string::npos ? std::string() : value.substr(first);
      bool isDateWord = false;
      for (const std::string_view dateWord : kRuleDateWords) {
        if (word == dateWord) isDateWord = true;
      }
      if (isDateWord) {
        // The date word moves into the operator, and the value becomes the start of the current
        // day: "is today" ends up with the operator text "today" and that date as its value.
        operatorText = word;
        Calendar calendar = Calendar::current();
        // Must come before startOfDay, which would otherwise take midnight in the calendar's own
        // time zone.
        calendar.setTimeZone(environment_.timeZone);
        value = Date::cachedFormatter(format, environment_.timeZone, environment_.locale)
                    ->string(calendar.startOfDay(environment_.now));
      } else {
        // Kept in a named variable because the matcher refers to it.
        const icu::UnicodeString valueText = detail::fromUTF8(value);
        auto countMatcher = ruleMatcher(rulePattern(RulePatternKind::dateCount), valueText);
        if (ruleFind(*countMatcher)) {
          const icu::UnicodeString phrase = ruleGroup(*countMatcher, 0);
          auto digitMatcher = ruleMatcher(rulePattern(RulePatternKind::digits), phrase);
          if (ruleFind(*digitMatcher)) {
            const std::string digits = detail::toUTF8(ruleGroup(*digitMatcher, 0));
            operatorText = detail::toUTF8(phrase);
            // The count moves into the value and "n" takes its place: "last 5 days" becomes the
            // operator text "last n days" with the value "5".
            replaceAllRuleText(operatorText, digits, "n");
            value = digits;
          }
        }
      }
    }
    // Folds the null test into the operator, giving "is null" or "is not null" with an empty
    // value. Other operators, such as "==", keep "null" as their value.
    if (operatorText == "is" && (value == "null" || value == "not null")) {
      operatorText += " " + value;
      value.clear();
    }
    // Tested before adding, so 1000 comparisons fit and the next one throws. Bare words count as
    // well.
    if (comparisons.size() >= static_cast<std::size_t>(RuleConditionError::maximumComparisons)) {
      throw Error(RuleConditionError{RuleConditionError::Kind::tooComplex, "too many comparisons"});
    }
    comparisons.push_back(RuleCondition{std::move(lhs), getOperator(operatorText), trimValueForEvaluation(value),
                                        joined ? text : condition_});
    // This index is the placeholder that takes the match's place among the pieces.
    return comparisons.size() - 1;
  };

  // Replaces every match of `pattern` in the literal pieces by a placeholder of its comparison.
  const auto pass = [&](std::vector<RulePiece> pieces, RulePatternKind pattern) {
    std::vector<RulePiece> result;
    for (RulePiece& piece : pieces) {
      if (std::holds_alternative<std::size_t>(piece)) {
        result.push_back(std::move(piece));
        continue;
      }
      const icu::UnicodeString& text = std::get<icu::UnicodeString>(piece);
      const bool bareWords = pattern == RulePatternKind::word;
      auto matcher = ruleMatcher(rulePattern(pattern), text);
      std::int32_t copied = 0;
      while (ruleFind(*matcher)) {
        const std::int32_t start = ruleOffset(*matcher, false);
        const std::int32_t end = ruleOffset(*matcher, true);
        const std::string matched = detail::toUTF8(ruleGroup(*matcher, 0));
        // These are the reader's constants. `copied` does not move, so the digit stays in the next
        // literal piece.
        if (bareWords && (matched == "1" || matched == "0")) continue;
        result.emplace_back(icu::UnicodeString(text, copied, start - copied));
        if (bareWords) {
          // A bare word is judged as if it were written with "== true".
          result.emplace_back(record(matched, "==", "true", matched + " == true"));
        } else {
          result.emplace_back(record(detail::toUTF8(ruleGroup(*matcher, 1)), detail::toUTF8(ruleGroup(*matcher, 3)),
                                     detail::toUTF8(ruleGroup(*matcher, 5)), matched));
        }
        copied = end;
      }
      // Keeps the text after the last match, or the whole piece when nothing matched.
      result.emplace_back(icu::UnicodeString(text, copied));
    }
    return result;
  };

  try {
    std::vector<RulePiece> pieces{detail::fromUTF8(condition_)};
    pieces = pass(std::move(pieces), RulePatternKind::doubleQuotes);
    pieces = pass(std::move(pieces), RulePatternKind::singleQuotes);
    // Words must come last: run earlier, this pattern would take the field names, operators and
    // values of comparisons apart.
    pieces = pass(std::move(pieces), RulePatternKind::word);

    // Literal text and placeholders alternate for the expression reader. Comparisons are numbered
    // in the order found (all of one pattern first), which is not the order in the text.
    std::vector<std::string> alternating{std::string()};
    std::vector<std::size_t> slots;
    for (const RulePiece& piece : pieces) {
      if (const auto* slot = std::get_if<std::size_t>(&piece)) {
        slots.push_back(*slot);
        // Adds the odd placeholder piece and then a fresh literal one, so literals stay at even
        // positions. Neighbouring literals are joined in the else branch.
        alternating.emplace_back();
        alternating.emplace_back();
      } else {
        alternating.back() += detail::toUTF8(std::get<icu::UnicodeString>(piece));
      }
    }
    std::vector<RuleStep> steps = compileRuleBooleanExpression(alternating);
    for (RuleStep& step : steps) {
      // Turns text order into comparison order. In "Active && Age > 5" the comparison "Age > 5" is
      // found first and gets 0, the word "Active" gets 1, so slots is {1, 0} and operand 0 refers
      // to comparison 1.
      if (step.kind == RuleStep::Kind::comparison) step.value = slots[step.value];
    }
    return std::make_shared<const ParsedRuleCondition>(std::move(comparisons), std::move(steps), std::nullopt);
  } catch (const RuleRegexGaveUp&) {
    // The comparisons recorded before the search gave up stay available to the caller; the missing
    // steps and the error make the result false.
    return std::make_shared<const ParsedRuleCondition>(
        std::move(comparisons), std::vector<RuleStep>{},
        RuleConditionError{RuleConditionError::Kind::tooComplex, "the pattern search gave up"});
  } catch (const Error& error) {
    const auto* conditionError = error.getIf<RuleConditionError>();
    // Errors that are not about the condition, such as a pattern that fails to compile, go on to
    // the caller.
    if (conditionError == nullptr) throw;
    return std::make_shared<const ParsedRuleCondition>(std::move(comparisons), std::vector<RuleStep>{}, *conditionError);
  }
}

RuleConditionEvaluator::Evaluation RuleConditionEvaluator::evaluate() {
  // Changes condition_, the key of the library, so it must run before the lookup below.
  replaceOrvoSystemVariables();
  std::shared_ptr<const ParsedRuleCondition> parsed;
  if (RulesLibrary::Reading kept = rulesLibrary_.reading(condition_)) {
    parsed = std::move(kept);
  } else {
    parsed = parse();
    // A parse without comparisons, such as that of "1 && 0", is not stored and is done again next
    // time. One that failed after finding comparisons is stored together with its error.
    if (!parsed->ruleConditions().empty()) rulesLibrary_.set(condition_, parsed);
  }
  Evaluation evaluation;
  // With a stored error this returns false without calling checkRule.
  evaluation.result = parsed->evaluate([&](const RuleCondition& comparison) {
    return checkRule(comparison.lhs, comparison.conditionOperator, comparison.rhs);
  });
  evaluation.ruleConditionArray = parsed->ruleConditions();
  evaluation.error = parsed->error();
  // Hands the library back along with the result, so the caller can give it to its next evaluator.
  evaluation.rulesLibrary = rulesLibrary_;
  return evaluation;
}

// Looks up the whole name first and only then tries it as a field and sub-field joined by ".". A
// name that leads to no field or sub-field makes the comparison false.
bool RuleConditionEvaluator::checkRule(std::string_view lhs, RuleConditionOperator conditionOperator,
                                       std::string_view rhs) const {
  if (const auto field = form_.getField(lhs)) {
    if (isRuleNumberKind((*field)->fieldType())) {
      const auto* single = field->typeCast<SingleLineFieldProtocol>();
      // An empty number field fails here whatever the operator, before the predicate sees it.
      if (single != nullptr && single->fieldValue.value().empty()) return false;
    }
    return predicate(*field, conditionOperator, rhs);
  }
  const std::vector<std::string> parts = splitRuleText(std::string(lhs), '.');
  // Exactly one "." is accepted, so "a.b.c" is false.
  if (parts.size() != 2) return false;
  const auto parent = form_.getField(parts[0]);
  if (!parent) return false;
  const auto* composite = parent->typeCast<CompositeFieldProtocol>();
  if (composite == nullptr) return false;
  for (const SubField& subField : composite->subFields) {
    if (subFieldProtocol(subField).linkName != parts[1]) continue;
    // The predicates take a whole field, so the sub-field's value is put into a temporary one. It
    // works on a copy of the parent's base with the type changed, which leaves the form untouched.
    FieldBase base = composite->fieldBase;
    if (const auto* text = std::get_if<TextSubField>(&subField)) {
      base.fieldType = FieldType::singleLine;
      SingleLineField judged(std::move(base));
      judged.fieldValue = text->fieldValue;
      return predicate(Field(std::move(judged)), conditionOperator, rhs);
    }
    // Expects the only other alternative; std::get throws if the variant ever holds a third kind.
    const auto& choice = std::get<SingleSelectChoiceSubField>(subField);
    base.fieldType = FieldType::dropdown;
    DropdownField judged(std::move(base));
    judged.fieldValue = choice.fieldValue;
    return predicate(Field(std::move(judged)), conditionOperator, rhs);
  }
  return false;
}

// Picks the judgement by field type; types not named here are judged as choice or text.
bool RuleConditionEvaluator::predicate(const Field& field, RuleConditionOperator conditionOperator,
                                       std::string_view rhs) const {
  const RuleConditionPredicate predicate{field, conditionOperator, std::string(rhs), environment_};
  const FieldType type = field->fieldType();
  if (isRuleNumberKind(type)) return predicate.predicateNumberType();
  if (type == FieldType::decisionBox) return predicate.predicateDecisionType();
  // Gets the same dateFormat_ with which parse() writes the value for a date word, so both sides
  // must keep using one format.
  if (type == FieldType::date || type == FieldType::dateTime) return predicate.predicateDateType(dateFormat_);
  if (type == FieldType::time) return predicate.predicateTimeType();
  return predicate.predicateChoiceAndTextType();
}

}  // namespace omcore
