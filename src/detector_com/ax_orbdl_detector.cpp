// ax_orbdl_detector.cpp - the detector control: COM identity, the type
// information behind IDispatch, in-place window and drawing.
#include "detector_com/ax_orbdl_detector.h"

#include <cwchar>
#include <new>

#include "detector_com/check_objects_module.h"
#include "detector_com/detector_ids.h"

namespace orb::detector {

namespace {

// RegisterWindowClass and UnregisterWindowClass must use this same name, or the class would stay
// registered after unload.
const wchar_t kWindowClass[] = L"OrbdlAxOrbdlDetectorWindow";
// Drawn both by the window's WM_PAINT and by Draw, through DrawDetectorCaption.
const wchar_t kCaption[] = L"ATL 8.0 : AxOrbdlDetector";
// Child window: visible, clip-siblings, clip-children (0x56000000).
const DWORD kWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// Two centimetres square, in HIMETRIC, until the container sets an extent.
const LONG kDefaultExtent = 2000;

// Releases an interface pointer and nulls it, so a second call on the same member does nothing.
template <typename T>
void ReleaseAndClear(T*& pointer) {
  if (pointer != nullptr) {
    pointer->Release();
    pointer = nullptr;
  }
}

// Paints only; every other message, sizing and destruction included, goes to the default
// procedure. The caption fills the whole client area: a client area of 0,0..200,100 gets a frame
// on that rectangle and text centred at 100,50.
LRESULT CALLBACK DetectorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    DrawDetectorCaption(dc, RECTL{client.left, client.top, client.right, client.bottom});
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// GetClassInfoExW succeeding means the class is already registered for this module, so each
// activation after the first reuses it.
bool RegisterWindowClass(HINSTANCE module) {
  WNDCLASSEXW windowClass = {};
  if (GetClassInfoExW(module, kWindowClass, &windowClass)) {
    return true;
  }
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DetectorWindowProc;
  windowClass.hInstance = module;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // White background, which the default procedure erases before WM_PAINT draws the frame and
  // caption.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassExW(&windowClass) != 0;
}

}  // namespace

// The frame along the bounds and the caption centred on their midpoint, with
// the device context's own pen, brush and font; clipped to the bounds.
void DrawDetectorCaption(HDC dc, const RECTL& bounds) {
  // An empty or inverted rectangle draws nothing: left 10 and right 10 means zero width.
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) {
    return;
  }
  // SaveDC and RestoreDC bracket the clip and text-alignment changes, so the caller's device
  // context comes back as it was.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  // Bounds 0,0..200,100 put the caption at 100,50; with TA_BASELINE the text's baseline, not its
  // top, sits on row 50.
  TextOutW(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, kCaption,
           static_cast<int>(std::wcslen(kCaption)));
  RestoreDC(dc, saved);
}

// The new object starts with a count of one. InnerQueryInterface adds the caller's reference, then
// the Release drops the creation one, so a failed query deletes the object and returns with *out
// null.
HRESULT CAxOrbdlDetector::Create(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  // An aggregating object must ask for the inner identity.
  if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) {
    return CLASS_E_NOAGGREGATION;
  }
  CAxOrbdlDetector* object = new (std::nothrow) CAxOrbdlDetector(outer);
  if (object == nullptr) {
    return E_OUTOFMEMORY;
  }
  const HRESULT result = object->InnerQueryInterface(iid, out);
  object->inner_.Release();
  return result;
}

// outer_ points at inner_ when not aggregated, so the public IUnknown methods always have
// somewhere to delegate. Each object holds one module lock, which the destructor gives back.
CAxOrbdlDetector::CAxOrbdlDetector(IUnknown* outer)
    : inner_(this), outer_(outer != nullptr ? outer : &inner_), extent_{kDefaultExtent, kDefaultExtent} {
  COrbdlCheckObjectsModule::Instance().Lock();
}

// Deactivation comes first because it still calls the in-place site; only then are the other
// interfaces released.
CAxOrbdlDetector::~CAxOrbdlDetector() {
  InPlaceDeactivate();
  ReleaseAndClear(typeInfo_);
  ReleaseAndClear(clientSite_);
  ReleaseAndClear(adviseHolder_);
  ReleaseAndClear(viewSink_);
  COrbdlCheckObjectsModule::Instance().Unlock();
}

HRESULT CAxOrbdlDetector::Inner::QueryInterface(REFIID iid, void** out) { return owner_->InnerQueryInterface(iid, out); }

// The count uses plain ++ and --, not interlocked operations, which fits the single-threaded
// apartment use the class is declared for.
ULONG CAxOrbdlDetector::Inner::AddRef() { return ++owner_->refs_; }

// At zero the whole object is deleted; the returned count is a local, so no member is read after
// the delete.
ULONG CAxOrbdlDetector::Inner::Release() {
  const ULONG left = --owner_->refs_;
  if (left == 0) {
    delete owner_;
  }
  return left;
}

// Answers on the object's own identity: IID_IUnknown yields inner_, never the outer object, as an
// aggregator needs. Every other interface is a base-class pointer whose AddRef goes to the
// controlling unknown.
HRESULT CAxOrbdlDetector::InnerQueryInterface(REFIID iid, void** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  IUnknown* answer = nullptr;
  if (IsEqualIID(iid, IID_IUnknown)) {
    answer = &inner_;
  } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIidIAxOrbdlDetector)) {
    // IDispatch and the control's own interface share one vtable.
    answer = static_cast<IAxOrbdlDetector*>(this);
  } else if (IsEqualIID(iid, IID_IPersistStreamInit) || IsEqualIID(iid, IID_IPersist)) {
    answer = static_cast<IPersistStreamInit*>(this);
  } else if (IsEqualIID(iid, IID_IOleControl)) {
    answer = static_cast<IOleControl*>(this);
  } else if (IsEqualIID(iid, IID_IOleObject)) {
    answer = static_cast<IOleObject*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) {
    answer = static_cast<IOleInPlaceActiveObject*>(this);
  } else if (IsEqualIID(iid, IID_IViewObjectEx) || IsEqualIID(iid, IID_IViewObject2) ||
             IsEqualIID(iid, IID_IViewObject)) {
    answer = static_cast<IViewObjectEx*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceObjectWindowless) || IsEqualIID(iid, IID_IOleInPlaceObject) ||
             IsEqualIID(iid, IID_IOleWindow)) {
    answer = static_cast<IOleInPlaceObjectWindowless*>(this);
  }
  if (answer == nullptr) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  answer->AddRef();
  *out = answer;
  return S_OK;
}

// Public IUnknown: delegates to outer_, which is either the aggregating object or inner_.
HRESULT CAxOrbdlDetector::QueryInterface(REFIID iid, void** out) { return outer_->QueryInterface(iid, out); }

ULONG CAxOrbdlDetector::AddRef() { return outer_->AddRef(); }

ULONG CAxOrbdlDetector::Release() { return outer_->Release(); }

// The type information comes from the module's own type library resource,
// so IDispatch works whether or not the library is registered.
HRESULT CAxOrbdlDetector::LoadTypeInfo() {
  // Cached after the first success; a failed load is tried again on the next call.
  if (typeInfo_ != nullptr) {
    return S_OK;
  }
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library from the module's path without registering it.
  HRESULT result = LoadTypeLibEx(COrbdlCheckObjectsModule::Instance().Path().c_str(), REGKIND_NONE, &library);
  if (FAILED(result)) {
    return result;
  }
  // The library reference is dropped at once; typeInfo_ keeps a reference of its own until the
  // destructor.
  result = library->GetTypeInfoOfGuid(kIidIAxOrbdlDetector, &typeInfo_);
  library->Release();
  return result;
}

HRESULT CAxOrbdlDetector::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) {
    return E_POINTER;
  }
  *count = 1;
  return S_OK;
}

HRESULT CAxOrbdlDetector::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (info == nullptr) {
    return E_POINTER;
  }
  *info = nullptr;
  // Only index 0 exists, matching the count of one from GetTypeInfoCount.
  if (index != 0) {
    return DISP_E_BADINDEX;
  }
  const HRESULT result = LoadTypeInfo();
  if (FAILED(result)) {
    return result;
  }
  typeInfo_->AddRef();
  *info = typeInfo_;
  return S_OK;
}

HRESULT CAxOrbdlDetector::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // Only IID_NULL is accepted, as IDispatch requires.
  if (!IsEqualIID(iid, IID_NULL)) {
    return DISP_E_UNKNOWNINTERFACE;
  }
  const HRESULT result = LoadTypeInfo();
  return FAILED(result) ? result : DispGetIDsOfNames(typeInfo_, names, count, ids);
}

HRESULT CAxOrbdlDetector::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* exception, UINT* argError) {
  if (!IsEqualIID(iid, IID_NULL)) {
    return DISP_E_UNKNOWNINTERFACE;
  }
  const HRESULT loaded = LoadTypeInfo();
  if (FAILED(loaded)) {
    return loaded;
  }
  // DispInvoke dispatches through the type information onto the interface pointer;
  // IAxOrbdlDetector declares no members of its own.
  return DispInvoke(static_cast<IAxOrbdlDetector*>(this), typeInfo_, id, flags, params, result, exception, argError);
}

HRESULT CAxOrbdlDetector::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) {
    return E_POINTER;
  }
  *clsid = kClsidAxOrbdlDetector;
  return S_OK;
}

// Nothing to persist: never dirty, Load and Save accept any stream without touching it, and
// GetSizeMax reports zero.
HRESULT CAxOrbdlDetector::IsDirty() { return S_FALSE; }

HRESULT CAxOrbdlDetector::Load(LPSTREAM) { return S_OK; }

HRESULT CAxOrbdlDetector::Save(LPSTREAM, BOOL) { return S_OK; }

HRESULT CAxOrbdlDetector::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) {
    return E_POINTER;
  }
  size->QuadPart = 0;
  return S_OK;
}

HRESULT CAxOrbdlDetector::InitNew() { return S_OK; }

// No accelerators and no mnemonics to report.
HRESULT CAxOrbdlDetector::GetControlInfo(CONTROLINFO* info) {
  if (info == nullptr) {
    return E_POINTER;
  }
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT CAxOrbdlDetector::OnMnemonic(MSG*) { return S_OK; }

HRESULT CAxOrbdlDetector::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT CAxOrbdlDetector::FreezeEvents(BOOL) { return S_OK; }

// AddRef comes before the old release, so setting the same site again never drops its count to
// zero in between.
HRESULT CAxOrbdlDetector::SetClientSite(IOleClientSite* site) {
  if (site != nullptr) {
    site->AddRef();
  }
  ReleaseAndClear(clientSite_);
  clientSite_ = site;
  return S_OK;
}

// With no site this still gives S_OK, with *site null.
HRESULT CAxOrbdlDetector::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) {
    return E_POINTER;
  }
  *site = clientSite_;
  if (clientSite_ != nullptr) {
    clientSite_->AddRef();
  }
  return S_OK;
}

HRESULT CAxOrbdlDetector::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

// Tears down the window and in-place state, then tells advise sinks; the save option is ignored
// because nothing is saved.
HRESULT CAxOrbdlDetector::Close(DWORD) {
  InPlaceDeactivate();
  if (adviseHolder_ != nullptr) {
    adviseHolder_->SendOnClose();
  }
  return S_OK;
}

HRESULT CAxOrbdlDetector::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT CAxOrbdlDetector::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) {
    *moniker = nullptr;
  }
  return E_NOTIMPL;
}

HRESULT CAxOrbdlDetector::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT CAxOrbdlDetector::GetClipboardData(DWORD, IDataObject** data) {
  if (data != nullptr) {
    *data = nullptr;
  }
  return E_NOTIMPL;
}

HRESULT CAxOrbdlDetector::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) {
  // A site passed to DoVerb is kept only when none was set before.
  if (site != nullptr && clientSite_ == nullptr) {
    SetClientSite(site);
  }
  switch (verb) {
    // Every showing verb ends in in-place activation; the control has no separate UI-active state.
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_OPEN:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      return InPlaceActivate();
    case OLEIVERB_HIDE:
      // Hide keeps the window and the in-place site; a later showing verb makes the window visible
      // through the early return in InPlaceActivate.
      if (window_ != nullptr) {
        ShowWindow(window_, SW_HIDE);
      }
      return S_OK;
    default:
      // Unknown positive verbs are reported as invalid; unlisted negative ones as not implemented.
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

// The container's in-place site gives the parent window and the position.
HRESULT CAxOrbdlDetector::InPlaceActivate() {
  // Already active, for instance after a Hide: just show the window again.
  if (window_ != nullptr) {
    ShowWindow(window_, SW_SHOW);
    return S_OK;
  }
  if (clientSite_ == nullptr) {
    return E_UNEXPECTED;
  }
  // The in-place site is queried once and then kept until InPlaceDeactivate.
  if (inPlaceSite_ == nullptr &&
      FAILED(clientSite_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite_)))) {
    inPlaceSite_ = nullptr;
    return E_FAIL;
  }
  // S_FALSE from the site counts as a refusal too.
  if (inPlaceSite_->CanInPlaceActivate() != S_OK) {
    return E_FAIL;
  }
  // From here on each failure calls OnInPlaceDeactivate to balance this notification.
  inPlaceSite_->OnInPlaceActivate();
  HWND parent = nullptr;
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = nullptr;
  RECT clip = {};
  OLEINPLACEFRAMEINFO frameInfo = {};
  frameInfo.cb = sizeof frameInfo;
  // GetWindowContext fills position_ with the rectangle the window will take; later SetObjectRects
  // calls update it.
  if (FAILED(inPlaceSite_->GetWindow(&parent)) ||
      FAILED(inPlaceSite_->GetWindowContext(&frame, &document, &position_, &clip, &frameInfo))) {
    inPlaceSite_->OnInPlaceDeactivate();
    return E_FAIL;
  }
  // The frame and document windows are not used; their references are dropped at once.
  ReleaseAndClear(frame);
  ReleaseAndClear(document);
  HINSTANCE module = COrbdlCheckObjectsModule::Instance().Handle();
  if (!RegisterWindowClass(module)) {
    inPlaceSite_->OnInPlaceDeactivate();
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // A position of 10,20..210,120 makes a window 200 wide and 100 high at 10,20 in the parent.
  window_ = CreateWindowExW(0, kWindowClass, L"", kWindowStyle, position_.left, position_.top,
                            position_.right - position_.left, position_.bottom - position_.top, parent, nullptr,
                            module, nullptr);
  if (window_ == nullptr) {
    const HRESULT result = HRESULT_FROM_WIN32(GetLastError());
    inPlaceSite_->OnInPlaceDeactivate();
    return result;
  }
  return S_OK;
}

// Verbs and user type come from the registry entries under the class ID.
HRESULT CAxOrbdlDetector::EnumVerbs(IEnumOLEVERB** verbs) { return OleRegEnumVerbs(kClsidAxOrbdlDetector, verbs); }

HRESULT CAxOrbdlDetector::Update() { return S_OK; }

HRESULT CAxOrbdlDetector::IsUpToDate() { return S_OK; }

HRESULT CAxOrbdlDetector::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

HRESULT CAxOrbdlDetector::GetUserType(DWORD form, LPOLESTR* type) {
  return OleRegGetUserType(kClsidAxOrbdlDetector, form, type);
}

// Only the content aspect has an extent; the size is taken as given, and nothing is redrawn or
// resized.
HRESULT CAxOrbdlDetector::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) {
    return DV_E_DVASPECT;
  }
  if (size == nullptr) {
    return E_POINTER;
  }
  extent_ = *size;
  return S_OK;
}

HRESULT CAxOrbdlDetector::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) {
    return DV_E_DVASPECT;
  }
  if (size == nullptr) {
    return E_POINTER;
  }
  *size = extent_;
  return S_OK;
}

// The advise holder is made on the first Advise and kept until the destructor; Close sends
// SendOnClose through it.
HRESULT CAxOrbdlDetector::Advise(IAdviseSink* sink, DWORD* connection) {
  if (adviseHolder_ == nullptr) {
    const HRESULT result = CreateOleAdviseHolder(&adviseHolder_);
    if (FAILED(result)) {
      adviseHolder_ = nullptr;
      return result;
    }
  }
  return adviseHolder_->Advise(sink, connection);
}

HRESULT CAxOrbdlDetector::Unadvise(DWORD connection) {
  // Before any Advise there is no connection to remove.
  return adviseHolder_ == nullptr ? OLE_E_NOCONNECTION : adviseHolder_->Unadvise(connection);
}

HRESULT CAxOrbdlDetector::EnumAdvise(IEnumSTATDATA** advises) {
  if (advises != nullptr) {
    *advises = nullptr;
  }
  return adviseHolder_ == nullptr ? E_FAIL : adviseHolder_->EnumAdvise(advises);
}

// The same kOleMisc value for every aspect.
HRESULT CAxOrbdlDetector::GetMiscStatus(DWORD, DWORD* status) {
  if (status == nullptr) {
    return E_POINTER;
  }
  *status = kOleMisc;
  return S_OK;
}

HRESULT CAxOrbdlDetector::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// Not active in place: E_FAIL, with *window null.
HRESULT CAxOrbdlDetector::GetWindow(HWND* window) {
  if (window == nullptr) {
    return E_POINTER;
  }
  *window = window_;
  return window_ != nullptr ? S_OK : E_FAIL;
}

HRESULT CAxOrbdlDetector::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// S_FALSE: no key is handled here, leaving it to the container.
HRESULT CAxOrbdlDetector::TranslateAccelerator(LPMSG) { return S_FALSE; }

HRESULT CAxOrbdlDetector::OnFrameWindowActivate(BOOL) { return S_OK; }

HRESULT CAxOrbdlDetector::OnDocWindowActivate(BOOL) { return S_OK; }

HRESULT CAxOrbdlDetector::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

HRESULT CAxOrbdlDetector::EnableModeless(BOOL) { return S_OK; }

// A windowless container may pass no bounds while the object is active in
// place: then its position is the area.
HRESULT CAxOrbdlDetector::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                               BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) {
    return DV_E_DVASPECT;
  }
  if (dc == nullptr) {
    return E_INVALIDARG;
  }
  RECTL area;
  // Bounds passed by the container take precedence over the stored position.
  if (bounds != nullptr) {
    area = *bounds;
  } else if (inPlaceSite_ != nullptr) {
    area = RECTL{position_.left, position_.top, position_.right, position_.bottom};
  } else {
    return E_INVALIDARG;
  }
  DrawDetectorCaption(dc, area);
  return S_OK;
}

HRESULT CAxOrbdlDetector::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors != nullptr) {
    *colors = nullptr;
  }
  return E_NOTIMPL;
}

HRESULT CAxOrbdlDetector::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }

HRESULT CAxOrbdlDetector::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT CAxOrbdlDetector::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  if (sink != nullptr) {
    sink->AddRef();
  }
  ReleaseAndClear(viewSink_);
  viewSink_ = sink;
  viewAspects_ = aspects;
  viewFlags_ = flags;
  return S_OK;
}

HRESULT CAxOrbdlDetector::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects != nullptr) {
    *aspects = viewAspects_;
  }
  if (flags != nullptr) {
    *flags = viewFlags_;
  }
  if (sink != nullptr) {
    *sink = viewSink_;
    if (viewSink_ != nullptr) {
      viewSink_->AddRef();
    }
  }
  return S_OK;
}

// The IViewObject2 form ignores index and device and reports the same extent as IOleObject.
HRESULT CAxOrbdlDetector::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

HRESULT CAxOrbdlDetector::GetRect(DWORD aspect, LPRECTL rect) {
  if (aspect != DVASPECT_CONTENT) {
    return DV_E_DVASPECT;
  }
  if (rect == nullptr) {
    return E_POINTER;
  }
  *rect = RECTL{0, 0, extent_.cx, extent_.cy};
  return S_OK;
}

// Draws its whole area (white inside the frame).
HRESULT CAxOrbdlDetector::GetViewStatus(DWORD* status) {
  if (status == nullptr) {
    return E_POINTER;
  }
  *status = VIEWSTATUS_SOLIDBKGND | VIEWSTATUS_OPAQUE;
  return S_OK;
}

// Any point inside the bounds is a hit. PtInRect excludes the right and bottom edges, so 200,50
// misses bounds 0,0..200,100.
HRESULT CAxOrbdlDetector::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG, DWORD* hit) {
  if (aspect != DVASPECT_CONTENT) {
    return DV_E_DVASPECT;
  }
  if (bounds == nullptr || hit == nullptr) {
    return E_POINTER;
  }
  *hit = PtInRect(bounds, point) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT CAxOrbdlDetector::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG, DWORD* hit) {
  if (aspect != DVASPECT_CONTENT) {
    return DV_E_DVASPECT;
  }
  if (bounds == nullptr || rect == nullptr || hit == nullptr) {
    return E_POINTER;
  }
  // A hit when the rectangles overlap at all; rectangles that only touch have an empty
  // intersection and miss.
  RECT common;
  *hit = IntersectRect(&common, bounds, rect) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT CAxOrbdlDetector::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) {
  return E_NOTIMPL;
}

// Both steps check their handle first, so calling it again, as Close followed by the destructor
// does, repeats nothing.
HRESULT CAxOrbdlDetector::InPlaceDeactivate() {
  if (window_ != nullptr) {
    DestroyWindow(window_);
    window_ = nullptr;
  }
  if (inPlaceSite_ != nullptr) {
    inPlaceSite_->OnInPlaceDeactivate();
    ReleaseAndClear(inPlaceSite_);
  }
  return S_OK;
}

HRESULT CAxOrbdlDetector::UIDeactivate() { return S_OK; }

// The position is stored even without a window; Draw falls back on it when a container passes no
// bounds.
HRESULT CAxOrbdlDetector::SetObjectRects(LPCRECT position, LPCRECT) {
  if (position == nullptr) {
    return E_POINTER;
  }
  position_ = *position;
  if (window_ != nullptr) {
    MoveWindow(window_, position_.left, position_.top, position_.right - position_.left,
               position_.bottom - position_.top, TRUE);
  }
  return S_OK;
}

HRESULT CAxOrbdlDetector::ReactivateAndUndo() { return E_NOTIMPL; }

// S_FALSE: the message is not handled, so the container keeps it.
HRESULT CAxOrbdlDetector::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
  if (result != nullptr) {
    *result = 0;
  }
  return S_FALSE;
}

HRESULT CAxOrbdlDetector::GetDropTarget(IDropTarget** target) {
  if (target != nullptr) {
    *target = nullptr;
  }
  return E_NOTIMPL;
}

// Removes this module's class; the call fails while windows of the class still exist.
void CAxOrbdlDetector::UnregisterWindowClass(HINSTANCE module) { UnregisterClassW(kWindowClass, module); }

}  // namespace orb::detector
