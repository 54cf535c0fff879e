// text_file.h - reading a file in text mode.
//
// Text mode as the C runtime of Windows defines it: a carriage return
// followed by a line feed reads as one line feed, a lone carriage return is
// kept, and the byte 0x1A (Ctrl+Z) ends the file. Both platforms read exactly
// the same characters from the same bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace orb::platform {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an existing regular file for reading; false when it cannot be
  // opened (missing, unreadable, a directory, a FIFO or a device). The
  // open never waits, and the kind of file is checked on the opened handle.
  // The file is opened by its wide name on Windows, so any name the file
  // system holds opens, whatever the system's narrow code page; elsewhere
  // the name is taken as UTF-8.
  bool Open(const wchar_t* path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // Next character after text-mode translation, or EOF.
  int ReadChar();

  // fgets-style: reads at most maxBytes bytes, up to and including the next
  // line feed, into *line. Returns false at the end of the file (nothing
  // read). The piece may contain NUL bytes exactly as the file does.
  // *goesOn (may be null) tells whether the line is longer than maxBytes:
  // neither a line feed nor the end of the file follows the piece, and the
  // next call reads on from there.
  bool ReadLine(std::size_t maxBytes, std::string* line, bool* goesOn = nullptr);

 private:
  // The next character after the platform's text-mode translation, or EOF.
  int ReadTranslatedChar();

  std::FILE* file_ = nullptr;
  bool ended_ = false;  // Ctrl+Z seen: the file ends there
  int pushedBack_ = EOF;  // one character read ahead by ReadLine, EOF for none
};

// Appends bytes to a file, creating it when missing; false on failure.
// Opened and closed on each call, so several processes can append to one
// file and nothing is lost when a process dies.
bool AppendToFile(const std::wstring& path, std::string_view bytes);

}  // namespace orb::platform
