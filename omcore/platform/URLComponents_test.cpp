/*
 * Checks URLComponents through its public interface: strict parsing, decoded and percent-encoded
 * access, query items, setters and the text that string() puts together. Tests take a text through
 * parse() or build components with setters, then compare the parts and the recomposed text. The
 * accepted texts sit in one table that feeds two parameterized tests, so a new row is checked both
 * for its split and for its round trip. Where a setter must fail, the test also checks that the
 * components stayed as they were. The tests share no mutable state, so they can run in any order.
 */
#include "omcore/platform/URLComponents.h"
#include "testing/ThrownError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace omcore {

// Readable failure messages; internal linkage, found by argument-dependent lookup.
[[maybe_unused]] static void PrintTo(const URLQueryItem& item, std::ostream* os) {
  *os << ::testing::PrintToString(item.name)
      << (item.value ? "=" + ::testing::PrintToString(*item.value) : std::string(" (no value)"));
}

namespace {

using Items = std::vector<URLQueryItem>;
using std::nullopt;

// Turns a failed parse into an exception, which GoogleTest reports as a failure of the running
// test, so callers can use the result unchecked. Rejection tests call fromString() directly, since
// nullopt is the answer they expect.
URLComponents parse(std::string_view text) {
  auto components = URLComponents::fromString(text);
  if (!components) throw std::runtime_error("did not parse: " + std::string(text));
  return *components;
}

// ---------------------------------------------------------------------------------------------
// Parsing

TEST(URLComponentsParse, RejectsWhatRFC3986DoesNotAdmit) {
  const std::string cases[] = {
      "http://h/a b",
      " http://h/",
      "http://h/a\"b",
      "http://h/<a>",
      "http://h/{a}",
      "http://h/a|b",
      "http://h/a\\b",
      "http://h/a^b",
      "http://h/a`b",
      "http://h/%zz",
      "http://h/%4",
      "http://h/a%",
      "http://h/?q=%",
      "http://h/#%G0",
      "http://h/\xC3\xA9",
      "http://h\xC3\xA9/",
      "http://h/a\tb",
      "http://h/a\nb",
      "http://h/a\x7F",
      std::string("http://h/a\0b", 12),
      "http://h/?a[]=1",
      "http://h/a[b]",
      "http://h/p#a#b",
      "http://u@h@x/",
      "http://h:8a/",
      "http://h:-1/",
      "http://h: 80/",
      "http://h:99999999999/",  // does not fit a port
      "http://[::1/",
      "http://[:::1]/",
      "http://[1.2.3.4]/",
      "http://::1/",
      ":foo",
      "1a:b",
      "a b:c",
  };
  // "1a:b" fails on both readings: a scheme cannot start with a digit, and a relative reference
  // cannot have a colon in its first segment.
  for (const auto& text : cases) {
    // PrintToString escapes control characters, so the message shows which of the similar cases
    // failed.
    EXPECT_EQ(URLComponents::fromString(text), nullopt) << ::testing::PrintToString(text);
  }
}

// The expected parts, percent-encoded, as read from the text.
struct ParseCase {
  // Both the input and the expected output of string() and url(), so a row belongs here only if it
  // comes back byte for byte.
  std::string text;
  std::optional<std::string> scheme, user, password, host;
  // A number where the other parts are text: "0080" is expected as 80. How the port was written is
  // checked only by the recomposing test.
  std::optional<int> port;
  std::string path;
  std::optional<std::string> query, fragment;
};

// Without this GoogleTest would describe a failing row by dumping the bytes of the object.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

// Rows are filled by position, so a new field in ParseCase must be added to each row at the same
// place. Many rows settle where a delimiter stops counting: in "u:a:b@h" the first colon ends the
// user and the password is "a:b"; in "/p?a/b?c#f?g/h" the first "?" opens the query, the first "#"
// the fragment, and later "?" are data. Case and escapes stay as written: "HTTP" is not lowered
// and "%7E%41" is not decoded.
const ParseCase kParseCases[] = {
    {"", nullopt, nullopt, nullopt, nullopt, nullopt, "", nullopt, nullopt},
    {"https://example.com:8443/api/v1?x=1#top", "https", nullopt, nullopt, "example.com", 8443, "/api/v1", "x=1",
     "top"},
    {"http://h:/p", "http", nullopt, nullopt, "h", nullopt, "/p", nullopt, nullopt},
    {"http://h:0080/", "http", nullopt, nullopt, "h", 80, "/", nullopt, nullopt},
    {"http://[::1]:8080/x", "http", nullopt, nullopt, "[::1]", 8080, "/x", nullopt, nullopt},
    {"http://[::ffff:1.2.3.4]/", "http", nullopt, nullopt, "[::ffff:1.2.3.4]", nullopt, "/", nullopt, nullopt},
    {"http://[v7.abc]/", "http", nullopt, nullopt, "[v7.abc]", nullopt, "/", nullopt, nullopt},
    {"http://user:pa%20ss@h/", "http", "user", "pa%20ss", "h", nullopt, "/", nullopt, nullopt},
    {"http://u:a:b@h/", "http", "u", "a:b", "h", nullopt, "/", nullopt, nullopt},
    {"http://u:@h/", "http", "u", "", "h", nullopt, "/", nullopt, nullopt},
    {"http://@h/", "http", "", nullopt, "h", nullopt, "/", nullopt, nullopt},
    {"http://:pw@h/", "http", "", "pw", "h", nullopt, "/", nullopt, nullopt},
    {"mailto:x@y", "mailto", nullopt, nullopt, nullopt, nullopt, "x@y", nullopt, nullopt},
    {"file:///tmp/a", "file", nullopt, nullopt, "", nullopt, "/tmp/a", nullopt, nullopt},
    {"HTTP://H/", "HTTP", nullopt, nullopt, "H", nullopt, "/", nullopt, nullopt},
    {"svn+ssh.x-1:rest", "svn+ssh.x-1", nullopt, nullopt, nullopt, nullopt, "rest", nullopt, nullopt},
    {"a:b:c", "a", nullopt, nullopt, nullopt, nullopt, "b:c", nullopt, nullopt},
    {"//h/p", nullopt, nullopt, nullopt, "h", nullopt, "/p", nullopt, nullopt},
    {"/abs/p", nullopt, nullopt, nullopt, nullopt, nullopt, "/abs/p", nullopt, nullopt},
    {"rel/p:x", nullopt, nullopt, nullopt, nullopt, nullopt, "rel/p:x", nullopt, nullopt},
    {"./a:b", nullopt, nullopt, nullopt, nullopt, nullopt, "./a:b", nullopt, nullopt},
    {"?q", nullopt, nullopt, nullopt, nullopt, nullopt, "", "q", nullopt},
    {"#f", nullopt, nullopt, nullopt, nullopt, nullopt, "", nullopt, "f"},
    {"http://h?", "http", nullopt, nullopt, "h", nullopt, "", "", nullopt},
    {"http://h#", "http", nullopt, nullopt, "h", nullopt, "", nullopt, ""},
    {"http://h/p?a/b?c#f?g/h", "http", nullopt, nullopt, "h", nullopt, "/p", "a/b?c", "f?g/h"},
    {"http://h/a;b=c/%7E%41", "http", nullopt, nullopt, "h", nullopt, "/a;b=c/%7E%41", nullopt, nullopt},
    {"http://h/a%20b?x=%26#y%23", "http", nullopt, nullopt, "h", nullopt, "/a%20b", "x=%26", "y%23"},
    {"http://ex%41mple.com/", "http", nullopt, nullopt, "ex%41mple.com", nullopt, "/", nullopt, nullopt},
};

class URLComponentsParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(URLComponentsParseTable, SplitsIntoPercentEncodedParts) {
  const ParseCase& c = GetParam();
  auto components = URLComponents::fromString(c.text);
  // ASSERT rather than EXPECT, because the lines below dereference the result.
  ASSERT_TRUE(components) << c.text;
  EXPECT_EQ(components->scheme(), c.scheme);
  // The encoded accessors are compared so that an escape decoded too early shows up: "pa%20ss"
  // must not have become "pa ss".
  EXPECT_EQ(components->percentEncodedUser(), c.user);
  EXPECT_EQ(components->percentEncodedPassword(), c.password);
  EXPECT_EQ(components->percentEncodedHost(), c.host);
  EXPECT_EQ(components->port(), c.port);
  EXPECT_EQ(components->percentEncodedPath(), c.path);
  EXPECT_EQ(components->percentEncodedQuery(), c.query);
  EXPECT_EQ(components->percentEncodedFragment(), c.fragment);
}

TEST_P(URLComponentsParseTable, RecomposesToTheSameText) {
  const ParseCase& c = GetParam();
  URLComponents components = parse(c.text);
  EXPECT_EQ(components.string(), c.text);
  EXPECT_EQ(components.url(), c.text);
}

// Runs both TEST_P bodies for each row, numbered from 0, so a row inserted in the middle shifts
// the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Cases, URLComponentsParseTable, ::testing::ValuesIn(kParseCases));

TEST(URLComponentsParse, DecodedGettersDecodeEachPart) {
  // The user, password, path and fragment each hold an escaped delimiter (%40, %3A, %2F, %23).
  // This shows that the text is split first and decoded afterwards; the other order would move the
  // boundaries between parts.
  URLComponents c = parse("http://us%40er:p%3Aw@ex%41mple.com/a%20b%2Fc/%C3%A9?x=%C3%A9+1&y#fr%23ag");
  EXPECT_EQ(c.user(), "us@er");
  EXPECT_EQ(c.password(), "p:w");
  EXPECT_EQ(c.host(), "exAmple.com");
  EXPECT_EQ(c.path(), "/a b/c/\xC3\xA9");
  EXPECT_EQ(c.query(), "x=\xC3\xA9+1&y");
  EXPECT_EQ(c.fragment(), "fr#ag");
}

TEST(URLComponentsParse, EscapesThatAreNotUTF8ReadAsAbsentWhenDecoded) {
  // The escapes are well formed, so parsing accepts them and only decoding fails: FF and FE never
  // occur in UTF-8, C3 is a lead byte with nothing after it, and 80 is a continuation byte without
  // a lead.
  URLComponents c = parse("http://u%FF@h%FE/p%C3?q%FF#f%80");
  EXPECT_EQ(c.user(), nullopt);
  EXPECT_EQ(c.host(), nullopt);
  // This looks the same as a path that really is empty; only percentEncodedPath() tells the two
  // apart.
  EXPECT_EQ(c.path(), "");
  EXPECT_EQ(c.query(), nullopt);
  EXPECT_EQ(c.fragment(), nullopt);
  // The encoded forms are intact and the text still recomposes.
  EXPECT_EQ(c.percentEncodedPath(), "/p%C3");
  EXPECT_EQ(c.string(), "http://u%FF@h%FE/p%C3?q%FF#f%80");
}

// ---------------------------------------------------------------------------------------------
// Query items

struct QueryItemsCase {
  std::string text;
  // What queryItems() must give, while `encoded` is for percentEncodedQueryItems(). The two differ
  // only in rows that contain escapes.
  std::optional<Items> decoded;
  std::optional<Items> encoded;
};

TEST(URLComponentsQueryItems, ReadingSplitsAndDecodes) {
  // The "k%3D" row fixes the order of work: split on the raw "&" and "=", then decode each piece,
  // giving the name "k=" and the value "&=+ /?". Decoding the whole query first would give "k==&=+
  // /?", which splits into two items. In the row with "#x&y=z" the "&" lies in the fragment and
  // adds no item.
  const QueryItemsCase cases[] = {
      {"http://h/", nullopt, nullopt},
      {"http://h/?", Items{}, Items{}},
      {"http://h/?a=1&b=2&a=3", Items{{"a", "1"}, {"b", "2"}, {"a", "3"}}, Items{{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"http://h/?a+b=c+d", Items{{"a+b", "c+d"}}, Items{{"a+b", "c+d"}}},
      {"http://h/?flag&empty=", Items{{"flag", nullopt}, {"empty", ""}}, Items{{"flag", nullopt}, {"empty", ""}}},
      {"http://h/?a=b=c", Items{{"a", "b=c"}}, Items{{"a", "b=c"}}},
      {"http://h/?=v", Items{{"", "v"}}, Items{{"", "v"}}},
      {"http://h/?k%3D=%26%3D%2B%20/?", Items{{"k=", "&=+ /?"}}, Items{{"k%3D", "%26%3D%2B%20/?"}}},
      {"http://h/?a&&b", Items{{"a", nullopt}, {"", nullopt}, {"b", nullopt}},
       Items{{"a", nullopt}, {"", nullopt}, {"b", nullopt}}},
      {"http://h/?%C3%A9=%E2%82%AC#x&y=z", Items{{"\xC3\xA9", "\xE2\x82\xAC"}}, Items{{"%C3%A9", "%E2%82%AC"}}},
      {"http://h/?n%FF=v%FE", Items{{"", ""}}, Items{{"n%FF", "v%FE"}}},
  };
  for (const auto& c : cases) {
    URLComponents components = parse(c.text);
    EXPECT_EQ(components.queryItems(), c.decoded) << c.text;
    EXPECT_EQ(components.percentEncodedQueryItems(), c.encoded) << c.text;
  }
}

TEST(URLComponentsQueryItems, SettingEncodesSeparatorsAsDataAndReadsBack) {
  URLComponents c = parse("https://h/search");
  // Each item carries a hazard. If the "=" in the name "a=b" stayed raw, "a=b=x" would read back
  // as the name "a" with the value "b=x". "flag" and "empty" must stay distinct, the first written
  // without "=" and the second with it.
  Items items = {{"q", "a b&c=d+e"}, {"flag", nullopt}, {"empty", ""}, {"\xC3\xBC", "/?:@"}, {"a=b", "x"}, {"a", "1"}};
  c.setQueryItems(items);
  // "/?:@" stays raw because a query admits those characters and they separate nothing there.
  EXPECT_EQ(c.percentEncodedQuery(), "q=a%20b%26c%3Dd%2Be&flag&empty=&%C3%BC=/?:@&a%3Db=x&a=1");
  EXPECT_EQ(c.queryItems(), items);
  EXPECT_EQ(c.string(), "https://h/search?q=a%20b%26c%3Dd%2Be&flag&empty=&%C3%BC=/?:@&a%3Db=x&a=1");
}

TEST(URLComponentsQueryItems, EmptyListGivesAnEmptyQueryAndNulloptRemovesIt) {
  URLComponents c = parse("http://h/p?old=1#f");
  c.setQueryItems(Items{});
  EXPECT_EQ(c.percentEncodedQuery(), "");
  EXPECT_EQ(c.string(), "http://h/p?#f");
  c.setQueryItems(nullopt);
  EXPECT_EQ(c.percentEncodedQuery(), nullopt);
  EXPECT_EQ(c.string(), "http://h/p#f");
}

TEST(URLComponentsQueryItems, SettingInvalidUTF8ThrowsAndKeepsTheQuery) {
  URLComponents c = parse("http://h/?keep=1");
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setQueryItems(Items{{"ok", "\xC3"}}); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setQueryItems(Items{{"\xFF", nullopt}}); }));
  // A failed call must leave the old query whole, with no partly encoded list in its place.
  EXPECT_EQ(c.percentEncodedQuery(), "keep=1");
}

TEST(URLComponentsQueryItems, SettingPercentEncodedItemsValidatesEach) {
  URLComponents c;
  // A raw "=" is fine in a value, because reading splits at the first one only; in a name it would
  // move that split.
  c.setPercentEncodedQueryItems(Items{{"a%20b", "c=d"}, {"e", nullopt}, {"f", "%2B/?"}});
  EXPECT_EQ(c.percentEncodedQuery(), "a%20b=c=d&e&f=%2B/?");
  EXPECT_EQ(c.queryItems(), (Items{{"a b", "c=d"}, {"e", nullopt}, {"f", "+/?"}}));

  // One fault in each list. Accepted, some would read back as other items: "a" with "1&2" would
  // become "a=1" and a second item "2". The others hold characters or escapes that a query does
  // not admit.
  const Items invalid[] = {
      {{"a=b", "1"}}, {{"a&b", "1"}}, {{"a", "1&2"}}, {{"a b", "1"}}, {{"a", "%zz"}}, {{"a", "1#2"}}, {{"%4", nullopt}},
  };
  for (const auto& items : invalid) {
    EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedQueryItems(items); })) << ::testing::PrintToString(items);
  }
  // One check after the loop is enough: a change made by an earlier call would still be there,
  // since the later ones must fail as well.
  EXPECT_EQ(c.percentEncodedQuery(), "a%20b=c=d&e&f=%2B/?");
  c.setPercentEncodedQueryItems(nullopt);
  EXPECT_EQ(c.percentEncodedQuery(), nullopt);
}

// ---------------------------------------------------------------------------------------------
// Setters

TEST(URLComponentsSetters, DecodedSettersEncodeWithEachPartsSet) {
  URLComponents c;
  c.setScheme("https");
  c.setUser("a:b@c");
  c.setPassword("p:w/d");
  c.setHost("ex ample");
  c.setPath("/forms/a b;c/\xC3\xA9?#");
  c.setQuery("x=a b&y=+/?#");
  c.setFragment("a#b?/");
  // A raw ":" would end the user and a raw "@" the whole user information, so both are escaped as
  // data.
  EXPECT_EQ(c.percentEncodedUser(), "a%3Ab%40c");
  EXPECT_EQ(c.percentEncodedPassword(), "p%3Aw%2Fd");
  EXPECT_EQ(c.percentEncodedHost(), "ex%20ample");
  // The decoded setter escapes ";" although the grammar admits it in a path;
  // setPercentEncodedPath() takes it raw.
  EXPECT_EQ(c.percentEncodedPath(), "/forms/a%20b%3Bc/%C3%A9%3F%23");
  // setQuery() takes the query as a whole, so "&", "=" and "+" keep their raw form, unlike in
  // setQueryItems(). "#" must be escaped or it would start the fragment.
  EXPECT_EQ(c.percentEncodedQuery(), "x=a%20b&y=+/?%23");
  EXPECT_EQ(c.percentEncodedFragment(), "a%23b?/");
  // The decoded getters give back what was set.
  EXPECT_EQ(c.user(), "a:b@c");
  EXPECT_EQ(c.password(), "p:w/d");
  EXPECT_EQ(c.host(), "ex ample");
  EXPECT_EQ(c.path(), "/forms/a b;c/\xC3\xA9?#");
  EXPECT_EQ(c.query(), "x=a b&y=+/?#");
  EXPECT_EQ(c.fragment(), "a#b?/");
  EXPECT_EQ(c.string(), "https://a%3Ab%40c:p%3Aw%2Fd@ex%20ample/forms/a%20b%3Bc/%C3%A9%3F%23?x=a%20b&y=+/?%23#a%23b?/");
}

TEST(URLComponentsSetters, DecodedSettersRejectInvalidUTF8) {
  URLComponents c = parse("http://h/p");
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPath("/\xC3"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setHost("h\xFF"); }));
  // ED A0 80 has the shape of a three-byte sequence but encodes the surrogate U+D800, which UTF-8
  // excludes.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setQuery("\xED\xA0\x80"); }));
  EXPECT_EQ(c, parse("http://h/p"));
}

TEST(URLComponentsSetters, EncodedSettersRejectInvalidTextAndKeepTheOldValue) {
  URLComponents c = parse("http://u:p@h/p?q#f");
  // Equality covers every part, so the comparison at the end would also notice a refused setter
  // that had changed some other part.
  const URLComponents before = c;
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedUser("a:b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedUser("a@b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedPassword("a@b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedHost("a/b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedHost("a b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedPath("/a b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedPath("/a%2"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedPath("/a?b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedPath("/\xC3\xA9"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedQuery("a#b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedQuery("a[]=1"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedFragment("a#b"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPercentEncodedFragment("%G0"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setScheme("1http"); }));
  // An empty scheme is not the same as none: nullopt removes the scheme, while "" has no leading
  // letter and is refused.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setScheme(""); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setScheme("ht tp"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { c.setPort(-1); }));
  EXPECT_EQ(c, before);
}

TEST(URLComponentsSetters, EncodedSettersAcceptWhatTheGrammarAdmits) {
  URLComponents c;
  c.setPercentEncodedUser("u%3A!$&'()*+,;=");
  // A raw ":" is allowed here but not in the user, since the first colon is the one that separates
  // the two.
  c.setPercentEncodedPassword("p:w");
  c.setPercentEncodedHost("[::1]");
  c.setPercentEncodedPath("/a;b=c/:@%20");
  c.setPercentEncodedQuery("a=/?:@&b");
  c.setPercentEncodedFragment("/?");
  c.setScheme("svn+ssh");
  // Zero is the lowest port accepted and is written out as ":0", not taken for an absent port.
  c.setPort(0);
  EXPECT_EQ(c.string(), "svn+ssh://u%3A!$&'()*+,;=:p:w@[::1]:0/a;b=c/:@%20?a=/?:@&b#/?");
  EXPECT_EQ(c.password(), "p:w");
}

TEST(URLComponentsSetters, SettingNulloptRemovesAPart) {
  URLComponents c = parse("http://u:p@h:8080/p?q#f");
  c.setPassword(nullopt);
  c.setPort(nullopt);
  c.setFragment(nullopt);
  // The password's colon goes with it; "u:@h" would mean an empty password.
  EXPECT_EQ(c.string(), "http://u@h/p?q");
  c.setUser(nullopt);
  c.setHost(nullopt);
  c.setQuery(nullopt);
  c.setScheme(nullopt);
  // With no authority part left the "//" disappears too, leaving a relative reference.
  EXPECT_EQ(c.string(), "/p");
}

// ---------------------------------------------------------------------------------------------
// Building and recomposing

TEST(URLComponentsString, BuildsARequestURL) {
  URLComponents c;
  c.setScheme("https");
  c.setHost("platform.example");
  c.setPort(8443);
  c.setPath("/api/v1/forms/Leave Request");
  c.setQueryItems(Items{{"filter", "status = 'open' & age > 3"}, {"page", "2"}});
  EXPECT_EQ(c.string(),
            "https://platform.example:8443/api/v1/forms/Leave%20Request"
            "?filter=status%20%3D%20'open'%20%26%20age%20%3E%203&page=2");
  // Compares components rather than text: parsing must store each part in the same form as the
  // setters, the port included.
  EXPECT_EQ(URLComponents::fromString(*c.string()), c);
}

TEST(URLComponentsString, EmptyComponentsGiveEmptyText) {
  EXPECT_EQ(URLComponents().string(), "");
  EXPECT_EQ(URLComponents::fromString(""), URLComponents());
}

TEST(URLComponentsString, AuthorityPartsWithoutAHostGiveAnEmptyHost) {
  URLComponents port;
  port.setPort(8080);
  // The "//" is needed even with an empty host: ":8080" alone does not parse, as ":foo" among the
  // rejected texts shows.
  EXPECT_EQ(port.string(), "//:8080");
  URLComponents user;
  user.setUser("u");
  user.setPath("/p");
  EXPECT_EQ(user.string(), "//u@/p");
  URLComponents password;
  password.setPassword("pw");
  password.setHost("h");
  // The colon stays although there is no user, because "pw@h" would make "pw" the user.
  EXPECT_EQ(password.string(), "//:pw@h");
}

TEST(URLComponentsString, NulloptWhenThePartsCannotFormAURL) {
  struct Case {
    const char* what;
    std::optional<std::string> scheme, host;
    std::string path;
  };
  const Case cases[] = {
      {"relative path after a host", "http", "h", "p"},
      {"relative path after an empty host", nullopt, "", "p"},
      {"path starting with // and no authority", "http", nullopt, "//x"},
      {"path starting with // and no scheme or authority", nullopt, nullopt, "//x"},
      {"colon in the first segment without a scheme", nullopt, nullopt, "a:b/c"},
      {"IPv6 address without brackets", "http", "::1", "/"},
      {"unclosed IP literal", "http", "[::1", "/"},
      {"invalid IPv6 literal", "http", "[:::1]", "/"},
      {"bracket inside a name", "http", "a[b]", "/"},
      {"colon inside a name", "http", "a:b", "/"},
  };
  for (const auto& c : cases) {
    URLComponents components;
    components.setScheme(c.scheme);
    // The setter checks single characters only, so "[::1" and "a:b" pass here; whether the host is
    // well formed as a whole is decided in string().
    components.setPercentEncodedHost(c.host);
    components.setPercentEncodedPath(c.path);
    EXPECT_EQ(components.string(), nullopt) << c.what;
    EXPECT_EQ(components.url(), nullopt) << c.what;
  }
}

TEST(URLComponentsString, FormsURLsNextToTheRejectedCases) {
  struct Case {
    std::optional<std::string> scheme, host;
    std::string path;
    std::string expected;
  };
  // Small changes that make refused shapes valid: a scheme before "a:b", "./" to move the colon
  // out of the first segment, or a leading "/".
  const Case cases[] = {
      {"http", "h", "", "http://h"},
      {"http", "h", "/p", "http://h/p"},
      {"http", nullopt, "p", "http:p"},
      {"s", nullopt, "a:b", "s:a:b"},
      {nullopt, nullopt, "./a:b", "./a:b"},
      {nullopt, nullopt, "/a:b", "/a:b"},
      {"http", "[::1]", "/", "http://[::1]/"},
      {"http", "", "/x", "http:///x"},
  };
  for (const auto& c : cases) {
    URLComponents components;
    components.setScheme(c.scheme);
    components.setPercentEncodedHost(c.host);
    components.setPercentEncodedPath(c.path);
    EXPECT_EQ(components.string(), c.expected);
  }
}

TEST(URLComponentsString, HostSetterKeepsAnIPLiteralAndEncodesAName) {
  URLComponents c = parse("http://h:8080/x");
  // The brackets must get through the decoded setter unescaped, or the address would turn into a
  // name.
  c.setHost("[::1]");
  EXPECT_EQ(c.string(), "http://[::1]:8080/x");
  EXPECT_EQ(c.host(), "[::1]");
  c.setHost("b\xC3\xBCro.example");
  // The "ü" becomes its two UTF-8 bytes as escapes, not a punycode label, and the port and path
  // outlast the change of host.
  EXPECT_EQ(c.string(), "http://b%C3%BCro.example:8080/x");
}

}  // namespace
}  // namespace omcore
