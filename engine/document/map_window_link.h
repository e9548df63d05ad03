#pragma once
// MapWindowLink: what the document needs of the map window that shows it. The window derives its
// scroll bars from the document's area, scale and scroll position, so the document only asks it to
// catch up (Actualize), to repaint, and for the size of its client area.

#include "engine/shapes/geometry.h"

class MapWindowLink {
 public:
  virtual ~MapWindowLink() = default;

  // Recomputes the scroll bars from the document and clamps the scroll position (writing it back
  // through the document's SetScrollPos without actualising); with `redraw` also repaints.
  virtual void Actualize(bool redraw) = 0;
  // The client area in pixels, scroll bars not included.
  virtual CSize GetClientSize() const = 0;
  // The thickness of the scroll bar shown now; 0 when the window has none.
  virtual int GetVerticalScrollBarWidth() const = 0;
  virtual int GetHorizontalScrollBarHeight() const = 0;
  // Marks a client rectangle (pixels) for repainting; null marks the whole client area.
  virtual void Invalidate(const CRect* rect, bool erase) = 0;
  // While the window paints nothing (its updates are held, as while a city is built), marks the
  // whole client area for its next paint and answers true; false, doing nothing, otherwise.
  virtual bool InvalidateAllIfHeld() { return false; }
  // The drawing buffer is made again in the new mode (off-screen or straight to the window).
  virtual void ResetDrawingBuffer(bool offscreen) = 0;
};
