// media_type.cpp
#include "content/media_type.h"

#include <cwctype>

namespace orb::content {

namespace {

// Limit for each of the drive, folder, name and extension parts; one longer part makes
// SplitFileName give false with both outputs empty.
constexpr std::size_t kMaxPartChars = 255;

struct Row {
  const wchar_t* key;
  MediaType type;
};

// Folder, subfolder and stored file type per kind; only the theme has a subfolder, so a theme
// lands in KVX\THEME with the type KXM.
constexpr MediaType kVideo{L"VIDEO", L"", L"MP4"};
constexpr MediaType kMp3{L"MUSIC", L"", L"MP3"};
constexpr MediaType kWav{L"MUSIC", L"", L"WAV"};
constexpr MediaType kJpeg{L"PICTURE", L"", L"JPG"};
constexpr MediaType kPng{L"PICTURE", L"", L"PNG"};
constexpr MediaType kTheme{L"KVX", L"THEME", L"KXM"};

// Find searches front to back and the first whole, case-blind key match wins; ".jpeg" has no row.
constexpr Row kByExtension[] = {
    {L".mp4", kVideo}, {L".mp3", kMp3}, {L".wav", kWav}, {L".jpg", kJpeg}, {L".png", kPng}, {L".kxm", kTheme},
};

constexpr Row kByMime[] = {
    {L"application/mp4", kVideo}, {L"audio/mpeg", kMp3}, {L"audio/x-wav", kWav},
    {L"image/jpeg", kJpeg},       {L"image/png", kPng},  {L"application/x-kvx-theme", kTheme},
};

wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

// Lengths are compared first, then each character through towlower, so ".MP4" matches ".mp4" but
// ".mp4 " does not.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

template <std::size_t N>
const MediaType* Find(const Row (&rows)[N], std::wstring_view key) {
  for (const Row& row : rows) {
    if (EqualsIgnoringCase(row.key, key)) return &row.type;
  }
  return nullptr;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

const MediaType* MediaTypeForExtension(std::wstring_view extension) { return Find(kByExtension, extension); }

const MediaType* MediaTypeForMime(std::wstring_view mime) { return Find(kByMime, mime); }

bool SplitFileName(std::wstring_view path, std::wstring* name, std::wstring* extension) {
  name->clear();
  extension->clear();
  std::wstring_view rest = path;
  // Only a colon in the second place marks a drive: "C:\Music\a.mp3" gives the drive "C:", while
  // "/C:x" has none.
  const std::wstring_view drive = rest.size() >= 2 && rest[1] == L':' ? rest.substr(0, 2) : std::wstring_view();
  rest.remove_prefix(drive.size());
  std::size_t folderEnd = 0;
  // folderEnd ends one past the last separator: "a/b\c.mp4" gives the folder "a/b\" and the last
  // part "c.mp4".
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (IsSeparator(rest[i])) folderEnd = i + 1;
  }
  const std::wstring_view folder = rest.substr(0, folderEnd);
  const std::wstring_view last = rest.substr(folderEnd);
  // The last dot splits: "clip.tar.mp4" gives "clip.tar" and ".mp4"; with no dot, substr(0, npos)
  // keeps the whole name and the extension is empty.
  const std::size_t dot = last.rfind(L'.');
  const std::wstring_view base = last.substr(0, dot);
  const std::wstring_view ext = dot == std::wstring_view::npos ? std::wstring_view() : last.substr(dot);
  if (drive.size() > kMaxPartChars || folder.size() > kMaxPartChars || base.size() > kMaxPartChars ||
      ext.size() > kMaxPartChars) {
    return false;
  }
  name->assign(base);
  extension->assign(ext);
  return true;
}

}  // namespace orb::content
