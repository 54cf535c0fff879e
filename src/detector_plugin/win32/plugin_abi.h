// plugin_abi.h (Windows) - calling conventions of the browser's plug-in interface.
#ifndef ORB_DETECTOR_PLUGIN_WIN32_PLUGIN_ABI_H
#define ORB_DETECTOR_PLUGIN_WIN32_PLUGIN_ABI_H

// The three exports are WINAPI (__stdcall on x86); the .def file keeps their
// names undecorated, which is how browsers look them up.
#define ORB_NP_EXPORT_CALL __stdcall

// XPCOM methods are __stdcall on 32-bit Windows (COM layout: `this` on the
// stack, callee pops). g++ would otherwise use __thiscall for member
// functions. x64 has a single convention.
#if defined(_WIN64)
#define ORB_NS_CALL
#else
#define ORB_NS_CALL __stdcall
#endif

#endif
