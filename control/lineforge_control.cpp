/*
 * Runs a map document as a control inside a Qt host. The control makes its document on
 * construction and keeps it for life, while the frame and the map window in it exist only between
 * Activate and Deactivate. Properties are stored in members first and passed to the windows if
 * there are any, so they can be set before activation. Mouse and key events on the map are
 * translated into the object model's flags, codes and document coordinates and handed to the Ev
 * handlers. The extent is kept in HIMETRIC and converted to pixels on request.
 */
#include "control/lineforge_control.h"

#include "control/control_strings.h"
#include "engine/shapes/geometry.h"
#include "platform/ui/handles.h"
#include "platform/ui/picture_box.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>

#include <cmath>

using platform::com::ComObject;
using platform::com::ComPtr;

// One value for the whole library, not one per control: the last put_MainWindowHandle wins for
// all. It is returned by reference so that readers and writers share the same variable, which
// CHostApplicationCOM uses to find its window.
std::uint32_t& HostMainWindowHandle() {
  static std::uint32_t handle = 0;
  return handle;
}

namespace {

// The control's place and the map window in it take their size at once, also while the host keeps
// them hidden: the host reads the map window's width to set its first view before showing it.
void placeNow(QWidget* widget, const QRect& rect) {
  widget->move(rect.topLeft());
  platform::ui::resizeNow(widget, rect.width(), rect.height());
}

HRESULT invalidValue() {
  // The text is widened one char to one char16_t, which is right only for ASCII, so the message
  // must stay ASCII.
  const std::string text = control_strings::kInvalidValue;
  return platform::com::reportError(static_cast<HRESULT>(control_strings::kInvalidValueStatus), IID_ILineforgeControl,
                                    u"LineforgeControl", std::u16string(text.begin(), text.end()));
}

unsigned mouseFlags(const QMouseEvent& e) {
  unsigned flags = 0;
  // These are the buttons held after the event, not the one that caused it. Pressing the left
  // button with Shift down gives MK_LBUTTON | MK_SHIFT; releasing it with Shift still down gives
  // MK_SHIFT alone.
  const Qt::MouseButtons b = e.buttons();
  if (b & Qt::LeftButton) flags |= MK_LBUTTON;
  if (b & Qt::RightButton) flags |= MK_RBUTTON;
  if (b & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (e.modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (e.modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// The virtual-key code of a key, 0 for keys the object model has no code for.
unsigned virtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>(key);  // 0x41 … 0x5A
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned>(key);  // 0x30 … 0x39
  // The function keys run without gaps in both numberings, so an offset is enough: F5 gives 0x70 +
  // 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + static_cast<unsigned>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    default: return 0;
  }
}

constexpr std::int32_t kExtentMax = 0x7FFFFFFF;

// An inch is 2540 HIMETRIC units. At 96 dpi, 100 pixels give 2645.8, rounded to 2646, and 2646
// converts back to 100.006, rounded to 100. The callers must keep dpi above 0 here, since it is
// the divisor.
std::int32_t pixelsToHimetric(int px, int dpi) { return static_cast<std::int32_t>(std::lround(px * 2540.0 / dpi)); }
int himetricToPixels(std::int32_t hm, int dpi) { return static_cast<int>(std::lround(hm * static_cast<double>(dpi) / 2540.0)); }

constexpr DISPID DISPID_BORDERSTYLE = -504;

// Indexed by the border style itself, so the order must match the values 0, 1 and 2 that
// ApplyBorder tests and the cookies GetPredefinedStrings gives out.
const char* const kBorderNames[] = {"bsFlat", "bsEtched", "bsRaised"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The map window

bool CControlMapWnd::ViewportInput(QEvent* event) {
  // The function answers true only for a mouse event that reached an Ev handler. Key events answer
  // false even after their handler has run.
  CVTXDocumentCOM* doc = GetCOMDocument();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Without a document there is no conversion to document coordinates, so the handlers are not
      // called at all.
      if (!doc) return false;
      const QPoint client = e->position().toPoint();
      const CPoint scroll = GetScrollPosition();
      // The event's position is relative to the visible part of the map, so the scroll offset is
      // added before the conversion: a click at (10, 20) with the view scrolled by (300, 0) is
      // converted from (310, 20).
      const CDPoint p = doc->DCToDoc(CPoint{client.x() + scroll.x, client.y() + scroll.y});
      const unsigned flags = mouseFlags(*e);
      // The button that caused the event picks the handler. Only left and right have one; other
      // buttons return false before the event is accepted. A move has no causing button, so its
      // branch does not test for one.
      const Qt::MouseButton button = e->button();
      const bool left = button == Qt::LeftButton, right = button == Qt::RightButton;
      switch (event->type()) {
        case QEvent::MouseButtonPress:
          if (left) EvLButtonDown(flags, p);
          else if (right) EvRButtonDown(flags, p);
          else return false;
          break;
        case QEvent::MouseButtonRelease:
          if (left) EvLButtonUp(flags, p);
          else if (right) EvRButtonUp(flags, p);
          else return false;
          break;
        case QEvent::MouseButtonDblClick:
          if (left) EvLButtonDblClk(flags, p);
          else if (right) EvRButtonDblClk(flags, p);
          else return false;
          break;
        default:
          EvMouseMove(flags, p);
          break;
      }
      // The map window takes the mouse as a window of its own does: the frame and the host's
      // widgets around it never see the event again (the toolkit would hand an ignored event up
      // to every parent, the costliest part of each move over the map). Focus on click is given
      // before the event reaches the window, so nothing of it is lost.
      event->accept();
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* e = static_cast<QKeyEvent*>(event);
      const unsigned key = virtualKey(e->key());
      if (key == 0) return false;
      const bool release = event->type() == QEvent::KeyRelease;
      unsigned flags = 0;
      // A first press passes 0, a repeat 0x4000 and a release 0xC000, which is the repeat's bit
      // with 0x8000 added. The release is tested first, so one that belongs to an auto-repeat also
      // gets 0xC000.
      if (release) flags = 0xC000;
      else if (e->isAutoRepeat()) flags = 0x4000;
      if (release) EvKeyUp(key, 1, flags);
      else EvKeyDown(key, 1, flags);
      return false;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The control's window

void CControlFrame::ApplyBorder(std::int32_t style) {
  // Style 0 has no frame, 2 is raised, and any other value is drawn sunken.
  switch (style) {
    case 0: setFrameStyle(QFrame::NoFrame); break;
    case 2: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    default: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
  }
  setLineWidth(style == 0 ? 0 : 2);
  // A new border changes contentsRect without resizing the frame, so no resize event would place
  // the map window again. In a frame of 200 × 100 with a line width of 2, the map gets 196 × 96 at
  // (2, 2).
  if (map_) placeNow(map_, contentsRect());
  update();
}

void CControlFrame::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The map window may still be missing here, because Activate sizes the frame before it creates
  // the map.
  if (map_) placeNow(map_, contentsRect());
}

// ---------------------------------------------------------------------------------------------
// The control

CLineforgeControl::CLineforgeControl() {
  // The document is made before there is any window, so get_Document can hand it out on a control
  // that was never activated.
  document_ = ComObject<CVTXDocumentCOM>::createInstance();
  document_->InitHolder(this, false);
  document_->QueryInterface(IID_IDocument, documentInterface_.putVoid());
}

CLineforgeControl::~CLineforgeControl() {
  // A host may keep the document after the control is gone: from now on it reports to the
  // document's own null holder, not to this object.
  if (document_) document_->InitHolder(nullptr, false);
  // Deactivate still calls into the document, so the interface reference is dropped only after it.
  Deactivate();
  documentInterface_ = nullptr;
}

void CLineforgeControl::actualize() {
  if (mapWnd_) mapWnd_->Actualize(TRUE);
}

HRESULT CLineforgeControl::put_BorderStyle(BorderStyleEnum value) {
  const auto v = static_cast<std::int32_t>(value);
  // The range is checked on the number, because an automation caller can pass any integer as the
  // enum. A refused value changes neither the stored style nor the dirty flag.
  if (v < 0 || v > 2) return invalidValue();
  borderStyle_ = v;
  dirty_ = true;
  if (frame_) frame_->ApplyBorder(v);
  return S_OK;
}

HRESULT CLineforgeControl::get_BorderStyle(BorderStyleEnum* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<BorderStyleEnum>(borderStyle_);
  return S_OK;
}

HRESULT CLineforgeControl::put_Enabled(VARIANT_BOOL value) {
  enabled_ = value != VARIANT_FALSE;
  dirty_ = true;
  // The stored value is changed in any case. An inactive control has no map window yet and gets
  // the value in Activate.
  if (frozen_ == 0 && mapWnd_) mapWnd_->setEnabled(enabled_);
  return S_OK;
}

HRESULT CLineforgeControl::get_Enabled(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLineforgeControl::get_Document(IDocument** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = documentInterface_.get();
  // The caller receives a reference of its own, so the document can outlive the control.
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

HRESULT CLineforgeControl::get_MainWindowHandle(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(HostMainWindowHandle());
  return S_OK;
}

HRESULT CLineforgeControl::put_MainWindowHandle(LONG value) {
  // The handle is tried before it is stored: a number that names no widget is refused and the
  // earlier handle stays in force.
  if (!platform::ui::widgetFromHandle(static_cast<std::uint32_t>(value))) return invalidValue();
  HostMainWindowHandle() = static_cast<std::uint32_t>(value);
  return S_OK;
}

HRESULT CLineforgeControl::get_Window(IWindow** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return documentInterface_ ? documentInterface_->get_Window(pVal) : S_OK;
}

HRESULT CLineforgeControl::AboutBox() {
  // Non-modal: a host never waits on it.
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(control_strings::kHostName),
                              QStringLiteral("Lineforge Control 1.0"), QMessageBox::Ok, frame_);
  // Nothing keeps a pointer to the box, so it must free itself when closed. While the control is
  // active the frame is its parent, and deleting the frame in Deactivate removes an open box too.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
  return S_OK;
}

HRESULT CLineforgeControl::Activate(QWidget* parent, const QRect& rect) {
  // A frame means that the control is active, so a second call leaves the windows and the document
  // as they are.
  if (frame_) return S_FALSE;
  frame_ = new CControlFrame(parent);
  placeNow(frame_, rect);
  mapWnd_ = new CControlMapWnd(document_, frame_);
  mapWnd_->setObjectName(QStringLiteral("100"));
  mapWnd_->setEnabled(enabled_);
  frame_->SetMapWindow(mapWnd_);
  // Focus given to the frame goes on to the viewport.
  frame_->setFocusProxy(mapWnd_->Viewport());
  // Must follow SetMapWindow, because this call also gives the map window its place inside the
  // border. Both windows are shown only after that, so they appear at their final size.
  frame_->ApplyBorder(borderStyle_);
  mapWnd_->show();
  frame_->show();
  VARIANT_BOOL opened = VARIANT_FALSE;
  // The control's document is empty: New does not fail for it, and an empty map is what the user
  // would see anyway.
  documentInterface_->New(&opened);
  return S_OK;
}

HRESULT CLineforgeControl::Deactivate() {
  if (!frame_) return S_FALSE;
  // The document is emptied and told to let go of its window while the widgets still exist.
  document_->Reset();
  document_->SetIEDocument(nullptr);
  // Both members are cleared before the widgets are deleted, so a call that arrives during the
  // deletion finds an inactive control and not a dying window. The map window is also cut off from
  // the document first.
  CControlMapWnd* map = mapWnd_;
  mapWnd_ = nullptr;
  map->SetDocCore(nullptr);
  QWidget* frame = frame_;
  frame_ = nullptr;
  delete frame;  // the map window with it
  return S_OK;
}

HRESULT CLineforgeControl::SetRect(const QRect& rect) {
  if (!frame_) return E_UNEXPECTED;
  placeNow(frame_, rect);
  // Falls back to 96 so that the conversion never divides by 0. The horizontal resolution serves
  // both axes: 960 × 480 pixels at 96 dpi are stored as 25400 × 12700.
  const int dpi = frame_->logicalDpiX() > 0 ? frame_->logicalDpiX() : 96;
  extentX_ = pixelsToHimetric(rect.width(), dpi);
  extentY_ = pixelsToHimetric(rect.height(), dpi);
  return S_OK;
}

HRESULT CLineforgeControl::SetVisible(BOOL visible) {
  if (!frame_) return E_UNEXPECTED;
  frame_->setVisible(visible != FALSE);
  return S_OK;
}

HRESULT CLineforgeControl::Focus() {
  if (!mapWnd_) return E_UNEXPECTED;
  mapWnd_->Viewport()->setFocus(Qt::OtherFocusReason);
  return S_OK;
}

HRESULT CLineforgeControl::Load(const platform::ui::PropertyBag& bag) {
  // The current members are the defaults, so an entry missing from the bag leaves its property as
  // it was.
  const std::int32_t cx = bag.read("_cx", extentX_);
  const std::int32_t cy = bag.read("_cy", extentY_);
  // A negative extent is no size: the current one stays.
  if (cx >= 0 && cx <= kExtentMax) extentX_ = cx;
  if (cy >= 0 && cy <= kExtentMax) extentY_ = cy;
  const std::int32_t border = bag.read("BorderStyle", borderStyle_);
  // A style outside 0 to 2 is skipped without an error, which keeps borderStyle_ a valid index
  // into kBorderNames.
  if (border >= 0 && border <= 2) {
    borderStyle_ = border;
    if (frame_) frame_->ApplyBorder(border);
  }
  const bool* enabled = nullptr;
  bool enabledValue = enabled_;
  // Enabled may be stored as a bool or as an integer, where any nonzero number means true. If it
  // is absent or of another type, the pointer stays null and the current state is kept.
  if (const auto* v = bag.find("Enabled")) {
    if (std::holds_alternative<bool>(*v)) {
      enabledValue = std::get<bool>(*v);
      enabled = &enabledValue;
    } else if (std::holds_alternative<std::int32_t>(*v)) {
      enabledValue = std::get<std::int32_t>(*v) != 0;
      enabled = &enabledValue;
    }
  }
  if (enabled) {
    enabled_ = *enabled;
    if (mapWnd_) mapWnd_->setEnabled(enabled_);
  }
  dirty_ = false;
  return S_OK;
}

HRESULT CLineforgeControl::Save(platform::ui::PropertyBag& bag) {
  bag.write("_cx", extentX_);
  bag.write("_cy", extentY_);
  // The names must match those Load reads, or the properties would silently keep their current
  // values on the next load.
  bag.write("BorderStyle", borderStyle_);
  bag.write("Enabled", enabled_);
  dirty_ = false;
  return S_OK;
}

QSize CLineforgeControl::ExtentPixels(int dpi) {
  // The same extent gives more pixels at a higher resolution: 2646 is 100 pixels at 96 dpi and 200
  // at 192 dpi.
  return {himetricToPixels(extentX_, dpi), himetricToPixels(extentY_, dpi)};
}

HRESULT CLineforgeControl::SetExtentPixels(const QSize& size, int dpi) {
  // Refused before anything is stored, so a bad size or resolution leaves the old extent whole.
  if (dpi <= 0 || size.width() < 0 || size.height() < 0) return E_INVALIDARG;
  extentX_ = pixelsToHimetric(size.width(), dpi);
  extentY_ = pixelsToHimetric(size.height(), dpi);
  return S_OK;
}

HRESULT CLineforgeControl::FreezeEvents(BOOL freeze) {
  // Freezes nest: after two of them it takes two releases to thaw. A release without a freeze is
  // ignored, so the count cannot fall below 0.
  if (freeze) ++frozen_;
  else if (frozen_ > 0) --frozen_;
  return S_OK;
}

HRESULT CLineforgeControl::GetDisplayString(DISPID id, std::string& text) {
  if (id != DISPID_BORDERSTYLE) return E_NOTIMPL;
  if (borderStyle_ < 0 || borderStyle_ > 2) return E_NOTIMPL;
  text = kBorderNames[borderStyle_];
  return S_OK;
}

HRESULT CLineforgeControl::GetPredefinedStrings(DISPID id, std::vector<std::string>& texts,
                                                std::vector<DWORD>& cookies) {
  if (id != DISPID_BORDERSTYLE) return E_NOTIMPL;
  texts.assign(std::begin(kBorderNames), std::end(kBorderNames));
  // Each cookie is the style value of the text at the same position.
  cookies = {0, 1, 2};
  return S_OK;
}

HRESULT CLineforgeControl::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) {
  if (id != DISPID_BORDERSTYLE) return E_NOTIMPL;
  if (!value) return E_POINTER;
  // VariantInit does not free what the variant held, so the caller must pass one that owns
  // nothing.
  VariantInit(value);
  value->vt = VT_I4;
  // The cookie already is the property value: cookie 2, shown as bsRaised, comes back as the
  // integer 2. Its range is not tested here but in put_BorderStyle.
  value->lVal = static_cast<LONG>(cookie);
  return S_OK;
}

HRESULT CLineforgeControl::GetPage(CLSID* page) {
  if (!page) return E_POINTER;
  *page = CLSID_LineforgePropertyPage;
  return S_OK;
}
