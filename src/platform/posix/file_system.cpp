// file_system.cpp (POSIX)
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/status.h"
#include "base/wide_text.h"
#include "platform/fault_injection.h"
#include "platform/posix/system_error.h"

namespace orb::platform {

const wchar_t kPathSeparator = L'/';

// The injected fault is checked before the path is converted or touched. The result is kDirectory
// and/or kReadOnly, or kNormal when neither applies. For example, a writable regular file gives
// kNormal, and a directory on a read-only mount gives kDirectory | kReadOnly.
SysError GetAttributes(const std::wstring& path, std::uint32_t* attributes) {
  if (InjectedFault(FaultSite::kAttributes)) return win32_error::kAccessDenied;
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;
  struct stat st {};
  if (stat(narrow.c_str(), &st) != 0) return ErrorFromErrno(errno, narrow);
  // Only the owner's write bit is checked, so a file that is writable only by its group or by
  // others still counts as read-only.
  bool readOnly = (st.st_mode & S_IWUSR) == 0;
  struct statvfs vfs {};
  // A statvfs failure is not an error here: the answer from the mode bits stands.
  if (statvfs(narrow.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0) readOnly = true;
  std::uint32_t a = S_ISDIR(st.st_mode) ? file_attribute::kDirectory : 0;
  if (readOnly) a |= file_attribute::kReadOnly;
  *attributes = a != 0 ? a : file_attribute::kNormal;
  return win32_error::kSuccess;
}

SysError MakeDirectory(const std::wstring& path) {
  if (InjectedFault(FaultSite::kDirectoryCreate)) return win32_error::kAccessDenied;
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;
  // The process umask further narrows 0777.
  if (mkdir(narrow.c_str(), 0777) != 0) return ErrorFromErrno(errno, narrow);
  return win32_error::kSuccess;
}

SysError RemoveEmptyDirectory(const std::wstring& path) {
  if (InjectedFault(FaultSite::kDirectoryRemove)) return win32_error::kAccessDenied;
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;
  if (rmdir(narrow.c_str()) == 0) return win32_error::kSuccess;
  // errno is saved before lstat, which may overwrite it.
  const int error = errno;
  struct stat st {};
  // If the path exists but rmdir reports ENOTDIR, the path names a non-directory, which is
  // reported as kDirectory. If lstat also fails, a leading component is not a directory, and that
  // error goes through ErrorFromErrno.
  if (error == ENOTDIR && lstat(narrow.c_str(), &st) == 0) return win32_error::kDirectory;
  // POSIX lets rmdir report a non-empty directory as EEXIST instead of ENOTEMPTY. EEXIST is mapped
  // here; ENOTEMPTY takes the ErrorFromErrno path.
  if (error == EEXIST) return win32_error::kDirNotEmpty;
  return ErrorFromErrno(error, narrow);
}

SysError RemoveFile(const std::wstring& path) {
  if (InjectedFault(FaultSite::kFileDelete)) return win32_error::kAccessDenied;
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;
  if (unlink(narrow.c_str()) != 0) return ErrorFromErrno(errno, narrow);
  return win32_error::kSuccess;
}

namespace {

// "a/b" gives "a", "/x" gives "/", and "x" gives ".". With a trailing slash, "a/b/" gives "a/b".
std::string ParentDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is on the device only once its directory is: until then a lost
// power may bring back the old name, or neither.
SysError SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno, directory);
  int result = fsync(fd);
  // errno is saved because close may change it.
  const int error = errno;
  close(fd);
  // A file system that cannot sync a directory keeps its names some other
  // way (or not at all); nothing more can be done for it here.
  if (result != 0 && (error == EINVAL || error == ENOTSUP)) result = 0;
  // Some failures are turned into success above; any other fsync failure is reported against the
  // directory.
  return result == 0 ? win32_error::kSuccess : ErrorFromErrno(error, directory);
}

}  // namespace

SysError RenameFile(const std::wstring& from, const std::wstring& to) {
  if (InjectedFault(FaultSite::kFileRename)) return win32_error::kAccessDenied;
  std::string source;
  std::string target;
  if (SysError e = NarrowPath(from, &source)) return e;
  if (SysError e = NarrowPath(to, &target)) return e;
  if (rename(source.c_str(), target.c_str()) != 0) {
    const int error = errno;
    struct stat st {};
    // Name the missing part as Windows does: the source, or the target's
    // directory.
    if (error == ENOENT && lstat(source.c_str(), &st) == 0) return ErrorFromErrno(error, target);
    // Otherwise the error is attributed to the source, for example when the source itself is
    // missing.
    return ErrorFromErrno(error, source);
  }
  // The target's directory is synced first, then the source's only when it differs. If a sync
  // fails, the call fails even though the rename has already happened and is not undone.
  const std::string targetDirectory = ParentDirectory(target);
  if (SysError e = SyncDirectory(targetDirectory)) return e;
  const std::string sourceDirectory = ParentDirectory(source);
  if (sourceDirectory != targetDirectory) return SyncDirectory(sourceDirectory);
  return win32_error::kSuccess;
}

SysError ListDirectory(const std::wstring& path, std::vector<DirectoryEntry>* entries) {
  if (InjectedFault(FaultSite::kDirectoryList)) return win32_error::kAccessDenied;
  // The vector is emptied only after the fault check, so an injected fault leaves the caller's
  // entries as they were.
  entries->clear();
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;
  DIR* dir = opendir(narrow.c_str());
  // Windows lists "dir\*", so a missing directory is a missing path.
  if (dir == nullptr) return ErrorFromErrno(errno, narrow + "/*");
  SysError result = win32_error::kSuccess;
  for (;;) {
    // readdir returns null both at the end and on an error. Clearing errno first is the only way
    // to tell the two apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // Entries read before the error stay in the vector.
      if (errno != 0) result = ErrorFromErrno(errno, narrow);
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    DirectoryEntry e;
    e.name = Utf8ToWide(entry->d_name);
    // A symbolic link is never a directory here: removing a tree must not
    // follow a link into a directory outside it.
    if (entry->d_type == DT_DIR) {
      e.isDirectory = true;
    } else if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      const std::string full = narrow + "/" + entry->d_name;
      e.isDirectory = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries->push_back(std::move(e));
  }
  // The directory is closed on both the normal end and the error end.
  closedir(dir);
  return result;
}

SysError GetDiskSpace(const std::wstring& path, std::uint64_t* freeToCaller, std::uint64_t* total) {
  // Unlike the other calls, this injected fault reports kNotReady.
  if (InjectedFault(FaultSite::kFreeSpace)) return win32_error::kNotReady;
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;
  struct statvfs vfs {};
  if (statvfs(narrow.c_str(), &vfs) != 0) return ErrorFromErrno(errno, narrow);
  *freeToCaller = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  *total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return win32_error::kSuccess;
}

void YieldThread() { sched_yield(); }

}  // namespace orb::platform
