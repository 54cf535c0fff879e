// kill_point_win32.cpp
#include "platform/win32/windows_api.h"

#include "base/wide_text.h"
#include "kill_point.h"

namespace orb::test {

namespace {

// Under Wine the build tree's paths are host paths; drive Z: is the host's
// root.
std::wstring WindowsPath(const std::string& path) {
  // Example: "/tmp/a b" becomes "Z:\tmp\a b"; paths that do not start with / are returned as they
  // are.
  std::wstring wide = Utf8ToWide(path);
  if (!wide.empty() && wide[0] == L'/') {
    wide = L"Z:" + wide;
    for (wchar_t& c : wide) {
      if (c == L'/') c = L'\\';
    }
  }
  return wide;
}

// Quoted so that the child's C runtime splits the command line back into
// the same arguments.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote or the end: a\"b becomes a\\\"b (two backslashes for
    // the literal one, one to escape the quote), while a\b stays a\b.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled so that they do not escape the closing quote.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

HANDLE marked = nullptr;

}  // namespace

KillableChild::~KillableChild() {
  Kill();
  // The process handle stays open after Kill because HasEnded and Kill use it; it is closed only
  // here.
  if (process_ != -1) CloseHandle(AsHandle(process_));
}

bool KillableChild::Start(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring exe = WindowsPath(program);
  std::wstring commandLine = Quoted(exe);
  for (const auto& a : arguments) commandLine += L" " + Quoted(Utf8ToWide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  // Only the process handle is needed; the thread handle is closed at once.
  CloseHandle(process.hThread);
  process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  running_ = true;
  return true;
}

bool KillableChild::HasEnded(int* exitCode) {
  if (!running_) return true;
  // A timeout of 0 only polls whether the process has ended.
  if (WaitForSingleObject(AsHandle(process_), 0) != WAIT_OBJECT_0) return false;
  running_ = false;
  DWORD code = 0;
  GetExitCodeProcess(AsHandle(process_), &code);
  *exitCode = static_cast<int>(code);
  return true;
}

bool KillableChild::Kill() {
  if (!running_) return false;
  TerminateProcess(AsHandle(process_), 1);
  // Waiting until the process is really gone means the files it wrote are in their final state
  // when Kill returns.
  WaitForSingleObject(AsHandle(process_), INFINITE);
  running_ = false;
  return true;
}

void MarkThisThread() {
  // GetCurrentThread returns a pseudo-handle that would mean whichever thread uses it; duplicating
  // it gives a real handle for the marked thread that HoldMarkedThread can use from another
  // thread.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &marked,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
}

void HoldMarkedThread() {
  SuspendThread(marked);
  // Suspending is asynchronous; asking for the thread's registers waits
  // until it has really stopped.
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(marked, &context);
}

}  // namespace orb::test
