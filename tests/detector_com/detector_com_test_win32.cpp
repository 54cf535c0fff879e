// detector_com_test_win32.cpp - OrbdlCheckObjects.dll as regsvr32, a browser
// and an installer meet it: its registry entries, type library, class
// factory, control interfaces and drawing. Runs with a Japanese ANSI code
// page (LC_ALL=ja_JP.UTF-8 under Wine), the one the type library's Japanese
// strings are stored in.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

namespace orb::test {
namespace {

// Class id the module's factory serves: passed to DllGetClassObject, expected back from both
// ProgIDs through CLSIDFromProgID and from IOleObject::GetUserClassID, and looked up as the
// coclass in the type library.
const CLSID kClsid = {0xFA68FE03, 0x0CB1, 0x4FA3, {0x81, 0x6A, 0x04, 0x24, 0x7E, 0x06, 0x86, 0x2A}};
// Interface id of the control's dual interface; the type library must hold a dispatch type under
// it, and QueryInterface for it must succeed on every created object.
const IID kIid = {0xE69BA426, 0x62C1, 0x4CD0, {0xA3, 0x9D, 0xDE, 0xBB, 0x4A, 0x49, 0x4F, 0xAD}};
// Library id that GetLibAttr on the loaded type library must report, together with version 1.0.
const GUID kLibid = {0x58C7CA57, 0xE89A, 0x4D02, {0xA2, 0x6B, 0x11, 0xAD, 0x9C, 0x4B, 0xA6, 0x7B}};
// The standard OLE type library (stdole2.tlb).
const GUID kStdOleLibid = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Help string the type library returns for itself and the default value registration writes under
// the TypeLib version key; the wide-text comparison only comes out right when the library's stored
// string is decoded with the Japanese ANSI code page the type library test checks for.
const wchar_t kLibraryHelp[] = L"OrbdlCheckObjects 1.0 タイプ ライブラリ";
// Help string the type library must return for the dual interface, under the same code-page
// condition as the library's own help string.
const wchar_t kInterfaceHelp[] = L"IAxOrbdlDetector インターフェイス";

// Keys of ours beneath a classes root; AppID and CLSID themselves are shared.
const wchar_t* const kOwnKeys[] = {
    L"AppID\\{D597F73D-9429-4E78-A678-A057F9B8FEBE}", L"AppID\\OrbdlCheckObjects.DLL",
    L"OrbdlCheckObjects.AxOrbdlDetector.1",          L"OrbdlCheckObjects.AxOrbdlDetector",
    L"CLSID\\{FA68FE03-0CB1-4FA3-816A-04247E06862A}", L"TypeLib\\{58C7CA57-E89A-4D02-A26B-11AD9C4BA67B}",
    L"Interface\\{E69BA426-62C1-4CD0-A39D-DEBB4A494FAD}"};

// Folder of the running test executable, trailing backslash kept, where the module under test must
// lie; if no backslash were found, find_last_of gives npos, npos + 1 wraps to 0 and the result is
// empty.
std::wstring TestFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring DllPath() { return TestFolder() + L"OrbdlCheckObjects.dll"; }

// Converts to UTF-8 so registry paths, values and Japanese help strings fit in std::string lines
// that gtest can print. The first call measures the size including the terminator, so the string
// is sized one smaller and the second call's terminator lands on std::string's own; a failed
// measurement (0) gives an empty string.
std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  return out;
}

// One line per key ("key") and per value ("key|name=data", "@" the default
// value), sorted: a whole registry tree in a comparable form.
void DumpKey(HKEY root, const std::wstring& path, std::vector<std::string>& lines) {
  HKEY key = nullptr;
  // A key that doesn't exist adds no line at all, so a tree that registration removed shows as an
  // empty dump rather than as an error.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return;
  }
  lines.push_back(Narrow(path));
  // Enumerates values by index until RegEnumValueW returns anything but ERROR_SUCCESS, normally
  // ERROR_NO_MORE_ITEMS; both lengths are reset each round because the call overwrites them with
  // the sizes it used.
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    wchar_t data[1024];
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes) !=
        ERROR_SUCCESS) {
      break;
    }
    // Registry string data usually counts its terminating null, so the byte count halved includes
    // it and c_str() cuts again at the first null: "1.0" stored as 8 bytes becomes 4 wide
    // characters, then "1.0". Any other type prints only its number, a DWORD as "<type 4>", which
    // no expected row contains.
    const std::wstring text = type == REG_SZ ? std::wstring(data, dataBytes / sizeof(wchar_t)).c_str()
                                             : L"<type " + std::to_wstring(type) + L">";
    // An empty value name is the key's default value and is written as "@", the same spelling the
    // expected rows use.
    lines.push_back(Narrow(path + L"|" + (nameLength == 0 ? L"@" : name) + L"=" + text));
  }
  // Subkey names are collected and the key closed before recursing, so this function holds only
  // one key handle besides the root at any moment.
  std::vector<std::wstring> children;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    children.push_back(name);
  }
  RegCloseKey(key);
  for (const std::wstring& child : children) {
    // Children get the full path from the root, so every line names its key completely, e.g.
    // "CLSID\{...}\InprocServer32|ThreadingModel=Apartment".
    DumpKey(root, path + L"\\" + child, lines);
  }
}

// Dumps each listed tree beneath hive\Software\Classes and sorts the lines, so the result depends
// neither on enumeration order nor on the order of the key list; a hive without Software\Classes
// gives an empty result.
std::vector<std::string> DumpOwnKeys(HKEY hive) {
  HKEY classes = nullptr;
  std::vector<std::string> lines;
  if (RegOpenKeyExW(hive, L"Software\\Classes", 0, KEY_READ, &classes) != ERROR_SUCCESS) {
    return lines;
  }
  // Only the listed keys are walked, so other registrations under the shared AppID and CLSID
  // parents never enter the comparison.
  for (const wchar_t* key : kOwnKeys) {
    DumpKey(classes, key, lines);
  }
  RegCloseKey(classes);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Used after unregistration to show that shared parent keys survived while the module's own keys
// went.
bool KeyExists(HKEY hive, const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Every key and value the registration writes, for the module at `module`.
std::vector<std::string> ExpectedEntries(const std::wstring& module) {
  const std::wstring cls = L"CLSID\\{FA68FE03-0CB1-4FA3-816A-04247E06862A}";
  const std::wstring lib = L"TypeLib\\{58C7CA57-E89A-4D02-A26B-11AD9C4BA67B}";
  const std::wstring iface = L"Interface\\{E69BA426-62C1-4CD0-A39D-DEBB4A494FAD}";
  const std::wstring clsid = L"{FA68FE03-0CB1-4FA3-816A-04247E06862A}";
  const std::wstring appid = L"{D597F73D-9429-4E78-A678-A057F9B8FEBE}";
  const std::wstring libid = L"{58C7CA57-E89A-4D02-A26B-11AD9C4BA67B}";
  const std::wstring psoa = L"{00020424-0000-0000-C000-000000000046}";
  const std::wstring progId = L"OrbdlCheckObjects.AxOrbdlDetector.1";
  const std::wstring independent = L"OrbdlCheckObjects.AxOrbdlDetector";
  // HELPDIR is expected to be the module's folder with its trailing backslash kept, cut the same
  // way as in TestFolder.
  const std::wstring folder = module.substr(0, module.find_last_of(L'\\') + 1);
  // One expected key or value; a null name produces a key-only line, matching the line DumpKey
  // writes for every key it opens.
  struct Row {
    std::wstring key;
    const wchar_t* name;  // null: the key alone
    std::wstring data;
  };
  // Every key appears once as a key-only row besides its value rows, because DumpKey emits a line
  // for each key it opens, including keys with no values such as Control and Programmable.
  const Row rows[] = {
      {L"AppID\\" + appid, nullptr, L""},
      {L"AppID\\" + appid, L"@", L"OrbdlCheckObjects"},
      {L"AppID\\OrbdlCheckObjects.DLL", nullptr, L""},
      {L"AppID\\OrbdlCheckObjects.DLL", L"AppID", appid},
      {progId, nullptr, L""},
      {progId, L"@", L"AxOrbdlDetector Class"},
      {progId + L"\\CLSID", nullptr, L""},
      {progId + L"\\CLSID", L"@", clsid},
      {independent, nullptr, L""},
      {independent, L"@", L"AxOrbdlDetector Class"},
      {independent + L"\\CLSID", nullptr, L""},
      {independent + L"\\CLSID", L"@", clsid},
      {independent + L"\\CurVer", nullptr, L""},
      {independent + L"\\CurVer", L"@", progId},
      {cls, nullptr, L""},
      {cls, L"@", L"AxOrbdlDetector Class"},
      {cls, L"AppID", appid},
      {cls + L"\\Control", nullptr, L""},
      {cls + L"\\Implemented Categories", nullptr, L""},
      {cls + L"\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", nullptr, L""},
      {cls + L"\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", nullptr, L""},
      {cls + L"\\InprocServer32", nullptr, L""},
      {cls + L"\\InprocServer32", L"@", module},
      {cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {cls + L"\\MiscStatus", nullptr, L""},
      {cls + L"\\MiscStatus", L"@", L"0"},
      {cls + L"\\MiscStatus\\1", nullptr, L""},
      {cls + L"\\MiscStatus\\1", L"@", L"132497"},
      {cls + L"\\ProgID", nullptr, L""},
      {cls + L"\\ProgID", L"@", progId},
      {cls + L"\\Programmable", nullptr, L""},
      {cls + L"\\ToolboxBitmap32", nullptr, L""},
      {cls + L"\\ToolboxBitmap32", L"@", module + L", 102"},
      {cls + L"\\TypeLib", nullptr, L""},
      {cls + L"\\TypeLib", L"@", libid},
      {cls + L"\\Version", nullptr, L""},
      {cls + L"\\Version", L"@", L"1.0"},
      {cls + L"\\VersionIndependentProgID", nullptr, L""},
      {cls + L"\\VersionIndependentProgID", L"@", independent},
      {lib, nullptr, L""},
      {lib + L"\\1.0", nullptr, L""},
      {lib + L"\\1.0", L"@", kLibraryHelp},
      {lib + L"\\1.0\\0", nullptr, L""},
      {lib + L"\\1.0\\0\\win64", nullptr, L""},
      {lib + L"\\1.0\\0\\win64", L"@", module},
      {lib + L"\\1.0\\FLAGS", nullptr, L""},
      {lib + L"\\1.0\\FLAGS", L"@", L"0"},
      {lib + L"\\1.0\\HELPDIR", nullptr, L""},
      {lib + L"\\1.0\\HELPDIR", L"@", folder},
      {iface, nullptr, L""},
      {iface, L"@", L"IAxOrbdlDetector"},
      {iface + L"\\ProxyStubClsid", nullptr, L""},
      {iface + L"\\ProxyStubClsid", L"@", psoa},
      {iface + L"\\ProxyStubClsid32", nullptr, L""},
      {iface + L"\\ProxyStubClsid32", L"@", psoa},
      {iface + L"\\TypeLib", nullptr, L""},
      {iface + L"\\TypeLib", L"@", libid},
      {iface + L"\\TypeLib", L"Version", L"1.0"},
  };
  // Rows become lines in DumpKey's exact format and are sorted the same way, so EXPECT_EQ on the
  // two vectors fails both for a missing entry and for an extra one.
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    lines.push_back(Narrow(row.name == nullptr ? row.key : row.key + L"|" + row.name + L"=" + row.data));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Runs regsvr32 with the given arguments and returns its exit code, which the tests expect to be
// 0. A process that could not start gives 0xFFFFFFFF and an unreadable exit code leaves
// 0xFFFFFFFE, so both differ from success.
DWORD RunRegsvr32(const std::wstring& arguments) {
  // CreateProcessW may write into the command-line buffer, so it receives a mutable std::wstring
  // rather than a literal.
  std::wstring commandLine = L"regsvr32.exe " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return 0xFFFFFFFF;
  }
  // Waits at most a minute; if regsvr32 is still running then, GetExitCodeProcess reports
  // STILL_ACTIVE, which fails the comparison with 0 instead of hanging the test.
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0xFFFFFFFE;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The module loaded as a browser or an installer loads it, its exports
// looked up by their plain names.
class DetectorModule {
 public:
  // Loads by full path from the test's folder, so no other copy on the search path is picked up;
  // on failure module_ stays null and loaded() reports it, which SetUp asserts before any export
  // is called.
  DetectorModule() : module_(LoadLibraryW(DllPath().c_str())) {}
  ~DetectorModule() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  DetectorModule(const DetectorModule&) = delete;
  DetectorModule& operator=(const DetectorModule&) = delete;

  bool loaded() const { return module_ != nullptr; }
  // Path of the loaded module as the loader reports it; regsvr32 arguments and the expected
  // InprocServer32, win64 and ToolboxBitmap32 values are built from it, so they match what the
  // module writes about itself.
  std::wstring path() const {
    wchar_t path[MAX_PATH];
    return std::wstring(path, GetModuleFileNameW(module_, path, MAX_PATH));
  }
  // Each export is called directly, as regsvr32 or an installer would, without going through COM's
  // own loading of the module.
  HRESULT Register() { return Call<HRESULT(STDAPICALLTYPE*)()>("DllRegisterServer")(); }
  HRESULT Unregister() { return Call<HRESULT(STDAPICALLTYPE*)()>("DllUnregisterServer")(); }
  HRESULT Install(BOOL install, const wchar_t* commandLine) {
    return Call<HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR)>("DllInstall")(install, commandLine);
  }
  HRESULT CanUnloadNow() { return Call<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow")(); }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return Call<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>("DllGetClassObject")(clsid, iid, out);
  }

 private:
  // GetProcAddress returns a generic function pointer; the cast through void* turns it into the
  // exact signature named by T.
  template <typename T>
  T Call(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  HMODULE module_;
};

class DetectorComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.loaded()) << "OrbdlCheckObjects.dll beside the test: " << GetLastError();
    // A run that stopped half-way must not leave entries for this one.
    module_.Unregister();
    // Also removes a per-user registration, which the user install test writes under
    // HKEY_CURRENT_USER; results are ignored because there may be nothing to remove.
    module_.Install(FALSE, L"user");
    // A single-threaded apartment, matching the Apartment threading model the registration
    // declares; CoCreateInstance and the control's windows need COM initialised on this thread.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  // Undoes both registrations after every test, so a test that registered and then failed an
  // assertion leaves no entries for the next one.
  void TearDown() override {
    CoUninitialize();
    module_.Unregister();
    module_.Install(FALSE, L"user");
  }

  // Creates the control through DllGetClassObject without any registry entries, for tests that
  // never register. EXPECT is used because ASSERT can't appear in a function returning a pointer;
  // failure yields nullptr, which callers assert on.
  IUnknown* CreateFromFactory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(module_.GetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    if (factory == nullptr) {
      return nullptr;
    }
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    // The factory is released at once; the created object keeps its own reference and its own hold
    // on the module, as the class factory test checks through CanUnloadNow.
    factory->Release();
    return object;
  }

  DetectorModule module_;
};

TEST_F(DetectorComTest, Regsvr32WritesExactlyTheEntriesAndRemovesThemAgain) {
  const std::wstring quoted = L"\"" + module_.path() + L"\"";
  // With /s regsvr32 runs silently, and without /u it registers machine-wide: the
  // HKEY_LOCAL_MACHINE dump must equal the expected rows exactly and nothing may appear for the
  // current user.
  ASSERT_EQ(RunRegsvr32(L"/s " + quoted), 0u);
  EXPECT_EQ(DumpOwnKeys(HKEY_LOCAL_MACHINE), ExpectedEntries(module_.path()));
  EXPECT_TRUE(DumpOwnKeys(HKEY_CURRENT_USER).empty());

  // /u must remove every one of the module's own keys, while the shared AppID and CLSID parents
  // must remain.
  ASSERT_EQ(RunRegsvr32(L"/u /s " + quoted), 0u);
  EXPECT_TRUE(DumpOwnKeys(HKEY_LOCAL_MACHINE).empty());
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\AppID"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID"));
}

TEST_F(DetectorComTest, RegistrationReplacesTheClassKeyWhole) {
  // A leftover subkey under the class key must be gone after registration, since the expected rows
  // have no Stale entry: registration has to rebuild the class key rather than add to it.
  HKEY stale = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            L"Software\\Classes\\CLSID\\{FA68FE03-0CB1-4FA3-816A-04247E06862A}\\Stale", 0, nullptr,
                            0, KEY_WRITE, nullptr, &stale, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(stale);
  ASSERT_EQ(module_.Register(), S_OK);
  EXPECT_EQ(DumpOwnKeys(HKEY_LOCAL_MACHINE), ExpectedEntries(module_.path()));
}

TEST_F(DetectorComTest, RegistrationGivesTheCallerItsThreadLocaleBack) {
  // Not the system's locale (Japanese here), so a locale left behind shows.
  const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
  // Register and Unregister must each leave the thread locale as the caller set it; the saved
  // locale is restored at the end even after a failed EXPECT, since EXPECT doesn't return.
  const LCID saved = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(german));
  EXPECT_EQ(module_.Register(), S_OK);
  EXPECT_EQ(GetThreadLocale(), german);
  EXPECT_EQ(module_.Unregister(), S_OK);
  EXPECT_EQ(GetThreadLocale(), german);
  SetThreadLocale(saved);
}

TEST_F(DetectorComTest, InstallForUserWritesOnlyUnderTheCurrentUsersClasses) {
  // DllInstall with "USER" writes the whole registration under HKEY_CURRENT_USER\Software\Classes
  // and nothing for the machine; uninstalling with lowercase "user" must remove it, so the
  // argument is matched without regard to case.
  ASSERT_EQ(module_.Install(TRUE, L"USER"), S_OK);
  EXPECT_EQ(DumpOwnKeys(HKEY_CURRENT_USER), ExpectedEntries(module_.path()));
  EXPECT_TRUE(DumpOwnKeys(HKEY_LOCAL_MACHINE).empty());

  ASSERT_EQ(module_.Install(FALSE, L"user"), S_OK);
  EXPECT_TRUE(DumpOwnKeys(HKEY_CURRENT_USER).empty());
  EXPECT_TRUE(DumpOwnKeys(HKEY_LOCAL_MACHINE).empty());
}

TEST_F(DetectorComTest, InstallWithoutUserRegistersForTheMachine) {
  // An empty command line and a null one both select the machine-wide registration, giving the
  // same entries regsvr32 writes.
  ASSERT_EQ(module_.Install(TRUE, L""), S_OK);
  EXPECT_EQ(DumpOwnKeys(HKEY_LOCAL_MACHINE), ExpectedEntries(module_.path()));
  EXPECT_TRUE(DumpOwnKeys(HKEY_CURRENT_USER).empty());
  ASSERT_EQ(module_.Install(FALSE, nullptr), S_OK);
  EXPECT_TRUE(DumpOwnKeys(HKEY_LOCAL_MACHINE).empty());
}

// A null BSTR reads as empty; the length comes from SysStringLen, not from a terminating null.
std::wstring Text(BSTR text) { return text == nullptr ? std::wstring() : std::wstring(text, SysStringLen(text)); }

TEST_F(DetectorComTest, TypeLibraryReadsBackWithItsJapaneseHelpStrings) {
  // The help strings are compared as wide text, which only comes out right when the stored strings
  // are decoded with code page 932; under any other code page the test stops here.
  ASSERT_EQ(GetACP(), 932u) << "the test runs with a Japanese ANSI code page (LC_ALL=ja_JP.UTF-8)";
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library from the module's resources without registering it, so this
  // test touches no registry keys.
  ASSERT_EQ(LoadTypeLibEx(module_.path().c_str(), REGKIND_NONE, &library), S_OK);
  BSTR name = nullptr;
  BSTR help = nullptr;
  // Index -1 asks for the library's own name and help string rather than those of a type inside
  // it.
  ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), L"OrbdlCheckObjectsLib");
  EXPECT_EQ(Text(help), kLibraryHelp);
  SysFreeString(name);
  SysFreeString(help);
  TLIBATTR* libraryAttributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&libraryAttributes), S_OK);
  EXPECT_TRUE(IsEqualGUID(libraryAttributes->guid, kLibid));
  EXPECT_EQ(libraryAttributes->wMajorVerNum, 1);
  EXPECT_EQ(libraryAttributes->wMinorVerNum, 0);
  library->ReleaseTLibAttr(libraryAttributes);

  ITypeInfo* dispatch = nullptr;
  // The interface id yields the dispatch half of the dual interface, which must be a dispinterface
  // flagged both dual and non-extensible.
  ASSERT_EQ(library->GetTypeInfoOfGuid(kIid, &dispatch), S_OK);
  ASSERT_EQ(dispatch->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), L"IAxOrbdlDetector");
  EXPECT_EQ(Text(help), kInterfaceHelp);
  SysFreeString(name);
  SysFreeString(help);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(dispatch->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
  const WORD dualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE;
  EXPECT_EQ(attributes->wTypeFlags & dualFlags, dualFlags);
  dispatch->ReleaseTypeAttr(attributes);

  // Its base is IDispatch of the standard OLE library, not a copy of ours.
  HREFTYPE interfacePart = 0;
  ITypeInfo* vtable = nullptr;
  // On a dual dispinterface, implemented type -1 refers to its vtable interface, which must carry
  // the dual, non-extensible and OLE-automation flags.
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfacePart), S_OK);
  ASSERT_EQ(dispatch->GetRefTypeInfo(interfacePart, &vtable), S_OK);
  ASSERT_EQ(vtable->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
  const WORD vtableFlags = dualFlags | TYPEFLAG_FOLEAUTOMATION;
  EXPECT_EQ(attributes->wTypeFlags & vtableFlags, vtableFlags);
  vtable->ReleaseTypeAttr(attributes);
  HREFTYPE baseReference = 0;
  ITypeInfo* base = nullptr;
  // The vtable interface's first implemented type is its base, which must come from the standard
  // OLE library as reported by GetContainingTypeLib.
  ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &baseReference), S_OK);
  ASSERT_EQ(vtable->GetRefTypeInfo(baseReference, &base), S_OK);
  ITypeLib* baseLibrary = nullptr;
  UINT baseIndex = 0;
  ASSERT_EQ(base->GetContainingTypeLib(&baseLibrary, &baseIndex), S_OK);
  ASSERT_EQ(baseLibrary->GetLibAttr(&libraryAttributes), S_OK);
  EXPECT_TRUE(IsEqualGUID(libraryAttributes->guid, kStdOleLibid));
  baseLibrary->ReleaseTLibAttr(libraryAttributes);
  baseLibrary->Release();
  base->Release();
  vtable->Release();
  dispatch->Release();

  ITypeInfo* coclass = nullptr;
  // The class id names the coclass; its first implemented interface must be flagged as the default
  // one.
  ASSERT_EQ(library->GetTypeInfoOfGuid(kClsid, &coclass), S_OK);
  ASSERT_EQ(coclass->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), L"AxOrbdlDetector");
  EXPECT_EQ(Text(help), L"AxOrbdlDetector Class");
  SysFreeString(name);
  SysFreeString(help);
  INT implementationFlags = 0;
  EXPECT_EQ(coclass->GetImplTypeFlags(0, &implementationFlags), S_OK);
  EXPECT_TRUE(implementationFlags & IMPLTYPEFLAG_FDEFAULT);
  coclass->Release();
  library->Release();
}

TEST_F(DetectorComTest, EitherProgIdCreatesAControlWithNoMembersOfItsOwn) {
  // Registers first, since both ProgIDs reach the class id through the registry and
  // CoCreateInstance loads the module through InprocServer32.
  ASSERT_EQ(module_.Register(), S_OK);
  // Interfaces a browser or container asks a control for; each must be answered by the object
  // created from either ProgID.
  const IID* interfaces[] = {&IID_IDispatch,       &kIid,
                             &IID_IPersistStreamInit, &IID_IOleControl,
                             &IID_IOleObject,      &IID_IOleInPlaceActiveObject,
                             &IID_IViewObjectEx,   &IID_IOleInPlaceObjectWindowless};
  for (const wchar_t* progId : {L"OrbdlCheckObjects.AxOrbdlDetector.1", L"OrbdlCheckObjects.AxOrbdlDetector"}) {
    SCOPED_TRACE(Narrow(progId));
    CLSID clsid = {};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsid));
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              S_OK);
    for (const IID* iid : interfaces) {
      IUnknown* answer = nullptr;
      EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK);
      if (answer != nullptr) {
        answer->Release();
      }
    }

    IDispatch* dispatch = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    ITypeInfo* info = nullptr;
    // From the live object's type information, the vtable half must declare no functions and no
    // variables; members inherited from IDispatch aren't counted there, so both counts are 0
    // exactly when the interface adds nothing of its own.
    ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    HREFTYPE interfacePart = 0;
    ITypeInfo* vtable = nullptr;
    ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfacePart), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(interfacePart, &vtable), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(vtable->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->cFuncs, 0) << "methods of its own";
    EXPECT_EQ(attributes->cVars, 0) << "properties of its own";
    vtable->ReleaseTypeAttr(attributes);
    wchar_t nameText[] = L"Version";
    LPOLESTR names[] = {nameText};
    DISPID id = 0;
    // A name such as Version must be unknown to GetIDsOfNames, so the object exposes no property
    // by that name.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);

    IOleObject* ole = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    DWORD misc = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
    // The status the object reports must equal the MiscStatus\1 value registration writes for the
    // class.
    EXPECT_EQ(misc, 132497u);
    CLSID userClass = {};
    EXPECT_EQ(ole->GetUserClassID(&userClass), S_OK);
    EXPECT_TRUE(IsEqualCLSID(userClass, kClsid));

    ole->Release();
    vtable->Release();
    info->Release();
    dispatch->Release();
    // A final count of 0 shows that every QueryInterface above was balanced by a Release.
    EXPECT_EQ(object->Release(), 0u);
  }
}

// An outer object that only counts its references. (The system's IUnknown
// has a public non-virtual destructor.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CountingOuter final : public IUnknown {
 public:
  // Answers no interface, so the inner object can reach the outer only through AddRef and Release.
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Counts without ever deleting: the object lives on the test's stack, and refs starts at 1 for
  // that owner, so after each balanced pair it reads 1 again.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};
#pragma GCC diagnostic pop

TEST_F(DetectorComTest, ClassFactoryCreatesAggregatableControlsAndTheModuleUnloadsAfterTheLast) {
  void* none = nullptr;
  // Differs from the real class id only in its first field, so a factory comparing only the later
  // fields would still be caught returning a class object.
  const CLSID other = {0x12345678, 0x0CB1, 0x4FA3, {0x81, 0x6A, 0x04, 0x24, 0x7E, 0x06, 0x86, 0x2A}};
  EXPECT_EQ(module_.GetClassObject(other, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  // With no factory and no object alive, the module may be unloaded.
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(module_.GetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // An outstanding class factory keeps the module loaded.
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);

  CountingOuter outer;
  void* object = nullptr;
  // COM allows aggregation only when IUnknown is requested; asking for another interface together
  // with an outer object must fail and leave the out pointer null.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IOleObject, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  IUnknown* inner = nullptr;
  // Aggregated creation hands back the inner, non-delegating IUnknown, whose count belongs to the
  // inner object alone.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  IOleObject* ole = nullptr;
  // Interfaces got from the inner delegate AddRef and Release to the outer: refs goes from 1 to 2
  // here and back to 1 after the release below.
  ASSERT_EQ(inner->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
  EXPECT_EQ(outer.refs, 2u) << "an aggregated interface counts on the outer object";
  ole->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The server lock is taken before the factory's last reference goes, so the module stays pinned
  // by both the lock and the live inner object.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE) << "locked, and one object alive";
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE) << "one object alive";
  // Release on the inner IUnknown reports the inner object's own count; once it reaches 0 nothing
  // keeps the module loaded.
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

// A 32-bit DIB of `width` x `height` on a memory device context, filled grey.
class MemoryCanvas {
 public:
  // Negative height makes the DIB top-down, so row 0 of bits_ is the top row and At(x, y) reads
  // index y * width + x. The bitmap is selected into the memory DC so drawing on dc() lands in
  // bits_; the grey fill tells untouched pixels from the control's black and white.
  MemoryCanvas(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<DWORD*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    std::fill(bits_, bits_ + width * height, kGrey);
  }
  ~MemoryCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  HDC dc() const { return dc_; }
  // The top byte is masked off because GDI drawing into a 32-bit DIB leaves it undefined; only the
  // colour part is compared.
  DWORD At(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }
  bool Untouched() const {
    // Pending GDI operations are flushed so the bits reflect every drawing call before they are
    // read.
    GdiFlush();
    return std::all_of(bits_, bits_ + width_ * height_, [](DWORD pixel) { return (pixel & 0xFFFFFF) == kGrey; });
  }
  // As a BMP file, for the picture in the documentation.
  void Save(const char* path) const {
    // Writes the file header, the info header and the raw rows; the negative height keeps the rows
    // top-down for readers. For the 260 x 60 canvas the pixel data is 62400 bytes, the offset 14 +
    // 40 = 54 and the file size 62454.
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width_;
    header.biHeight = -height_;
    header.biPlanes = 1;
    header.biBitCount = 32;
    const DWORD bytes = static_cast<DWORD>(width_ * height_ * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + bytes;
    FILE* out = std::fopen(path, "wb");
    if (out != nullptr) {
      std::fwrite(&file, sizeof file, 1, out);
      std::fwrite(&header, sizeof header, 1, out);
      std::fwrite(bits_, bytes, 1, out);
      std::fclose(out);
    }
  }

  // Fill value distinct from both black and white, so neither frame nor interior can be taken for
  // an untouched pixel.
  static constexpr DWORD kGrey = 0x808080;

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
};

TEST_F(DetectorComTest, DrawsTheFramedCaptionInAVisibleAreaAndNothingInAnEmptyOne) {
  IUnknown* object = CreateFromFactory();
  ASSERT_NE(object, nullptr);
  IViewObjectEx* view = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&view)), S_OK);

  MemoryCanvas canvas(260, 60);
  // The bounds leave a margin on every side of the canvas, so anything drawn outside them shows as
  // non-grey pixels at the edges.
  const RECTL bounds = {10, 8, 250, 52};
  ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc(), &bounds, nullptr, nullptr, 0),
            S_OK);
  GdiFlush();
  canvas.Save("detector_com_draw.bmp");
  const DWORD black = 0x000000;
  const DWORD white = 0xFFFFFF;
  EXPECT_EQ(canvas.At(10, 8), black) << "frame, top left";
  // Right and bottom of a RECTL are exclusive, so the frame's far corner is 249, 51, one pixel in
  // from 250, 52.
  EXPECT_EQ(canvas.At(249, 51), black) << "frame, bottom right";
  EXPECT_EQ(canvas.At(130, 8), black) << "frame, top edge";
  EXPECT_EQ(canvas.At(12, 10), white) << "inside";
  EXPECT_EQ(canvas.At(5, 4), MemoryCanvas::kGrey) << "outside the bounds";
  // The caption: dark pixels inside the frame, centred on the midpoint.
  int darkPixels = 0;
  // The scan keeps two pixels inside the bounds on each side, clear of the frame; left starts at
  // the largest and right at the smallest possible value, so the first dark pixel sets both.
  int left = 250;
  int right = 0;
  for (int y = 10; y < 50; ++y) {
    for (int x = 12; x < 248; ++x) {
      if (canvas.At(x, y) != white) {
        ++darkPixels;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  EXPECT_GT(darkPixels, 50) << "the caption's text";
  // The horizontal centre of the bounds is (10 + 250) / 2 = 130; the middle of the caption's
  // leftmost and rightmost dark pixels must lie within 4 pixels of it.
  EXPECT_NEAR((left + right) / 2.0, 130.0, 4.0) << "centred";

  MemoryCanvas empty(260, 60);
  // Zero width (left equals right) must still return S_OK but leave every pixel grey.
  const RECTL nothing = {10, 8, 10, 52};
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, empty.dc(), &nothing, nullptr, nullptr, 0),
            S_OK);
  EXPECT_TRUE(empty.Untouched());
  view->Release();
  EXPECT_EQ(object->Release(), 0u);
}

// A container's site for in-place activation: hands out a parent window and
// the control's position, and records what the control told it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeSite final : public IOleClientSite, public IOleInPlaceSite {
 public:
  // The parent is handed out through GetWindow, and the control creates its in-place window
  // beneath it.
  explicit FakeSite(HWND parent) : parent_(parent) {}

  // Each interface is handed out through the base it belongs to; IOleWindow goes through
  // IOleInPlaceSite, which derives from it, and every success adds a reference.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(iid, IID_IOleInPlaceSite) || IsEqualIID(iid, IID_IOleWindow)) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Counts only; the site lives on the test's stack, and refs tells the test whether the control
  // still holds references to it.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = parent_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override {
    active = true;
    return S_OK;
  }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  // Gives the control the same rectangle the test passes to DoVerb, clipped to itself, and no
  // frame or document window.
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
    *frame = nullptr;
    *document = nullptr;
    *position = RECT{4, 6, 124, 46};
    *clip = *position;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override {
    active = false;
    return S_OK;
  }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // Starts at 1 for the owning test; the window test expects it back at 1 once the control has
  // dropped the site.
  ULONG refs = 1;
  // Set by OnInPlaceActivate and cleared by OnInPlaceDeactivate, so the test can see both
  // callbacks happened.
  bool active = false;

 private:
  HWND parent_;
};
#pragma GCC diagnostic pop

// Windows need an X display under Wine: CTest runs these under Xvfb. They
// use a desktop of their own, because the prefix's default desktop may
// belong to a Wine started without a display by a test running alongside.
class DetectorComWindowTest : public DetectorComTest {
 protected:
  void SetUp() override {
    // The process id makes the desktop name unique, so tests running at once in the same prefix
    // don't share a desktop.
    const std::wstring name = L"orbdl-detector-com-" + std::to_wstring(GetCurrentProcessId());
    desktop_ = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(desktop_, nullptr) << GetLastError();
    // Before COM: the apartment makes a window on the thread's desktop.
    ASSERT_TRUE(SetThreadDesktop(desktop_)) << GetLastError();
    DetectorComTest::SetUp();
  }
  void TearDown() override {
    // COM is uninitialised and registrations removed before the desktop is closed, since the
    // apartment's window lives on it.
    DetectorComTest::TearDown();
    if (desktop_ != nullptr) {
      CloseDesktop(desktop_);
    }
  }

  HDESK desktop_ = nullptr;
};

TEST_F(DetectorComWindowTest, InPlaceActivationMakesAVisibleClippingChildWindow) {
  // A hidden popup as the container window the site reports through GetWindow.
  HWND parent = CreateWindowExW(0, L"STATIC", L"container", WS_POPUP, 0, 0, 200, 80, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr) << GetLastError();
  FakeSite site(parent);
  IUnknown* object = CreateFromFactory();
  ASSERT_NE(object, nullptr);
  IOleObject* ole = nullptr;
  IOleInPlaceObjectWindowless* inPlace = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_IOleInPlaceObjectWindowless, reinterpret_cast<void**>(&inPlace)), S_OK);
  ASSERT_EQ(ole->SetClientSite(&site), S_OK);
  RECT position = {4, 6, 124, 46};
  // In-place activation must call OnInPlaceActivate on the site and create the control's own
  // window under parent.
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, parent, &position), S_OK);
  EXPECT_TRUE(site.active);
  HWND window = nullptr;
  ASSERT_EQ(inPlace->GetWindow(&window), S_OK);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), parent);
  // Only the high word of the style, the generic window-style bits, is compared; the low word
  // holds bits specific to the window class.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
  RECT client = {};
  GetClientRect(window, &client);
  // The client size comes from the position rectangle: 124 - 4 = 120 wide and 46 - 6 = 40 high.
  EXPECT_EQ(client.right, 120);
  EXPECT_EQ(client.bottom, 40);

  // Deactivation must destroy the control's window and report it to the site through
  // OnInPlaceDeactivate.
  EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(site.active);
  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(ole->SetClientSite(nullptr), S_OK);
  EXPECT_EQ(site.refs, 1u) << "the control keeps no reference to the site";
  inPlace->Release();
  ole->Release();
  EXPECT_EQ(object->Release(), 0u);
  DestroyWindow(parent);
}

TEST_F(DetectorComTest, ToolboxBitmapIsBitmap102OfTheModule) {
  // GetModuleHandleW finds the module module_ already holds, so no second load or reference is
  // taken.
  HMODULE module = GetModuleHandleW(module_.path().c_str());
  ASSERT_NE(module, nullptr);
  // Resource 102 is the one the ToolboxBitmap32 registry value names after the module path.
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(bitmap, nullptr) << GetLastError();
  BITMAP info = {};
  ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 16);
  EXPECT_EQ(info.bmHeight, 16);
  DeleteObject(bitmap);
}

TEST_F(DetectorComTest, VersionResourceNamesTheModule) {
  const std::wstring path = module_.path();
  DWORD ignored = 0;
  // A size of 0 means the module carries no version resource.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_NE(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  struct Row {
    const wchar_t* name;
    const wchar_t* want;
  };
  const Row rows[] = {
      {L"FileVersion", L"1,0,0,6656"},
      {L"ProductVersion", L"1,0,0,6656"},
      {L"CompanyName", L"Vora Entertainment Inc."},
      {L"FileDescription", L"Orbiton(R)Network Downloader Check Module"},
      {L"ProductName", L"Orbiton(R)Network Downloader Check Module"},
      {L"InternalName", L"OrbdlCheckObjects.dll"},
      {L"OriginalFilename", L"OrbdlCheckObjects.dll"},
  };
  for (const Row& row : rows) {
    // Every string is looked up in one fixed language and code-page block, so a resource filed
    // under another block fails the lookup.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + row.name;
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), &value, &length)) << Narrow(row.name);
    // VerQueryValueW points into info, so the buffer must outlive each comparison; the value is
    // read up to its terminating null.
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), row.want);
  }
}

}  // namespace
}  // namespace orb::test
