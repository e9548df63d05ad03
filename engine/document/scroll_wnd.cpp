/*
 * Keeps the scroll state of a window: content and window sizes go in, and bar visibility, limits
 * and a position held inside the content come out. SetScrollSizes and SetWindowSize lead to
 * UpdateBars, which decides on the bars with GetScrollBarState, while OnScroll turns a code into a
 * distance for OnScrollBy. Limits come from the bar state that UpdateBars last stored, so until it
 * has run they are 0. Changes reach the window side through the virtual hooks.
 */
#include "engine/document/scroll_wnd.h"

#include <algorithm>
#include <climits>

namespace {

// Takes 64 bits so that callers can add positions and steps without overflow before the clamp. A
// negative limit counts as 0, since std::clamp is undefined when its upper bound is below the
// lower one.
std::int32_t clampTo(std::int64_t v, std::int32_t limit) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::max(limit, 0)));
}

}  // namespace

void CScrollWnd::SetScrollSizes(CSize total, CSize page, CSize line) {
  total_ = total;
  page_ = page;
  line_ = line;
  // The page is settled before the line because the line derives from it. Integer division leaves
  // a page of 0 for a total below 10, and such a step moves nothing.
  if (page_.cx == 0) page_.cx = total_.cx / 10;
  if (page_.cy == 0) page_.cy = total_.cy / 10;
  if (line_.cx == 0) line_.cx = page_.cx / 10;
  if (line_.cy == 0) line_.cy = page_.cy / 10;
  // Before the first SetWindowSize there is no client area to measure, so the sizes are only
  // stored.
  if (exists_) UpdateBars();
}

void CScrollWnd::GetScrollSizes(CSize& total, CSize& page, CSize& line) const {
  total = total_;
  page = page_;
  line = line_;
}

CPoint CScrollWnd::GetScrollPosition() const { return {bars_[SB_HORZ].position, bars_[SB_VERT].position}; }

std::int32_t CScrollWnd::GetScrollLimit(ScrollBarId bar) const {
  const ScrollBarState& b = bars_[bar];
  if (!b.shown) return 0;
  // The last position still shows a full page: content 2000 wide with a page of 383 gives maximum
  // 1999 and limit 1999 − 382 = 1617.
  return std::max<std::int32_t>(0, b.maximum - std::max<std::int32_t>(b.page - 1, 0));
}

CSize CScrollWnd::GetClientSize() const {
  const CSize bars = GetScrollBarSizes();
  CSize c = window_;
  if (bars_[SB_VERT].shown) c.cx -= bars.cx;
  if (bars_[SB_HORZ].shown) c.cy -= bars.cy;
  return {std::max(c.cx, 0), std::max(c.cy, 0)};
}

void CScrollWnd::SetWindowSize(CSize size) {
  window_ = {std::max(size.cx, 0), std::max(size.cy, 0)};
  exists_ = true;
  OnSize();
}

void CScrollWnd::setPositions(CPoint p) {
  bars_[SB_HORZ].position = std::max(p.x, 0);
  bars_[SB_VERT].position = std::max(p.y, 0);
}

void CScrollWnd::SetBarPosition(ScrollBarId bar, std::int32_t position) {
  bars_[bar].position = clampTo(position, GetScrollLimit(bar));
  BarsChanged();
}

void CScrollWnd::ScrollToPosition(CPoint p) {
  p.x = clampTo(p.x, GetScrollLimit(SB_HORZ));
  p.y = clampTo(p.y, GetScrollLimit(SB_VERT));
  ScrollToDevicePosition(p);
}

void CScrollWnd::ScrollToDevicePosition(CPoint p) {
  const CPoint old = GetScrollPosition();
  // No upper clamp here: UpdateBars comes through while bars_ still holds the old limits, with a
  // position already held to the new range.
  setPositions(p);
  const CPoint now = GetScrollPosition();
  BarsChanged();
  if (now != old) ScrollWindowContent(old.x - now.x, old.y - now.y);
}

void CScrollWnd::CenterOnPoint(CPoint p) {
  const CSize client = GetClientSize();
  for (ScrollBarId bar : {SB_HORZ, SB_VERT}) {
    const std::int64_t at = bar == SB_HORZ ? std::int64_t(p.x) - client.cx / 2 : std::int64_t(p.y) - client.cy / 2;
    bars_[bar].position = bars_[bar].shown ? clampTo(at, GetScrollLimit(bar)) : 0;
  }
  BarsChanged();
}

CSize CScrollWnd::GetScrollBarSizes() const {
  const int extent = ScrollBarMetric() + 1;
  return {extent, extent};
}

bool CScrollWnd::GetTrueClientSize(CSize& size, CSize& barSizes) const {
  size = GetClientSize();
  barSizes = GetScrollBarSizes();
  // Without this, UpdateBars would subtract the space of bars that are already shown a second
  // time.
  if (bars_[SB_VERT].shown) size.cx += barSizes.cx;
  if (bars_[SB_HORZ].shown) size.cy += barSizes.cy;
  return size.cx > barSizes.cx && size.cy > barSizes.cy;
}

void CScrollWnd::GetScrollBarState(CSize client, CSize& needBars, CSize& range, CPoint& move,
                                   bool insideClient) const {
  // Each bar takes space from the other direction. With 17-pixel bars, a 400 × 300 client and 401
  // × 300 content, range starts at 1 × 0; the horizontal bar raises range.cy to 17, so the
  // vertical bar is needed too and range.cx becomes 18.
  const CSize bars = GetScrollBarSizes();
  range = {total_.cx - client.cx, total_.cy - client.cy};
  move = GetScrollPosition();
  needBars = {0, 0};
  bool horizontal = range.cx > 0;
  if (!horizontal) {
    move.x = 0;
  } else if (insideClient) {
    range.cy += bars.cy;
  }
  const bool vertical = range.cy > 0;
  if (!vertical) {
    move.y = 0;
  } else if (insideClient) {
    range.cx += bars.cx;
  }
  // The vertical bar's width can push a content that just fitted over the horizontal limit.
  if (vertical && !horizontal && range.cx > 0) {
    horizontal = true;
    range.cy += bars.cy;
  }
  if (range.cx > 0 && move.x >= range.cx) move.x = range.cx;
  if (range.cy > 0 && move.y >= range.cy) move.y = range.cy;
  needBars = {horizontal ? 1 : 0, vertical ? 1 : 0};
}

void CScrollWnd::UpdateBars() {
  // OnSize, called at the end of the update, leads back here; the flag stops that recursion and is
  // therefore cleared last.
  if (insideUpdate_) return;
  insideUpdate_ = true;
  const bool wasHorizontal = bars_[SB_HORZ].shown, wasVertical = bars_[SB_VERT].shown;
  CSize client, bars;
  // A 10 × 10 window with 17-pixel bars ends here. A window with a zero side takes the other
  // branch, where the page is kept from going negative.
  if (!GetTrueClientSize(client, bars) && window_.cx > 0 && window_.cy > 0) {
    // No room for bars at all: the content is simply cut.
    bars_[SB_HORZ] = {};
    bars_[SB_VERT] = {};
  } else {
    CSize need, range;
    CPoint move;
    GetScrollBarState(client, need, range, move, true);
    if (need.cx) client.cy -= bars.cy;
    if (need.cy) client.cx -= bars.cx;
    ScrollToDevicePosition(move);
    const CPoint before = GetScrollPosition();
    const std::int32_t totals[2] = {total_.cx, total_.cy};
    const std::int32_t pages[2] = {client.cx, client.cy};
    const bool needed[2] = {need.cx != 0, need.cy != 0};
    for (ScrollBarId bar : {SB_HORZ, SB_VERT}) {
      ScrollBarState& b = bars_[bar];
      b.shown = needed[bar];
      b.maximum = b.shown ? std::max(totals[bar] - 1, 0) : 0;
      b.page = b.shown ? std::max(pages[bar], 0) : 0;
      // The limit depends on shown, maximum and page, so the clamp must follow them; a hidden bar
      // has limit 0 and so position 0.
      b.position = clampTo(b.position, GetScrollLimit(bar));
    }
    // The new ranges may hold the positions back further: the pixels follow them.
    const CPoint after = GetScrollPosition();
    if (after != before) ScrollWindowContent(before.x - after.x, before.y - after.y);
  }
  BarsChanged();
  if (wasHorizontal != bars_[SB_HORZ].shown || wasVertical != bars_[SB_VERT].shown) OnSize();
  insideUpdate_ = false;
}

BOOL CScrollWnd::OnScroll(unsigned code, unsigned, BOOL doScroll) {
  const CPoint pos = GetScrollPosition();
  const std::int64_t positions[2] = {pos.x, pos.y};
  const std::int32_t lines[2] = {line_.cx, line_.cy};
  const std::int32_t pages[2] = {page_.cx, page_.cy};
  std::int64_t moved[2] = {positions[0], positions[1]};
  for (ScrollBarId bar : {SB_HORZ, SB_VERT}) {
    // In code 0xFF01 the low byte asks for a horizontal line down, and the 0xFF above it reaches
    // the default case, leaving the vertical direction alone.
    const unsigned request = (code >> (bar == SB_HORZ ? 0 : 8)) & 0xFF;
    switch (request) {
      case SB_LINEUP: moved[bar] -= lines[bar]; break;
      case SB_LINEDOWN: moved[bar] += lines[bar]; break;
      case SB_PAGEUP: moved[bar] -= pages[bar]; break;
      case SB_PAGEDOWN: moved[bar] += pages[bar]; break;
      // The thumb comes from trackPosition, which must be set beforehand, not from the unnamed
      // argument; 70000 arrives whole even if that argument was cut to 16 bits.
      case SB_THUMBTRACK: moved[bar] = bars_[bar].trackPosition; break;
      case SB_TOP: moved[bar] = 0; break;
      case SB_BOTTOM: moved[bar] = INT_MAX; break;
      default: break;
    }
  }
  // Differences of 64-bit values: "bottom" from a far position does not overflow on the way.
  const auto step = [](std::int64_t d) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, INT_MIN, INT_MAX)); };
  const BOOL result = OnScrollBy({step(moved[0] - positions[0]), step(moved[1] - positions[1])}, doScroll);
  if (result && doScroll) UpdateWindowNow();
  return result;
}

BOOL CScrollWnd::OnScrollBy(CSize move, BOOL doScroll) {
  if (!bars_[SB_VERT].shown) move.cy = 0;
  if (!bars_[SB_HORZ].shown) move.cx = 0;
  const CPoint old = GetScrollPosition();
  const CPoint now{clampTo(std::int64_t(old.x) + move.cx, GetScrollLimit(SB_HORZ)),
                   clampTo(std::int64_t(old.y) + move.cy, GetScrollLimit(SB_VERT))};
  if (now == old) return FALSE;
  if (!doScroll) return TRUE;
  // The hook runs here while the old position is still stored, but in ScrollToDevicePosition after
  // the new one is set; an override that reads GetScrollPosition must allow for both.
  ScrollWindowContent(old.x - now.x, old.y - now.y);
  setPositions(now);
  BarsChanged();
  return TRUE;
}
