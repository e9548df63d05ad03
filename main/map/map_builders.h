#pragma once
// The builders that turn the city's map records into engine shapes: each asks a style template for
// a new shape, fills it through the engine's interfaces and, for polygons, writes the shape's
// engine id back into the map object table. The layer is always the one holding the template.
//
// A record the templates cannot take (an id outside the table or not finite, a type code whose
// template place is empty, vertex lists of unequal length) throws before any engine call, so a
// broken data set stops the load with a MapBuildError instead of leaving half-made shapes.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/map/mapbuilder.h"
#include "main/map/mapobjecttable.h"
#include "main/shell/map_templates.h"
#include "platform/com/comptr.h"

namespace torvel_map {

class MapBuilderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The map object id of a record: nearest integer, halves to even; throws for a non-finite id.
int RecordId(double id);

class MapBuilders final : public torvel_data::MapBuilder {
 public:
  MapBuilders(const StyleTemplates& templates, torvel_data::MapObjectTable& table)
      : templates_(templates), table_(table) {}

  void AddPoly(const std::vector<double>& mPX, const std::vector<double>& mPY, double Id, double CenterX,
               double CenterY, std::int32_t lBackColor) override;
  void AddPoly2(const std::vector<double>& mPX, const std::vector<double>& mPY, double Id,
                std::int32_t lBackColor, std::int32_t lContourColor, std::int32_t lPenWidth) override;
  void AddLine(const std::vector<double>& mPX, const std::vector<double>& mPY, double Id, double CenterX,
               double CenterY, double LineWidth, double LineColor) override;
  void AddText(double CenterX, double CenterY, double Id, const std::string& Text, double Angle,
               std::int32_t Color, double FontSize) override;
  // A landmark picture: top-left corner, size, the image file.
  void AddPicture(double dx, double dy, double dW, double dH, const std::string& PicturePath);

 private:
  const StyleTemplates& templates_;
  torvel_data::MapObjectTable& table_;
};

// A polygon of the class with these nodes, made in one call (one repaint of its area rather than
// one per node); null when the engine refuses it.
platform::com::ComPtr<IPolygon> PolygonOf(IPolygonClass& cls, const double* x, const double* y, std::size_t count);

// The card editor's map colours: the forest templates (types 24 and 25) with their contour kind,
// and the trade template (type 20). Every shape drawn with its template's styles changes at once.
void SetForestStyle(const StyleTemplates& templates, std::int32_t lColor1, std::int32_t lColor2, std::int32_t lCC);
void SetTradeColor(const StyleTemplates& templates, std::int32_t lColor, std::int32_t lCountourColor);

}  // namespace torvel_map
