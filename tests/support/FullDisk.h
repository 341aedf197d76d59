// A full disk for SQLite files: while a FullDisk lives and is full, every write SQLite makes to a
// file fails with SQLITE_FULL, as when the disk has no room left; reads, locks and the shared
// memory of WAL mode work on. It stands in as SQLite's default file layer (a VFS over the one it
// replaces), so every connection opened meanwhile, the tool's included, meets it. Only for test
// programs that link SQLite themselves; one at a time.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

namespace zarno::testsupport {

class FullDisk {
 public:
  enum class Start { Full, WithRoom };
  explicit FullDisk(Start start = Start::Full) {
    sqlite3_vfs& vfs = Vfs();
    if (Base() == nullptr) {
      Base() = sqlite3_vfs_find(nullptr);
      if (Base() == nullptr) throw std::runtime_error("no SQLite VFS");
      vfs = *Base();
      vfs.zName = "full-disk";
      vfs.szOsFile = static_cast<int>(sizeof(File)) + Base()->szOsFile;
      vfs.xOpen = &Open;
      vfs.pNext = nullptr;
    }
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) {
      throw std::runtime_error("cannot register the full-disk VFS");
    }
    Full().store(start == Start::Full);
  }
  // Files opened through it keep working (their writes pass again: the VFS stays registered
  // for them); files opened later use the default it replaced.
  ~FullDisk() {
    Full().store(false);
    sqlite3_vfs_register(Base(), 1);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Makes writes fail from now on, or pass again.
  void Fill() { Full().store(true); }
  void MakeRoom() { Full().store(false); }

 private:
  struct File {
    sqlite3_file file;  // first: SQLite sees this
    sqlite3_file* real;
  };

  static std::atomic<bool>& Full() {
    static std::atomic<bool> full{false};
    return full;
  }
  static sqlite3_vfs*& Base() {
    static sqlite3_vfs* base = nullptr;
    return base;
  }
  static sqlite3_vfs& Vfs() {
    static sqlite3_vfs vfs{};
    return vfs;
  }
  static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<File*>(file);
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    wrapper->file.pMethods = nullptr;
    sqlite3_vfs* base = Base();
    const int rc = base->xOpen(base, name, wrapper->real, flags, outFlags);
    if (rc == SQLITE_OK && wrapper->real->pMethods != nullptr) wrapper->file.pMethods = &kMethods;
    return rc;
  }

  static int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
  static int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
  }
  static int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (Full().load()) return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
  }
  static int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
  }
  static int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
  static int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
  }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
  }
  static int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  }
  static void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
  static int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
  }

  // Version 2: shared memory for WAL mode, no memory-mapped reads.
  static constexpr sqlite3_io_methods kMethods = {2,
                                                  &Close,
                                                  &Read,
                                                  &Write,
                                                  &Truncate,
                                                  &Sync,
                                                  &FileSize,
                                                  &Lock,
                                                  &Unlock,
                                                  &CheckReservedLock,
                                                  &FileControl,
                                                  &SectorSize,
                                                  &DeviceCharacteristics,
                                                  &ShmMap,
                                                  &ShmLock,
                                                  &ShmBarrier,
                                                  &ShmUnmap,
                                                  nullptr,
                                                  nullptr};
};

}  // namespace zarno::testsupport
