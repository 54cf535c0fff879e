// text_file.cpp (Windows) - the C runtime's own text mode does the
// translation.
#include "platform/text_file.h"

#include <fcntl.h>
#include <io.h>
#include "platform/win32/windows_api.h"

namespace orb::platform {

bool TextFile::Open(const wchar_t* path) {
  Close();
  if (path == nullptr) return false;
  // fopen would also open a pipe or a device name such as "CON" and wait on
  // it; CreateFileW does not wait, and its handle tells what was opened.
  const HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(h);
    return false;
  }
  std::FILE* f = _fdopen(fd, "rt");
  if (f == nullptr) {
    _close(fd);  // closes the handle too
    return false;
  }
  file_ = f;
  return true;
}

int TextFile::ReadTranslatedChar() {
  if (file_ == nullptr || ended_) return EOF;
  const int c = std::fgetc(file_);
  if (c == EOF) ended_ = true;
  return c;
}

}  // namespace orb::platform

namespace orb::platform {

bool AppendToFile(const std::wstring& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

}  // namespace orb::platform
