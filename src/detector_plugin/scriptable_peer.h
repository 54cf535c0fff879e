// scriptable_peer.h - what page script reaches through the browser's XPCOM
// bridge: nsIOrbdlDetectorPlugin, and nsIClassInfo so that the bridge treats
// it as a plug-in DOM object.
#ifndef ORB_DETECTOR_PLUGIN_SCRIPTABLE_PEER_H
#define ORB_DETECTOR_PLUGIN_SCRIPTABLE_PEER_H

#include <cstdint>

#include "detector_plugin/xpcom_interfaces.h"

class nsPluginInstance;

// nsIClassInfo with the answers of a plug-in object: everything but the
// language and the flags is not implemented. nsISupports comes from the class
// that mixes it in.
class nsClassInfoMixin : public nsIClassInfo {
 public:
  nsresult ORB_NS_CALL GetInterfaces(uint32_t* count, nsID*** array) override;
  nsresult ORB_NS_CALL GetHelperForLanguage(uint32_t language, nsISupports** helper) override;
  nsresult ORB_NS_CALL GetContractID(char** contractID) override;
  nsresult ORB_NS_CALL GetClassDescription(char** description) override;
  nsresult ORB_NS_CALL GetClassID(nsID** classID) override;
  nsresult ORB_NS_CALL GetImplementationLanguage(uint32_t* language) override;
  nsresult ORB_NS_CALL GetFlags(uint32_t* flags) override;
  nsresult ORB_NS_CALL GetClassIDNoAlloc(nsID* classID) override;

 protected:
  ~nsClassInfoMixin() = default;
};

// Reference counted with a plain counter: the browser calls on its main
// thread only. Outlives its instance when the page still holds it; the
// instance clears the back pointer when it goes.
class nsScriptablePeer final : public nsIOrbdlDetectorPlugin, public nsClassInfoMixin {
 public:
  explicit nsScriptablePeer(nsPluginInstance* plugin) : plugin_(plugin) {}
  nsScriptablePeer(const nsScriptablePeer&) = delete;
  nsScriptablePeer& operator=(const nsScriptablePeer&) = delete;

  nsresult ORB_NS_CALL QueryInterface(const nsID& iid, void** out) override;
  nsrefcnt ORB_NS_CALL AddRef() override;
  nsrefcnt ORB_NS_CALL Release() override;
  nsresult ORB_NS_CALL GetBrowserUserAgent(char** text) override;

  void SetInstance(nsPluginInstance* plugin) { plugin_ = plugin; }

 private:
  ~nsScriptablePeer() = default;

  nsrefcnt refs_ = 0;
  nsPluginInstance* plugin_;  // not owned
};

#endif
