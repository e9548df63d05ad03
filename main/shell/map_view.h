#pragma once
// The main window's map glue: the load's map records become engine shapes drawn from the window's
// style templates, landmark pictures are placed with the same builders, and the map zooms and pans
// through the document's scale and the window's centre (buttons, wheel, the scale-change handler);
// the mouse drags, hovers and clicks, and found cards' buildings get stars. Photo thumbnails live
// in main/map/map_photos.h; the viewer is reached through `Viewer`.

#include <array>
#include <memory>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/ui/scheduler.h"

#include "main/map/map_builders.h"
#include "main/map/map_photos.h"
#include "main/shell/map_view_services.h"
#include "main/shell/photo_viewer_link.h"

class MapView : public MapViewServices {
 public:
  // The builders over Form1::Templates and the load's map object table; without a map document or
  // a table the records only fill the table.
  torvel_data::MapBuilder& Builder(Form1& form) override;
  void AddPicture(Form1& form, double x, double y, double width, double height, const std::string& file) override;

  void Interface_MapControls(Form1& form) override;
  void ApplyMapButtons(Form1& form, bool show) override;
  void ScaleChange(Form1& form) override;
  void MouseWheel2(Form1& form, int keys, int rotation, int x, int y) override;
  void SetAA(Form1& form, bool on) override;
  // Sets the scale and keeps the view centre; a scale that is no positive number changes nothing.
  void ZoomMap(Form1& form, double scale) override;
  // MapPlus is enabled only above the closest scale, MapMinus only below the farthest.
  void UpdateZoomButtons(Form1& form);
  // Moves the view centre by (dx, dy) document units.
  void Pan(Form1& form, double dx, double dy);

  // Ten-pointed stars on the buildings of Form1::MarkedCarts, a constant size on the screen.
  // keepView False also fits the view to them and starts the blink.
  void DrawMarkers(Form1& form, bool keepView) override;
  void ClearMarkers(Form1& form) override;
  void StopMarkersBlink(Form1& form) override;
  // The map window's mouse events (1 MouseMove … 7 RButtonDblClk), in document units.
  void WindowMouse(Form1& form, int event, std::int32_t flags, double x, double y) override;
  // Presses, moves and releases become drags, hovers and clicks.
  void MapMouse(Form1& form, double x, double y, const std::string& kind);
  // Colours every building of the street with its palette colour; "" only clears.
  void HighlightStreet(Form1& form, const std::string& street);
  // Hatches these shapes and un-hatches the previous ones (they keep their own styles).
  void HighlightShapes(Form1& form, const std::vector<std::int32_t>& shapeIds) override;
  // Gives the hovered district its own colour back; the pointer left it, the map, or the scale changed.
  void EndHover(Form1& form);
  void MapPointerLeft(Form1& form) override;
  // The topmost shape of a layer (by GUID text) at a document point; none when nothing is there.
  virtual platform::com::ComPtr<IShape> FindOnLayer(Form1& form, const std::string& layerGuid, double x, double y);

  // The photo thumbnails on the map (main/map/map_photos.h), bound to this window's document.
  void AddMapPhotos(Form1& form, double x, double y, const std::string& photoIds) override;
  void RemoveMapPhotos(Form1& form) override;
  std::string PhotoAnimationState(Form1& form) override;
  void ShowPhotoViewer(Form1& form, const std::string& photos, const std::string& photoId) override;
  void ReturnToStart(Form1& form) override;
  torvel_map::MapPhotos& Photos(Form1& form);
  // The photo viewer; none: photos open nothing.
  std::unique_ptr<PhotoViewerLink> Viewer;

  // Mouse state: "", "down", "move" or "up".
  std::string MouseState;
  double PressX = 0, PressY = 0, PressCenterX = 0, PressCenterY = 0;
  // The district highlighted by hover and its own fill before that.
  std::int32_t HoverShapeId = 0;
  OLE_COLOR HoverSavedColor = 0;
  bool HoverColorSaved = false;
  bool HoverHadOwnStyles = false;  // it drew with styles of its own before the highlight
  std::vector<std::int32_t> HighlightedStreetIds;
  std::vector<std::int32_t> HatchedShapeIds;
  // The shape whose class colour the editor's colour picker was last given.
  platform::com::ComPtr<IShape> PickedShape;
  static constexpr double kFarView = 5;
  static constexpr double kAreaZoom = 3.9;

  bool MarkersBlinking() const { return tmrMarkersBlink_ && tmrMarkersBlink_->enabled(); }

  // The scale at the last scale change; 0 until the first.
  double SavedScale = 0;
  // Building outlines are switched off from scale 5 on.
  bool OutlinesHidden = false;
  bool MapButtonsShown = false;
  bool MapButtonsApplied = false;

  // Zoom steps: buttons, wheel notch and the pan step in document units.
  static constexpr double kButtonZoom = 1.25;
  static constexpr double kWheelZoom = 1.5;
  static constexpr double kPanStep = 0.1;
  static constexpr double kOutlinesOffScale = 5;
  // Polygon templates whose outlines go from that scale on, where they would only blur the fills.
  static constexpr std::array<int, 11> kOutlinedTypes = {1, 2, 3, 5, 20, 21, 23, 6, 7, 4, 29};
  // The stars' blink: toggles of MarkerClass's visibility, an even count so that it ends shown.
  static constexpr int kBlinkMs = 500;
  static constexpr int kBlinkToggles = 6;

 private:
  double currentScale(Form1& form);
  void drag(Form1& form, double x, double y);
  void hover(Form1& form, double x, double y);
  void click(Form1& form, double x, double y);
  void buildingClick(Form1& form, IShape& shape, int id, double x, double y);
  std::unique_ptr<torvel_map::MapBuilders> builders_;
  std::unique_ptr<torvel_map::MapPhotos> photos_;
  bool clicksBound_ = false;
  std::unique_ptr<platform::ui::Timer> tmrMarkersBlink_;
  int blinkToggles_ = 0;
};

// A scale as the log writes it: "C" locale, 15 significant digits.
std::string ScaleText(double scale);
