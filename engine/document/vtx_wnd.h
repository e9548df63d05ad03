#pragma once
// CVTXWnd: the window that shows an engine document, the city map. A CScrollWndWidget whose
// scroll bars follow the document's area, scale and scroll position (Actualize), and whose every
// bar move is written back to the document's scroll position. It paints through an off-screen
// buffer that moves with the scroll, so a scroll redraws only what it uncovers; it zooms with
// Ctrl and the wheel, scrolls with the wheel, starts the window scroller with the middle button,
// keeps timers by id, and passes its size, timers and the input its derived window reports on to
// the window's automation object through IWindowSink.
//
// The map control's window derives from it: it implements PrepareDC, may use the drawing hooks,
// and turns mouse and key events of the viewport (ViewportInput) into the Ev... operations.

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/map_window_link.h"
#include "engine/document/scroll_wnd_widget.h"
#include "platform/com/comptr.h"
#include "platform/ui/scheduler.h"

#include <QCursor>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class CVTXDocumentCOM;
class CVTXWnd;
class QPainter;
class QPaintEvent;
class QWheelEvent;
class QMouseEvent;

// The window's private sink on its automation object: each method raises the IWindowEvents event
// of the same name with its arguments unchanged.
struct IWindowSink : IUnknown {
  static constexpr IID iid = platform::com::guid("91AFEDD3-8022-4B79-A313-B41EB2787E81");
  virtual HRESULT LButtonDown(ULONG flags, double x, double y) = 0;
  virtual HRESULT LButtonUp(ULONG flags, double x, double y) = 0;
  virtual HRESULT LButtonDblClk(ULONG flags, double x, double y) = 0;
  virtual HRESULT RButtonDown(ULONG flags, double x, double y) = 0;
  virtual HRESULT RButtonUp(ULONG flags, double x, double y) = 0;
  virtual HRESULT RButtonDblClk(ULONG flags, double x, double y) = 0;
  virtual HRESULT MouseMove(ULONG flags, double x, double y) = 0;
  virtual HRESULT Resize(LONG width, LONG height) = 0;
  virtual HRESULT Timer(LONG timerId) = 0;
  virtual HRESULT KeyDown(LONG character, LONG repeatCount, LONG flags) = 0;
  virtual HRESULT KeyUp(LONG character, LONG repeatCount, LONG flags) = 0;
};
static_assert(platform::com::ComInterface<IWindowSink>);

// Makes the automation object of a window. The automation layer installs one; until then windows
// have no automation object and pass nothing on.
class WindowObjectMaker {
 public:
  virtual ~WindowObjectMaker() = default;
  // A new object bound to the window. The window keeps the pointer without a reference; the
  // object's binding calls CVTXWnd::ForgetInterface when it goes.
  virtual IWindow* MakeWindowObject(CVTXWnd& window) = 0;
  // The window is going: the object must stop reaching it (its clients may still hold it).
  virtual void DropWindowObject(IWindow* object) = 0;
};

// Key-state flags of mouse events as the object model carries them.
enum MouseKeyFlags : unsigned { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16 };

// The off-screen buffer of a map window: an image the size of the viewport (in device pixels),
// kept between paints and moved with the scroll. Inactive, drawing goes straight to the screen.
class CVTXDrawingBuffer {
 public:
  // Drops the image, stores the mode and the window, and sizes the image to the viewport.
  void Initialize(CVTXWnd* window, bool active);
  void Terminate();
  // A new image the viewport's size; nothing without a window or while inactive.
  void ResizeToClient();
  // Copies `rect` of the image, from `source`, onto the target; inactive: copies nothing, true.
  bool TransferContent(QPainter& target, const QRect& rect, QPoint source) const;
  // Moves the image's pixels by (dx, dy) logical pixels; what is uncovered keeps stale pixels.
  void Scroll(int dx, int dy);

  bool IsActive() const { return active_; }
  CVTXWnd* GetWindow() const { return window_; }
  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 private:
  CVTXWnd* window_ = nullptr;
  QImage image_;
  bool active_ = true;
};

class CVTXWnd : public CScrollWndWidget, public MapWindowLink {
 public:
  // The window attaches itself to the document (which must outlive it or be detached first with
  // SetDocCore(nullptr)). Timers and queued work run on `scheduler` (the event loop's when null).
  explicit CVTXWnd(CVTXDocumentCOM* document, QWidget* parent = nullptr, platform::ui::Scheduler* scheduler = nullptr);
  ~CVTXWnd() override;

  // The installed maker of window objects (not owned; null removes it).
  static void SetWindowObjectMaker(WindowObjectMaker* maker);
  static WindowObjectMaker* GetWindowObjectMaker();

  void SetDocCore(CVTXDocumentCOM* document);
  CVTXDocumentCOM* GetCOMDocument() const { return document_; }
  // "Sketchwell_View".
  const std::string& GetClassName() const { return className_; }
  CVTXDrawingBuffer& GetDrawingBuffer() { return buffer_; }

  void ActivateOffscreenBuffer(bool active);
  const std::optional<QCursor>& GetClientCursor() const { return clientCursor_; }
  void SetClientCursor(std::optional<QCursor> cursor);
  // The window's automation object with one more reference; made on first request through the
  // installed maker; null without one.
  platform::com::ComPtr<IWindow> GetInterface();
  // The binding of the automation object tells the window it is gone.
  void ForgetInterface(IWindow* object);
  // Paints what is invalid now, at once.
  void UpdateWindow() { UpdateWindowNow(); }

  // --- the window's virtual operations, in their order ---
  virtual void Actualize(BOOL redraw);
  virtual void OnInitialUpdate();
  virtual void OnUpdate(void* sender, std::intptr_t hint, void* object);
  // Prepares a painter before anything is drawn with it.
  virtual void PrepareDC(QPainter& painter) = 0;
  virtual void BeforeDraw(QPainter&, const CDRect&) {}
  virtual void AfterDraw(QPainter&, const CDRect&) {}
  virtual void DoEraseBackground(QPainter& painter, const QRect& rect);

  // --- input reported by the derived window: flags are MouseKeyFlags, points in document units ---
  BOOL EvLButtonDown(unsigned flags, const CDPoint& p);
  BOOL EvLButtonUp(unsigned flags, const CDPoint& p);
  BOOL EvLButtonDblClk(unsigned flags, const CDPoint& p);
  BOOL EvRButtonDown(unsigned flags, const CDPoint& p);
  BOOL EvRButtonUp(unsigned flags, const CDPoint& p);
  BOOL EvRButtonDblClk(unsigned flags, const CDPoint& p);
  BOOL EvMouseMove(unsigned flags, const CDPoint& p);
  BOOL EvKeyDown(unsigned character, unsigned repeatCount, unsigned flags);
  BOOL EvKeyUp(unsigned character, unsigned repeatCount, unsigned flags);

  // --- timers by the caller's id: a tick calls the sink's Timer(id) ---
  // False for an id of 0 or less; a running id restarts with the new interval.
  bool SetTimer(int id, int intervalMs);
  // False for an id that is not running.
  bool KillTimer(int id);

  // --- handlers ---
  void OnHScroll(unsigned request) override;
  void OnVScroll(unsigned request) override;
  void OnMScroll() override;
  void OnMouseWheel(QWheelEvent* event);
  void OnMButtonDown(QMouseEvent* event);
  void OnPaint(QPaintEvent* event);
  void OnTimer(int id);
  void OnDisplayChange();

  // --- MapWindowLink ---
  void Actualize(bool redraw) override { Actualize(BOOL(redraw ? TRUE : FALSE)); }
  CSize GetClientSize() const override { return CScrollWnd::GetClientSize(); }
  int GetVerticalScrollBarWidth() const override;
  int GetHorizontalScrollBarHeight() const override;
  void Invalidate(const CRect* rect, bool erase) override;
  bool InvalidateAllIfHeld() override;
  void ResetDrawingBuffer(bool offscreen) override { ActivateOffscreenBuffer(offscreen); }

  platform::ui::Scheduler& GetScheduler() const { return *scheduler_; }

 protected:
  void OnSize() override;
  void ScrollWindowContent(int dx, int dy) override;
  void UpdateWindowNow() override;
  // Mouse and key events of the viewport other than the wheel and the middle button; the map
  // control's window turns them into the Ev... operations. True when handled.
  virtual bool ViewportInput(QEvent*) { return false; }

 private:
  class View;
  friend class View;

  void writeScrollBack();
  void writeScrollBack(CPoint device);
  void paintPass(QPainter& target, const QRect& clipBox);
  bool holdsMouseGrab() const;
  template <class Call>
  void toSink(Call call);

  CVTXDocumentCOM* document_ = nullptr;
  platform::ui::Scheduler* scheduler_;
  std::string className_;
  CVTXDrawingBuffer buffer_;
  View* view_;
  std::optional<QCursor> clientCursor_;
  IWindow* interface_ = nullptr;
  IWindowSink* sink_ = nullptr;  // the same object's sink, while interface_ is set
  // What the buffer must draw again before it is shown (viewport pixels).
  QRegion dirty_;
  std::map<int, std::unique_ptr<platform::ui::Timer>> timers_;
  // Set from a Ctrl+wheel zoom until the event loop has come round: wheel events queued meanwhile
  // belong to the same turn of the wheel.
  bool drainingWheel_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
