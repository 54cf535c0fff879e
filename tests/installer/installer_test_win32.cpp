// installer_test_win32.cpp - the 64-bit installer under Wine, as a user and
// a store page meet it: a silent install, the files and registry entries it
// makes (tables below), a control file opened through its type, the
// uninstaller refusing while orbdl runs an operation, and a silent uninstall
// that leaves the registry and Program Files as they were. Twice: on a
// machine where the control file's extension is free, and where another
// program owns it.
#include "platform/win32/windows_api.h"

#include <ole2.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/product_version.h"
#include "flow/downloader_visual_flow.h"
#include "flow/lock_with_mutex2.h"

namespace orb::test {
namespace {

const wchar_t kProgId[] = L"Orbiton.OrbdlControlFile";
const wchar_t kForeignProgId[] = L"OrbdlTest.ForeignViewer";
const wchar_t kClasses[] = L"Software\\Classes\\";
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrbitonNetworkDownloader";

// Registry trees that the installer may touch, compared whole before and
// after a cycle (HKEY_LOCAL_MACHINE unless the path says HKCU).
const wchar_t* const kWatchedTrees[] = {
    L"Software\\Classes", L"Software\\MozillaPlugins", L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"Software\\Vora", L"HKCU\\Software\\Classes"};

// Under Wine the build tree's paths are host paths; drive Z: is the host's
// root.
std::wstring HostPath(const char* path) {
  std::wstring wide = L"Z:";
  for (const char* p = path; *p != '\0'; ++p) wide += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return wide;
}

std::wstring InstallFolder() {
  wchar_t folder[MAX_PATH];
  ExpandEnvironmentStringsW(L"%ProgramFiles%\\Orbiton Network Downloader", folder, MAX_PATH);
  return folder;
}

std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command line to its end; its exit code, or -1.
int Run(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int RunSetup() { return Run(L"\"" + HostPath(ORBDL_SETUP) + L"\" /S"); }

// In its own folder (_?=) the uninstaller runs in place and its exit code is
// its answer; otherwise it would copy itself away and return at once. It
// cannot remove itself then: the caller does.
int RunUninstaller() {
  const std::wstring folder = InstallFolder();
  return Run(L"\"" + folder + L"\\uninstall.exe\" /S _?=" + folder);
}

void RemoveUninstaller() {
  DeleteFileW((InstallFolder() + L"\\uninstall.exe").c_str());
  RemoveDirectoryW(InstallFolder().c_str());
}

// Every key ("path") and value ("path|name=type:data") below `path`.
void DumpKey(HKEY root, const std::wstring& path, std::map<std::wstring, std::wstring>& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  out[path] = L"";
  std::vector<wchar_t> name(32768);
  std::vector<BYTE> data(1 << 16);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataBytes = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataBytes) !=
        ERROR_SUCCESS) {
      break;
    }
    std::wstring text = std::to_wstring(type) + L":";
    for (DWORD i = 0; i < dataBytes; ++i) text += std::to_wstring(data[i]) + L" ";
    out[path + L"|" + std::wstring(name.data(), nameLength)] = text;
  }
  std::vector<std::wstring> children;
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    children.emplace_back(name.data(), nameLength);
  }
  RegCloseKey(key);
  for (const std::wstring& child : children) DumpKey(root, path + L"\\" + child, out);
}

void DumpFolder(const std::wstring& path, std::map<std::wstring, std::wstring>& out) {
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    out[path + L"\\" + name] = L"file";
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) DumpFolder(path + L"\\" + name, out);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// What the installer may change: the watched registry trees and the files
// under Program Files.
std::map<std::wstring, std::wstring> Machine() {
  std::map<std::wstring, std::wstring> state;
  for (const wchar_t* tree : kWatchedTrees) {
    const std::wstring path = tree;
    if (path.rfind(L"HKCU\\", 0) == 0) {
      DumpKey(HKEY_CURRENT_USER, path.substr(5), state);
    } else {
      DumpKey(HKEY_LOCAL_MACHINE, path, state);
    }
  }
  wchar_t programFiles[MAX_PATH];
  ExpandEnvironmentStringsW(L"%ProgramFiles%", programFiles, MAX_PATH);
  DumpFolder(programFiles, state);
  return state;
}

// The differences between two machine states, one line each.
std::string Differences(const std::map<std::wstring, std::wstring>& before,
                        const std::map<std::wstring, std::wstring>& after) {
  std::string lines;
  for (const auto& [path, value] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      lines += "gone: " + Narrow(path) + "\n";
    } else if (it->second != value) {
      lines += "changed: " + Narrow(path) + "\n";
    }
  }
  for (const auto& [path, value] : after) {
    if (before.count(path) == 0) lines += "new: " + Narrow(path) + "\n";
  }
  return lines;
}

// A registry value of HKEY_LOCAL_MACHINE: its type and data as text (REG_SZ
// as the string, REG_DWORD in decimal, REG_NONE empty); type 0 and "<none>"
// when it is missing.
std::pair<DWORD, std::wstring> ReadValue(const std::wstring& key, const wchar_t* name) {
  std::vector<BYTE> data(8192);
  DWORD bytes = static_cast<DWORD>(data.size());
  DWORD type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &bytes) !=
      ERROR_SUCCESS) {
    return {0, L"<none>"};
  }
  if (type == REG_DWORD) return {type, std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()))};
  if (type == REG_SZ) return {type, reinterpret_cast<const wchar_t*>(data.data())};
  return {type, L""};
}

struct RegistryRow {
  std::wstring key;  // below HKEY_LOCAL_MACHINE
  const wchar_t* name;
  DWORD type;
  std::wstring data;  // "%DIR%" stands for the install folder
};

std::wstring WithFolder(std::wstring text) {
  const std::wstring token = L"%DIR%";
  for (std::size_t at = text.find(token); at != std::wstring::npos; at = text.find(token)) {
    text.replace(at, token.size(), InstallFolder());
  }
  return text;
}

void ExpectRows(const std::vector<RegistryRow>& rows) {
  for (const RegistryRow& row : rows) {
    const auto [type, data] = ReadValue(row.key, row.name);
    EXPECT_EQ(type, row.type) << Narrow(row.key) << " | " << Narrow(row.name);
    EXPECT_EQ(data, WithFolder(row.data)) << Narrow(row.key) << " | " << Narrow(row.name);
  }
}

// Entries that every installation makes, whoever owns the extension.
std::vector<RegistryRow> InstalledRows() {
  const std::wstring cls = std::wstring(kClasses) + L"CLSID\\{FA68FE03-0CB1-4FA3-816A-04247E06862A}";
  const std::wstring plugin = L"Software\\MozillaPlugins\\@vora.example/nporbdl";
  const std::wstring progId = std::wstring(kClasses) + kProgId;
  const std::string text = ORBDL_VERSION_TEXT;
  const std::wstring version(text.begin(), text.end());
  return {
      // The COM control, registered from the installed module.
      {cls + L"\\InprocServer32", L"", REG_SZ, L"%DIR%\\OrbdlCheckObjects.dll"},
      {cls + L"\\InprocServer32", L"ThreadingModel", REG_SZ, L"Apartment"},
      {cls + L"\\ToolboxBitmap32", L"", REG_SZ, L"%DIR%\\OrbdlCheckObjects.dll, 102"},
      {std::wstring(kClasses) + L"OrbdlCheckObjects.AxOrbdlDetector\\CLSID", L"", REG_SZ,
       L"{FA68FE03-0CB1-4FA3-816A-04247E06862A}"},
      {std::wstring(kClasses) + L"TypeLib\\{58C7CA57-E89A-4D02-A26B-11AD9C4BA67B}\\1.0\\0\\win64", L"", REG_SZ,
       L"%DIR%\\OrbdlCheckObjects.dll"},
      // The plug-in, for browsers that look in the registry.
      {plugin, L"Path", REG_SZ, L"%DIR%\\nporbdl.dll"},
      {plugin, L"Description", REG_SZ, L"Orbiton(R)Network Downloader Check Plug-in"},
      {plugin, L"ProductName", REG_SZ, L"Orbiton(R)Network Downloader Check Plug-in"},
      {plugin, L"Vendor", REG_SZ, L"Vora Entertainment Inc."},
      {plugin, L"Version", REG_SZ, version},
      {plugin + L"\\MimeTypes\\application/x-vnd.orbiton.downloader", L"Description", REG_SZ,
       L"Orbiton(R)Network Downloader Check Plug-in"},
      // The control file's type.
      {progId, L"", REG_SZ, L"Orbiton Network Downloader control file"},
      {progId, L"EditFlags", REG_DWORD, L"65536"},
      {progId + L"\\DefaultIcon", L"", REG_SZ, L"%DIR%\\orbdl.exe,0"},
      {progId + L"\\shell\\open\\command", L"", REG_SZ, L"\"%DIR%\\orbdl.exe\" \"%1\""},
      {std::wstring(kClasses) + L".orbdl\\OpenWithProgids", kProgId, REG_NONE, L""},
      {std::wstring(kClasses) + L"MIME\\Database\\Content Type\\application/x-orbdl-control", L"Extension", REG_SZ,
       L".orbdl"},
      // The uninstall entry.
      {kUninstallKey, L"DisplayName", REG_SZ, L"Orbiton\u00AENetwork Downloader"},
      {kUninstallKey, L"DisplayVersion", REG_SZ, version},
      {kUninstallKey, L"Publisher", REG_SZ, L"Vora Entertainment Inc."},
      {kUninstallKey, L"UninstallString", REG_SZ, L"\"%DIR%\\uninstall.exe\""},
      {kUninstallKey, L"QuietUninstallString", REG_SZ, L"\"%DIR%\\uninstall.exe\" /S"},
      {kUninstallKey, L"InstallLocation", REG_SZ, L"%DIR%"},
      {kUninstallKey, L"DisplayIcon", REG_SZ, L"%DIR%\\orbdl.exe,0"},
      {kUninstallKey, L"NoModify", REG_DWORD, L"1"},
      {kUninstallKey, L"NoRepair", REG_DWORD, L"1"},
      // The release check's setting is the machine's, never the installer's.
      {L"Software\\Vora\\ORBITON Network Downloader", L"UpdateControlFile", REG_SZ,
       L"file:///C:/orbdl-tests/no-release-file.xpd"},
  };
}

// The extension's default and content type: ours only where they were free.
std::vector<RegistryRow> ExtensionRows(const std::wstring& owner, const std::wstring& contentType) {
  return {{std::wstring(kClasses) + L".orbdl", L"", REG_SZ, owner},
          {std::wstring(kClasses) + L".orbdl", L"Content Type", REG_SZ, contentType}};
}

// The program's manifest asks for elevation: Wine runs everything as an
// administrator and would never notice a missing request.
void ExpectAsksForAdministrator(const std::wstring& program) {
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << Narrow(program);
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  std::string manifest;
  if (found != nullptr) {
    manifest.assign(static_cast<const char*>(LockResource(LoadResource(module, found))),
                    SizeofResource(module, found));
  }
  FreeLibrary(module);
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << Narrow(program);
}

// The installed files are the build's, byte for byte.
void ExpectInstalledFiles() {
  const std::pair<const wchar_t*, const char*> files[] = {
      {L"orbdl.exe", ORBDL_PROGRAM}, {L"OrbdlCheckObjects.dll", ORBDL_COM_DETECTOR}, {L"nporbdl.dll", ORBDL_PLUGIN}};
  for (const auto& [name, built] : files) {
    const std::string installed = ReadBytes(InstallFolder() + L"\\" + name);
    EXPECT_FALSE(installed.empty()) << Narrow(name);
    EXPECT_TRUE(installed == ReadBytes(HostPath(built))) << Narrow(name);
  }
  ExpectAsksForAdministrator(HostPath(ORBDL_SETUP));
  ExpectAsksForAdministrator(InstallFolder() + L"\\uninstall.exe");
  EXPECT_GT(std::stoul(ReadValue(kUninstallKey, L"EstimatedSize").second), 0ul);
}

// A browser creates the control by its program identifier, from the
// installed module; releasing it unloads the module again.
void ExpectControlCreatable() {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"OrbdlCheckObjects.AxOrbdlDetector", &clsid), S_OK);
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  wchar_t module[MAX_PATH] = L"";
  GetModuleFileNameW(GetModuleHandleW(L"OrbdlCheckObjects.dll"), module, MAX_PATH);
  EXPECT_EQ(std::wstring(module), InstallFolder() + L"\\OrbdlCheckObjects.dll");
  object->Release();
  CoFreeUnusedLibrariesEx(0, 0);
  CoUninitialize();
  EXPECT_EQ(GetModuleHandleW(L"OrbdlCheckObjects.dll"), nullptr);
}

// A control file opened as the shell opens it (double click, a browser's
// "Open"): orbdl runs it and ends with its one message.
void ExpectControlFileOpensOrbdl() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"orbdl setup test \u00FC";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring control = folder + L"\\Store page file.orbdl";
  const std::wstring log = folder + L"\\ui.log";
  DeleteFileW(log.c_str());
  {
    std::ofstream(control.c_str(), std::ios::binary) << "[Info]\r\nEID=xxxx\r\n";
  }
  SetEnvironmentVariableW(L"ORBDL_UI_SCRIPT", log.c_str());
  // Another test may run orbdl meanwhile: a lock of this run's own.
  SetEnvironmentVariableW(L"ORBDL_LOCK_NAME", L"orbdl-installer-test");
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = control.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL opened = ShellExecuteExW(&info);
  SetEnvironmentVariableW(L"ORBDL_UI_SCRIPT", nullptr);
  SetEnvironmentVariableW(L"ORBDL_LOCK_NAME", nullptr);
  ASSERT_TRUE(opened) << GetLastError();
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);

  std::ifstream in(log.c_str());
  std::vector<std::string> messages;
  std::string last;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("[UI] message", 0) == 0) messages.push_back(line);
    if (!line.empty()) last = line;
  }
  in.close();
  ASSERT_EQ(messages.size(), 1u);
  // The file was read (a control file that did not arrive is 0x80046101).
  EXPECT_NE(messages[0].find("(0x80046103)\""), std::string::npos) << messages[0];
  EXPECT_EQ(last, "[UI] version-hidden");
  DeleteFileW(log.c_str());
  DeleteFileW(control.c_str());
  RemoveDirectoryW(folder.c_str());
}

class InstallerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Wine's menu builder would copy the file type onto the Linux desktop.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
      wchar_t overrides[1024] = L"";
      GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 1024);
      ASSERT_NE(std::wstring(overrides).find(L"winemenubuilder.exe=d"), std::wstring::npos) << Narrow(overrides);
    }
    // What a run that failed half-way left behind.
    if (ReadValue(kUninstallKey, L"InstallLocation").first != 0) {
      RunUninstaller();
      RemoveUninstaller();
    }
    RemoveForeignOwner();
  }

  static void GiveExtensionToForeignOwner() {
    HKEY key = nullptr;
    const std::wstring command = std::wstring(kClasses) + kForeignProgId + L"\\shell\\open\\command";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, command.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t viewer[] = L"notepad.exe \"%1\"";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(viewer), sizeof viewer);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kClasses) + L".orbdl").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kForeignProgId), sizeof kForeignProgId);
    const wchar_t type[] = L"text/x-foreign";
    RegSetValueExW(key, L"Content Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(type), sizeof type);
    RegCloseKey(key);
  }

  static void RemoveForeignOwner() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kClasses) + kForeignProgId).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kClasses) + L".orbdl").c_str());
  }
};

TEST_F(InstallerTest, InstallsRegistersOpensAndRemovesEverythingItMade) {
  struct Case {
    const char* name;
    bool foreignOwner;
  };
  const Case machines[] = {{"the extension is free", false}, {"another program owns the extension", true}};
  for (const Case& machine : machines) {
    SCOPED_TRACE(machine.name);
    if (machine.foreignOwner) GiveExtensionToForeignOwner();
    const auto before = Machine();

    {
      // orbdl runs an operation: neither the installer nor the uninstaller
      // goes on, and under /S they say so with their exit code.
      LockWithMutex2 lock;
      ASSERT_EQ(lock.Lock(nullptr, false, CDownloaderVisualFlow::kLockName), S_OK);
      if (!machine.foreignOwner) {
        EXPECT_EQ(RunSetup(), 2);
        EXPECT_EQ(Differences(before, Machine()), "");
        lock.Unlock();
        ASSERT_EQ(RunSetup(), 0);
      } else {
        lock.Unlock();
        ASSERT_EQ(RunSetup(), 0);
        ASSERT_EQ(lock.Lock(nullptr, false, CDownloaderVisualFlow::kLockName), S_OK);
        EXPECT_EQ(RunUninstaller(), 2);
      }
    }

    ExpectInstalledFiles();
    ExpectRows(InstalledRows());
    if (machine.foreignOwner) {
      ExpectRows(ExtensionRows(kForeignProgId, L"text/x-foreign"));
    } else {
      ExpectRows(ExtensionRows(kProgId, L"application/x-orbdl-control"));
      ExpectControlCreatable();
      ExpectControlFileOpensOrbdl();
    }

    ASSERT_EQ(RunUninstaller(), 0);
    // Only the uninstaller, which runs from there, is left.
    std::map<std::wstring, std::wstring> left;
    DumpFolder(InstallFolder(), left);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count(InstallFolder() + L"\\uninstall.exe"), 1u);
    RemoveUninstaller();
    EXPECT_EQ(Differences(before, Machine()), "");
    RemoveForeignOwner();
  }
}

}  // namespace
}  // namespace orb::test
