/*
 * Checks that a FieldList acts as an independent value: it keeps its order at lengths around the
 * chunk boundaries, and a change to one list does not show in another list that shares its chunks.
 * The helpers build fields named f0, f1 and so on, and the tests compare the names read back by
 * iteration with names generated the same way. Sizes and positions are derived from
 * FieldList::chunkSize, so the cases stay on the chunk edges if that constant changes.
 */
#include "omcore/form/model/FieldList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

Field formulaFieldNamed(const std::string& linkName) {
  FormulaField field(FieldBase{.fieldType = FieldType::formula, .linkName = linkName});
  field.fieldValue = TextFieldValue(linkName + " value");
  return field;
}

std::vector<std::string> linkNamesOf(const FieldList& list) {
  std::vector<std::string> names;
  for (const Field& field : list) names.push_back(field->linkName());
  return names;
}

std::vector<std::string> numberedNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t index = 0; index < count; ++index) names.push_back("f" + std::to_string(index));
  return names;
}

FieldList listOfSize(std::size_t count) {
  std::vector<Field> fields;
  for (const std::string& name : numberedNames(count)) fields.push_back(formulaFieldNamed(name));
  return FieldList(std::move(fields));
}

TEST(FieldLists, KeepOrderAcrossChunkBoundaries) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, FieldList::chunkSize - 1, FieldList::chunkSize,
                            FieldList::chunkSize + 1, 3 * FieldList::chunkSize + 7}) {
    SCOPED_TRACE(count);
    const FieldList list = listOfSize(count);
    EXPECT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    EXPECT_EQ(linkNamesOf(list), numberedNames(count));
    // With a count of 0, `count - 1` would wrap around to the largest size_t and index far outside
    // the list.
    if (count > 0) {
      EXPECT_EQ(list[count - 1]->linkName(), "f" + std::to_string(count - 1));
    }
    EXPECT_EQ(list.toVector().size(), count);
  }
}

TEST(FieldLists, AChangedCopyLeavesTheOriginalAsItWas) {
  const std::size_t count = 2 * FieldList::chunkSize + 5;
  const FieldList original = listOfSize(count);
  FieldList copy = original;
  // The list is two full chunks and 5 more fields, so this position lies in the middle chunk while
  // the append lands in the last one.
  copy.set(FieldList::chunkSize + 3, formulaFieldNamed("replaced"));
  copy.append(formulaFieldNamed("added"));

  EXPECT_EQ(linkNamesOf(original), numberedNames(count));
  std::vector<std::string> expected = numberedNames(count);
  expected[FieldList::chunkSize + 3] = "replaced";
  expected.push_back("added");
  EXPECT_EQ(linkNamesOf(copy), expected);
  // Fields of untouched positions are still shared, field by field.
  EXPECT_TRUE(copy[0].sharesStorageWith(original[0]));
  // This field sits in the chunk that the append extended, so even a changed chunk must keep
  // sharing its other fields.
  EXPECT_TRUE(copy[count - 1].sharesStorageWith(original[count - 1]));
}

TEST(FieldLists, AppendingToAFullChunkOfACopyKeepsBothLists) {
  FieldList original = listOfSize(FieldList::chunkSize);
  FieldList copy = original;
  // The only chunk is full, so each list needs a new one. Both put their field at index chunkSize,
  // and a shared slot there would let "y" replace "x".
  copy.append(formulaFieldNamed("x"));
  original.append(formulaFieldNamed("y"));
  original.set(0, formulaFieldNamed("first"));
  EXPECT_EQ(copy[FieldList::chunkSize]->linkName(), "x");
  EXPECT_EQ(original[FieldList::chunkSize]->linkName(), "y");
  EXPECT_EQ(copy[0]->linkName(), "f0");
  EXPECT_EQ(original[0]->linkName(), "first");
  // Appending to a partly filled chunk that a copy shares.
  FieldList partial = listOfSize(3);
  // The roles are swapped here: the list that was copied from grows, and the copy must keep its 3
  // fields.
  FieldList sharer = partial;
  partial.append(formulaFieldNamed("p"));
  EXPECT_EQ(sharer.size(), 3u);
  EXPECT_EQ(linkNamesOf(sharer), numberedNames(3));
  EXPECT_EQ(partial.size(), 4u);
}

}  // namespace
}  // namespace omcore
