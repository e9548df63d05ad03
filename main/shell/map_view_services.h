#pragma once
// What the main window asks of the map view: the builder that turns the city's map records into
// shapes, the map buttons, and the handlers behind the document's and the map window's events.
// The defaults build nothing (the records only fill the map object table), show and hide the six
// map buttons, and ignore the events.

#include "main/map/card_tables.h"
#include "main/map/mapbuilder.h"

#include <cstdint>
#include <string>
#include <vector>

class Form1;

class MapViewServices {
 public:
  virtual ~MapViewServices() = default;
  // The builder of the load's map-data run.
  virtual torvel_data::MapBuilder& Builder(Form1&) { return tableOnly_; }
  // Shows or hides the map navigation buttons as the settings say (load step 9).
  virtual void Interface_MapControls(Form1&) {}
  // Shows (true) or hides the six map buttons.
  virtual void ApplyMapButtons(Form1& form, bool show);
  // The document's ScaleChange; Form1::MapLoading tells a change made by the load.
  virtual void ScaleChange(Form1&) {}
  // The map window's mouse events: event 1 MouseMove … 7 RButtonDblClk, with flags and position.
  virtual void WindowMouse(Form1&, int /*event*/, std::int32_t /*flags*/, double /*x*/, double /*y*/) {}
  // The pointer left the map window.
  virtual void MapPointerLeft(Form1&) {}
  // A wheel notch over the map (rotation ±120, global position): the map zooms.
  virtual void MouseWheel2(Form1&, int /*keys*/, int /*rotation*/, int /*x*/, int /*y*/) {}
  // The settings pane's anti-aliasing box.
  virtual void SetAA(Form1&, bool /*on*/) {}
  // Sets the scale as the map's own zoom does.
  virtual void ZoomMap(Form1&, double /*scale*/) {}
  // A picture shape of PictureClass: top-left corner, size in document units, the picture's file.
  virtual void AddPicture(Form1&, double /*x*/, double /*y*/, double /*width*/, double /*height*/,
                          const std::string& /*file*/) {}
  // Stars on the buildings of Form1::MarkedCarts; unless keepView, the view fits them.
  virtual void DrawMarkers(Form1&, bool /*keepView*/) {}
  virtual void ClearMarkers(Form1&) {}
  // Hatches these shapes (shape ids).
  virtual void HighlightShapes(Form1&, const std::vector<std::int32_t>& /*shapeIds*/) {}
  // The photos (ids separated by blanks) shown round a point of the map, in document units.
  virtual void AddMapPhotos(Form1&, double /*x*/, double /*y*/, const std::string& /*photoIds*/) {}
  virtual void RemoveMapPhotos(Form1&) {}
  // "add...", "add faster" while photos are being added; anything else otherwise.
  virtual std::string PhotoAnimationState(Form1&) { return {}; }
  // Stops the blink of the star markers (a card is being shown).
  virtual void StopMarkersBlink(Form1&) {}
  // The photo viewer shown with `photos` (ids separated by blanks) as its list, on photo
  // `photoId`, with the focus.
  virtual void ShowPhotoViewer(Form1&, const std::string& /*photos*/, const std::string& /*photoId*/) {}
  // Back to the start screen (the kiosk's idle reset): a press held on the map is forgotten, so
  // no drag goes on and its release is no click; a district lit by the pointer takes its colour
  // again; the photo viewer closes.
  virtual void ReturnToStart(Form1&) {}

 private:
  torvel_data::TableOnlyBuilder tableOnly_;
};
