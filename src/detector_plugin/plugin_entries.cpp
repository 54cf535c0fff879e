// plugin_entries.cpp - nporbdl's exports and the plug-in entries the browser
// calls through the table NP_GetEntryPoints fills.
#include <cstring>
#include <new>

#include "detector_plugin/np_tables.h"
#include "detector_plugin/plugin_instance.h"
#include "detector_plugin/plugin_module.h"

namespace {

// The browser's table as copied by NP_Initialize; it stays zero-filled until then, so the
// orb::plugin wrappers find null entries and return null instead of calling through.
NPNetscapeFuncs g_browser = {};
// An owned reference taken in NP_Initialize and dropped by ReleaseServiceManager; null when the
// browser offered none or it lacked the interface.
nsIServiceManager* g_serviceManager = nullptr;

// Highest NPAPI minor version the plug-in was written against (XPConnect
// scripting needs 13 or later).
const uint16_t kPluginTableVersion = 16;

// Dereferences instance without a check, so each caller here tests instance for null first.
nsPluginInstanceBase* PluginOf(NPP instance) { return static_cast<nsPluginInstanceBase*>(instance->pdata); }

// The pointer is nulled after Release, so NP_Initialize and NP_Shutdown can both call this without
// releasing one reference twice.
void ReleaseServiceManager() {
  if (g_serviceManager != nullptr) {
    g_serviceManager->Release();
    g_serviceManager = nullptr;
  }
}

// MIME type, mode, arguments and saved data are ignored; every instance gets the same kind of
// object.
NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  if (instance == nullptr) {
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  nsPluginInstance* plugin = new (std::nothrow) nsPluginInstance(instance);
  if (plugin == nullptr) {
    return NPERR_OUT_OF_MEMORY_ERROR;
  }
  // Converted to the base before going through void*, because PluginOf casts void* straight back
  // to nsPluginInstanceBase*.
  instance->pdata = static_cast<nsPluginInstanceBase*>(plugin);
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  if (instance == nullptr) {
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  // shut is called before delete, and pdata is cleared so any later call for this instance takes
  // the no-plug-in path.
  nsPluginInstanceBase* plugin = PluginOf(instance);
  if (plugin != nullptr) {
    plugin->shut();
    delete plugin;
    instance->pdata = nullptr;
  }
  return NPERR_NO_ERROR;
}

// The object becomes initialised with the first window it is given; after
// that a window that comes or goes changes nothing.
NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  if (instance == nullptr) {
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  if (window == nullptr) {
    return NPERR_GENERIC_ERROR;
  }
  nsPluginInstanceBase* plugin = PluginOf(instance);
  if (plugin == nullptr) {
    return NPERR_GENERIC_ERROR;
  }
  // A null handle defers init: a first call with window->window null only forwards to SetWindow,
  // and init runs on the first call that carries a real handle.
  if (!plugin->isInitialized() && window->window != nullptr) {
    // A failed init frees the object and clears pdata, so later entries for this instance answer
    // with their no-plug-in defaults.
    if (!plugin->init(window)) {
      delete plugin;
      instance->pdata = nullptr;
      return NPERR_MODULE_LOAD_FAILED_ERROR;
    }
  }
  // Reached both after initialisation and for null handles; the object's SetWindow decides what
  // each window means.
  return plugin->SetWindow(window);
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) {
  if (instance == nullptr) {
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  nsPluginInstanceBase* plugin = PluginOf(instance);
  // Without an object, stream calls report a generic error rather than an invalid instance.
  return plugin == nullptr ? NPERR_GENERIC_ERROR : plugin->NewStream(type, stream, seekable, stype);
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (instance == nullptr) {
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  nsPluginInstanceBase* plugin = PluginOf(instance);
  return plugin == nullptr ? NPERR_GENERIC_ERROR : plugin->DestroyStream(stream, reason);
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
  if (instance != nullptr && PluginOf(instance) != nullptr) {
    PluginOf(instance)->StreamAsFile(stream, fname);
  }
}

// Without an object to ask, a stream is still taken whole, so the browser
// does not wait on it.
int32_t NPP_WriteReady(NPP instance, NPStream* stream) {
  if (instance == nullptr || PluginOf(instance) == nullptr) {
    return 0x0FFFFFFF;
  }
  return PluginOf(instance)->WriteReady(stream);
}

int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
  if (instance == nullptr || PluginOf(instance) == nullptr) {
    // Returning len reports every byte as consumed, matching the large ready size that
    // NPP_WriteReady gives in the same case.
    return len;
  }
  return PluginOf(instance)->Write(stream, offset, len, buffer);
}

void NPP_Print(NPP instance, NPPrint* printInfo) {
  if (instance != nullptr && PluginOf(instance) != nullptr) {
    PluginOf(instance)->Print(printInfo);
  }
}

int16_t NPP_HandleEvent(NPP instance, void* event) {
  if (instance == nullptr || PluginOf(instance) == nullptr) {
    // Zero tells the browser the event was not handled.
    return 0;
  }
  return PluginOf(instance)->HandleEvent(event);
}

void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
  if (instance != nullptr && PluginOf(instance) != nullptr) {
    PluginOf(instance)->URLNotify(url, reason, notifyData);
  }
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
  if (instance == nullptr) {
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  nsPluginInstanceBase* plugin = PluginOf(instance);
  return plugin == nullptr ? NPERR_GENERIC_ERROR : plugin->GetValue(variable, value);
}

NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value) {
  if (instance == nullptr) {
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  nsPluginInstanceBase* plugin = PluginOf(instance);
  return plugin == nullptr ? NPERR_GENERIC_ERROR : plugin->SetValue(variable, value);
}

}  // namespace

namespace orb::plugin {

// Null when NP_Initialize has not run or the browser left uagent empty.
const char* BrowserUserAgent(NPP instance) {
  return g_browser.uagent != nullptr ? g_browser.uagent(instance) : nullptr;
}

// Null before NP_Initialize or when the browser gave no memalloc; otherwise the memory comes from
// the browser's own allocator.
void* BrowserMemAlloc(uint32_t size) { return g_browser.memalloc != nullptr ? g_browser.memalloc(size) : nullptr; }

// Borrowed: no reference is added, so callers must not Release it, and it goes away at NP_Shutdown
// or at a repeated NP_Initialize.
nsIServiceManager* ServiceManager() { return g_serviceManager; }

}  // namespace orb::plugin

// Browsers give a table of their own size, often only the 14 classic entries
// (60 bytes on x86): nothing beyond those is written.
extern "C" NPError ORB_NP_EXPORT_CALL NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
  if (pluginFuncs == nullptr) {
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  // size is left as the browser set it; only the version and the function slots are written, and
  // javaClass stays untouched.
  pluginFuncs->version = kPluginTableVersion;
  pluginFuncs->newp = NPP_New;
  pluginFuncs->destroy = NPP_Destroy;
  pluginFuncs->setwindow = NPP_SetWindow;
  pluginFuncs->newstream = NPP_NewStream;
  pluginFuncs->destroystream = NPP_DestroyStream;
  pluginFuncs->asfile = NPP_StreamAsFile;
  pluginFuncs->writeready = NPP_WriteReady;
  pluginFuncs->write = NPP_Write;
  pluginFuncs->print = NPP_Print;
  pluginFuncs->event = NPP_HandleEvent;
  pluginFuncs->urlnotify = NPP_URLNotify;
  pluginFuncs->getvalue = NPP_GetValue;
  pluginFuncs->setvalue = NPP_SetValue;
  return NPERR_NO_ERROR;
}

// The service manager is optional: without it the plug-in still loads (its
// presence is the answer) and only the scriptable method gives no text.
extern "C" NPError ORB_NP_EXPORT_CALL NP_Initialize(NPNetscapeFuncs* browserFuncs) {
  if (browserFuncs == nullptr) {
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  // Only major version 0 is accepted: 0x0013 shifts to 0 and passes, while 0x0100 shifts to 1 and
  // is refused.
  if ((browserFuncs->version >> 8) != 0) {
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  // Checked before the copy: memcpy reads sizeof g_browser bytes, which equals the minimum size
  // because poppopupsenabledstate is the last member, so a shorter table would be read past its
  // end.
  if (browserFuncs->size < kMinimumBrowserTableSize) {
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  std::memcpy(&g_browser, browserFuncs, sizeof g_browser);

  // A repeated NP_Initialize drops the earlier service manager before asking again, so at most one
  // reference is ever held.
  ReleaseServiceManager();
  nsISupports* given = nullptr;
  if (g_browser.getvalue != nullptr && g_browser.getvalue(nullptr, NPNVserviceManager, &given) == NPERR_NO_ERROR &&
      given != nullptr) {
    // On failure g_serviceManager is reset to null explicitly whatever QueryInterface left there;
    // given is released either way, since its reference came from getvalue.
    if (given->QueryInterface(kIServiceManagerIID, reinterpret_cast<void**>(&g_serviceManager)) != NS_OK) {
      g_serviceManager = nullptr;
    }
    given->Release();
  }
  return NPERR_NO_ERROR;
}

extern "C" NPError ORB_NP_EXPORT_CALL NP_Shutdown() {
  // The copied browser table is kept; only the service manager reference is let go.
  ReleaseServiceManager();
  return NPERR_NO_ERROR;
}
