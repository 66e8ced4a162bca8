/*
 * Stores form entries that hold passwords and checks that a password leaves memory only in sealed
 * form and comes back only under the key that sealed it. The fixture installs a host with a
 * 32-byte key, and a test swaps that key with useKey() before the call it wants to influence.
 * Entries go in through insertRecord() or updateRecord(), then the tests look at the raw column,
 * at the bytes of the files, or at the form fillForm() gives back. The installed SDKManager and
 * the nonce source outlive a single call, so each case sets what it needs first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/platform/Base64.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/SettingError.h"
#include "omcore/platform/internal/SealNonceSource.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/OfflineEntryFixture.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::await;
using testing::awaitError;
using testing::dataOf;
using testing::fileText;
using testing::kMain;
using testing::offlineEntryForm;
using testing::offlineEntryWith;

// Column of the field "Secret". The name also takes part in sealing: a text sealed under another
// column name does not open here.
constexpr const char* kSecretColumn = "Secret_31";
// Long and distinctive, so that finding it in the files' bytes can't be a coincidence.
constexpr const char* kPassword = "Pw-7f3c9e1d-correct-horse";

// Carries the id and no values, so whatever fillForm() restores from it must come from the
// database.
OfflineRecord recordOf(const std::string& id) {
  OfflineRecord record;
  record.recordID = id;
  return record;
}

// Keys with different fills stand for different keys. 32 bytes is the usable length, and the tests
// pass 31 or 33 to get a key that is refused.
Data keyOf(std::uint8_t fill, std::size_t size = 32) { return Data(size, fill); }

// The field must exist in the form and hold a text value: the lookup is dereferenced unchecked,
// and std::get throws for any other kind of value.
std::string textOf(const Form& form, const char* linkName) {
  const InputValues value = getValue(*form.getField(linkName));
  return std::get<InputValues::TextFieldValueCase>(value.value).fieldValue;
}

class FormOfflineTablePasswordsTest : public testing::OfflineEntryStoreTest {
 protected:
  void SetUp() override {
    OfflineEntryStoreTest::SetUp();
    // The host has to exist before useKey(), which dereferences it. It is shared with the
    // SDKManager, so a later key change needs no new manager.
    host = std::make_shared<testing::TestFrameworkDelegate>();
    SDKManager::setShared(std::make_shared<SDKManager>(host));
    useKey(keyOf(0x11));
  }
  void TearDown() override {
    // Done here as well as in the test that replaces the source, because a failed ASSERT leaves a
    // test early and would hand the failing source to the next one.
    detail::setSealNonceSource(nullptr);
    OfflineEntryStoreTest::TearDown();
  }

  // No value means the host offers no key. The length isn't checked here, so unusable keys can be
  // installed too.
  void useKey(std::optional<Data> key) { testing::useOfflinePasswordKey(*host, std::move(key)); }

  static Form secretForm() { return testing::offlinePasswordForm(); }

  /// The saved form with `kPassword` in "Secret" and one "Keys" row whose pin is `pin`.
  Form filledForm(const std::string& pin = "4711-pin-secret") {
    // Saving the form creates its tables and succeeds only with a usable key, so call filledForm()
    // before switching to a bad one.
    Form form = secretForm();
    EXPECT_TRUE(await(store().saveFormMetaForOffline(dataOf("{}"), form)));
    return testing::offlinePasswordEntry(form, "Visible", kPassword, pin);
  }

  // Reads the column as stored, without opening it. An empty result is also what an empty password
  // looks like, so a missing row is recorded as a failure as well.
  std::string storedSecret(const std::string& id) {
    for (const SQLRow& row : rows(kMain)) {
      if (row.get<std::string>("om_record_id") == id) return row.get<std::string>(kSecretColumn);
    }
    ADD_FAILURE() << "no row " << id;
    return {};
  }

  /// Every byte the library wrote below the test's root (database, journal, media).
  std::string everyFileBytes() const {
    std::string bytes;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
      if (entry.is_regular_file()) bytes += fileText(entry.path());
    }
    return bytes;
  }

  std::shared_ptr<testing::TestFrameworkDelegate> host;
};

// A missing key and a key of the wrong length both keep the form from being offline capable, but
// only the wrong length is reported as a configuration problem.
TEST_F(FormOfflineTablePasswordsTest, AFormWithAPasswordIsKeptOfflineOnlyWithAUsableKey) {
  struct Case {
    const char* name;
    std::optional<Data> key;
    bool offline;
  };
  const std::vector<Case> cases{
      {"32-byte key", keyOf(1), true},
      {"no key", std::nullopt, false},
      {"31-byte key", keyOf(1, 31), false},
      {"33-byte key", keyOf(1, 33), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useKey(c.key);
    // Configuring names a key of another length, and installs the host all the same.
    const auto problem = SDKManager::configure(host);
    // True for 31 and 33 bytes, false for 32 bytes and for no key at all.
    EXPECT_EQ(problem.has_value(), c.key && c.key->size() != 32);
    if (problem) {
      EXPECT_EQ(problem->as<SettingError>().kind, SettingError::Case::unusableKey);
    }
    const Form form = secretForm();
    EXPECT_EQ(form.isOfflineCapable(), c.offline);
    EXPECT_EQ(await(store().saveFormMetaForOffline(dataOf("{}"), form)), c.offline);
    EXPECT_EQ(manager->db().tableExists(kMain), c.offline);
    // Drops the table again. If it stayed, the "no key" case would find the table left by the
    // 32-byte case and tableExists() would be true.
    if (c.offline) await(store().deleteFormRecordTable(form));
  }
  // Without a configured library there is no key either.
  SDKManager::setShared(nullptr);
  EXPECT_FALSE(secretForm().isOfflineCapable());
  // The form without the password fields doesn't depend on a key and stays capable even with no
  // SDKManager.
  EXPECT_TRUE(offlineEntryForm().isOfflineCapable());
}

TEST_F(FormOfflineTablePasswordsTest, NoByteOfAPasswordReachesTheFiles) {
  const Form form = filledForm("4711-pin-secret");
  const std::string first = await(store().insertRecord(form));
  const std::string second = await(store().insertRecord(form));

  const std::string sealed = storedSecret(first);
  // rfind() with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(sealed.rfind("sealed1:", 0), 0u) << sealed;
  EXPECT_NE(storedSecret(second), sealed) << "each value gets a fresh nonce";
  // Skips the 8 characters of "sealed1:"; the rest must be plain Base64.
  const auto raw = base64Decode(std::string_view(sealed).substr(8));
  ASSERT_TRUE(raw);
  // Sealing adds a fixed 28 bytes: the 25-character password gives 12 + 25 + 16 = 53.
  EXPECT_EQ(raw->size(), 12 + std::string(kPassword).size() + 16);
  // The password cell inside a subform row lies in its own table and must be sealed the same way.
  EXPECT_EQ(rows("acme_crm_lead_4800").at(0).get<std::string>("Pin_82").rfind("sealed1:", 0), 0u);
  EXPECT_EQ(rows(kMain).at(0).get<std::string>("Title_11"), "Visible");

  // While open (the write-ahead log included), then checkpointed and closed.
  for (const char* when : {"open", "closed"}) {
    SCOPED_TRACE(when);
    if (std::string(when) == "closed") {
      // The order matters: pending work is drained first, the checkpoint then moves the log into
      // the database file while the manager still exists, and only then are both references
      // dropped. The manager is null afterwards, so "closed" has to be the last round.
      drainSharedDatabase();
      manager->db().execute("PRAGMA wal_checkpoint(TRUNCATE)");
      manager.reset();
      DBManager::setShared(nullptr);
    }
    const std::string bytes = everyFileBytes();
    // Proves that the scan sees stored values at all; without it, an empty or misdirected scan
    // would pass the checks below.
    EXPECT_NE(bytes.find("Visible"), std::string::npos) << "the scan reads the database";
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    EXPECT_EQ(bytes.find("correct-horse"), std::string::npos);
    EXPECT_EQ(bytes.find("4711-pin-secret"), std::string::npos);
  }
}

TEST_F(FormOfflineTablePasswordsTest, TheRightKeyRestoresThePasswordsAnyOtherLeavesOnlyThemAsTheyWere) {
  const std::string id = await(store().insertRecord(filledForm()));
  // The earlier text makes a field left alone distinguishable from one that was emptied or
  // restored.
  const Form start = offlineEntryWith(secretForm(), "Secret", InputValues::textFieldValue("as it was"));
  struct Case {
    const char* name;
    std::optional<Data> key;
    std::string secret, pin;
    bool reported;
  };
  const std::vector<Case> cases{
      {"the key that sealed them", keyOf(0x11), kPassword, "4711-pin-secret", false},
      // The new row's cell has no earlier value: it gets the empty text.
      {"another key", keyOf(0x22), "as it was", "", true},
      {"no key", std::nullopt, "as it was", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useKey(c.key);
    // Created inside the loop and before fillForm(), so each case counts just its own messages.
    testing::DiagnosticsCapture told;
    const Form restored = store().fillForm(start, recordOf(id));
    EXPECT_EQ(textOf(restored, "Secret"), c.secret);
    EXPECT_EQ(textOf(restored, "Title"), "Visible");
    const auto* keys = restored.getField("Keys")->typeCast<SubFormField>();
    ASSERT_EQ(keys->getEntries().size(), 1u);
    const SubFormEntry& row = keys->getEntries()[0];
    const auto cell = [&](const char* linkName) {
      return getValue(row.entry.at(FieldAccessPath::subFormField("Keys", row.entryId, linkName)));
    };
    EXPECT_EQ(cell("Label"), InputValues::textFieldValue("front door"));
    EXPECT_EQ(cell("Pin"), InputValues::textFieldValue(c.pin));
    const auto messages = told.messages("offline");
    if (!c.reported) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    // One message per password that didn't open, the main field before the subform cell. The other
    // columns are still restored.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("\"Secret\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("\"Pin\""), std::string::npos) << messages[1];
    // A message may name the field, but must quote neither the password nor its sealed text.
    for (const auto& message : messages) {
      EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
      EXPECT_EQ(message.find("sealed1:"), std::string::npos) << message;
    }
  }
}

TEST_F(FormOfflineTablePasswordsTest, AStoredPasswordTextThatDoesNotOpenIsAnUnreadableColumn) {
  const std::string id = await(store().insertRecord(filledForm()));
  const std::string sealed = storedSecret(id);
  std::string flipped = sealed;
  // Index 20 is Base64 character 12 after the prefix, which holds the top bits of raw byte 9. Both
  // 'A' and 'B' are valid Base64, so the text still decodes and it is the opening that fails.
  flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
  const Data key = keyOf(0x11);
  struct Case {
    const char* name;
    std::string stored;
    std::optional<std::string> restored;  // nothing: the field stays as it was
  };
  // An empty stored text is a valid empty password and replaces the field's value, unlike the
  // cases with nothing to restore. Cutting four characters removes a whole Base64 group, so that
  // text may still decode, but to too few bytes.
  const std::vector<Case> cases{
      {"sealed for this column", FormOfflineTable::sealPassword(key, "other", kSecretColumn), "other"},
      {"empty", "", ""},
      {"changed bytes", flipped, std::nullopt},
      {"sealed for another column", FormOfflineTable::sealPassword(key, "other", "Title_11"), std::nullopt},
      {"in the clear", "hunter2", std::nullopt},
      {"prefix without sealed bytes", "sealed1:", std::nullopt},
      {"prefix and no Base64", "sealed1:***", std::nullopt},
      {"cut short", sealed.substr(0, sealed.size() - 4), std::nullopt},
  };
  Form start = secretForm();
  start = offlineEntryWith(start, "Secret", InputValues::textFieldValue("as it was"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needs no WHERE clause, as the table holds a single entry. The subform's pin is left
    // untouched and still opens, hence at most one message below.
    manager->db().execute("UPDATE \"acme_crm_lead\" SET \"Secret_31\" = ?", {SQLValue(c.stored)});
    testing::DiagnosticsCapture told;
    const Form restored = store().fillForm(start, recordOf(id));
    EXPECT_EQ(textOf(restored, "Secret"), c.restored.value_or("as it was"));
    EXPECT_EQ(textOf(restored, "Title"), "Visible");
    EXPECT_EQ(told.messages("offline").size(), c.restored ? 0u : 1u);
  }
}

TEST_F(FormOfflineTablePasswordsTest, APasswordThatCannotBeSealedFailsTheStoreWhichWritesNothing) {
  // The photo comes before the password: its file is written when the password fails.
  const Form form = offlineEntryWith(filledForm(), "Photo", InputValues::imageFieldValue(image("png-bytes", "p.png")));
  struct Case {
    const char* name;
    std::optional<Data> key;
    bool randomFails;
    Error expected;
  };
  const std::vector<Case> cases{
      {"no key", std::nullopt, false, SettingError{SettingError::Case::unusableKey, "offline password key", "", ""}},
      {"a 31-byte key", keyOf(1, 31), false,
       SettingError{SettingError::Case::unusableKey, "offline password key", "", ""}},
      {"no random nonce", keyOf(1), true, SealError{SealError::Case::noRandom, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useKey(c.key);
    // The replacement reports failure as a broken random source would. The other cases reset it,
    // so their failure comes from the key alone.
    detail::setSealNonceSource(c.randomFails ? std::function<bool(unsigned char*, std::size_t)>(
                                                   [](unsigned char*, std::size_t) { return false; })
                                             : nullptr);
    const std::optional<Error> error = awaitError(store().insertRecord(form));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, c.expected) << error->what();
    EXPECT_EQ(std::string(error->what()).find(kPassword), std::string::npos);
    // Main row, subform row, status row and media file must all be gone, which also gives the next
    // case an empty start.
    EXPECT_TRUE(rows(kMain).empty());
    EXPECT_TRUE(rows("acme_crm_lead_4800").empty());
    EXPECT_TRUE(statusRows().empty());
    EXPECT_TRUE(mediaFiles().empty());
  }
  // The last case left its failing source installed.
  detail::setSealNonceSource(nullptr);
  useKey(std::nullopt);
  // An empty password needs no key.
  const Form empty = offlineEntryWith(secretForm(), "Secret", InputValues::textFieldValue(""));
  // An empty password is stored as an empty text, so neither key nor nonce is asked for. The
  // tables still exist from filledForm() above.
  const std::string id = await(store().insertRecord(empty));
  EXPECT_EQ(storedSecret(id), "");
}

// An update has to go through sealing just like an insert: the column changes, doesn't show the
// new password, and opens to it.
TEST_F(FormOfflineTablePasswordsTest, AnUpdateSealsTheNewPasswordAfresh) {
  const Form form = filledForm();
  const std::string id = await(store().insertRecord(form));
  const std::string before = storedSecret(id);
  const Form changed = offlineEntryWith(form, "Secret", InputValues::textFieldValue("n3w-Passw0rd"));
  await(store().updateRecord(id, kMain, changed.fields().toVector()));
  const std::string after = storedSecret(id);
  EXPECT_NE(after, before);
  EXPECT_EQ(after.find("n3w-Passw0rd"), std::string::npos);
  EXPECT_EQ(textOf(store().fillForm(secretForm(), recordOf(id)), "Secret"), "n3w-Passw0rd");
}

TEST(FormOfflineTablePasswordTexts, SealAndOpenForAColumn) {
  const Data key = keyOf(7);
  const std::string sealed = FormOfflineTable::sealPassword(key, "pa55", "Secret_31");
  EXPECT_EQ(FormOfflineTable::openPassword(key, sealed, "Secret_31"), "pa55");
  // The same key, text and column give a different result each time because of the fresh nonce, so
  // sealed texts can't be compared to find equal passwords.
  EXPECT_NE(FormOfflineTable::sealPassword(key, "pa55", "Secret_31"), sealed);
  EXPECT_EQ(FormOfflineTable::sealPassword(key, "", "Secret_31"), "");
  // Empty passes through in both directions without looking at the key.
  EXPECT_EQ(FormOfflineTable::openPassword(std::nullopt, "", "Secret_31"), "");
  // Another key, no key and another column all end in the same error, so a caller can't tell the
  // causes apart.
  for (const auto& [key2, column] : std::vector<std::pair<std::optional<Data>, std::string>>{
           {keyOf(8), "Secret_31"}, {std::nullopt, "Secret_31"}, {key, "Secret_32"}}) {
    // Caught by hand because EXPECT_THROW would check the type but not which error it is.
    try {
      (void)FormOfflineTable::openPassword(key2, sealed, column);
      ADD_FAILURE() << column << " opened";
    } catch (const Error& error) {
      EXPECT_EQ(error, Error(SealError{SealError::Case::doesNotOpen, ""}));
    }
  }
  // A key of the wrong length is refused, not padded or shortened.
  EXPECT_THROW((void)FormOfflineTable::sealPassword(keyOf(7, 31), "pa55", "Secret_31"), Error);
}

}  // namespace
}  // namespace omcore
