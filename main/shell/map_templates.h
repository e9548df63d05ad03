#pragma once
// The map document as the main window sets it up: the document's values, the seven layers and the
// 42 style templates every map shape is made from, and the first view. Engine calls go through the
// generated interfaces only; any failing call throws MapCallFailed, which ends the load.

#include "engine/automation/lineforge_foundation.h"
#include "platform/com/comptr.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace torvel_map {

class MapCallFailed : public std::runtime_error {
 public:
  MapCallFailed(const std::string& call, HRESULT hr);
  HRESULT status() const { return hr_; }

 private:
  HRESULT hr_;
};

// The GUID text of each layer: how later code finds a layer again through Doc.Layers.
struct MapLayerGuids {
  std::string PhotoLayerGuid, CaptionsLayerGuid, BuildingsLayerGuid, MiscLayerGuid, RoadsLayerGuid,
      BaseLayerGuid, RayonsLayerGuid;
};

// The engine classes every map shape is created in. PolygonClasses and LineClasses are indexed by
// map type code (1 to 66, 31 to 37); places no template fills stay empty.
struct StyleTemplates {
  std::array<platform::com::ComPtr<IPolygonClass>, 67> PolygonClasses;
  std::array<platform::com::ComPtr<ILineClass>, 38> LineClasses;
  platform::com::ComPtr<ITextClass> TextClass61, TextClass62, TextClass63, TextClass67;
  platform::com::ComPtr<IRectangleClass> PictureClass, PictureClass2, PhotoClass;
  platform::com::ComPtr<IPolygonClass> MarkerClass;
  platform::com::ComPtr<IArcClass> ArcClass;
};

// The document's fixed values.
inline constexpr double kMinScale = 1.5;
inline constexpr double kMaxScale = 60;
inline constexpr double kAreaRight = 19.25;
inline constexpr double kAreaBottom = 11.475;
inline constexpr double kCenterX = 8.13;
inline constexpr double kCenterY = 6.94;
// The first scale: 3800 × 12 document metres over the map window's width in pixels.
inline constexpr double kScaleWidthProduct = 45600;
// The map's background, "eeeed7" as a platform colour (red in the low byte).
inline constexpr std::uint32_t kMapBackColor = 0xD7EEEE;

// Anti-aliasing, scale limits, background colour, document area (the calls in that order).
void ConfigureDocument(IDocument& doc, bool antiAliasing);
// Photo, Captions, Buildings, Misc, Roads, Base, Rayons, each appended; their GUID texts.
MapLayerGuids CreateMapLayers(IDocument& doc);
// The 42 templates in their fixed order; a failure names the template's row (1-based).
void CreateStyleTemplates(IDocument& doc, const MapLayerGuids& layers, StyleTemplates& out);
// The same templates from classes made elsewhere: the maker gets the layer's place in
// CreateMapLayers' order (0 Photo … 6 Rayons), the class kind and the row's text for errors.
using TemplateClassMaker =
    std::function<platform::com::ComPtr<IClass>(int layer, KvtClassEnum kind, const std::string& where)>;
void CreateStyleTemplates(const TemplateClassMaker& make, StyleTemplates& out);
// Scale 45 600 ÷ the window's width, then the centre (8.13, 6.94).
void SetInitialView(IDocument& doc, IWindow& window);

}  // namespace torvel_map
