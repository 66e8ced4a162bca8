/*
 * Exercises the property-list reader and writer with values, bytes and files, in XML and binary
 * form. The round-trip tests encode a value, parse the bytes back and compare, while fixed bytes
 * and hand-built lists check the reader without leaning on the encoder. A hand-built list starts
 * as numbered objects in a HandList, is damaged where a test wants it, and becomes bytes at the
 * end. Refusals are checked by error code; messages are not compared. The file tests work in
 * temporary folders, and what the tests share is constant.
 */
#include "omcore/platform/PropertyList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>

#include "testing/HostileInputs.h"
#include "testing/TempDir.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using Array = PropertyValue::Array;
using Dictionary = PropertyValue::Dictionary;

// 2001-01-01T00:01:00Z: one minute after the property-list epoch.
const PropertyValue::Date oneMinutePastEpoch{std::chrono::seconds(978307200 + 60)};

// The reference points into `result`, so with a temporary argument it lasts only to the end of the
// full expression; copy the value to keep it, as the date test does with `auto`. An error is
// recorded as a failure and the caller still gets a value, which is static so that the reference
// stays valid after the return.
const PropertyValue& valueOf(const PropertyListResult& result) {
  if (auto* error = std::get_if<PropertyListError>(&result)) {
    ADD_FAILURE() << errorDescription(*error);
    static const PropertyValue none = false;
    return none;
  }
  return std::get<PropertyValue>(result);
}

// Gives nothing when a value was read, so an unexpected success compares unequal to any code, and
// EXPECT_FALSE on the result means that parsing worked.
std::optional<PropertyListError::Code> errorCodeOf(const PropertyListResult& result) {
  if (auto* error = std::get_if<PropertyListError>(&result)) return error->code;
  return std::nullopt;
}

// A failed encoding is recorded but does not stop the test, since gtest's ASSERT macros need a
// function returning void. The caller goes on with empty bytes, which the parser refuses as
// malformed, so a second failure may follow the first.
Data encode(const PropertyValue& value, PropertyListFormat format) {
  auto result = serializePropertyList(value, format);
  if (auto* error = std::get_if<PropertyListError>(&result)) {
    ADD_FAILURE() << errorDescription(*error);
    return {};
  }
  return std::get<Data>(result);
}

// A binary property list made by a different writer than ours, so reading does not depend on our
// own encoder: {blob: <0001ff>, count: 42, enabled: true, items: ["a", 2], name: "Demo",
// negative: -7, nested: {k: "v"}, ratio: 0.25, when: 2001-01-01T00:01:00Z}.
const Data foreignBinary = {
    0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd9, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0a, 0x0b, 0x0c, 0x0d, 0x10, 0x11, 0x12, 0x15, 0x16, 0x54, 0x62, 0x6c, 0x6f, 0x62, 0x55, 0x63, 0x6f, 0x75,
    0x6e, 0x74, 0x57, 0x65, 0x6e, 0x61, 0x62, 0x6c, 0x65, 0x64, 0x55, 0x69, 0x74, 0x65, 0x6d, 0x73, 0x54, 0x6e,
    0x61, 0x6d, 0x65, 0x58, 0x6e, 0x65, 0x67, 0x61, 0x74, 0x69, 0x76, 0x65, 0x56, 0x6e, 0x65, 0x73, 0x74, 0x65,
    0x64, 0x55, 0x72, 0x61, 0x74, 0x69, 0x6f, 0x54, 0x77, 0x68, 0x65, 0x6e, 0x43, 0x00, 0x01, 0xff, 0x10, 0x2a,
    0x09, 0xa2, 0x0e, 0x0f, 0x51, 0x61, 0x10, 0x02, 0x54, 0x44, 0x65, 0x6d, 0x6f, 0x13, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xf9, 0xd1, 0x13, 0x14, 0x51, 0x6b, 0x51, 0x76, 0x23, 0x3f, 0xd0, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x33, 0x40, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x1b, 0x20, 0x26, 0x2e, 0x34, 0x39,
    0x42, 0x49, 0x4f, 0x54, 0x58, 0x5a, 0x5b, 0x5e, 0x60, 0x62, 0x67, 0x70, 0x73, 0x75, 0x77, 0x80, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x89};

// Also encoded to XML as the second starting point of the corruption test, so it must stay
// encodable in that format too.
const PropertyValue foreignBinaryValue = Dictionary{
    {"blob", Data{0x00, 0x01, 0xff}},
    {"count", 42},
    {"enabled", true},
    {"items", Array{"a", 2}},
    {"name", "Demo"},
    {"negative", -7},
    {"nested", Dictionary{{"k", "v"}}},
    {"ratio", 0.25},
    {"when", oneMinutePastEpoch},
};

TEST(PropertyList, ReadsABinaryListFromAnotherWriter) {
  EXPECT_EQ(valueOf(parsePropertyList(foreignBinary)), foreignBinaryValue);
}

TEST(PropertyList, ReadsAnXMLFileWrittenByHand) {
  testing::TempDir dir;
  // The document type is only declared, never loaded.
  testing::writeText(dir / "info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Example//DTD PLIST 1.0//EN" "http://127.0.0.1:9/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>title</key><string>Fish &amp; Chips &lt;daily&gt; caf&#233;</string>
  <key>count</key><integer>-12</integer>
  <key>largest</key><integer>9223372036854775807</integer>
  <key>ratio</key><real>2.5</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>bytes</key><data>AAH/</data>
  <key>when</key><date>2001-01-01T00:01:00Z</date>
  <key>list</key><array><string>x</string><dict/><array/></array>
</dict>
</plist>
)");
  // `&#233;` is U+00E9, in UTF-8 the bytes c3 a9. The base64 text `AAH/` is the three bytes 00 01
  // ff. The largest integer is 2^63 - 1, which a detour through double would round.
  const PropertyValue expected = Dictionary{
      {"title", "Fish & Chips <daily> caf\xc3\xa9"},
      {"count", -12},
      {"largest", std::numeric_limits<std::int64_t>::max()},
      {"ratio", 2.5},
      {"on", true},
      {"off", false},
      {"bytes", Data{0x00, 0x01, 0xff}},
      {"when", oneMinutePastEpoch},
      {"list", Array{"x", Dictionary{}, Array{}}},
  };
  EXPECT_EQ(valueOf(readPropertyList(dir / "info.plist")), expected);
}

TEST(PropertyList, EveryKindSurvivesBothFormats) {
  // The dates lie on whole seconds because XML keeps no fraction. 86400 s is 1970-01-02, so its
  // distance from the 2001 epoch is negative. 0.1 and 1e-300 need enough digits in the XML text to
  // give the same double back.
  const PropertyValue value = Dictionary{
      {"bool", true},
      {"zero", 0},
      {"min", std::numeric_limits<std::int64_t>::min()},
      {"max", std::numeric_limits<std::int64_t>::max()},
      {"tenth", 0.1},
      {"tiny", 1e-300},
      {"infinite", -std::numeric_limits<double>::infinity()},
      {"text", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80 <&>"},
      {"empty text", ""},
      {"bytes", Data{0, 1, 2, 254, 255}},
      {"no bytes", Data{}},
      {"when", oneMinutePastEpoch},
      {"before epoch", PropertyValue::Date(std::chrono::seconds(86400))},
      {"nested", Array{Array{}, Dictionary{}, Array{1, "two", 3.5, false}}},
      {"", "empty key"},
  };
  for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
    SCOPED_TRACE(format == PropertyListFormat::binary ? "binary" : "xml");
    EXPECT_EQ(valueOf(parsePropertyList(encode(value, format))), value);
  }
}

TEST(PropertyList, DatesKeepMicrosecondsInBinaryAndSecondsInXML) {
  for (auto sinceEpoch : {123456us, 999999us, 1us, -1500000us}) {
    // The extra 789 ns are finer than the binary form promises, so the result is compared with the
    // date without them: for 123456us, anything from 123455 to 123457 us past the minute passes.
    // -1500000us lands about 58.5 s after the epoch, a fraction reached by going back from a whole
    // second.
    const PropertyValue::Date precise = oneMinutePastEpoch + sinceEpoch + 789ns;
    auto binary = valueOf(parsePropertyList(encode(precise, PropertyListFormat::binary)));
    ASSERT_TRUE(binary.is<PropertyValue::Date>());
    const auto error = *binary.getIf<PropertyValue::Date>() - (oneMinutePastEpoch + sinceEpoch);
    EXPECT_LE(std::chrono::abs(error), 1us) << sinceEpoch.count();
  }
  // 60.999 s must read back as 60 s: the fraction is dropped, not rounded to the next second.
  EXPECT_EQ(valueOf(parsePropertyList(encode(oneMinutePastEpoch + 999ms, PropertyListFormat::xml))),
            PropertyValue(oneMinutePastEpoch));
}

TEST(PropertyList, FilesStartWithTheirFormatsSignature) {
  testing::TempDir dir;
  ASSERT_FALSE(writePropertyList(dir / "b.plist", Dictionary{{"k", 1}}, PropertyListFormat::binary));
  ASSERT_FALSE(writePropertyList(dir / "x.plist", Dictionary{{"k", 1}}, PropertyListFormat::xml));
  auto head = [](const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file shorter than 8 bytes leaves NULs at the end of the text, so the comparison with the
    // signature fails.
    std::string text(8, '\0');
    file.read(text.data(), 8);
    return text;
  };
  EXPECT_EQ(head(dir / "b.plist"), "bplist00");
  EXPECT_EQ(head(dir / "x.plist"), "<?xml ve");
  EXPECT_EQ(valueOf(readPropertyList(dir / "b.plist")), PropertyValue(Dictionary{{"k", 1}}));
  EXPECT_EQ(valueOf(readPropertyList(dir / "x.plist")), PropertyValue(Dictionary{{"k", 1}}));
}

TEST(PropertyList, MalformedInputIsATypedError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"text", "hello"},
      {"json", R"({"a": 1})"},
      {"unclosed xml", R"(<?xml version="1.0"?><plist version="1.0"><dict><key>a</key><string>b</string>)"},
      {"mismatched tags", R"(<?xml version="1.0"?><plist version="1.0"><dict></array></plist>)"},
      {"unknown element", R"(<?xml version="1.0"?><plist version="1.0"><thing/></plist>)"},
      {"binary header only", "bplist00"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    auto result = parsePropertyList(dataFromString(text));
    // The streamed text is evaluated only when the assertion fails, that is when a value is held,
    // so `std::get<PropertyValue>` does not throw here.
    ASSERT_TRUE(std::holds_alternative<PropertyListError>(result)) << describe(std::get<PropertyValue>(result));
    EXPECT_EQ(std::get<PropertyListError>(result).code, PropertyListError::Code::malformed);
  }
}

/// `value` in binary form with the first byte `marker` replaced by NUL.
Data binaryWithNulFor(const PropertyValue& value, char marker) {
  // The first match is replaced, so the marker must not occur earlier in the encoding. 'Q' is
  // 0x51, which is also the type byte of an ASCII string of one character (0x50 | 1); the values
  // passed in hold no such string, or its type byte would be hit instead of the text. In a UTF-16
  // string Q is 00 51, and clearing the low byte leaves a whole NUL unit.
  Data bytes = std::get<Data>(serializePropertyList(value, PropertyListFormat::binary));
  auto at = std::find(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(marker));
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) *at = 0;
  return bytes;
}

TEST(PropertyList, KeysAndStringsHoldingNulAreRefusedBeforeLibplistSeesThem) {
  // Left open inside the dict, so that a case adds its own key and string and closes the tags. The
  // cases spell the reference as `&#0;`, `&#00;` and `&#x000;`, so recognising one spelling is not
  // enough. The raw NUL is appended as a char because a NUL inside a plain literal would end the
  // text there.
  const std::string xmlHead = R"(<?xml version="1.0"?><plist version="1.0"><dict>)";
  const std::vector<std::pair<std::string, Data>> cases = {
      // libplist asserted on this key (UTF-16, NUL inside) and aborted the process.
      {"the reproducer", testing::kPropertyListWithNulKey},
      {"ASCII key", binaryWithNulFor(Dictionary{{"keyQ", "value"}}, 'Q')},
      {"UTF-16 key", binaryWithNulFor(Dictionary{{"k\u00e9yQ", "value"}}, 'Q')},
      {"ASCII string", binaryWithNulFor(Dictionary{{"key", "valQue"}}, 'Q')},
      {"string in an array", binaryWithNulFor(Array{"aQb"}, 'Q')},
      {"XML key reference", dataFromString(xmlHead + "<key>a&#0;b</key><string>v</string></dict></plist>")},
      {"XML hex reference", dataFromString(xmlHead + "<key>a&#x000;</key><string>v</string></dict></plist>")},
      {"XML string reference", dataFromString(xmlHead + "<key>a</key><string>&#00;</string></dict></plist>")},
      {"XML raw NUL", dataFromString(xmlHead + "<key>a" + '\0' + "b</key><string>v</string></dict></plist>")},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorCodeOf(parsePropertyList(bytes)), PropertyListError::Code::unsupportedValue);
  }
  // References to other characters are read as before.
  auto fine = parsePropertyList(dataFromString(xmlHead + "<key>a&#48;&#x30;</key><string>&#10;</string></dict></plist>"));
  ASSERT_TRUE(std::holds_alternative<PropertyValue>(fine));
  // 48 and hex 30 both name the digit 0, so the key reads `a00`. Zeros inside a reference do not
  // make it a NUL, and neither does the 10 of the newline.
  EXPECT_EQ(std::get<PropertyValue>(fine), (PropertyValue(Dictionary{{"a00", "\n"}})));
}

/// One object of a hand-made binary list: its bytes, then its references (as indexes).
struct HandObject {
  Data bytes;
  // Indexes into the list of objects, not offsets. They are kept apart from `bytes` because their
  // width is a property of the whole list, known only when HandList writes them.
  std::vector<std::uint64_t> references = {};
};

/// A binary property list laid out by hand, so that damage can be placed exactly: the objects in
/// order after the header, then the offset table and the trailer. Offsets, the object count and
/// the table's position can be overridden.
struct HandList {
  std::vector<HandObject> objects;
  std::uint64_t top = 0;
  // One byte reaches offset 255, so longer lists need 2. A value too big for its width silently
  // loses its high bytes in `put`.
  std::size_t offsetWidth = 1;
  std::size_t referenceWidth = 1;
  // Changes entries of the offset table alone; the objects stay where they were laid. A key must
  // be the index of an existing object, since `bytes()` assigns through it unchecked.
  std::map<std::size_t, std::uint64_t> offsetOverrides = {};
  // Like `tableOffset`, this changes only the number in the trailer: the table is still written in
  // full, right behind the objects.
  std::optional<std::uint64_t> objectCount = std::nullopt;
  std::optional<std::uint64_t> tableOffset = std::nullopt;

  // Offsets are known only once the objects are laid out, so the first loop collects them and the
  // table follows. For a one-pair dictionary, "key" and true with 1-byte references, the objects
  // start at 8, 11 and 15 and the table at 16.
  Data bytes() const {
    Data out = dataFromString("bplist00");
    auto put = [&out](std::uint64_t value, std::size_t width) {
      // Big-endian: value 0x012D with width 2 gives 01, then 2D. Testing before the decrement ends
      // the loop after index 0 although the type is unsigned. Width 0 writes nothing, which the
      // case with references of 0 bytes uses.
      for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    std::vector<std::uint64_t> offsets;
    for (const HandObject& object : objects) {
      offsets.push_back(out.size());
      out.insert(out.end(), object.bytes.begin(), object.bytes.end());
      for (std::uint64_t reference : object.references) put(reference, referenceWidth);
    }
    for (const auto& [index, offset] : offsetOverrides) offsets[index] = offset;
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets) put(offset, offsetWidth);
    // The trailer is 32 bytes: 6 zeros, two widths of one byte and three numbers of 8 bytes. A
    // reader locates it from the end of the data, so nothing may be written after it.
    out.insert(out.end(), 6, 0);
    put(offsetWidth, 1);
    put(referenceWidth, 1);
    put(objectCount.value_or(objects.size()), 8);
    put(top, 8);
    put(tableOffset.value_or(table), 8);
    return out;
  }
};

/// An array object of these references (the long form from 15 on).
HandObject handArray(std::vector<std::uint64_t> references) {
  // The low four bits hold a count up to 14; the value 15 there says that an integer object with
  // the count follows. 0x11 is an integer of 2 bytes, so 16 references give AF 11 00 10. A count
  // above 65535 would lose its high part.
  const std::size_t count = references.size();
  if (count < 15) return {Data{static_cast<std::uint8_t>(0xA0 | count)}, std::move(references)};
  return {Data{0xAF, 0x11, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)}, std::move(references)};
}
// One pair, with the key reference before the value reference: (1, 2) maps object 1 to object 2.
HandObject handDictionary(std::uint64_t key, std::uint64_t value) { return {Data{0xD1}, {key, value}}; }
// The length is or-ed into the low four bits, so the text must be shorter than 15 bytes: "key"
// gives 53 and its three characters. The bytes are not checked, which lets a test place one above
// 7F.
HandObject handASCII(std::string_view text) {
  HandObject object{Data{static_cast<std::uint8_t>(0x50 | text.size())}};
  object.bytes.insert(object.bytes.end(), text.begin(), text.end());
  return object;
}
// The length counts 16-bit units, so a surrogate pair counts as 2, and at most 14 units fit. Units
// are written high byte first and unchecked, so that lone surrogates and NUL can be placed.
HandObject handUTF16(std::vector<std::uint16_t> units) {
  HandObject object{Data{static_cast<std::uint8_t>(0x60 | units.size())}};
  for (std::uint16_t unit : units) {
    object.bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    object.bytes.push_back(static_cast<std::uint8_t>(unit));
  }
  return object;
}
const HandObject handTrue{Data{0x09}};

/// `count` arrays, each holding the next, the last holding `last`; the first is object `first`.
std::vector<HandObject> handChain(std::uint64_t first, std::size_t count, std::uint64_t last) {
  std::vector<HandObject> chain;
  // With first 201, count 100 and last 1, objects 201 to 299 point to the next one and object 300
  // points to 1. The caller must put the chain at index `first`, since the references are worked
  // out from that position.
  for (std::size_t i = 0; i < count; ++i) chain.push_back(handArray({i + 1 < count ? first + i + 1 : last}));
  return chain;
}

/// `levels` arrays, each holding the next, around one true value.
std::vector<HandObject> handNesting(std::size_t levels) {
  // The true value lands at index `levels`, behind arrays 0 to `levels` - 1, so the same number
  // serves as count and as `last`.
  auto objects = handChain(0, levels, levels);
  objects.push_back(handTrue);
  return objects;
}

// Two-byte offsets reach 65535, enough for the few hundred small objects used here. References
// need 2 bytes once an index passes 255, as in the deep nesting cases.
HandList withObjects(std::vector<HandObject> objects, std::size_t referenceWidth = 1) {
  HandList list;
  list.objects = std::move(objects);
  list.referenceWidth = referenceWidth;
  list.offsetWidth = 2;
  return list;
}

TEST(PropertyList, DamagedBinaryListsAreRefusedBeforeLibplistSeesThem) {
  using Code = PropertyListError::Code;
  // The sound list that the `changed` cases start from; `changed` copies it, so damage does not
  // carry over. It has 54 bytes: header 8, objects 8, table 6, trailer 32. Table and trailer make
  // up the last 38, so `size() - 38` is 16, the start of the table.
  const HandList pair = withObjects({handDictionary(1, 2), handASCII("key"), handTrue});
  auto changed = [](HandList list, auto&& change) {
    change(list);
    return list.bytes();
  };
  std::vector<HandObject> doubling;  // 64 levels of arrays holding the next level twice: 2^64 values
  // This takes just 65 objects and has no cycle, so neither the input's size nor a cycle check can
  // refuse it; the values have to be counted as if each shared array were expanded.
  for (std::uint64_t i = 0; i < 64; ++i) doubling.push_back(handArray({i + 1, i + 1}));
  doubling.push_back(handTrue);
  // Object 1 is 200 levels deep; reached again 102 levels down it would be 302 deep.
  std::vector<HandObject> sharedDeep = {handArray({1, 201})};
  // The direct way from object 0 to object 1 stays within the limit at 201 levels; the long way
  // first passes objects 201 to 300. A reader that remembers object 1 as checked must therefore
  // also remember how deep it goes.
  for (auto& object : handChain(1, 200, 301)) sharedDeep.push_back(std::move(object));
  for (auto& object : handChain(201, 100, 1)) sharedDeep.push_back(std::move(object));
  sharedDeep.push_back(handTrue);

  struct Case {
    std::string name;
    Data bytes;
    Code code;
  };
  // `handArray({1})` makes the damaged object 1 reachable from the top. Some lengths claim more
  // than is there: 5F 10 with 200 announces 200 characters and has one, AF 12 7F FF FF FF
  // announces 2147483647 references and has none. In 5F 23 the length has the type byte of a real.
  // 41 E0 followed by zeros is the double 2^31, the first date past the upper end. What is laid
  // out soundly but cannot be represented gives `unsupportedValue` instead of `malformed`.
  const std::vector<Case> cases = {
      {"key object inside the header", testing::kPropertyListWithKeyInHeader, Code::malformed},
      {"object at offset 0", changed(pair, [](HandList& l) { l.offsetOverrides[1] = 0; }), Code::malformed},
      {"object inside the offset table", changed(pair, [](HandList& l) { l.offsetOverrides[2] = l.bytes().size() - 38; }),
       Code::malformed},
      {"object past the end", changed(pair, [](HandList& l) { l.offsetOverrides[2] = 5000; }), Code::malformed},
      {"reference past the table", changed(pair, [](HandList& l) { l.objects[0].references[1] = 3; }), Code::malformed},
      {"top object past the table", changed(pair, [](HandList& l) { l.top = 3; }), Code::malformed},
      {"no objects", changed(pair, [](HandList& l) { l.objectCount = 0; }), Code::malformed},
      {"more objects than the table holds", changed(pair, [](HandList& l) { l.objectCount = 40; }), Code::malformed},
      {"table inside the header", changed(pair, [](HandList& l) { l.tableOffset = 4; }), Code::malformed},
      {"table past the trailer", changed(pair, [](HandList& l) { l.tableOffset = 1u << 20; }), Code::malformed},
      {"offsets of 3 bytes", changed(pair, [](HandList& l) { l.offsetWidth = 3; }), Code::malformed},
      {"references of 0 bytes", changed(pair, [](HandList& l) { l.referenceWidth = 0; }), Code::malformed},
      {"array holding itself", withObjects({handArray({0})}).bytes(), Code::malformed},
      {"two arrays holding each other", withObjects({handArray({1}), handArray({0})}).bytes(), Code::malformed},
      {"dictionary holding itself", withObjects({handDictionary(1, 0), handASCII("k")}).bytes(), Code::malformed},
      {"string longer than the object area", withObjects({handArray({1}), {Data{0x5F, 0x10, 200, 'a'}}}).bytes(),
       Code::malformed},
      {"length that is no integer", withObjects({handArray({1}), {Data{0x5F, 0x23, 'a'}}}).bytes(), Code::malformed},
      {"array longer than the object area", withObjects({{Data{0xAF, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}}}).bytes(),
       Code::malformed},
      {"key that is no string", withObjects({handDictionary(1, 1), handTrue}).bytes(), Code::malformed},
      {"null object", withObjects({handArray({1}), {Data{0x00}}}).bytes(), Code::malformed},
      {"fill object", withObjects({handArray({1}), {Data{0x0F}}}).bytes(), Code::malformed},
      {"unknown kind", withObjects({handArray({1}), {Data{0x70}}}).bytes(), Code::malformed},
      {"real of 2 bytes", withObjects({handArray({1}), {Data{0x21, 0, 0}}}).bytes(), Code::malformed},
      {"lone lead surrogate", withObjects({handArray({1}), handUTF16({0x0041, 0xD800})}).bytes(), Code::malformed},
      {"lone trail surrogate", withObjects({handArray({1}), handUTF16({0xDC00, 0x0041})}).bytes(), Code::malformed},
      {"ASCII string that is not UTF-8", withObjects({handArray({1}), handASCII("caf\xe9")}).bytes(), Code::malformed},
      {"NUL in a UTF-16 key", withObjects({handDictionary(1, 2), handUTF16({0x00e9, 0x0000}), handTrue}).bytes(),
       Code::unsupportedValue},
      {"archiver UID", withObjects({handArray({1}), {Data{0x80, 0x01}}}).bytes(), Code::unsupportedValue},
      {"set", withObjects({{Data{0xC1}, {1}}, handTrue}).bytes(), Code::unsupportedValue},
      {"date not a number", withObjects({handArray({1}), {Data{0x33, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0}}}).bytes(),
       Code::unsupportedValue},
      {"date after 2069", withObjects({handArray({1}), {Data{0x33, 0x41, 0xE0, 0, 0, 0, 0, 0, 0}}}).bytes(),
       Code::unsupportedValue},
      {"integer of 2^64",
       withObjects({handArray({1}), {Data{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}}).bytes(),
       Code::unsupportedValue},
      {"2^64 values from shared arrays", withObjects(doubling).bytes(), Code::tooLarge},
      {"300 levels", withObjects(handNesting(300), 2).bytes(), Code::tooDeep},
      {"too deep through a shared array", withObjects(sharedDeep, 2).bytes(), Code::tooDeep},
  };
  for (const auto& [name, bytes, code] : cases) {
    SCOPED_TRACE(name);
    auto result = parsePropertyList(bytes);
    ASSERT_TRUE(std::holds_alternative<PropertyListError>(result)) << describe(std::get<PropertyValue>(result));
    EXPECT_EQ(std::get<PropertyListError>(result).code, code) << errorDescription(std::get<PropertyListError>(result));
  }
}

TEST(PropertyList, SoundHandMadeBinaryListsRead) {
  std::vector<HandObject> sixteen;  // an array of 16 elements needs the long length form
  sixteen.push_back(handArray(std::vector<std::uint64_t>(16, 1)));
  sixteen.push_back(handTrue);
  // The accepted side of the refusals above. Objects may be shared as long as none leads back to
  // itself. D83D DE00 is U+1F600, four bytes in UTF-8, and U+0080 is the first character to need
  // two. A 16-byte integer is fine when its value fits in 64 bits: for -7 the upper half only
  // repeats the sign.
  const std::vector<std::pair<std::string, std::pair<Data, PropertyValue>>> cases = {
      {"one key object shared by two dictionaries",
       {withObjects({handArray({1, 2}), handDictionary(3, 4), handDictionary(3, 4), handASCII("k"), handTrue}).bytes(),
        Array{Dictionary{{"k", true}}, Dictionary{{"k", true}}}}},
      {"a surrogate pair and U+0080",
       {withObjects({handArray({1}), handUTF16({0xD83D, 0xDE00, 0x0080})}).bytes(), Array{"\xf0\x9f\x98\x80\xc2\x80"}}},
      {"a negative integer of 16 bytes",
       {withObjects({handArray({1}), {Data{0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xF9}}})
            .bytes(),
        Array{-7}}},
      {"sixteen elements", {withObjects(sixteen).bytes(), Array(16, true)}},
      {"256 levels", {withObjects(handNesting(256), 2).bytes(), [] {
                        PropertyValue value = true;
                        // `value` is a PropertyValue, so `Array{value}` is an array of one
                        // element, not a copy of an array. The true value in the middle does not
                        // count as a level, so 256 arrays around it are still allowed.
                        for (int i = 0; i < 256; ++i) value = Array{value};
                        return value;
                      }()}},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(valueOf(parsePropertyList(expected.first)), expected.second);
  }
}

TEST(PropertyList, TruncatedBinaryIsRejectedAtEveryLength) {
  // Stops one short of the full size, which is the sound list. Lengths below 8 cut the header;
  // longer prefixes lose at least the trailer's last byte, so its fields would be read from the
  // wrong place.
  for (std::size_t length = 0; length < foreignBinary.size(); ++length) {
    Data prefix(foreignBinary.begin(), foreignBinary.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(errorCodeOf(parsePropertyList(prefix)), PropertyListError::Code::malformed) << "length " << length;
  }
}

TEST(PropertyList, CorruptedBytesNeverCrash) {
  // Seeded, so a failure can be replayed. Either outcome is fine; what matters is that each
  // mutation gives a value or a typed error.
  std::mt19937 random(20240601);
  const Data xml = encode(foreignBinaryValue, PropertyListFormat::xml);
  for (const Data* original : {&foreignBinary, &xml}) {
    for (int round = 0; round < 3000; ++round) {
      Data bytes = *original;
      const int flips = 1 + static_cast<int>(random() % 4);
      // Since C++17 the right side of `^=` is evaluated first, so the bit is drawn before the byte
      // and a seed gives the same mutations. Two flips can hit the same bit and cancel out, which
      // is one way a round still gives a value.
      for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      auto result = parsePropertyList(bytes);
      if (auto* error = std::get_if<PropertyListError>(&result)) {
        // No file is involved, so an error about a missing one would be a wrong code.
        EXPECT_NE(error->code, PropertyListError::Code::fileNotFound);
      }
    }
  }
}

std::string nestedArraysXML(int depth) {
  std::string text = R"(<?xml version="1.0"?><plist version="1.0">)";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>";
}

TEST(PropertyList, NestingIsLimited) {
  // The limit itself, 256, is accepted and 258 is refused. The 100000 levels check that the depth
  // is refused before recursion could use up the stack.
  EXPECT_FALSE(errorCodeOf(parsePropertyList(dataFromString(nestedArraysXML(maximumPropertyListDepth)))));
  EXPECT_EQ(errorCodeOf(parsePropertyList(dataFromString(nestedArraysXML(maximumPropertyListDepth + 2)))),
            PropertyListError::Code::tooDeep);
  EXPECT_EQ(errorCodeOf(parsePropertyList(dataFromString(nestedArraysXML(100000)))), PropertyListError::Code::tooDeep);

  PropertyValue deep = Array{};
  // One empty array wrapped 257 times makes 258 levels, so the writer must refuse it like the
  // reader does.
  for (int i = 0; i < maximumPropertyListDepth + 1; ++i) deep = Array{deep};
  auto encoded = serializePropertyList(deep, PropertyListFormat::binary);
  ASSERT_TRUE(std::holds_alternative<PropertyListError>(encoded));
  EXPECT_EQ(std::get<PropertyListError>(encoded).code, PropertyListError::Code::tooDeep);
}

TEST(PropertyList, ValuesTheFormatWouldAlterAreRefused) {
  // The strings holding NUL are built with a length, since a plain literal would end at the NUL.
  // `"a\xff" "b"` is split so that b is not taken as another hex digit. The upper date is exactly
  // 2^31 s after the epoch, so that bound is itself refused; the lower one lies one second beyond
  // -2^31.
  const std::vector<std::pair<std::string, PropertyValue>> cases = {
      {"invalid UTF-8", "a\xff" "b"},
      {"truncated sequence", "caf\xc3"},
      {"embedded NUL", std::string("a\0b", 3)},
      {"invalid key", Dictionary{{"\xfe", 1}}},
      {"NUL in key", Dictionary{{std::string("k\0", 2), 1}}},
      {"nested invalid string", Array{1, Array{"\x80"}}},
      {"date after 2069", PropertyValue::Date(std::chrono::seconds(978307200LL + (1LL << 31)))},
      {"date before 1933", PropertyValue::Date(std::chrono::seconds(978307200LL - (1LL << 31) - 1))},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
      auto result = serializePropertyList(value, format);
      ASSERT_TRUE(std::holds_alternative<PropertyListError>(result));
      EXPECT_EQ(std::get<PropertyListError>(result).code, PropertyListError::Code::unsupportedValue);
    }
  }
}

TEST(PropertyList, FileErrorsAreTyped) {
  testing::TempDir dir;
  EXPECT_EQ(errorCodeOf(readPropertyList(dir / "missing.plist")), PropertyListError::Code::fileNotFound);
  EXPECT_EQ(errorCodeOf(readPropertyList(dir / "no-folder" / "x.plist")), PropertyListError::Code::fileNotFound);
  EXPECT_EQ(errorCodeOf(readPropertyList(dir.path())), PropertyListError::Code::readFailed);

  // A sparse file: large on paper, nothing on disk.
  const auto big = dir / "big.plist";
  std::ofstream(big).close();
  // truncate() needs an existing file, hence the empty one made first. 64 MiB plus one byte,
  // 67108865, is the smallest size over the limit.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(maximumPropertyListSize) + 1), 0);
  EXPECT_EQ(errorCodeOf(readPropertyList(big)), PropertyListError::Code::tooLarge);

  testing::writeText(dir / "bad.plist", "not a property list");
  auto bad = readPropertyList(dir / "bad.plist");
  ASSERT_EQ(errorCodeOf(bad), PropertyListError::Code::malformed);
  // Comparing two errors looks at their codes alone, so the path needs a check of its own.
  EXPECT_EQ(std::get<PropertyListError>(bad).path, (dir / "bad.plist").string());

  // The writer does not create missing folders. The same path gives `fileNotFound` on reading but
  // `writeFailed` here.
  auto failed = writePropertyList(dir / "no-folder" / "x.plist", Dictionary{});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, PropertyListError::Code::writeFailed);
}

TEST(PropertyValue, KeepsKindsApart) {
  // C++ would compare 1, true and 1.0 as equal; here the kind is part of the value.
  EXPECT_NE(PropertyValue(1), PropertyValue(true));
  EXPECT_NE(PropertyValue(1), PropertyValue(1.0));
  EXPECT_NE(PropertyValue("1"), PropertyValue(1));
  EXPECT_EQ(PropertyValue("text").type(), PropertyValue::Type::string);  // not converted to bool
  // std::uint8_t is an unsigned char, which the integer constructor does not exclude as it does
  // char, so it is a number and not text.
  EXPECT_EQ(PropertyValue(std::uint8_t{7}).type(), PropertyValue::Type::integer);
  EXPECT_EQ(PropertyValue(2.5f).type(), PropertyValue::Type::real);

  const PropertyValue dictionary = Dictionary{{"a", Array{1, "x"}}};
  ASSERT_NE(dictionary.find("a"), nullptr);
  EXPECT_EQ(*dictionary.find("a"), PropertyValue(Array{1, "x"}));
  EXPECT_EQ(dictionary.find("b"), nullptr);
  // Asking a value that is no dictionary gives nullptr, just like a missing key, so a caller need
  // not test the type first.
  EXPECT_EQ(PropertyValue(1).find("a"), nullptr);
  EXPECT_EQ(describe(dictionary), R"({"a": [1, "x"]})");
}

}  // namespace
}  // namespace omcore
