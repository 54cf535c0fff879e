// usb_device_chain.h - which node above a disk is its USB device: the one
// that sits on a hub port, whose descriptor the hub can read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orb::device {

// One node of the device tree, as the walk up from a disk sees it.
struct DeviceNode {
  std::wstring deviceId;
  bool isHub = false;  // the node offers the USB hub interface
};

// `chain` starts at the disk; each entry is the parent of the one before.
// The USB device is the node just below the nearest hub above the disk:
// for a plain device the disk's parent, for a composite device the
// composite node above the mass-storage interface. False when no hub is
// above the disk's parent.
bool FindUsbDeviceAndHub(const std::vector<DeviceNode>& chain, std::size_t* device, std::size_t* hub);

}  // namespace orb::device
