// The system's portable devices: none yet.
#include "device/mtp_device.h"

namespace orb::device {

namespace {

class NoPortableDevices : public IMtpBackend {
 public:
  HRESULT ListDevices(std::vector<std::wstring>*) override { return S_OK; }
  HRESULT Open(const std::wstring&, MtpAccess, std::unique_ptr<IMtpDevice>*) override { return E_NOTIMPL; }
};

}  // namespace

IMtpBackend& SystemMtpBackend() {
  static NoPortableDevices backend;
  return backend;
}

}  // namespace orb::device
