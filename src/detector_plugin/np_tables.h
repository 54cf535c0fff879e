// np_tables.h - the browser plug-in interface (NPAPI) as far as nporbdl uses
// it: scalar types, structures and the two function tables, declared here
// because no toolchain we build with ships them. (Not named npapi.h on
// purpose: mingw-w64 installs an unrelated npapi.h, the network-provider
// API, which a wrong include path would pick up silently.)
#ifndef ORB_DETECTOR_PLUGIN_NP_TABLES_H
#define ORB_DETECTOR_PLUGIN_NP_TABLES_H

#include <cstddef>
#include <cstdint>

#include "plugin_abi.h"

typedef int16_t NPError;
typedef int16_t NPReason;
typedef unsigned char NPBool;
typedef char* NPMIMEType;
typedef void* NPRegion;  // HRGN on Windows
typedef void* NPIdentifier;
typedef char NPUTF8;
typedef int32_t NPNVariable;  // enums of 4 bytes in the browser's headers
typedef int32_t NPPVariable;

const NPError NPERR_NO_ERROR = 0;
const NPError NPERR_GENERIC_ERROR = 1;
const NPError NPERR_INVALID_INSTANCE_ERROR = 2;
const NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
const NPError NPERR_MODULE_LOAD_FAILED_ERROR = 4;
const NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
const NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;

// No ABI mask on Windows: the plain values.
const NPPVariable NPPVpluginScriptableInstance = 10;
const NPPVariable NPPVpluginScriptableIID = 11;
const NPNVariable NPNVserviceManager = 10;

struct NPP_t {
  void* pdata;  // the plug-in's
  void* ndata;  // the browser's
};
typedef NPP_t* NPP;

struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};

struct NPByteRange {
  int32_t offset;
  uint32_t length;
  NPByteRange* next;
};

struct NPSavedData {
  int32_t len;
  void* buf;
};

struct NPRect {
  uint16_t top;
  uint16_t left;
  uint16_t bottom;
  uint16_t right;
};

// Windows form: no ws_info member.
struct NPWindow {
  void* window;  // HWND, or HDC for a windowless plug-in
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
  NPRect clipRect;
  int32_t type;  // NPWindowType
};

// Handed through by pointer only.
struct NPPrint;
struct NPObject;
struct NPClass;
struct NPVariant;
struct NPString;

// The browser's table. Every entry is a plain C function (cdecl on x86).
// Declared up to poppopupsenabledstate: the last entry of the table
// generation the plug-in requires (see kMinimumBrowserTableSize).
struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;  // (major << 8) | minor
  NPError (*geturl)(NPP, const char* url, const char* target);
  NPError (*posturl)(NPP, const char* url, const char* target, uint32_t len, const char* buf, NPBool file);
  NPError (*requestread)(NPStream*, NPByteRange* ranges);
  NPError (*newstream)(NPP, NPMIMEType type, const char* target, NPStream** out);
  int32_t (*write)(NPP, NPStream*, int32_t len, void* buf);
  NPError (*destroystream)(NPP, NPStream*, NPReason why);
  void (*status)(NPP, const char* text);
  const char* (*uagent)(NPP);
  void* (*memalloc)(uint32_t size);
  void (*memfree)(void* p);
  uint32_t (*memflush)(uint32_t size);
  void (*reloadplugins)(NPBool reloadPages);
  void* (*getJavaEnv)();
  void* (*getJavaPeer)(NPP);
  NPError (*geturlnotify)(NPP, const char* url, const char* target, void* notifyData);
  NPError (*posturlnotify)(NPP, const char* url, const char* target, uint32_t len, const char* buf,
                           NPBool file, void* notifyData);
  NPError (*getvalue)(NPP, NPNVariable, void* out);
  NPError (*setvalue)(NPP, NPPVariable, void* in);
  void (*invalidaterect)(NPP, NPRect*);
  void (*invalidateregion)(NPP, NPRegion);
  void (*forceredraw)(NPP);
  NPIdentifier (*getstringidentifier)(const NPUTF8* name);
  void (*getstringidentifiers)(const NPUTF8** names, int32_t count, NPIdentifier* out);
  NPIdentifier (*getintidentifier)(int32_t);
  bool (*identifierisstring)(NPIdentifier);
  NPUTF8* (*utf8fromidentifier)(NPIdentifier);
  int32_t (*intfromidentifier)(NPIdentifier);
  NPObject* (*createobject)(NPP, NPClass*);
  NPObject* (*retainobject)(NPObject*);
  void (*releaseobject)(NPObject*);
  bool (*invoke)(NPP, NPObject*, NPIdentifier method, const NPVariant* args, uint32_t argc, NPVariant* result);
  bool (*invokeDefault)(NPP, NPObject*, const NPVariant* args, uint32_t argc, NPVariant* result);
  bool (*evaluate)(NPP, NPObject*, NPString* script, NPVariant* result);
  bool (*getproperty)(NPP, NPObject*, NPIdentifier, NPVariant* result);
  bool (*setproperty)(NPP, NPObject*, NPIdentifier, const NPVariant* value);
  bool (*removeproperty)(NPP, NPObject*, NPIdentifier);
  bool (*hasproperty)(NPP, NPObject*, NPIdentifier);
  bool (*hasmethod)(NPP, NPObject*, NPIdentifier);
  void (*releasevariantvalue)(NPVariant*);
  void (*setexception)(NPObject*, const NPUTF8* message);
  void (*pushpopupsenabledstate)(NPP, NPBool enabled);
  void (*poppopupsenabledstate)(NPP);
};

// The smallest browser table the plug-in accepts: one that reaches
// poppopupsenabledstate. On 32-bit Windows that is 172 bytes (a table of 171
// bytes or less is refused); the same rule gives 344 bytes on 64-bit
// builds, derived from the layout rather than written as a number.
const std::size_t kMinimumBrowserTableSize =
    offsetof(NPNetscapeFuncs, poppopupsenabledstate) + sizeof(NPNetscapeFuncs::poppopupsenabledstate);

// The plug-in's table, in the 14-entry form every browser provides room for
// (60 bytes on x86); the plug-in writes nothing beyond it.
struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*newp)(NPMIMEType type, NPP, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                  NPSavedData* saved);
  NPError (*destroy)(NPP, NPSavedData** save);
  NPError (*setwindow)(NPP, NPWindow*);
  NPError (*newstream)(NPP, NPMIMEType type, NPStream*, NPBool seekable, uint16_t* stype);
  NPError (*destroystream)(NPP, NPStream*, NPReason why);
  void (*asfile)(NPP, NPStream*, const char* fname);
  int32_t (*writeready)(NPP, NPStream*);
  int32_t (*write)(NPP, NPStream*, int32_t offset, int32_t len, void* buf);
  void (*print)(NPP, NPPrint*);
  int16_t (*event)(NPP, void* event);
  void (*urlnotify)(NPP, const char* url, NPReason why, void* notifyData);
  void* javaClass;  // a data slot, left alone
  NPError (*getvalue)(NPP, NPPVariable, void* out);
  NPError (*setvalue)(NPP, NPNVariable, void* in);
};

// The plug-in's exports (the browser finds them by these plain names).
extern "C" {
NPError ORB_NP_EXPORT_CALL NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);
NPError ORB_NP_EXPORT_CALL NP_Initialize(NPNetscapeFuncs* browserFuncs);
NPError ORB_NP_EXPORT_CALL NP_Shutdown();
}

#endif
