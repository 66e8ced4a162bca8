/*
 * Turns a criteria text into a condition tree by recursive descent, with one token of lookahead.
 * parseCriteria creates a CriteriaParserRun for each call, and parseWhole descends through
 * orExpression, andExpression, unary and operand, which is where precedence comes from. Having
 * read a field, operand picks dotForm, inForm, isForm or typedComparison by the token after it,
 * and these build the leaves. They all share current_, which is the next token not yet consumed,
 * so a method returns with current_ just past what it read. Errors leave as exceptions and end the
 * run.
 */
#include "omcore/rules/CriteriaParser.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "omcore/platform/Error.h"
#include "omcore/form/model/CriteriaError.h"
#include "omcore/rules/CriteriaLexer.h"

namespace omcore {
namespace {

using TokenKind = CriteriaToken::Kind;
using DateCase = DateOperator::Case;

/// One parse: the lexer, one token of lookahead, and the limits that keep it finite.
class CriteriaParserRun {
 public:
  // Reads the first token at once, so current_ is valid before any grammar method runs. An error
  // from the lexer can therefore already come out of this constructor.
  CriteriaParserRun(std::string_view query, const CriteriaFieldDetails& details)
      : lexer_(query), current_(lexer_.nextToken()), details_(details) {}

  // orExpression stops at the first token it cannot use, so the check for end is what refuses
  // leftovers such as the ")" in "12 == 5)". An empty text fails earlier, in operand.
  LogicalConditionPointer parseWhole() {
    LogicalConditionPointer result = orExpression();
    if (current_.kind != TokenKind::end) {
      fail(CriteriaError::Kind::unexpectedToken, "the criterion ends before " + describeToken(current_));
    }
    return result;
  }

 private:
  // Reports the position of current_, so it has to be called before the offending token is
  // consumed. Errors about an earlier token are thrown directly with that token's own position.
  [[noreturn]] void fail(CriteriaError::Kind kind, std::string message) const {
    throw Error(CriteriaError{kind, current_.position, std::move(message)});
  }

  // Overwrites current_. Callers that still need its text, kind or position copy them first.
  void take() { current_ = lexer_.nextToken(); }

  /// Consumes the token of `kind`, which the grammar requires here.
  void expect(TokenKind kind, const char* what) {
    if (current_.kind != kind) fail(CriteriaError::Kind::tokenNotFound, std::string("expected ") + what + ", found " + describeToken(current_));
    take();
  }

  // Never returns, which lets the switches below use it as their default without leaving a result
  // unset.
  [[noreturn]] void notValid(const char* wanted) const {
    fail(CriteriaError::Kind::notAValidToken, std::string("expected ") + wanted + ", found " + describeToken(current_));
  }

  // Lists the tokens operand can begin with. It decides whether an incomplete comparison is
  // dropped or refused: "12 (13 == 5)" goes on with the group, while "12 && 13 == 5" fails at
  // "&&".
  bool startsOperand() const {
    return current_.kind == TokenKind::field || current_.kind == TokenKind::lBracket ||
           current_.kind == TokenKind::logicalNOT;
  }

  // Each side is a complete "&&" chain, so "A || B && C" becomes OR(A, AND(B, C)). The loop wraps
  // the tree built so far as the new left side, giving OR(OR(A, B), C) for "A || B || C".
  LogicalConditionPointer orExpression() {
    LogicalConditionPointer left = andExpression();
    while (current_.kind == TokenKind::logicalOR) {
      take();
      // std::move is only a cast here. The pointer is moved from inside make_shared, after
      // andExpression() has returned, so the evaluation order of the arguments does not matter.
      left = std::make_shared<const BinaryCondition>(std::move(left), andExpression(), BinaryOperator::OR);
    }
    return left;
  }

  LogicalConditionPointer andExpression() {
    LogicalConditionPointer left = unary();
    while (current_.kind == TokenKind::logicalAND) {
      take();
      left = std::make_shared<const BinaryCondition>(std::move(left), unary(), BinaryOperator::AND);
    }
    return left;
  }

  /// Counts one more level of "(" or "!" for the duration of a nested read.
  struct CriteriaNestingLevel {
    // Exactly maximumNesting levels are accepted; the next one fails. When this throws, the
    // destructor does not run and the count stays raised, which has no effect because the parse
    // ends there.
    explicit CriteriaNestingLevel(CriteriaParserRun& run) : run(run) {
      if (++run.nesting_ > CriteriaError::maximumNesting) {
        run.fail(CriteriaError::Kind::tooComplex, "groups and negations nest too deep");
      }
    }
    // Leaving a level gives it back, so the limit is on depth and not on the total: "(A) && (B)"
    // reaches 1, "!(A)" reaches 2.
    ~CriteriaNestingLevel() { --run.nesting_; }
    CriteriaNestingLevel(const CriteriaNestingLevel&) = delete;
    CriteriaNestingLevel& operator=(const CriteriaNestingLevel&) = delete;
    CriteriaParserRun& run;
  };

  /// "!" negates everything that follows it on its level (up to the ")" that closes the level, or
  /// the end of the text): "!A && B" is NOT(A AND B). The chains inside keep their precedence.
  LogicalConditionPointer unary() {
    if (current_.kind == TokenKind::logicalNOT) {
      // Must stay alive until orExpression() below has returned, because a run of "!" recurses
      // through this branch.
      CriteriaNestingLevel level(*this);
      take();
      return std::make_shared<const UnaryCondition>(UnaryOperator::NOT, orExpression());
    }
    return operand();
  }

  LogicalConditionPointer operand() {
    // A loop rather than recursion: a field that is dropped ("12 13 == 5", "12 == (13 == 5)")
    // hands over to the next operand, and a text may drop many.
    for (;;) {
      if (current_.kind == TokenKind::lBracket) {
        CriteriaNestingLevel level(*this);
        take();
        LogicalConditionPointer inner = orExpression();
        expect(TokenKind::rBracket, "\")\"");
        return std::make_shared<const BracketCondition>(std::move(inner));
      }
      // Reached only after a dropped field, since unary handles a leading "!" itself: "12 !13 ==
      // 5" drops 12 and reads NOT(13 == 5).
      if (current_.kind == TokenKind::logicalNOT) return unary();
      if (current_.kind != TokenKind::field) fail(CriteriaError::Kind::operandExpected, "expected a comparison, found " + describeToken(current_));

      // Counts every field that starts an operand, including those dropped later, so "12 13 == 5"
      // uses up two.
      if (++comparisons_ > CriteriaError::maximumComparisons) {
        fail(CriteriaError::Kind::tooComplex, "too many comparisons");
      }
      // Copied because take() replaces current_, and the forms below need the field's number after
      // that.
      const std::string field = current_.text;
      take();
      switch (current_.kind) {
        case TokenKind::dot: return dotForm(field);
        case TokenKind::In: return inForm(field);
        case TokenKind::Is: return isForm(field);
        case TokenKind::equals:
        case TokenKind::notEquals:
        case TokenKind::greaterThan:
        case TokenKind::lesserThan:
        case TokenKind::greaterThanAndEquals:
        case TokenKind::lesserThanAndEquals: {
          // The operator is read from current_ before take() moves on to the value.
          const Operator op(comparisonOperator(current_.kind));
          take();
          if (current_.kind == TokenKind::field) {
            CriteriaToken value = current_;
            take();
            return typedComparison(field, op, value);
          }
          break;
        }
        default: break;
      }
      // The field (and its comparison) has nothing to compare with: it is dropped when another
      // operand follows at once, and refused otherwise.
      if (!startsOperand()) {
        fail(CriteriaError::Kind::operandExpected, "the comparison of " + field + " has no value before " + describeToken(current_));
      }
    }
  }

  // Called only for the six comparison tokens, so the default stands for "==".
  static Operator::Case comparisonOperator(TokenKind kind) {
    switch (kind) {
      case TokenKind::notEquals: return Operator::Case::notEquals;
      case TokenKind::greaterThan: return Operator::Case::greaterThan;
      case TokenKind::lesserThan: return Operator::Case::lesserThan;
      case TokenKind::greaterThanAndEquals: return Operator::Case::greaterThanAndEquals;
      case TokenKind::lesserThanAndEquals: return Operator::Case::lesserThanAndEquals;
      default: return Operator::Case::equals;
    }
  }

  static LogicalConditionPointer node(Condition condition) {
    return std::make_shared<const Condition>(std::move(condition));
  }

  // The result is a text condition whatever kind the field has, as details_ is not consulted here.
  // "12.contains(3)" gives field "12", operator contains and value "3".
  LogicalConditionPointer dotForm(const std::string& field) {
    take();  // "."
    Operator::Case op = Operator::Case::contains;
    switch (current_.kind) {
      case TokenKind::contains: op = Operator::Case::contains; break;
      case TokenKind::startsWith: op = Operator::Case::startwith; break;
      case TokenKind::endsWith: op = Operator::Case::endWith; break;
      default: notValid("contains, startsWith or endsWith");
    }
    take();
    expect(TokenKind::lBracket, "\"(\"");
    if (current_.kind != TokenKind::field) notValid("a value");
    std::string value = current_.text;
    take();
    expect(TokenKind::rBracket, "\")\"");
    return node(Condition::text(field, Operator(op), std::move(value)));
  }

  /// A count of days, weeks, months or years: a whole number that fits 64 bits.
  std::int64_t count(const CriteriaToken& token) const {
    std::int64_t value = 0;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    // from_chars reports both a text without leading ASCII digits and a number too large for 64
    // bits as errors. Comparing stop with end catches the rest: "1.5" parses as 1 but stops at the
    // dot.
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) {
      throw Error(CriteriaError{CriteriaError::Kind::invalidNumber, token.position, "not a whole number: " + token.text});
    }
    return value;
  }

  LogicalConditionPointer inForm(const std::string& field) {
    take();  // "in"
    if (current_.kind == TokenKind::field) {
      // Kept for later: count() runs only once the unit has been accepted, and by then current_
      // has moved on. Its error then still points at the number.
      const CriteriaToken countToken = current_;
      take();
      DateCase kind = DateCase::days_ago;
      switch (current_.kind) {
        case TokenKind::days: kind = DateCase::days_ago; break;
        case TokenKind::weeks: kind = DateCase::week_ago; break;
        case TokenKind::months: kind = DateCase::month_ago; break;
        case TokenKind::years: kind = DateCase::year_ago; break;
        default: notValid("days, weeks, months or years");
      }
      take();
      // "ago" may follow; nothing else is taken, so "12 in 3 days && 13 == 5" keeps its "&&".
      if (current_.kind == TokenKind::ago) take();
      // The count is stored twice, as a number in the operator and as written in the condition's
      // value: "12 in 3 days" gives days_ago with 3 and the text "3".
      return node(Condition::text(field, Operator(DateOperator(kind, count(countToken))), countToken.text));
    }
    // Remembered because the choice between last, next and this is needed after the token is
    // consumed.
    const TokenKind span = current_.kind;
    if (span != TokenKind::last && span != TokenKind::next && span != TokenKind::this_) {
      notValid("a count, last, next or this");
    }
    take();
    if (current_.kind == TokenKind::field) {
      const CriteriaToken countToken = current_;
      take();
      if (span == TokenKind::this_) notValid("a unit without a count after this");
      const bool last = span == TokenKind::last;
      DateCase kind = DateCase::last_n_days;
      switch (current_.kind) {
        case TokenKind::days: kind = last ? DateCase::last_n_days : DateCase::next_n_days; break;
        case TokenKind::weeks: kind = last ? DateCase::last_n_week : DateCase::next_n_week; break;
        case TokenKind::months: kind = last ? DateCase::last_n_month : DateCase::next_n_month; break;
        case TokenKind::years: kind = last ? DateCase::last_n_year : DateCase::next_n_year; break;
        default: notValid("days, weeks, months or years");
      }
      take();
      return node(Condition::text(field, Operator(DateOperator(kind, count(countToken))), countToken.text));
    }
    // Rows are last, this, next and columns are week, month, year; row and column below must keep
    // that order. "12 in this year" picks row 1, column 2, which is current_year.
    static constexpr DateCase table[3][3] = {
        {DateCase::last_week, DateCase::last_month, DateCase::last_year},
        {DateCase::this_week, DateCase::this_month, DateCase::current_year},
        {DateCase::next_week, DateCase::next_month, DateCase::next_year},
    };
    const int row = span == TokenKind::last ? 0 : span == TokenKind::this_ ? 1 : 2;
    int column = 0;
    switch (current_.kind) {
      case TokenKind::week: column = 0; break;
      case TokenKind::month: column = 1; break;
      case TokenKind::year: column = 2; break;
      default: notValid("week, month or year");
    }
    take();
    return node(Condition::text(field, Operator(DateOperator(table[row][column])), ""));
  }

  LogicalConditionPointer isForm(const std::string& field) {
    take();  // "is"
    // Empty until a case sets it. Each path that reaches the dereference below has done so, as the
    // others throw.
    std::optional<Operator> op;
    switch (current_.kind) {
      case TokenKind::yesterday: op = Operator(DateOperator(DateCase::yesturday)); break;
      case TokenKind::today: op = Operator(DateOperator(DateCase::today)); break;
      case TokenKind::tomorrow: op = Operator(DateOperator(DateCase::tommorrow)); break;
      case TokenKind::null: op = Operator(Operator::Case::isEmpty); break;
      // "not null" is two tokens: this case consumes "not", and the take() after the switch
      // consumes "null" as it does for the one-word forms.
      case TokenKind::not_:
        take();
        if (current_.kind != TokenKind::null) notValid("null after not");
        op = Operator(Operator::Case::notEmpty);
        break;
      default: notValid("yesterday, today, tomorrow, null or not null");
    }
    take();
    return node(Condition::text(field, *op, ""));
  }

  // Called with the value already consumed, so number errors use value.position rather than
  // fail().
  LogicalConditionPointer typedComparison(const std::string& field, const Operator& op, const CriteriaToken& value) {
    // The lookup uses the number exactly as written, so "012" does not find details stored under
    // "12". A field not found is treated as singleLine and compared as text.
    auto details = details_.find(field);
    const FieldType type = details == details_.end() ? FieldType::singleLine : details->second.fieldType;
    const char* begin = value.text.data();
    const char* end = begin + value.text.size();
    switch (type) {
      case FieldType::number:
      case FieldType::autoNumber: {
        std::int64_t number = 0;
        auto [stop, error] = std::from_chars(begin, end, number);
        // The whole text must be an integer: "5.0" is refused for these kinds even though its
        // value is whole.
        if (error != std::errc() || stop != end) {
          throw Error(CriteriaError{CriteriaError::Kind::invalidNumber, value.position, "not a whole number: " + value.text});
        }
        return node(Condition::int_(field, op, number));
      }
      case FieldType::decimal:
      case FieldType::percentage:
      case FieldType::currency: {
        float number = 0;
        auto [stop, error] = std::from_chars(begin, end, number);
        // "7.5" is accepted, while "1.2.3", which the lexer reads as one number, stops at the
        // second dot and is refused. So is a value beyond the range of float.
        if (error != std::errc() || stop != end || !std::isfinite(number)) {
          throw Error(CriteriaError{CriteriaError::Kind::invalidNumber, value.position, "not a decimal number: " + value.text});
        }
        return node(Condition::real(field, op, number));
      }
      case FieldType::date: {
        // The value stays text and is not checked as a date here. ">=" and "<=" have no date
        // operator in this mapping and keep the plain comparison operator.
        switch (op.kind()) {
          case Operator::Case::equals: return node(Condition::date(field, Operator(DateOperator(DateCase::Is)), value.text));
          case Operator::Case::notEquals: return node(Condition::date(field, Operator(DateOperator(DateCase::IsNot)), value.text));
          case Operator::Case::greaterThan: return node(Condition::date(field, Operator(DateOperator(DateCase::after)), value.text));
          case Operator::Case::lesserThan: return node(Condition::date(field, Operator(DateOperator(DateCase::before)), value.text));
          default: return node(Condition::date(field, op, value.text));
        }
      }
      default: return node(Condition::text(field, op, value.text));
    }
  }

  // Must be declared before current_: members are initialized in declaration order, and current_
  // is filled by calling this lexer.
  CriteriaLexer lexer_;
  CriteriaToken current_;
  // A reference, not a copy, so the map must outlive the run. parseCriteria ensures this by using
  // the run only within its own call.
  const CriteriaFieldDetails& details_;
  int nesting_ = 0;
  int comparisons_ = 0;
};

}  // namespace

LogicalConditionPointer parseCriteria(std::string_view query, const CriteriaFieldDetails& fieldDetails) {
  return CriteriaParserRun(query, fieldDetails).parseWhole();
}

}  // namespace omcore
