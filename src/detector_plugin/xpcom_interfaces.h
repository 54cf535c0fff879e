// xpcom_interfaces.h - the browser's XPCOM interfaces that the plug-in's
// scripting bridge meets, in the browser's binary layout: the first word
// points to the method table, methods in declaration order, ORB_NS_CALL
// (__stdcall on 32-bit Windows). No virtual destructors or overloads: g++
// would add vtable slots the browser does not know.
#ifndef ORB_DETECTOR_PLUGIN_XPCOM_INTERFACES_H
#define ORB_DETECTOR_PLUGIN_XPCOM_INTERFACES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugin_abi.h"

typedef uint32_t nsresult;
typedef uint32_t nsrefcnt;
typedef int32_t PRBool;  // 4 bytes in XPCOM 1.x

// Same memory layout as a Windows GUID.
struct nsID {
  uint32_t m0;
  uint16_t m1;
  uint16_t m2;
  uint8_t m3[8];
};

inline bool SameID(const nsID& a, const nsID& b) { return std::memcmp(&a, &b, sizeof(nsID)) == 0; }

const nsresult NS_OK = 0;
const nsresult NS_ERROR_NOT_IMPLEMENTED = 0x80004001u;
const nsresult NS_NOINTERFACE = 0x80004002u;
const nsresult NS_ERROR_NULL_POINTER = 0x80004003u;
const nsresult NS_ERROR_FAILURE = 0x80004005u;

const nsID kISupportsIID = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const nsID kIClassInfoIID = {0x986C11D0, 0xF340, 0x11D4, {0x90, 0x75, 0x00, 0x10, 0xA4, 0xE7, 0x3D, 0x9A}};
const nsID kIServiceManagerIID = {0x8BB35ED9, 0xE332, 0x462D, {0x91, 0x55, 0x4A, 0x00, 0x2A, 0xB5, 0xC9, 0x58}};
const nsID kIMemoryIID = {0x59E7E77A, 0x38E4, 0x11D4, {0x8C, 0xF5, 0x00, 0x60, 0xB0, 0xFC, 0x14, 0xA3}};
const nsID kIOrbdlDetectorPluginIID = {0x0F57439A, 0x7763, 0x4A46,
                                       {0xA7, 0x2E, 0x85, 0x0D, 0xA1, 0x35, 0x8B, 0x0D}};

// The browser platform's memory service.
const char kMemoryServiceContractID[] = "@mozilla.org/xpcom/memory-service;1";

// nsIClassInfo flags and language.
const uint32_t kClassInfoDomObject = 8;
const uint32_t kClassInfoPluginObject = 16;
const uint32_t kProgrammingLanguageCPlusPlus = 1;

struct nsISupports {
  virtual nsresult ORB_NS_CALL QueryInterface(const nsID& iid, void** out) = 0;
  virtual nsrefcnt ORB_NS_CALL AddRef() = 0;
  virtual nsrefcnt ORB_NS_CALL Release() = 0;

 protected:
  ~nsISupports() = default;
};

struct nsIClassInfo : nsISupports {
  virtual nsresult ORB_NS_CALL GetInterfaces(uint32_t* count, nsID*** array) = 0;
  virtual nsresult ORB_NS_CALL GetHelperForLanguage(uint32_t language, nsISupports** helper) = 0;
  virtual nsresult ORB_NS_CALL GetContractID(char** contractID) = 0;
  virtual nsresult ORB_NS_CALL GetClassDescription(char** description) = 0;
  virtual nsresult ORB_NS_CALL GetClassID(nsID** classID) = 0;
  virtual nsresult ORB_NS_CALL GetImplementationLanguage(uint32_t* language) = 0;
  virtual nsresult ORB_NS_CALL GetFlags(uint32_t* flags) = 0;
  virtual nsresult ORB_NS_CALL GetClassIDNoAlloc(nsID* classID) = 0;

 protected:
  ~nsIClassInfo() = default;
};

struct nsIServiceManager : nsISupports {
  virtual nsresult ORB_NS_CALL GetService(const nsID& cid, const nsID& iid, void** result) = 0;
  virtual nsresult ORB_NS_CALL GetServiceByContractID(const char* contractID, const nsID& iid, void** result) = 0;
  virtual nsresult ORB_NS_CALL IsServiceInstantiated(const nsID& cid, const nsID& iid, PRBool* result) = 0;
  virtual nsresult ORB_NS_CALL IsServiceInstantiatedByContractID(const char* contractID, const nsID& iid,
                                                                 PRBool* result) = 0;

 protected:
  ~nsIServiceManager() = default;
};

struct nsIMemory : nsISupports {
  virtual void* ORB_NS_CALL Alloc(std::size_t size) = 0;
  virtual void* ORB_NS_CALL Realloc(void* ptr, std::size_t newSize) = 0;
  virtual void ORB_NS_CALL Free(void* ptr) = 0;
  virtual nsresult ORB_NS_CALL HeapMinimize(PRBool immediate) = 0;
  virtual nsresult ORB_NS_CALL IsLowMemory(PRBool* result) = 0;

 protected:
  ~nsIMemory() = default;
};

// The plug-in's scriptable interface: one method, which hands the page the
// browser's own user-agent text (allocated with the memory service; the
// scripting bridge frees it).
struct nsIOrbdlDetectorPlugin : nsISupports {
  virtual nsresult ORB_NS_CALL GetBrowserUserAgent(char** text) = 0;

 protected:
  ~nsIOrbdlDetectorPlugin() = default;
};

#endif
