// file.cpp (POSIX) - File on open/read/write descriptors, with the
// behaviour of the Windows file functions where callers can tell.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/status.h"
#include "platform/fault_injection.h"
#include "platform/posix/system_error.h"

namespace orb::platform {

namespace {

// For failures where the path adds nothing; the errno is read at once, before another call can
// change it.
SysError LastError() { return ErrorFromErrno(errno, std::string()); }

}  // namespace

// The result of Close is dropped here; callers that need it call Close themselves.
File::~File() { Close(); }

SysError File::Open(const std::wstring& path, std::uint32_t access, std::uint32_t /*share*/,
                    std::uint32_t disposition, std::uint32_t /*flagsAndAttributes*/) {
  // Releases any descriptor already held, so reopening one File does not leak it; share and
  // flagsAndAttributes are ignored on POSIX.
  Close();
  // Taken before any system call, so an injected failure creates and truncates nothing.
  if (InjectedFault(FaultSite::kFileOpen)) return win32_error::kAccessDenied;
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;

  const bool read = (access & file_access::kRead) != 0;
  const bool write = (access & file_access::kWrite) != 0;
  // O_CLOEXEC keeps the descriptor out of child processes. With neither access bit set, the file
  // opens read-only.
  int flags = O_CLOEXEC | ((read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    // CreateNew fails on an existing name, and that EEXIST is mapped below. OpenAlways creates
    // without truncating, and CreateAlways truncates.
    case file_disposition::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case file_disposition::kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case file_disposition::kOpenExisting: break;
    case file_disposition::kOpenAlways: flags |= O_CREAT; break;
    default: return win32_error::kInvalidParameter;
  }
  // Creation mode 0666 is narrowed further by the process umask.
  const int fd = ::open(narrow.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    // Handled before the general mapping: it is the number Windows gives when CREATE_NEW meets an
    // existing file.
    if (error == EEXIST) return win32_error::kFileExists;
    return ErrorFromErrno(error, narrow);
  }
  // A directory opens for reading here; Windows refuses it.
  struct stat st {};
  // If fstat fails, the open is refused as well, and the descriptor is closed either way, so no
  // handle is kept.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return win32_error::kAccessDenied;
  }
  handle_ = fd;
  return win32_error::kSuccess;
}

SysError File::OpenRegularForReading(const std::wstring& path, std::uint32_t /*share*/) {
  Close();
  if (InjectedFault(FaultSite::kFileOpen)) return win32_error::kAccessDenied;
  std::string narrow;
  if (SysError e = NarrowPath(path, &narrow)) return e;
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for good.
  const int fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return ErrorFromErrno(errno, narrow);
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  // Only after the type check is O_NONBLOCK cleared, so later reads block normally. A failure of
  // fstat or fcntl refuses the file like a non-regular one.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return win32_error::kAccessDenied;
  }
  handle_ = fd;
  return win32_error::kSuccess;
}

SysError File::Read(void* buffer, std::uint32_t count, std::uint32_t* done) {
  *done = 0;
  if (!IsOpen()) return win32_error::kInvalidHandle;
  auto* out = static_cast<unsigned char*>(buffer);
  if (InjectedFault(FaultSite::kFileRead)) return win32_error::kReadFault;
  // Short reads are repeated and EINTR is retried. At end of file the loop stops with success:
  // 4096 asked with 1000 bytes left gives *done 1000.
  while (*done < count) {
    const ssize_t n = ::read(static_cast<int>(handle_), out + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    *done += static_cast<std::uint32_t>(n);
  }
  return win32_error::kSuccess;
}

SysError File::Write(const void* buffer, std::uint32_t count, std::uint32_t* done) {
  *done = 0;
  if (!IsOpen()) return win32_error::kInvalidHandle;
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (InjectedFault(FaultSite::kFileWrite)) return win32_error::kDiskFull;
  while (*done < count) {
    const ssize_t n = ::write(static_cast<int>(handle_), in + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // A write that takes nothing would otherwise loop for ever.
    if (n == 0) return win32_error::kWriteFault;
    *done += static_cast<std::uint32_t>(n);
  }
  return win32_error::kSuccess;
}

SysError File::Seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* position) {
  if (!IsOpen()) return win32_error::kInvalidHandle;
  if (InjectedFault(FaultSite::kFileSeek)) return win32_error::kIoDevice;
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET : origin == SeekOrigin::kCurrent ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(static_cast<int>(handle_), static_cast<off_t>(distance), whence);
  if (at < 0) return LastError();
  if (position != nullptr) *position = static_cast<std::uint64_t>(at);
  return win32_error::kSuccess;
}

SysError File::SetEnd() {
  if (!IsOpen()) return win32_error::kInvalidHandle;
  if (InjectedFault(FaultSite::kFileSetEnd)) return win32_error::kDiskFull;
  const int fd = static_cast<int>(handle_);
  // The new end is the current file pointer, which Seek set.
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  struct stat st {};
  if (end < 0 || fstat(fd, &st) != 0) return LastError();
  if (end > st.st_size) {
    // Reserve the blocks, as Windows does when a file grows this way.
    if (::fallocate(fd, 0, st.st_size, end - st.st_size) == 0) return win32_error::kSuccess;
    // Where the file system cannot reserve, ftruncate below still grows the file, without
    // reserving its blocks; shrinking and an unchanged size always take that path.
    if (errno != EOPNOTSUPP && errno != ENOSYS) return LastError();
  }
  if (::ftruncate(fd, end) != 0) return LastError();
  return win32_error::kSuccess;
}

SysError File::Size(std::uint64_t* size) {
  if (!IsOpen()) return win32_error::kInvalidHandle;
  if (InjectedFault(FaultSite::kFileSize)) return win32_error::kReadFault;
  struct stat st {};
  if (fstat(static_cast<int>(handle_), &st) != 0) return LastError();
  *size = static_cast<std::uint64_t>(st.st_size);
  return win32_error::kSuccess;
}

SysError File::Flush() {
  if (!IsOpen()) return win32_error::kInvalidHandle;
  if (InjectedFault(FaultSite::kFileFlush)) return win32_error::kWriteFault;
  // EINVAL means this descriptor does not support syncing and counts as success.
  if (::fsync(static_cast<int>(handle_)) != 0 && errno != EINVAL) return LastError();
  return win32_error::kSuccess;
}

SysError File::Close() {
  if (!IsOpen()) return win32_error::kSuccess;
  const int fd = static_cast<int>(handle_);
  // Reset first, so the destructor or a second Close never closes a number that may already belong
  // to another file.
  handle_ = kInvalid;
  // The descriptor is gone even when close reports EINTR; never close twice.
  if (::close(fd) != 0 && errno != EINTR) return LastError();
  // Checked after the real close, so an injected failure still leaves the file closed.
  if (InjectedFault(FaultSite::kFileClose)) return win32_error::kWriteFault;
  return win32_error::kSuccess;
}

}  // namespace orb::platform
