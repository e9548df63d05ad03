#pragma once
// Where the main window's map control sits: it makes the control's window `MapWindow` and gives
// the control's dispatch, whose property 1 (late-bound) is the map document. Until the program
// has its map control, the stand-in gives a plain widget and no control; the load then goes on
// without the map document.

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"

#include <memory>

class QWidget;

class MapControlSite {
 public:
  virtual ~MapControlSite() = default;
  // The control's window on `parent`, made once, hidden.
  virtual QWidget* CreateMapWindow(QWidget* parent) = 0;
  // The control; null when there is none.
  virtual platform::com::ComPtr<IDispatch> Control() = 0;
  // The control's Visible (a property of its place on the window).
  virtual void SetVisible(bool visible) = 0;
  // Whether a missing control fails the load.
  virtual bool Required() const = 0;
};

// A plain widget without document, not required.
std::unique_ptr<MapControlSite> StandInMapControlSite();

// The map control from the user's class registry (LineforgeActiveX.LineforgeControl), hosted on
// the map widget; required: when it cannot be created or activated, Control() is null and the
// main window's load fails.
std::unique_ptr<MapControlSite> LineforgeMapControlSite();
