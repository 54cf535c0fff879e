// class_factory.h - the class object of AxOrbdlDetector.
#ifndef ORB_DETECTOR_COM_CLASS_FACTORY_H
#define ORB_DETECTOR_COM_CLASS_FACTORY_H

#include <windows.h>
#include <unknwn.h>

namespace orb::detector {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// One per module, never deleted: a reference to it keeps the module loaded.
class CAxOrbdlDetectorFactory final : public IClassFactory {
 public:
  static CAxOrbdlDetectorFactory& Instance();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;
};

#pragma GCC diagnostic pop

}  // namespace orb::detector

#endif
