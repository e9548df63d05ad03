#pragma once
// CScrollWnd: a content of a given size in device pixels seen through a client area with two
// scroll bars. The model decides when each bar is shown (only when the content does not fit),
// turns scroll codes into steps, keeps the position inside the content, and tells the window side
// (virtual hooks) when pixels must move, when the bars changed and when the client area changed
// size. It knows nothing of documents or widgets; CScrollWndWidget puts it on a QWidget.
//
// The scroll position is the bars' positions: device pixels, 0 at the content's left and top.

#include "engine/shapes/geometry.h"
#include "platform/com/types.h"

#include <cstdint>

// Scroll requests, one per direction: a code packs the horizontal one in its low byte and the
// vertical one in its second byte; kNoScroll in a byte asks nothing of that direction.
enum ScrollRequest : unsigned {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_LEFT = 6,
  SB_BOTTOM = 7,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};
inline constexpr unsigned kNoScroll = 0xFF;
constexpr unsigned HorizontalScrollCode(unsigned request) { return (request & 0xFF) | (kNoScroll << 8); }
constexpr unsigned VerticalScrollCode(unsigned request) { return kNoScroll | ((request & 0xFF) << 8); }

enum ScrollBarId { SB_HORZ = 0, SB_VERT = 1 };

class CScrollWnd {
 public:
  // One bar as the platform keeps it: range 0 … maximum, a page, and a position that never passes
  // the limit maximum − page + 1. `trackPosition` is where the user is dragging the thumb.
  struct ScrollBarState {
    bool shown = false;
    std::int32_t maximum = 0;
    std::int32_t page = 0;
    std::int32_t position = 0;
    std::int32_t trackPosition = 0;
  };

  CScrollWnd() = default;
  virtual ~CScrollWnd() = default;
  CScrollWnd(const CScrollWnd&) = delete;
  CScrollWnd& operator=(const CScrollWnd&) = delete;

  // A page component of 0 becomes total ÷ 10, then a line component of 0 page ÷ 10.
  void SetScrollSizes(CSize total, CSize page = {}, CSize line = {});
  void GetScrollSizes(CSize& total, CSize& page, CSize& line) const;
  CPoint GetScrollPosition() const;
  CPoint GetDeviceScrollPosition() const { return GetScrollPosition(); }
  // Clamped to the scroll limits, then as ScrollToDevicePosition.
  void ScrollToPosition(CPoint p);
  // Sets both positions and moves the pixels by (old − new).
  void ScrollToDevicePosition(CPoint p);
  // Puts the device point at the middle of the client area; only the positions change.
  void CenterOnPoint(CPoint p);
  // Width of a vertical bar and height of a horizontal one, as they take client space.
  CSize GetScrollBarSizes() const;
  // The client size with the space of shown bars added back; true when it is larger than the bars.
  bool GetTrueClientSize(CSize& size, CSize& barSizes) const;
  void GetScrollBarState(CSize client, CSize& needBars, CSize& range, CPoint& move, bool insideClient) const;
  // Shows, hides and sizes the bars for the current client size.
  void UpdateBars();

  virtual BOOL OnScroll(unsigned code, unsigned position, BOOL doScroll);
  virtual BOOL OnScrollBy(CSize move, BOOL doScroll);

  // The largest position of a bar (0 for a hidden one).
  std::int32_t GetScrollLimit(ScrollBarId bar) const;
  const ScrollBarState& GetBar(ScrollBarId bar) const { return bars_[bar]; }
  // The whole window: client area and shown bars.
  CSize GetWindowSize() const { return window_; }
  // The client area: the window less its shown bars (never negative).
  CSize GetClientSize() const;
  // The window was made or resized: stores the size and runs OnSize.
  void SetWindowSize(CSize size);
  // The user or a scroller moves a bar: the position is kept within the bar's limit; the pixels
  // are not moved (the caller does that).
  void SetBarPosition(ScrollBarId bar, std::int32_t position);
  void SetTrackPosition(ScrollBarId bar, std::int32_t position) { bars_[bar].trackPosition = position; }

 protected:
  // The window's size handler; here it only recomputes the bars.
  virtual void OnSize() { UpdateBars(); }
  // The window side: move the client pixels by (dx, dy); paint what is invalid now; the bars'
  // state changed; the platform's bar thickness.
  virtual void ScrollWindowContent(int, int) {}
  virtual void UpdateWindowNow() {}
  virtual void BarsChanged() {}
  virtual int ScrollBarMetric() const { return 16; }

 private:
  void setPositions(CPoint p);

  CSize total_{100, 100};
  CSize page_{10, 10};
  CSize line_{1, 1};
  bool insideUpdate_ = false;
  bool exists_ = false;
  CSize window_;
  ScrollBarState bars_[2];
};
