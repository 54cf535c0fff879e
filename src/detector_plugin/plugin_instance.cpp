// plugin_instance.cpp - nsPluginInstance: one embedded object.
#include "detector_plugin/plugin_instance.h"

#include <cstring>
#include <new>

#include "detector_plugin/plugin_module.h"
#include "detector_plugin/scriptable_peer.h"

nsPluginInstance::nsPluginInstance(NPP instance) : instance_(instance) {}

nsPluginInstance::~nsPluginInstance() {
  // A page may still hold the peer: it stays valid and answers without us.
  if (peer_ != nullptr) {
    peer_->SetInstance(nullptr);
    peer_->Release();
    peer_ = nullptr;
  }
}

NPBool nsPluginInstance::init(NPWindow* window) {
  if (window == nullptr) {
    return false;
  }
  initialised_ = true;
  return true;
}

void nsPluginInstance::shut() { initialised_ = false; }

NPBool nsPluginInstance::isInitialized() { return initialised_; }

NPError nsPluginInstance::SetWindow(NPWindow*) { return NPERR_NO_ERROR; }

NPError nsPluginInstance::NewStream(NPMIMEType, NPStream*, NPBool, uint16_t*) { return NPERR_NO_ERROR; }

NPError nsPluginInstance::DestroyStream(NPStream*, NPReason) { return NPERR_NO_ERROR; }

void nsPluginInstance::StreamAsFile(NPStream*, const char*) {}

// Any stream is taken whole and dropped, so the browser never stalls on it.
int32_t nsPluginInstance::WriteReady(NPStream*) { return 0x0FFFFFFF; }

int32_t nsPluginInstance::Write(NPStream*, int32_t, int32_t len, void*) { return len; }

void nsPluginInstance::Print(NPPrint*) {}

int16_t nsPluginInstance::HandleEvent(void*) { return 0; }

void nsPluginInstance::URLNotify(const char*, NPReason, void*) {}

NPError nsPluginInstance::GetValue(NPPVariable variable, void* value) {
  if (variable == NPPVpluginScriptableInstance) {
    return GetScriptablePeer(value);
  }
  if (variable == NPPVpluginScriptableIID) {
    return GetScriptableIID(value);
  }
  return NPERR_NO_ERROR;
}

NPError nsPluginInstance::SetValue(NPNVariable, void*) { return NPERR_NO_ERROR; }

// The browser takes one reference of its own; the instance keeps its one.
NPError nsPluginInstance::GetScriptablePeer(void* value) {
  if (peer_ == nullptr) {
    peer_ = new (std::nothrow) nsScriptablePeer(this);
    if (peer_ == nullptr) {
      return NPERR_OUT_OF_MEMORY_ERROR;
    }
    peer_->AddRef();
  }
  nsIOrbdlDetectorPlugin* primary = peer_;
  primary->AddRef();
  *static_cast<nsISupports**>(value) = primary;
  return NPERR_NO_ERROR;
}

// A fresh copy each time, from the browser's allocator: the browser frees it.
NPError nsPluginInstance::GetScriptableIID(void* value) {
  void* copy = orb::plugin::BrowserMemAlloc(sizeof(nsID));
  if (copy == nullptr) {
    return NPERR_OUT_OF_MEMORY_ERROR;
  }
  std::memcpy(copy, &kIOrbdlDetectorPluginIID, sizeof(nsID));
  *static_cast<nsID**>(value) = static_cast<nsID*>(copy);
  return NPERR_NO_ERROR;
}
