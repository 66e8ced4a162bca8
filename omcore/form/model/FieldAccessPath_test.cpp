/*
 * Checks how form paths turn into text and back, and how they serve as map keys and sort keys. A
 * table of the four cases runs printing, parsing, hashing and both short names over the same
 * paths, and the later tests take the edges: empty or surplus parts, dots inside a part, Unicode
 * spellings and sort order. Parsed paths are mostly compared with ones built by the factory
 * functions, so the two ways of making a path check each other.
 */
#include "omcore/form/model/FieldAccessPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using Path = FieldAccessPath;

struct PathTextCase {
  const char* name;
  Path path;
  std::string text;
  std::string v2;
  std::string topLevel;
  std::string fieldLinkName;
};

TEST(FieldAccessPathText, PrintsParsesAndShortensEveryCase) {
  // In the last row the text leads with the composite field but the short name leads with the
  // subform: address.orders.r7.city becomes orders.address.city, with the row r7 dropped.
  const std::vector<PathTextCase> cases{
      {"field", Path::field("Email"), "Email", "Email", "Email", "Email"},
      {"composite", Path::compositeField("Name", "first_name"), "Name.first_name", "Name.first_name", "Name", "Name"},
      {"subform", Path::subFormField("orders", "r7", "qty"), "orders.r7.qty", "orders.qty", "orders", "qty"},
      {"subform composite", Path::subFormCompositeField("address", "orders", "r7", "city"), "address.orders.r7.city",
       "orders.address.city", "orders", "address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.path.stringValue(), c.text);
    EXPECT_EQ(Path(c.text), c.path);
    // Equal paths must hash alike, or a map lookup with a parsed path would miss an entry stored
    // under a built one.
    EXPECT_EQ(std::hash<Path>{}(Path(c.text)), std::hash<Path>{}(c.path));
    EXPECT_EQ(Path::getLinkNameForV2(c.path), c.v2);
    EXPECT_EQ(Path::getLinkName(c.path), c.topLevel);
    EXPECT_EQ(c.path.fieldLinkName(), c.fieldLinkName);
  }
}

TEST(FieldAccessPathText, PartsKeepTheirRoles) {
  const Path composite = Path::subFormCompositeField("address", "orders", "r7", "city");
  EXPECT_EQ(composite.kind(), Path::Case::subFormCompositeField);
  EXPECT_EQ(composite.linkName(), "address");
  EXPECT_EQ(composite.subFormLinkName(), "orders");
  EXPECT_EQ(composite.entryId(), "r7");
  EXPECT_EQ(composite.subFieldLinkName(), "city");
  const Path row = Path::subFormField("orders", "r7", "qty");
  EXPECT_EQ(row.entryId(), "r7");
  EXPECT_EQ(row.subFieldLinkName(), "");
  EXPECT_EQ(row.subFormLinkName(), "");
}

TEST(FieldAccessPathText, ParsingKeepsEmptyPartsAndRefusesFiveParts) {
  EXPECT_EQ(Path(""), Path::field(""));
  // The number of parts alone picks the case: "a..b" splits into a, an empty row id and b, three
  // parts, hence a subform field.
  EXPECT_EQ(Path("a..b"), Path::subFormField("a", "", "b"));
  EXPECT_EQ(Path("a."), Path::compositeField("a", ""));
  EXPECT_EQ(Path("."), Path::compositeField("", ""));
  EXPECT_EQ(Path("a.b.c.d"), Path::subFormCompositeField("a", "b", "c", "d"));
  // Spaces belong to the parts and are not trimmed.
  EXPECT_EQ(Path(" a . b "), Path::compositeField(" a ", " b "));
  // Four dots make five empty parts, and the last text gets its fifth part from the trailing dot.
  for (const char* text : {"a.b.c.d.e", "....", "a.b.c.d.e.f.g", "a.b.c.d."}) {
    EXPECT_TRUE(testing::throwsErrorOf<ResponseError>([&] { (void)Path(text); })) << text;
  }
}

TEST(FieldAccessPathText, ALinkNameWithADotIsNotPrintedIntoAnotherPath) {
  // "a.b" would read back as the composite path a, b: printing refuses instead of losing the path.
  const Path dotted = Path::field("a.b");
  EXPECT_TRUE(testing::throwsErrorOf<ResponseError>([&] { (void)dotted.stringValue(); }));
  // The refusal covers a row id as well as a link name.
  EXPECT_TRUE(testing::throwsErrorOf<ResponseError>([&] { (void)Path::subFormField("s", "1.5", "f").stringValue(); }));
  // The paths themselves stay distinct keys.
  EXPECT_NE(dotted, Path::compositeField("a", "b"));
  EXPECT_NE(std::hash<Path>{}(dotted), std::hash<Path>{}(Path::compositeField("a", "b")));
}

TEST(FieldAccessPathEquality, RowsAndCasesAreDifferentKeys) {
  std::unordered_map<Path, int> cells;
  cells[Path::subFormField("s", "1", "f")] = 1;
  cells[Path::subFormField("s", "2", "f")] = 2;
  cells[Path::compositeField("a", "b")] = 3;
  cells[Path::field("a.b")] = 4;
  cells[Path::field("a")] = 5;
  EXPECT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells.at(Path("s.2.f")), 2);
  // The text parses as a composite path, so it finds 3 and not the 4 stored under the single link
  // name "a.b".
  EXPECT_EQ(cells.at(Path("a.b")), 3);
}

TEST(FieldAccessPathEquality, CanonicallyEquivalentLinkNamesAreOneKey) {
  const std::string composed = "caf\xC3\xA9";     // é as one code point
  const std::string decomposed = "cafe\xCC\x81";  // e and a combining acute accent
  // Makes sure the bytes differ, so that the equalities below can only come from composing the
  // text.
  ASSERT_NE(composed, decomposed);
  EXPECT_EQ(Path::field(composed), Path::field(decomposed));
  EXPECT_EQ(std::hash<Path>{}(Path::field(composed)), std::hash<Path>{}(Path(decomposed)));
  EXPECT_EQ(Path::subFormField("s", "1", decomposed), Path("s.1." + composed));
  EXPECT_NE(Path::field("Cafe"), Path::field("cafe"));
}

TEST(FieldAccessPathOrder, SortsByCaseOnlyAndAStableSortKeepsEachCaseInOrder) {
  std::vector<Path> paths{Path::subFormField("x", "1", "x"), Path::field("y"), Path::compositeField("z", "1"),
                          Path::field("w"), Path::subFormCompositeField("v", "s", "1", "c"), Path::field("a")};
  // The three plain fields come out as y, w, a, their input order and not the alphabetical one.
  std::stable_sort(paths.begin(), paths.end(), Path::caseOrderLess);
  const std::vector<Path> expected{Path::field("y"), Path::field("w"), Path::field("a"), Path::compositeField("z", "1"),
                                   Path::subFormField("x", "1", "x"), Path::subFormCompositeField("v", "s", "1", "c")};
  EXPECT_EQ(paths, expected);
  // Neither path is less than the other, which makes them equivalent to the sort.
  EXPECT_FALSE(Path::caseOrderLess(Path::field("a"), Path::field("b")));
  EXPECT_FALSE(Path::caseOrderLess(Path::field("b"), Path::field("a")));
}

}  // namespace
}  // namespace omcore
