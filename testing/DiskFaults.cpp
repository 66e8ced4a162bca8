#include "testing/DiskFaults.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace omcore::testing {

namespace {

struct State {
  std::mutex folderLock;
  std::string folder;  // guarded by folderLock; with a "/" at its end, or empty for every file
  std::atomic<bool> armed{false};
  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint64_t> at{0};
  std::atomic<bool> persists{false};
  std::atomic<bool> fired{false};
  std::atomic<DiskFaults::Error> error{DiskFaults::Error::full};
};

State& state() {
  static auto* shared = new State();  // never destroyed: connections may close while the process exits
  return *shared;
}

bool isCounted(const char* name) {
  State& s = state();
  if (name == nullptr) return true;  // a temporary file
  std::lock_guard guard(s.folderLock);
  return s.folder.empty() || std::strncmp(name, s.folder.c_str(), s.folder.size()) == 0;
}

/// Counts one write (or sync) of the file `name` and answers the error it fails with, or
/// SQLITE_OK.
int nextOutcome(const char* name, int ioErrorCode) {
  State& s = state();
  if (!s.armed.load() || !isCounted(name)) return SQLITE_OK;
  const std::uint64_t number = s.count.fetch_add(1) + 1;
  const std::uint64_t at = s.at.load();
  if (number < at || (number > at && !s.persists.load())) return SQLITE_OK;
  s.fired.store(true);
  return s.error.load() == DiskFaults::Error::full ? SQLITE_FULL : ioErrorCode;
}

sqlite3_vfs* wrapped = nullptr;  // the default VFS before the wrapper; set once, under `installOnce`

/// A file of the wrapper: its methods, then the wrapped VFS's own file right behind it.
struct FaultyFile {
  sqlite3_file base;
  sqlite3_file* real;
  const char* name;  // SQLite keeps it unchanged until the file is closed; null for a temporary file
};

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<FaultyFile*>(file)->real; }
const char* nameOf(sqlite3_file* file) { return reinterpret_cast<FaultyFile*>(file)->name; }

int fileClose(sqlite3_file* file) {
  const int rc = real(file)->pMethods->xClose(real(file));
  file->pMethods = nullptr;
  return rc;
}
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  const int fault = nextOutcome(nameOf(file), SQLITE_IOERR_WRITE);
  if (fault == SQLITE_FULL && amount > 1) {
    // A disk that fills up takes the first part of a write and refuses the rest.
    (void)real(file)->pMethods->xWrite(real(file), buffer, amount / 2, offset);
  }
  if (fault != SQLITE_OK) return fault;
  return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) { return real(file)->pMethods->xTruncate(real(file), size); }
int fileSync(sqlite3_file* file, int /*flags*/) {
  // Counted and failed like a write, but not passed on: no test here loses power, and a real
  // flush per commit would make a sweep over every write slow.
  return nextOutcome(nameOf(file), SQLITE_IOERR_FSYNC);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) { return real(file)->pMethods->xFileSize(real(file), size); }
int fileLock(sqlite3_file* file, int level) { return real(file)->pMethods->xLock(real(file), level); }
int fileUnlock(sqlite3_file* file, int level) { return real(file)->pMethods->xUnlock(real(file), level); }
int fileCheckReservedLock(sqlite3_file* file, int* out) {
  return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int fileControl(sqlite3_file* file, int op, void* argument) {
  return real(file)->pMethods->xFileControl(real(file), op, argument);
}
int fileSectorSize(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }
int fileDeviceCharacteristics(sqlite3_file* file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); }
int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return real(file)->pMethods->xShmMap(real(file), region, size, extend, out);
}
int fileShmLock(sqlite3_file* file, int offset, int count, int flags) {
  return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
}
void fileShmBarrier(sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); }
int fileShmUnmap(sqlite3_file* file, int deleteFlag) { return real(file)->pMethods->xShmUnmap(real(file), deleteFlag); }
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return real(file)->pMethods->xFetch(real(file), offset, amount, out);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

/// The wrapper's methods for a wrapped file whose methods are of `version` (1 to 3): the
/// methods a version lacks stay null, so SQLite never calls through to a missing one.
const sqlite3_io_methods* methodsOfVersion(int version) {
  static const sqlite3_io_methods methods[3] = {
      {1, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
       fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics, nullptr, nullptr, nullptr,
       nullptr, nullptr, nullptr},
      {2, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
       fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics, fileShmMap, fileShmLock,
       fileShmBarrier, fileShmUnmap, nullptr, nullptr},
      {3, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
       fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics, fileShmMap, fileShmLock,
       fileShmBarrier, fileShmUnmap, fileFetch, fileUnfetch},
  };
  if (version < 1) version = 1;
  if (version > 3) version = 3;
  return &methods[version - 1];
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* faulty = reinterpret_cast<FaultyFile*>(file);
  faulty->real = reinterpret_cast<sqlite3_file*>(faulty + 1);
  faulty->real->pMethods = nullptr;
  faulty->name = name;
  const int rc = wrapped->xOpen(wrapped, name, faulty->real, flags, outFlags);
  // The wrapped file is closed through the wrapper whenever it has methods, even after a failure.
  file->pMethods = faulty->real->pMethods != nullptr ? methodsOfVersion(faulty->real->pMethods->iVersion) : nullptr;
  return rc;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return wrapped->xDelete(wrapped, name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return wrapped->xAccess(wrapped, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return wrapped->xFullPathname(wrapped, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return wrapped->xDlOpen(wrapped, name); }
void vfsDlError(sqlite3_vfs*, int size, char* message) { wrapped->xDlError(wrapped, size, message); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return wrapped->xDlSym(wrapped, handle, symbol); }
void vfsDlClose(sqlite3_vfs*, void* handle) { wrapped->xDlClose(wrapped, handle); }
int vfsRandomness(sqlite3_vfs*, int size, char* out) { return wrapped->xRandomness(wrapped, size, out); }
int vfsSleep(sqlite3_vfs*, int microseconds) { return wrapped->xSleep(wrapped, microseconds); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return wrapped->xCurrentTime(wrapped, out); }
int vfsGetLastError(sqlite3_vfs*, int size, char* out) { return wrapped->xGetLastError(wrapped, size, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return wrapped->xCurrentTimeInt64(wrapped, out); }
int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return wrapped->xSetSystemCall(wrapped, name, call);
}
sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name) { return wrapped->xGetSystemCall(wrapped, name); }
const char* vfsNextSystemCall(sqlite3_vfs*, const char* name) { return wrapped->xNextSystemCall(wrapped, name); }

}  // namespace

void DiskFaults::install() {
  static std::once_flag installOnce;
  std::call_once(installOnce, [] {
    sqlite3_initialize();
    wrapped = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs{};
    vfs.iVersion = wrapped->iVersion < 3 ? wrapped->iVersion : 3;
    vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + wrapped->szOsFile;
    vfs.mxPathname = wrapped->mxPathname;
    vfs.zName = "omcore-disk-faults";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    if (vfs.iVersion >= 3) {
      vfs.xSetSystemCall = vfsSetSystemCall;
      vfs.xGetSystemCall = vfsGetSystemCall;
      vfs.xNextSystemCall = vfsNextSystemCall;
    }
    sqlite3_vfs_register(&vfs, 1);
  });
}

void DiskFaults::arm(Fault fault) {
  State& s = state();
  s.armed.store(false);
  {
    std::lock_guard guard(s.folderLock);
    s.folder = fault.folder;
    if (!s.folder.empty() && s.folder.back() != '/') s.folder += '/';
  }
  s.count.store(0);
  s.fired.store(false);
  s.at.store(fault.at);
  s.persists.store(fault.persists);
  s.error.store(fault.error);
  s.armed.store(true);
}

bool DiskFaults::disarm() {
  state().armed.store(false);
  return state().fired.load();
}

std::uint64_t DiskFaults::counted() { return state().count.load(); }

int DiskFaults::primaryResultCode(Error error) { return error == Error::full ? SQLITE_FULL : SQLITE_IOERR; }

}  // namespace omcore::testing
