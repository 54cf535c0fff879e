// special_file_posix.cpp
#include <sys/stat.h>
#include <unistd.h>

#include "support/special_file.h"

namespace orb::test {

WaitingPipe::WaitingPipe(const std::filesystem::path& dir) : path_(dir / "pipe") {
  // ok_ stays false when mkfifo fails, for instance if the name already exists, and the destructor
  // then leaves that path alone.
  ok_ = mkfifo(path_.c_str(), 0600) == 0;
}

WaitingPipe::~WaitingPipe() {
  if (ok_) unlink(path_.c_str());
}

std::filesystem::path DevicePath() { return "/dev/zero"; }

}  // namespace orb::test
