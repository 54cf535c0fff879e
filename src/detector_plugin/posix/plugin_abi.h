// plugin_abi.h (POSIX) - the plug-in's logic built natively for its tests:
// one calling convention, nothing to declare.
#ifndef ORB_DETECTOR_PLUGIN_POSIX_PLUGIN_ABI_H
#define ORB_DETECTOR_PLUGIN_POSIX_PLUGIN_ABI_H

#define ORB_NP_EXPORT_CALL
#define ORB_NS_CALL

#endif
