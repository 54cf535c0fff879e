// class_factory.cpp - CAxOrbdlDetectorFactory.
#include "detector_com/class_factory.h"

#include "detector_com/ax_orbdl_detector.h"
#include "detector_com/check_objects_module.h"

namespace orb::detector {

// A function-local static, built on the first call and never deleted, so the reference methods
// below only move the module's lock count and never free anything.
CAxOrbdlDetectorFactory& CAxOrbdlDetectorFactory::Instance() {
  static CAxOrbdlDetectorFactory factory;
  return factory;
}

HRESULT CAxOrbdlDetectorFactory::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  // Only IUnknown and IClassFactory are answered, and both resolve to the same pointer because the
  // class has a single base.
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  *out = static_cast<IClassFactory*>(this);
  return S_OK;
}

// References to the class object count as locks on the module.
ULONG CAxOrbdlDetectorFactory::AddRef() {
  COrbdlCheckObjectsModule::Instance().Lock();
  // The count returned is a fixed value; no real reference count is kept, only the module's lock
  // count moves.
  return 2;
}

ULONG CAxOrbdlDetectorFactory::Release() {
  COrbdlCheckObjectsModule::Instance().Unlock();
  return 1;
}

HRESULT CAxOrbdlDetectorFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  // Aggregation and the interface choice are left entirely to CAxOrbdlDetector::Create.
  return CAxOrbdlDetector::Create(outer, iid, out);
}

HRESULT CAxOrbdlDetectorFactory::LockServer(BOOL lock) {
  if (lock) {
    COrbdlCheckObjectsModule::Instance().Lock();
  } else {
    COrbdlCheckObjectsModule::Instance().Unlock();
  }
  return S_OK;
}

}  // namespace orb::detector
