// waiting_pipe_win32.cpp
#include <windows.h>

#include <atomic>
#include <string>

#include "support/waiting_pipe.h"

namespace orb::test {

WaitingPipe::WaitingPipe(const std::filesystem::path& /*dir*/) {
  static std::atomic<int> serial{0};
  // The process id plus a counter shared by every instance keep names apart across parallel test
  // processes and across several pipes in one process.
  path_ = L"\\\\.\\pipe\\orbdl-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
  // Outbound only, with a single instance: the server end is held but never written, so a client's
  // read has nothing to receive.
  const HANDLE h = CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                    0, nullptr);
  ok_ = h != INVALID_HANDLE_VALUE;
  if (ok_) server_ = reinterpret_cast<std::intptr_t>(h);
}

WaitingPipe::~WaitingPipe() {
  if (ok_) CloseHandle(reinterpret_cast<HANDLE>(server_));
}

std::filesystem::path DevicePath() { return L"NUL"; }

}  // namespace orb::test
