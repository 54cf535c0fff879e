// scriptable_peer.cpp - nsScriptablePeer and its class information.
#include "detector_plugin/scriptable_peer.h"

#include <cstring>

#include "detector_plugin/plugin_instance.h"
#include "detector_plugin/plugin_module.h"

nsresult nsClassInfoMixin::GetInterfaces(uint32_t*, nsID***) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult nsClassInfoMixin::GetHelperForLanguage(uint32_t, nsISupports**) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult nsClassInfoMixin::GetContractID(char**) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult nsClassInfoMixin::GetClassDescription(char**) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult nsClassInfoMixin::GetClassID(nsID**) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult nsClassInfoMixin::GetImplementationLanguage(uint32_t* language) {
  *language = kProgrammingLanguageCPlusPlus;
  return NS_OK;
}

// A plug-in object that is also a DOM object: the bridge then lets page
// script reach it.
nsresult nsClassInfoMixin::GetFlags(uint32_t* flags) {
  *flags = kClassInfoPluginObject | kClassInfoDomObject;
  return NS_OK;
}

nsresult nsClassInfoMixin::GetClassIDNoAlloc(nsID*) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult nsScriptablePeer::QueryInterface(const nsID& iid, void** out) {
  if (out == nullptr) {
    return NS_ERROR_NULL_POINTER;
  }
  if (SameID(iid, kIOrbdlDetectorPluginIID) || SameID(iid, kISupportsIID)) {
    *out = static_cast<nsIOrbdlDetectorPlugin*>(this);
  } else if (SameID(iid, kIClassInfoIID)) {
    *out = static_cast<nsIClassInfo*>(this);
  } else {
    *out = nullptr;
    return NS_NOINTERFACE;
  }
  AddRef();
  return NS_OK;
}

nsrefcnt nsScriptablePeer::AddRef() { return ++refs_; }

nsrefcnt nsScriptablePeer::Release() {
  const nsrefcnt left = --refs_;
  if (left == 0) {
    delete this;
  }
  return left;
}

// The text comes from the memory service because the scripting bridge frees
// it with that service. Without an instance, or without the service, the
// result stays as the caller left it.
nsresult nsScriptablePeer::GetBrowserUserAgent(char** text) {
  if (text == nullptr) {
    return NS_ERROR_NULL_POINTER;
  }
  if (plugin_ == nullptr) {
    return NS_OK;
  }
  const char* agent = orb::plugin::BrowserUserAgent(plugin_->instance());
  nsIMemory* memory = nullptr;
  nsIServiceManager* services = orb::plugin::ServiceManager();
  if (services != nullptr &&
      services->GetServiceByContractID(kMemoryServiceContractID, kIMemoryIID, reinterpret_cast<void**>(&memory)) !=
          NS_OK) {
    memory = nullptr;
  }
  if (memory != nullptr && agent != nullptr) {
    const std::size_t length = std::strlen(agent);
    void* copy = memory->Alloc(length + 1);
    if (copy != nullptr) {
      std::memcpy(copy, agent, length + 1);
      *text = static_cast<char*>(copy);
    }
  }
  if (memory != nullptr) {
    memory->Release();
  }
  return NS_OK;
}
