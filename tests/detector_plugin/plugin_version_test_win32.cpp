// plugin_version_test_win32.cpp - the version resource browsers read the
// plug-in's MIME type and names from.
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

namespace orb::test {
namespace {

// Reads nporbdl.dll's version resource and checks each string in the block for language 0409 and
// code page 04E4 against the expected text.
TEST(PluginVersionResource, BlockForUsEnglishWindows1252NamesTheMimeType) {
  const wchar_t* module = L"nporbdl.dll";
  DWORD ignored = 0;
  // A zero size means the file or its version resource could not be read; GetLastError in the
  // message gives the reason.
  const DWORD size = GetFileVersionInfoSizeW(module, &ignored);
  ASSERT_NE(size, 0u) << GetLastError();
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(module, 0, size, info.data()));
  struct Row {
    const wchar_t* name;
    const wchar_t* want;
  };
  const Row rows[] = {
      {L"MIMEType", L"application/x-vnd.orbiton.downloader"},
      {L"FileDescription", L"Orbiton(R)Network Downloader Check Plug-in"},
      {L"ProductName", L"Orbiton(R)Network Downloader Check Plug-in"},
      {L"FileVersion", L"1,0,0,6656"},
      {L"ProductVersion", L"1,0,0,6656"},
      {L"InternalName", L"nporbdl.dll"},
      {L"OriginalFilename", L"nporbdl.dll"},
      {L"CompanyName", L"Vora Entertainment Inc."},
  };
  for (const Row& row : rows) {
    // The block key joins the language and code page in hex, followed by the value name.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + row.name;
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), path.c_str(), &value, &length)) << row.name;
    // value points to a null-terminated wide string inside info; the copy stops at the terminator
    // and length goes unused.
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), row.want);
  }
  void* value = nullptr;
  UINT length = 0;
  // FileExtents must be missing altogether, not merely empty.
  EXPECT_FALSE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904E4\\FileExtents", &value, &length))
      << "no file extensions for the type";
}

}  // namespace
}  // namespace orb::test
