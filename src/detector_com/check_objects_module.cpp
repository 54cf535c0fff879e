// check_objects_module.cpp - the module's lock count and its registry entries.
#include "detector_com/check_objects_module.h"

#include <shlwapi.h>

#include <vector>

#include "detector_com/detector_ids.h"

namespace orb::detector {

namespace {

// One value under the class registry root. A null name is the key's default
// value; a null data only makes the key.
struct RegistryValue {
  std::wstring key;
  const wchar_t* name;
  std::wstring data;
  bool hasData;
};

std::wstring Key(std::initializer_list<std::wstring> parts) {
  std::wstring key;
  for (const std::wstring& part : parts) {
    if (!key.empty()) {
      key += L'\\';
    }
    key += part;
  }
  return key;
}

// Every entry the module writes, in the order it writes them: its
// application identifier, the class and its program identifiers, the
// categories it implements, then its type library. The type library's keys
// (what RegisterTypeLib writes) come from this table too, so that a
// per-user registration stays per-user: Wine's RegisterTypeLibForUser
// registers for the whole machine, and ICatRegister writes through
// HKEY_CLASSES_ROOT, not under a root of our choosing.
std::vector<RegistryValue> Entries(const std::wstring& module) {
  const std::wstring cls = Key({L"CLSID", kClsidText});
  const std::wstring folder = module.substr(0, module.find_last_of(L'\\') + 1);
  const std::wstring lib = Key({L"TypeLib", kLibidText, L"1.0"});
  const std::wstring iface = Key({L"Interface", kIidText});
  // The type library's platform: the one this module was built for.
  const wchar_t* platform = sizeof(void*) == 8 ? L"win64" : L"win32";
  return {
      {Key({L"AppID", kAppIdText}), nullptr, L"OrbdlCheckObjects", true},
      {Key({L"AppID", L"OrbdlCheckObjects.DLL"}), L"AppID", kAppIdText, true},
      {kProgId, nullptr, kClassName, true},
      {Key({kProgId, L"CLSID"}), nullptr, kClsidText, true},
      {kVersionIndependentProgId, nullptr, kClassName, true},
      {Key({kVersionIndependentProgId, L"CLSID"}), nullptr, kClsidText, true},
      {Key({kVersionIndependentProgId, L"CurVer"}), nullptr, kProgId, true},
      {cls, nullptr, kClassName, true},
      {cls, L"AppID", kAppIdText, true},
      {Key({cls, L"ProgID"}), nullptr, kProgId, true},
      {Key({cls, L"VersionIndependentProgID"}), nullptr, kVersionIndependentProgId, true},
      {Key({cls, L"Programmable"}), nullptr, L"", false},
      {Key({cls, L"InprocServer32"}), nullptr, module, true},
      {Key({cls, L"InprocServer32"}), L"ThreadingModel", L"Apartment", true},
      {Key({cls, L"Control"}), nullptr, L"", false},
      {Key({cls, L"ToolboxBitmap32"}), nullptr, module + L", " + std::to_wstring(kToolboxBitmapId), true},
      {Key({cls, L"MiscStatus"}), nullptr, L"0", true},
      {Key({cls, L"MiscStatus", L"1"}), nullptr, std::to_wstring(kOleMisc), true},
      {Key({cls, L"TypeLib"}), nullptr, kLibidText, true},
      {Key({cls, L"Version"}), nullptr, L"1.0", true},
      {Key({cls, L"Implemented Categories", kCatidSafeForScripting}), nullptr, L"", false},
      {Key({cls, L"Implemented Categories", kCatidSafeForInitializing}), nullptr, L"", false},
      {lib, nullptr, kLibraryHelpString, true},
      {Key({lib, L"0", platform}), nullptr, module, true},
      {Key({lib, L"FLAGS"}), nullptr, L"0", true},
      {Key({lib, L"HELPDIR"}), nullptr, folder, true},
      {iface, nullptr, L"IAxOrbdlDetector", true},
      {Key({iface, L"ProxyStubClsid"}), nullptr, kPsOaInterfaceText, true},
      {Key({iface, L"ProxyStubClsid32"}), nullptr, kPsOaInterfaceText, true},
      {Key({iface, L"TypeLib"}), nullptr, kLibidText, true},
      {Key({iface, L"TypeLib"}), L"Version", L"1.0", true},
  };
}

// Removed in reverse order of writing: type library, class (with its
// categories) and program identifiers, then the application identifier.
// The shared roots AppID and CLSID stay.
std::vector<std::wstring> OwnKeys() {
  return {Key({L"Interface", kIidText}),
          Key({L"TypeLib", kLibidText}),
          Key({L"CLSID", kClsidText}),
          kVersionIndependentProgId,
          kProgId,
          Key({L"AppID", L"OrbdlCheckObjects.DLL"}),
          Key({L"AppID", kAppIdText})};
}

class ClassesRoot {
 public:
  explicit ClassesRoot(RegistrationScope scope) {
    const HKEY hive = scope == RegistrationScope::kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    status_ = RegCreateKeyExW(hive, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~ClassesRoot() {
    if (key_ != nullptr) {
      RegCloseKey(key_);
    }
  }
  ClassesRoot(const ClassesRoot&) = delete;
  ClassesRoot& operator=(const ClassesRoot&) = delete;

  LONG status() const { return status_; }
  HKEY key() const { return key_; }

 private:
  HKEY key_ = nullptr;
  LONG status_;
};

LONG Write(HKEY root, const RegistryValue& value) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, value.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  if (value.hasData) {
    const DWORD bytes = static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data.c_str()), bytes);
  }
  RegCloseKey(key);
  return status;
}

HRESULT RemoveAll(HKEY root) {
  for (const std::wstring& key : OwnKeys()) {
    const DWORD status = SHDeleteKeyW(root, key.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      return HRESULT_FROM_WIN32(status);
    }
  }
  return S_OK;
}

// Registration runs in the system's default locale, whatever the thread of
// the caller (regsvr32, an installer) was set to.
class SystemThreadLocale {
 public:
  SystemThreadLocale() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemThreadLocale() { SetThreadLocale(saved_); }
  SystemThreadLocale(const SystemThreadLocale&) = delete;
  SystemThreadLocale& operator=(const SystemThreadLocale&) = delete;

 private:
  LCID saved_;
};

}  // namespace

COrbdlCheckObjectsModule& COrbdlCheckObjectsModule::Instance() {
  static COrbdlCheckObjectsModule module;
  return module;
}

std::wstring COrbdlCheckObjectsModule::Path() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module_, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) {
      return std::wstring();
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

HRESULT COrbdlCheckObjectsModule::RegisterServer(RegistrationScope scope) {
  SystemThreadLocale locale;
  const std::wstring module = Path();
  if (module.empty()) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  ClassesRoot root(scope);
  if (root.status() != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(root.status());
  }
  // The class key is replaced whole, so nothing of an earlier registration
  // lingers beneath it.
  const DWORD cleared = SHDeleteKeyW(root.key(), Key({L"CLSID", kClsidText}).c_str());
  if (cleared != ERROR_SUCCESS && cleared != ERROR_FILE_NOT_FOUND) {
    return HRESULT_FROM_WIN32(cleared);
  }
  for (const RegistryValue& value : Entries(module)) {
    const LONG status = Write(root.key(), value);
    if (status != ERROR_SUCCESS) {
      return HRESULT_FROM_WIN32(status);
    }
  }
  return S_OK;
}

HRESULT COrbdlCheckObjectsModule::UnregisterServer(RegistrationScope scope) {
  SystemThreadLocale locale;
  ClassesRoot root(scope);
  if (root.status() != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(root.status());
  }
  return RemoveAll(root.key());
}

}  // namespace orb::detector
