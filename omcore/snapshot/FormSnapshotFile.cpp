/*
 * Saves a form with its values to one JSON file and restores it from there. Encoding turns the
 * form into bytes and writes them atomically; decoding reads them back, and restore rebuilds the
 * form from the definition cached in the database before the saved values are copied over it. The
 * file is removed only after a successful restore, and only while it is still the file that was
 * read. One mutex guards each step on the file but is not held during the restore itself.
 */
#include "omcore/snapshot/FormSnapshotFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/snapshot/CoderFormModel.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

namespace {

/// Serialises the steps on the one snapshot file: a write, a read and the removal after a restore.
std::mutex& snapshotFileMutex() {
  static std::mutex mutex;
  return mutex;
}

/// Which file was read: a file written later (atomically, so under a new inode) or changed since
/// is another snapshot and is not removed.
struct SnapshotFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};

  static SnapshotFileIdentity of(const struct stat& status) { return {status.st_dev, status.st_ino, status.st_mtim}; }
  // Nanoseconds count too, so two writes within one second can still be told apart.
  bool operator==(const SnapshotFileIdentity& other) const {
    return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileError snapshotFileError(const char* operation, const std::filesystem::path& path, int code) {
  return FileError{code, operation, path.string()};
}

/// The file's bytes and identity; nothing when there is no file. Throws `FileError` when it cannot
/// be read and `ResponseError::invalidJSON` when it is too large to be a snapshot.
std::optional<std::pair<Data, SnapshotFileIdentity>> readSnapshotFile(const std::filesystem::path& path) {
  // With O_NOFOLLOW a symbolic link at this path fails to open and ends as a FileError, not as a
  // missing file.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Error(snapshotFileError("open", path, errno));
  }
  // Set up before any later step can throw, so each exit below closes the descriptor.
  const std::unique_ptr<int, void (*)(int*)> closer(new int(descriptor), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) throw Error(snapshotFileError("stat", path, errno));
  // A directory or device is refused before anything is read.
  if (!S_ISREG(status.st_mode)) throw Error(snapshotFileError("open", path, EINVAL));
  // Checked before the reserve, so an oversized file does not cost its memory first.
  if (static_cast<std::uint64_t>(status.st_size) > CoderFormModel::maximumEncodedSize) {
    throw Error(ResponseError::invalidJSON);
  }
  Data bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::uint8_t buffer[64 * 1024];
  while (true) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw Error(snapshotFileError("read", path, errno));
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + count);
    // The size from fstat is only a starting value; a file that grows while it is read is stopped
    // here.
    if (bytes.size() > CoderFormModel::maximumEncodedSize) throw Error(ResponseError::invalidJSON);
  }
  // The status was taken before the first read, so a file modified afterwards no longer matches
  // and is kept.
  return std::make_pair(std::move(bytes), SnapshotFileIdentity::of(status));
}

}  // namespace

FormEncoderItem::FormEncoderItem(Form form, std::optional<std::string> viewLinkName,
                                 std::optional<std::string> recordLinkId, std::optional<Data> clientData)
    : form(std::move(form)),
      viewLinkName(std::move(viewLinkName)),
      recordLinkId(std::move(recordLinkId)),
      clientData(std::move(clientData)) {}

FormEncoder::FormEncoder(FormEncoderItem item) : formEncoderItem(std::move(item)) {}

std::filesystem::path FormEncoder::jsonFilePath() { return FileLocations::documentsDirectory() / "CodedForm.json"; }

Data FormEncoder::encodedData() const {
  return CoderFormModel(formEncoderItem.form, formEncoderItem.viewLinkName, formEncoderItem.recordLinkId,
                        formEncoderItem.clientData)
      .encodedData();
}

void FormEncoder::encode() const {
  // Encoded before the lock is taken: a failure here leaves the existing file alone, and readers
  // do not wait for the encoding.
  const Data bytes = encodedData();
  const std::lock_guard lock(snapshotFileMutex());
  if (auto failure = atomicWrite(jsonFilePath(), bytes)) throw Error(std::move(*failure));
}

Promise<FormDecoderItem> FormDecoder::decode() const {
  const std::filesystem::path path = FormEncoder::jsonFilePath();
  // Filled in a scope of its own so the lock is released before restore. The continuation below
  // locks the same mutex, which is not recursive, and would deadlock if it ran at once on this
  // thread.
  std::optional<std::pair<Data, SnapshotFileIdentity>> read;
  {
    const std::lock_guard lock(snapshotFileMutex());
    read = readSnapshotFile(path);
  }
  if (!read) throw Error(FormError::formDecoderError());
  // Bytes that do not decode throw here, straight from the call, and the file stays.
  const CoderFormModel model = CoderFormModel::decode(read->first);
  const SnapshotFileIdentity identity = read->second;
  return restore(model).then([path, identity](const FormDecoderItem& item) {
    // Held over both the check and the unlink, so encode cannot put a new snapshot in place
    // between them.
    const std::lock_guard lock(snapshotFileMutex());
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return item;  // already gone
    if (!(SnapshotFileIdentity::of(status) == identity)) return item;  // a newer snapshot: keep it
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Error(snapshotFileError("unlink", path, errno));
    return item;
  });
}

// Restores from bytes in hand; the snapshot file is neither read nor removed.
Promise<FormDecoderItem> FormDecoder::decode(const Data& from) const { return restore(CoderFormModel::decode(from)); }

void FormDecoder::removeEncodedFile() const {
  const std::filesystem::path path = FormEncoder::jsonFilePath();
  const std::lock_guard lock(snapshotFileMutex());
  // A file that is already absent counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Error(snapshotFileError("unlink", path, errno));
}

Promise<FormDecoderItem> FormDecoder::restore(const CoderFormModel& model) {
  // The continuations may run after the caller's model is gone, so they share ownership of a copy.
  auto shared = std::make_shared<const CoderFormModel>(model);
  const auto key = MetaTableKeys::coderFormModel({model.workSpaceName, model.appLinkName, model.linkName});
  return DBManager::shared()
      ->fetchMeta(key)
      .then([shared](const Data& cached) -> Promise<Form> {
        auto reply = JSONDictionary::ifObject(detail::decodeJSON(cached));
        // A cached reply that is not a JSON object is invalid JSON; an object without meta is a
        // decoder error.
        if (!reply) throw Error(ResponseError::invalidJSON);
        const auto meta = reply->object("meta");
        if (!meta) throw Error(FormError::formDecoderError());
        const Component component(std::make_shared<const Application>(shared->workSpaceName, shared->appLinkName),
                                  shared->linkName, shared->displayName, ComponentType::form, false, ThemeColor::one,
                                  std::nullopt, std::nullopt, std::nullopt);
        return FormParser(std::string(), std::string(), std::nullopt)
            .parseFormJSON(std::nullopt, *meta, shared->formAccessType, component, std::nullopt, true);
      })
      .then([shared](const Form& parsed) {
        // The values go into a copy, so the item carries both the restored form and the form as
        // parsed.
        Form restored = parsed;
        copyValues(restored, *shared);
        return FormDecoderItem{std::move(restored), parsed, shared->clientData};
      });
}

}  // namespace omcore
