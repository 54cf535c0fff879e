// check_objects_module.h - COrbdlCheckObjectsModule: the DLL's lock count for
// unloading and its registration.
#ifndef ORB_DETECTOR_COM_CHECK_OBJECTS_MODULE_H
#define ORB_DETECTOR_COM_CHECK_OBJECTS_MODULE_H

#include <windows.h>

#include <string>

namespace orb::detector {

// Where the class registration goes: the machine's classes
// (HKEY_LOCAL_MACHINE\Software\Classes, what HKEY_CLASSES_ROOT writes to)
// or the current user's (HKEY_CURRENT_USER\Software\Classes).
enum class RegistrationScope { kMachine, kUser };

class COrbdlCheckObjectsModule {
 public:
  static COrbdlCheckObjectsModule& Instance();

  void SetHandle(HINSTANCE module) { module_ = module; }
  HINSTANCE Handle() const { return module_; }
  std::wstring Path() const;

  // Objects, class factories that are locked, and LockServer all count.
  void Lock() { InterlockedIncrement(&locks_); }
  void Unlock() { InterlockedDecrement(&locks_); }
  bool CanUnload() const { return locks_ == 0; }

  HRESULT RegisterServer(RegistrationScope scope);
  HRESULT UnregisterServer(RegistrationScope scope);

 private:
  HINSTANCE module_ = nullptr;
  volatile LONG locks_ = 0;
};

}  // namespace orb::detector

#endif
