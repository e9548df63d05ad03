// The map window's automation object: handle, a live centre point that scrolls the map, the client
// size, scroll positions, cursor, immediate repaint and timers; and the window's input raised as
// IWindowEvents. The map window never fires events itself: it calls this object's IWindowSink.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/automation/value_proxies.h"
#include "engine/document/application.h"
#include "engine/document/document.h"
#include "engine/document/strings.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/connection.h"
#include "platform/ui/handles.h"
#include "platform/ui/hemlo.h"
#include "platform/ui/resources.h"

#include <QCursor>

#include <new>
#include <string>

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;
using namespace VTXGlobalNS;

namespace {

namespace ev = dispid::IWindowEvents;

HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }

// Event arguments: plain numbers own nothing, so they are laid out without initialising or clearing
// (every mouse move passes here).
VARIANT i4(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
VARIANT r8(double value) {
  VARIANT v;
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

// The system's standard cursors by their numbers.
std::optional<QCursor> standardCursor(unsigned id) {
  switch (id) {
    case 32512: return QCursor(Qt::ArrowCursor);
    case 32513: return QCursor(Qt::IBeamCursor);
    case 32514: return QCursor(Qt::WaitCursor);
    case 32515: return QCursor(Qt::CrossCursor);
    case 32516: return QCursor(Qt::UpArrowCursor);
    case 32642: return QCursor(Qt::SizeFDiagCursor);
    case 32643: return QCursor(Qt::SizeBDiagCursor);
    case 32644: return QCursor(Qt::SizeHorCursor);
    case 32645: return QCursor(Qt::SizeVerCursor);
    case 32646: return QCursor(Qt::SizeAllCursor);
    case 32648: return QCursor(Qt::ForbiddenCursor);
    case 32650: return QCursor(Qt::BusyCursor);
    case 32651: return QCursor(Qt::WhatsThisCursor);
    default: return std::nullopt;
  }
}

class CWindowProxy : public ProxyBase<IWindow, IWindow, CVTXWnd, LineforgeFoundation::kWindow>,
                     public IConnectionPointContainer,
                     public IWindowSink,
                     private OwnerNotifyTarget {
 public:
  using Interfaces = platform::com::InterfaceTable<
      IWindow, platform::com::Via<IDispatch, IWindow>, platform::com::Via<IProvideClassInfo, IProvideClassInfo2>,
      IProvideClassInfo2, ISupportErrorInfo, IProxy, IConnectionPointContainer, IWindowSink>;

  CWindowProxy() : point_(this, DIID_IWindowEvents), notify_(*this) {}

  void finalRelease() {
    // The window keeps this object uncounted: it must stop handing it out now.
    if (object_) object_->ForgetInterface(this);
    DropProxy(centreObject_);
    point_.disconnectAll();
    IProxyImpl<CVTXWnd>::finalRelease();
  }

  // --- IWindow ---
  HRESULT get_Handle(LONG* pVal) override {
    return read(pVal, [&] { return static_cast<LONG>(platform::ui::widgetHandle(object_)); });
  }
  HRESULT get_Center(IPoint** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    refreshCentre();
    return HandOutCached(centreObject_, pVal, [&] {
      return BindPointObject(centre_, &centreObject_, static_cast<IWindow*>(this), notify_.unknown());
    });
  }
  HRESULT put_Center(IPoint* value) override {
    if (detached()) return destroyed();
    if (!value) return E_POINTER;
    CDPoint wanted;
    HRESULT hr = value->get_Y(&wanted.y);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = value->get_X(&wanted.x))) return hr;
    if (CVTXDocumentCOM* doc = object_->GetCOMDocument()) doc->SetCenterPos(wanted);
    refreshCentre();
    return S_OK;
  }
  HRESULT get_Left(LONG* pVal) override { return read(pVal, [] { return LONG(0); }); }
  HRESULT get_Top(LONG* pVal) override { return read(pVal, [] { return LONG(0); }); }
  HRESULT get_Width(LONG* pVal) override { return read(pVal, [&] { return LONG(object_->GetClientSize().cx); }); }
  HRESULT get_Height(LONG* pVal) override { return read(pVal, [&] { return LONG(object_->GetClientSize().cy); }); }
  HRESULT get_ScrollX(LONG* pVal) override { return read(pVal, [&] { return LONG(object_->GetScrollPosition().x); }); }
  HRESULT get_ScrollY(LONG* pVal) override { return read(pVal, [&] { return LONG(object_->GetScrollPosition().y); }); }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return GetCOMApplication().GetInterface().copyTo(pVal);
  }
  HRESULT get_Parent(IDocument** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (CVTXDocumentCOM* doc = object_->GetCOMDocument()) {
      IDocument* document = doc;
      document->AddRef();
      *pVal = document;
    }
    return S_OK;
  }
  HRESULT SetCursor(LONG Cursor) override {
    if (detached()) return destroyed();
    const auto low = static_cast<unsigned>(Cursor) & 0xFFFFu;
    std::optional<QCursor> chosen = standardCursor(low);
    if (!chosen) chosen = Hemlo::GetCursor(static_cast<unsigned>(Cursor));
    // The host program's own cursors are named by their number.
    if (!chosen) chosen = platform::ui::cursorResource(std::to_string(low));
    object_->SetClientCursor(std::move(chosen));
    return S_OK;
  }
  HRESULT Update() override {
    if (detached()) return destroyed();
    object_->UpdateWindow();
    return S_OK;
  }
  HRESULT CreateTimer(LONG TimerID, LONG Interval, VARIANT_BOOL* pVal) override {
    return read(pVal, [&] { return ToVariantBool(TimerID > 0 && object_->SetTimer(TimerID, Interval)); });
  }
  HRESULT KillTimer(LONG TimerID, VARIANT_BOOL* pVal) override {
    return read(pVal, [&] { return ToVariantBool(object_->KillTimer(TimerID)); });
  }

  // --- IConnectionPointContainer ---
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    return platform::com::findConnectionPoint(riid, point, {&point_});
  }

  // --- IWindowSink: the map window's input, raised to every connected client ---
  HRESULT LButtonDown(ULONG flags, double x, double y) override { return mouse(ev::LButtonDown, flags, x, y); }
  HRESULT LButtonUp(ULONG flags, double x, double y) override { return mouse(ev::LButtonUp, flags, x, y); }
  HRESULT LButtonDblClk(ULONG flags, double x, double y) override { return mouse(ev::LButtonDblClk, flags, x, y); }
  HRESULT RButtonDown(ULONG flags, double x, double y) override { return mouse(ev::RButtonDown, flags, x, y); }
  HRESULT RButtonUp(ULONG flags, double x, double y) override { return mouse(ev::RButtonUp, flags, x, y); }
  HRESULT RButtonDblClk(ULONG flags, double x, double y) override { return mouse(ev::RButtonDblClk, flags, x, y); }
  HRESULT MouseMove(ULONG flags, double x, double y) override { return mouse(ev::MouseMove, flags, x, y); }
  HRESULT Resize(LONG width, LONG height) override {
    if (detached()) return S_OK;
    point_.fire(ev::Resize, i4(width), i4(height));
    return S_OK;
  }
  HRESULT Timer(LONG timerId) override {
    if (detached()) return S_OK;
    point_.fire(ev::Timer, i4(timerId));
    return S_OK;
  }
  HRESULT KeyDown(LONG character, LONG repeatCount, LONG flags) override {
    return key(ev::KeyDown, character, repeatCount, flags);
  }
  HRESULT KeyUp(LONG character, LONG repeatCount, LONG flags) override {
    return key(ev::KeyUp, character, repeatCount, flags);
  }

 private:
  template <class T, class Get>
  HRESULT read(T* out, Get get) {
    if (detached()) return destroyed();
    if (!out) return E_POINTER;
    *out = get();
    return S_OK;
  }
  void refreshCentre() {
    CDPoint centre;
    if (CVTXDocumentCOM* doc = object_->GetCOMDocument(); doc && doc->GetCenterPos(centre)) centre_ = centre;
  }
  // A client set X or Y on the centre object: the map scrolls to it. The centre keeps the values set
  // until it is read again, so X then Y scrolls twice and X reads back what was set.
  HRESULT OnOwnedChanged(const double*) override {
    if (detached()) return destroyed();
    if (CVTXDocumentCOM* doc = object_->GetCOMDocument()) doc->SetCenterPos(centre_);
    return S_OK;
  }
  HRESULT mouse(DISPID id, ULONG flags, double x, double y) {
    if (detached()) return S_OK;
    point_.fire(id, i4(static_cast<LONG>(flags)), r8(x), r8(y));
    return S_OK;
  }
  HRESULT key(DISPID id, LONG character, LONG repeatCount, LONG flags) {
    if (detached()) return S_OK;
    point_.fire(id, i4(character), i4(repeatCount), i4(flags));
    return S_OK;
  }

  platform::com::ConnectionPoint point_;
  OwnerNotify notify_;
  IPoint* centreObject_ = nullptr;
  CDPoint centre_{0, 0};
};

// The one maker of window objects: the map window asks it on its first GetInterface.
class WindowMaker final : public WindowObjectMaker {
 public:
  IWindow* MakeWindowObject(CVTXWnd& window) override {
    auto* made = new (std::nothrow) ComObject<CWindowProxy>();
    if (!made) return nullptr;
    // Bound without counting: the object is handed back with no reference, and the window's
    // GetInterface takes the first one.
    made->Attach(&window, nullptr, 0);
    return static_cast<IWindow*>(made);
  }
  void DropWindowObject(IWindow* object) override { DropProxy(object); }
};

WindowMaker gWindowObjectMaker;

}  // namespace

WindowObjectMaker& EngineWindowObjectMaker() { return gWindowObjectMaker; }

namespace VTXGlobalNS {

ComPtr<IUnknown> MakeUnboundWindow() {
  auto* made = new (std::nothrow) ComObject<CWindowProxy>();
  if (!made) return nullptr;
  return ComPtr<IUnknown>(made->identity());
}

}  // namespace VTXGlobalNS
