/*
 * Answers automation calls about the host application by looking up its main window and reading or
 * changing that Qt widget. Apart from a reference count the object holds no state: the window's
 * handle lives in HostMainWindowHandle, which the control writes. The geometry setters share one
 * path: find the window, restore it, read its frame where an old edge is needed, then move or size
 * it. When no window is found, the geometry calls return S_OK and change nothing.
 */
#include "control/host_application.h"

#include "control/control_strings.h"
#include "control/lineforge_control.h"
#include "engine/automation/proxy.h"
#include "platform/com/bstr.h"
#include "platform/ui/handles.h"

#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// Brings a window back to its normal state and to the top before it is moved or sized.
void restore(QWidget* w) {
  w->showNormal();
  w->raise();
  w->activateWindow();
}

// Sets one edge pair from a start and a length; a negative length swaps the edges.
void span(int start, LONG length, int& from, int& size) {
  // The sum is made in 64 bits so that it cannot overflow. A start of 500 with length -300 gives
  // the end 200, hence from = 200 and size = 300; with length 300 it gives from = 500 and size =
  // 300.
  const long long end = static_cast<long long>(start) + length;
  from = static_cast<int>(std::min<long long>(start, end));
  size = static_cast<int>(std::llabs(static_cast<long long>(length)));
}

// Places the window so that its outer rectangle (with the frame the window system draws) is `r`.
void setOuterRect(QWidget* w, const QRect& r) {
  const QRect outer = w->frameGeometry();
  // QWidget::resize takes the size without the frame, so the frame's share is subtracted. With an
  // outer width of 816 and an inner width of 800, dx is 16, and a wanted outer width of 500
  // becomes resize(484). A rectangle smaller than the frame ends at 0, not below.
  const int dx = outer.width() - w->width(), dy = outer.height() - w->height();
  w->move(r.topLeft());
  w->resize(std::max(0, r.width() - dx), std::max(0, r.height() - dy));
}

}  // namespace

CHostApplicationCOM& CHostApplicationCOM::Instance() {
  static CHostApplicationCOM object;
  return object;
}

HRESULT CHostApplicationCOM::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // IUnknown and IDispatch are answered through the IApplication base, so that a caller comparing
  // IUnknown pointers sees one identity although the class has two interface bases.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IApplication) {
    *object = static_cast<IApplication*>(this);
  } else if (riid == ISupportErrorInfo::iid) {
    *object = static_cast<ISupportErrorInfo*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// Looked up anew on each call, so a handle stored by CLineforgeControl::put_MainWindowHandle takes
// effect at once. The result may be null, and each caller tests it.
QWidget* CHostApplicationCOM::window() const { return platform::ui::widgetFromHandle(HostMainWindowHandle()); }

// These five answer E_NOTIMPL without touching their arguments, so a caller must test the result
// before it uses an out pointer.
HRESULT CHostApplicationCOM::get_Document(IDocument**) { return E_NOTIMPL; }
HRESULT CHostApplicationCOM::get_Parameters(IParameters**) { return E_NOTIMPL; }
HRESULT CHostApplicationCOM::get_Log(ILog**) { return E_NOTIMPL; }
HRESULT CHostApplicationCOM::RegisterModelessDialog(LONG) { return E_NOTIMPL; }
HRESULT CHostApplicationCOM::UnregisterModelessDialog(LONG) { return E_NOTIMPL; }

HRESULT CHostApplicationCOM::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = platform::com::bstrFromCp1251(control_strings::kHostName);
  return S_OK;
}

HRESULT CHostApplicationCOM::get_FullName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  char path[261] = {};
  // readlink adds no terminator and returns the number of bytes it wrote, or -1 on failure. The
  // length is therefore passed on explicitly, and a failure gives an empty name. A path longer
  // than 260 bytes is cut there.
  const ssize_t n = ::readlink("/proc/self/exe", path, 260);
  *pVal = platform::com::bstrFromUtf8(std::string_view(path, n > 0 ? static_cast<size_t>(n) : 0));
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Version(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = platform::com::bstrFromUtf8("");
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Visible(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  // Without a window *pVal keeps what the caller put in it; the other getters that read the frame
  // do the same.
  if (QWidget* w = window()) *pVal = w->isVisible() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CHostApplicationCOM::put_Visible(VARIANT_BOOL value) {
  QWidget* w = window();
  if (!w) return S_OK;
  // Any value but VARIANT_FALSE shows the window, so 1 works as well as VARIANT_TRUE, which is -1.
  if (value != VARIANT_FALSE) {
    w->raise();
    w->show();
    w->activateWindow();
    w->raise();
  } else {
    w->hide();
  }
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Left(LONG* pVal) {
  if (!pVal) return E_POINTER;
  if (QWidget* w = window()) *pVal = w->frameGeometry().left();
  return S_OK;
}

HRESULT CHostApplicationCOM::put_Left(LONG value) {
  QWidget* w = window();
  if (!w) return S_OK;
  // The restore comes before the frame is read, so that the edge to be kept is not taken from the
  // maximized state.
  restore(w);
  w->move(value, w->frameGeometry().top());
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Top(LONG* pVal) {
  if (!pVal) return E_POINTER;
  if (QWidget* w = window()) *pVal = w->frameGeometry().top();
  return S_OK;
}

HRESULT CHostApplicationCOM::put_Top(LONG value) {
  QWidget* w = window();
  if (!w) return S_OK;
  restore(w);
  w->move(w->frameGeometry().left(), value);
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Width(LONG* pVal) {
  if (!pVal) return E_POINTER;
  if (QWidget* w = window()) *pVal = w->frameGeometry().width();
  return S_OK;
}

HRESULT CHostApplicationCOM::put_Width(LONG value) {
  QWidget* w = window();
  if (!w) return S_OK;
  restore(w);
  int left = 0, width = 0;
  const QRect r = w->frameGeometry();
  // A negative width keeps the old left edge as the new right edge; the top and the outer height
  // pass through unchanged.
  span(r.left(), value, left, width);
  setOuterRect(w, QRect(left, r.top(), width, r.height()));
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Height(LONG* pVal) {
  if (!pVal) return E_POINTER;
  if (QWidget* w = window()) *pVal = w->frameGeometry().height();
  return S_OK;
}

HRESULT CHostApplicationCOM::put_Height(LONG value) {
  QWidget* w = window();
  if (!w) return S_OK;
  restore(w);
  int top = 0, height = 0;
  const QRect r = w->frameGeometry();
  span(r.top(), value, top, height);
  setOuterRect(w, QRect(r.left(), top, r.width(), height));
  return S_OK;
}

HRESULT CHostApplicationCOM::get_WindowState(KvtWindowStateEnum* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = wsRestored;
  if (QWidget* w = window()) {
    // Qt can report a window as minimized and maximized at once, namely one minimized from the
    // maximized state. Testing for minimized first makes that case wsMinimized.
    if (w->isMinimized()) *pVal = wsMinimized;
    else if (w->isMaximized()) *pVal = wsMaximized;
  }
  return S_OK;
}

HRESULT CHostApplicationCOM::put_WindowState(KvtWindowStateEnum value) {
  // The value is checked before the window is looked up, so a bad one is an error even when there
  // is no window.
  if (value != wsRestored && value != wsMaximized && value != wsMinimized) return ProxyReportError(0x6008);
  QWidget* w = window();
  if (!w) return S_OK;
  w->raise();
  switch (value) {
    case wsMaximized: w->showMaximized(); break;
    case wsMinimized: w->showMinimized(); break;
    default: w->showNormal(); break;
  }
  w->raise();
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Handle(LONG* pVal) {
  // Returns the stored number without looking up a widget; it is 0 until a handle has been set.
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(HostMainWindowHandle());
  return S_OK;
}

HRESULT CHostApplicationCOM::get_Application(IApplication** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = this;
  // The caller owns this reference and must release it.
  AddRef();
  return S_OK;
}

HRESULT CHostApplicationCOM::Move(LONG Left, LONG Top) {
  QWidget* w = window();
  if (!w) return S_OK;
  restore(w);
  w->move(Left, Top);
  return S_OK;
}

HRESULT CHostApplicationCOM::Resize(LONG Width, LONG Height) {
  QWidget* w = window();
  if (!w) return S_OK;
  restore(w);
  const QRect r = w->frameGeometry();
  int left = 0, width = 0, top = 0, height = 0;
  // Both axes are worked out from the same frame reading and applied in one step, so a negative
  // width and a negative height can be combined.
  span(r.left(), Width, left, width);
  span(r.top(), Height, top, height);
  setOuterRect(w, QRect(left, top, width, height));
  return S_OK;
}
