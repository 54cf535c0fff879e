// plugin_instance.h - one embedded object of the plug-in's MIME type.
#ifndef ORB_DETECTOR_PLUGIN_PLUGIN_INSTANCE_H
#define ORB_DETECTOR_PLUGIN_PLUGIN_INSTANCE_H

#include <cstdint>

#include "detector_plugin/np_tables.h"

// Declared only, because the instance just holds a pointer to its peer.
class nsScriptablePeer;

// What the plug-in entries forward to, in a fixed slot order.
class nsPluginInstanceBase {
 public:
  virtual NPBool init(NPWindow* window) = 0;
  virtual void shut() = 0;
  virtual NPBool isInitialized() = 0;
  virtual NPError SetWindow(NPWindow* window) = 0;
  virtual NPError NewStream(NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) = 0;
  virtual NPError DestroyStream(NPStream* stream, NPReason reason) = 0;
  virtual void StreamAsFile(NPStream* stream, const char* fname) = 0;
  virtual int32_t WriteReady(NPStream* stream) = 0;
  virtual int32_t Write(NPStream* stream, int32_t offset, int32_t len, void* buffer) = 0;
  virtual void Print(NPPrint* printInfo) = 0;
  virtual int16_t HandleEvent(void* event) = 0;
  virtual void URLNotify(const char* url, NPReason reason, void* notifyData) = 0;
  virtual NPError GetValue(NPPVariable variable, void* value) = 0;
  virtual NPError SetValue(NPNVariable variable, void* value) = 0;
  // Virtual, so deleting through this base runs nsPluginInstance's destructor, which detaches and
  // releases the peer.
  virtual ~nsPluginInstanceBase() = default;
};

// Draws nothing and takes no stream: its presence is the answer. Hands the
// browser its scriptable peer.
class nsPluginInstance final : public nsPluginInstanceBase {
 public:
  explicit nsPluginInstance(NPP instance);
  // Clears the peer's back pointer and drops the instance's one reference. A peer the page still
  // holds then lives on without an instance.
  ~nsPluginInstance() override;
  // Not copyable: two copies would share peer_, and each destructor would release it.
  nsPluginInstance(const nsPluginInstance&) = delete;
  nsPluginInstance& operator=(const nsPluginInstance&) = delete;

  // Fails on a null window. Otherwise it sets initialised_, and only shut clears it.
  NPBool init(NPWindow* window) override;
  void shut() override;
  NPBool isInitialized() override;
  NPError SetWindow(NPWindow* window) override;
  NPError NewStream(NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) override;
  NPError DestroyStream(NPStream* stream, NPReason reason) override;
  void StreamAsFile(NPStream* stream, const char* fname) override;
  // WriteReady offers 0x0FFFFFFF bytes and Write reports every byte as consumed, so stream data is
  // accepted and discarded.
  int32_t WriteReady(NPStream* stream) override;
  int32_t Write(NPStream* stream, int32_t offset, int32_t len, void* buffer) override;
  void Print(NPPrint* printInfo) override;
  int16_t HandleEvent(void* event) override;
  void URLNotify(const char* url, NPReason reason, void* notifyData) override;
  // Only the scriptable-instance and scriptable-IID variables write to value. Every other variable
  // returns NPERR_NO_ERROR and leaves value untouched.
  NPError GetValue(NPPVariable variable, void* value) override;
  NPError SetValue(NPNVariable variable, void* value) override;

  // The handle given at construction. The peer passes it to the browser when asked for the user
  // agent.
  NPP instance() const { return instance_; }

 private:
  // On the first call, creates the peer with nothrow new and keeps one reference. Every call then
  // adds one for the caller, so after the first call the count is 2.
  NPError GetScriptablePeer(void* value);
  // Static because it reads no instance state. Each call returns a new browser-allocated nsID.
  static NPError GetScriptableIID(void* value);

  NPP instance_;
  bool initialised_ = false;
  nsScriptablePeer* peer_ = nullptr;  // one reference, created on first request
};

#endif
