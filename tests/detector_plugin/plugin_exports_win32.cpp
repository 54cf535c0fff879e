// plugin_exports_win32.cpp - the real nporbdl.dll beside the test program,
// its exports looked up by their plain names as browsers do.
#include "detector_plugin/plugin_exports.h"

#include <windows.h>

namespace orb::test {

namespace {

template <typename T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

PluginExports LoadPluginExports() {
  static HMODULE module = LoadLibraryW(L"nporbdl.dll");
  if (module == nullptr) {
    return PluginExports{};
  }
  return PluginExports{Export<decltype(PluginExports::getEntryPoints)>(module, "NP_GetEntryPoints"),
                       Export<decltype(PluginExports::initialize)>(module, "NP_Initialize"),
                       Export<decltype(PluginExports::shutdown)>(module, "NP_Shutdown")};
}

}  // namespace orb::test
