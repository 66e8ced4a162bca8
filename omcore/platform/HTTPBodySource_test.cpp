/*
 * Checks that a body made of memory and file parts yields exactly the bytes it announces, or else
 * an error. `readInPieces` drains a `Reader` through a buffer of a chosen size, and the result is
 * compared with the expected text. The failure cases go through `readAll` as well, which has to
 * throw the code the reader reported. Further tests cover sharing of bytes between copies and
 * seeking.
 */
#include "omcore/platform/HTTPBodySource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "omcore/platform/Error.h"
#include "testing/Await.h"
#include "testing/TempDir.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

/// The body read with reads of at most `capacity` bytes, or the reader's error code.
std::string readInPieces(const HTTPBodySource& body, std::size_t capacity, long* errorCode = nullptr) {
  HTTPBodySource::Reader reader(body);
  std::string out;
  std::vector<char> buffer(capacity);
  while (const std::size_t n = reader.read(buffer.data(), buffer.size())) out.append(buffer.data(), n);
  // Text read before a failure is still returned, so only the code tells a cut body from a whole
  // one; 0 stands for no error.
  if (errorCode != nullptr) *errorCode = reader.error() ? reader.error()->code : 0;
  return out;
}

TEST(HTTPBodySource, PartsAreReadInOrderWhateverThePieceSize) {
  testing::TempDir dir;
  std::string large;
  // Neighbouring letters differ, so a byte lost or doubled where two pieces meet changes the text.
  for (int i = 0; i < 100000; ++i) large += static_cast<char>('a' + i % 26);
  testing::writeText(dir / "large.bin", large);
  testing::writeText(dir / "small.txt", "file");
  testing::writeText(dir / "empty", "");

  HTTPBodySource body;
  // The empty `Data` and the null pointer add no part, but the empty file does, and reading has to
  // pass through it without taking it for the end.
  body.appendBytes(dataFromString("head|"))
      .appendFile(dir / "small.txt", 4)
      .appendFile(dir / "empty", 0)
      .appendBytes(Data())
      .appendBytes(std::shared_ptr<const Data>())
      .appendFile(dir / "large.bin", large.size())
      .appendBytes(dataFromString("|tail"));
  const std::string expected = "head|file" + large + "|tail";
  // 5 + 4 + 0 + 100,000 + 5 = 100,014 bytes.
  EXPECT_EQ(body.length(), expected.size());
  // Pieces of 1 byte put a boundary at every position, 7 doesn't line up with the parts, and 1 <<
  // 20 exceeds the whole body, so there the parts themselves limit the reads.
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(capacity);
    long code = -1;
    EXPECT_EQ(readInPieces(body, capacity, &code), expected);
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(stringFromData(body.readAll()), expected);
  EXPECT_EQ(HTTPBodySource().length(), 0u);
  EXPECT_TRUE(HTTPBodySource().readAll().empty());
}

TEST(HTTPBodySource, SharedBytesAreNotCopied) {
  auto bytes = std::make_shared<const Data>(dataFromString("shared"));
  HTTPBodySource body;
  // The caller, the part in `body` and the part in `copy` each hold one reference, which gives the
  // 3 expected below.
  body.appendBytes(bytes);
  const HTTPBodySource copy = body;
  // The body and its copy hold the caller's bytes themselves.
  EXPECT_EQ(bytes.use_count(), 3);
  EXPECT_EQ(copy, body);
  EXPECT_EQ(stringFromData(copy.readAll()), "shared");
}

TEST(HTTPBodySource, AFileThatIsNotAsTheBodySaysFailsInsteadOfSendingOtherBytes) {
  testing::TempDir dir;
  testing::writeText(dir / "f", "0123456789");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string name;
    std::filesystem::path file;
    std::uint64_t length;  // as added
    long code;
    std::string message;
  };
  // "f" holds 10 bytes, so 11 is one too many, and 9 and 0 are too few. The folder can be opened
  // for reading but not read, hence "cannot read" rather than "cannot open".
  const std::vector<Case> cases = {
      {"gone", dir / "missing", 10, URLError::fileDoesNotExist, "cannot open"},
      {"shorter than added", dir / "f", 11, URLError::cannotOpenFile, "it is shorter than the body said"},
      {"longer than added", dir / "f", 9, URLError::cannotOpenFile, "it is longer than the body said"},
      {"longer than an empty one", dir / "f", 0, URLError::cannotOpenFile, "it is longer than the body said"},
      {"a folder", dir / "folder", 3, URLError::cannotOpenFile, "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPBodySource body;
    // Good parts on both sides show that reading gets as far as the file and doesn't carry on
    // behind it.
    body.appendBytes(dataFromString("before")).appendFile(c.file, c.length).appendBytes(dataFromString("after"));
    long code = 0;
    const std::string read = readInPieces(body, 4, &code);
    EXPECT_EQ(code, c.code);
    // Nothing of "after" is read once the file failed.
    EXPECT_EQ(read.find("after"), std::string::npos) << read;
    // The second route to the same failure: here it has to arrive as an exception, with the same
    // code and the message of the case.
    const auto error = testing::thrownError([&] { (void)body.readAll(); });
    ASSERT_TRUE(error && error->is<URLError>());
    EXPECT_EQ(error->as<URLError>().code, c.code);
    EXPECT_NE(error->as<URLError>().message.find(c.message), std::string::npos) << error->as<URLError>().message;
  }
}

TEST(HTTPBodySource, SeekingGoesBackToAnyPlace) {
  testing::TempDir dir;
  testing::writeText(dir / "f", "FILE");
  HTTPBodySource body;
  // The same file twice makes two separate parts, 2 + 4 + 4 + 1 = 11 bytes in all. Offsets 2, 6
  // and 10 fall exactly where a new part starts.
  body.appendBytes(dataFromString("ab")).appendFile(dir / "f", 4).appendFile(dir / "f", 4).appendBytes(dataFromString("z"));
  const std::string whole = "abFILEFILEz";
  HTTPBodySource::Reader reader(body);
  char buffer[64];
  // Asks for 5 but gets the 2 bytes of the first part. The reader has then moved on, so the seek
  // to 0 really goes back.
  ASSERT_EQ(reader.read(buffer, 5), 2u);
  // Each round drains the reader, so the next seek starts from the end. The last offset, 11, is
  // still valid and leaves nothing to read.
  for (std::uint64_t offset = 0; offset <= whole.size(); ++offset) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(reader.seek(offset));
    std::string rest;
    while (const std::size_t n = reader.read(buffer, 3)) rest.append(buffer, n);
    EXPECT_EQ(rest, whole.substr(offset));
    EXPECT_FALSE(reader.error());
  }
  EXPECT_FALSE(reader.seek(whole.size() + 1));
}

}  // namespace
}  // namespace omcore
