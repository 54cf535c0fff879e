// plugin_module.h - module-wide state of nporbdl: the browser's function table
// copied at NP_Initialize and the browser's XPCOM service manager.
#ifndef ORB_DETECTOR_PLUGIN_PLUGIN_MODULE_H
#define ORB_DETECTOR_PLUGIN_PLUGIN_MODULE_H

#include <cstdint>

#include "detector_plugin/np_tables.h"
#include "detector_plugin/xpcom_interfaces.h"

namespace orb::plugin {

// Calls into the browser's table; each answers as a browser without the
// entry would when NP_Initialize has not filled it.
const char* BrowserUserAgent(NPP instance);
void* BrowserMemAlloc(uint32_t size);

// The kept service manager (one reference owned by the module), or null.
nsIServiceManager* ServiceManager();

}  // namespace orb::plugin

#endif
