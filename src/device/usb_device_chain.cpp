// usb_device_chain.cpp
#include "device/usb_device_chain.h"

namespace orb::device {

bool FindUsbDeviceAndHub(const std::vector<DeviceNode>& chain, std::size_t* device, std::size_t* hub) {
  // The disk itself never sits on a port: the search starts two above it.
  for (std::size_t i = 2; i < chain.size(); ++i) {
    if (!chain[i].isHub) continue;
    *device = i - 1;
    *hub = i;
    return true;
  }
  return false;
}

}  // namespace orb::device
