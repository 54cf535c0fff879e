// waiting_pipe.h - a name that opens as something other than a regular
// file and whose reading waits for good: a FIFO without a writer on POSIX,
// a named pipe whose server never writes on Windows. Code that must take
// only regular files is tested against it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace orb::test {

class WaitingPipe {
 public:
  // The pipe's name lies in `dir` where the system allows (POSIX); Windows
  // keeps named pipes in their own namespace.
  explicit WaitingPipe(const std::filesystem::path& dir);
  ~WaitingPipe();
  WaitingPipe(const WaitingPipe&) = delete;
  WaitingPipe& operator=(const WaitingPipe&) = delete;

  bool ok() const { return ok_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool ok_ = false;
  std::intptr_t server_ = -1;  // the Windows pipe's server end
};

// A device that reads without end (/dev/zero) or not at all (NUL).
std::filesystem::path DevicePath();

}  // namespace orb::test
