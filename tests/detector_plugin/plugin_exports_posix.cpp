// plugin_exports_posix.cpp - natively the plug-in's logic is linked into the test.
#include "detector_plugin/plugin_exports.h"

namespace orb::test {

PluginExports LoadPluginExports() { return PluginExports{NP_GetEntryPoints, NP_Initialize, NP_Shutdown}; }

}  // namespace orb::test
