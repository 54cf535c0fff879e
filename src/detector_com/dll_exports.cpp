// dll_exports.cpp - the five exports of OrbdlCheckObjects.dll (named in
// orbdl_check_objects.def, so the 32-bit stdcall names stay undecorated for
// regsvr32) and its entry point.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include "detector_com/ax_orbdl_detector.h"
#include "detector_com/check_objects_module.h"
#include "detector_com/class_factory.h"
#include "detector_com/detector_ids.h"

using orb::detector::COrbdlCheckObjectsModule;
using orb::detector::RegistrationScope;

extern "C" {
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
STDAPI DllCanUnloadNow();
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out);
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
STDAPI DllInstall(BOOL install, LPCWSTR commandLine);
}

// Storing the handle on attach is what lets Path and registration find the DLL's own file; DllMain
// acts only on process attach and detach, so thread notifications are switched off.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    COrbdlCheckObjectsModule::Instance().SetHandle(module);
    DisableThreadLibraryCalls(module);
  } else if (reason == DLL_PROCESS_DETACH) {
    orb::detector::CAxOrbdlDetector::UnregisterWindowClass(module);
  }
  return TRUE;
}

// S_OK only while the lock count is zero, so any class-object reference or LockServer(TRUE) not
// yet balanced keeps the DLL loaded.
STDAPI DllCanUnloadNow() { return COrbdlCheckObjectsModule::Instance().CanUnload() ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  if (!IsEqualCLSID(clsid, orb::detector::kClsidAxOrbdlDetector)) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  // QueryInterface adds the reference, which also locks the module until the caller releases it.
  return orb::detector::CAxOrbdlDetectorFactory::Instance().QueryInterface(iid, out);
}

// The plain registration exports always use the machine scope; only DllInstall can choose the
// user's.
STDAPI DllRegisterServer() { return COrbdlCheckObjectsModule::Instance().RegisterServer(RegistrationScope::kMachine); }

STDAPI DllUnregisterServer() {
  return COrbdlCheckObjectsModule::Instance().UnregisterServer(RegistrationScope::kMachine);
}

// "user" (any case) registers for the current user alone, which needs no
// administrator; a failed installation takes back what it wrote.
STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
  // The match is exact apart from case: "USER" or "user" gives kUser, while null, empty or "user "
  // with a trailing space gives kMachine.
  const RegistrationScope scope = commandLine != nullptr && lstrcmpiW(commandLine, L"user") == 0
                                      ? RegistrationScope::kUser
                                      : RegistrationScope::kMachine;
  COrbdlCheckObjectsModule& module = COrbdlCheckObjectsModule::Instance();
  // Uninstalling goes straight to UnregisterServer, with no rollback step.
  if (!install) {
    return module.UnregisterServer(scope);
  }
  const HRESULT result = module.RegisterServer(scope);
  if (FAILED(result)) {
    // The rollback's own result is dropped so the caller sees the registration error, not the
    // cleanup's.
    module.UnregisterServer(scope);
  }
  return result;
}
