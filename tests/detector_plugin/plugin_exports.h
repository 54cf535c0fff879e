// plugin_exports.h - the plug-in's three exports as a browser reaches them:
// linked in natively, taken from nporbdl.dll with GetProcAddress on Windows.
#ifndef ORB_TESTS_DETECTOR_PLUGIN_PLUGIN_EXPORTS_H
#define ORB_TESTS_DETECTOR_PLUGIN_PLUGIN_EXPORTS_H

#include "detector_plugin/np_tables.h"

namespace orb::test {

struct PluginExports {
  NPError(ORB_NP_EXPORT_CALL* getEntryPoints)(NPPluginFuncs*);
  NPError(ORB_NP_EXPORT_CALL* initialize)(NPNetscapeFuncs*);
  NPError(ORB_NP_EXPORT_CALL* shutdown)();
};

// Null entries when the module or an export is missing.
PluginExports LoadPluginExports();

}  // namespace orb::test

#endif
