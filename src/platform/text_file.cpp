// text_file.cpp - the portable half of TextFile.
#include "platform/text_file.h"

namespace orb::platform {

TextFile::~TextFile() { Close(); }

void TextFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  ended_ = false;
  pushedBack_ = EOF;
}

int TextFile::ReadChar() {
  if (pushedBack_ != EOF) {
    const int c = pushedBack_;
    pushedBack_ = EOF;
    return c;
  }
  return ReadTranslatedChar();
}

bool TextFile::ReadLine(std::size_t maxBytes, std::string* line, bool* goesOn) {
  line->clear();
  if (goesOn != nullptr) *goesOn = false;
  if (file_ == nullptr) return false;
  while (line->size() < maxBytes) {
    const int c = ReadChar();
    if (c == EOF) return !line->empty();
    line->push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  // The piece is full: the line ends here only when its line feed or the
  // end of the file comes next.
  const int next = ReadChar();
  if (next == '\n' || next == EOF) return !line->empty();
  pushedBack_ = next;
  if (goesOn != nullptr) *goesOn = true;
  return true;
}

}  // namespace orb::platform
