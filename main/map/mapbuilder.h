#pragma once
// The four builders the map records call on the main window, in the order of their arguments.
// Builders report failure by throwing; the map-data driver turns that into a MapBuildError.

#include <cstdint>
#include <string>
#include <vector>

namespace torvel_data {

class MapBuilder {
 public:
  virtual ~MapBuilder() = default;

  // A building or area polygon; backColor 0 keeps the style template's fill.
  virtual void AddPoly(const std::vector<double>& x, const std::vector<double>& y, double id,
                       double centerX, double centerY, std::int32_t backColor) = 0;
  // A polygon with explicit fill, outline and thin pen (each 0 = keep the template's).
  virtual void AddPoly2(const std::vector<double>& x, const std::vector<double>& y, double id,
                        std::int32_t backColor, std::int32_t contourColor, std::int32_t thinPen) = 0;
  virtual void AddLine(const std::vector<double>& x, const std::vector<double>& y, double id,
                       double centerX, double centerY, double width, double colour) = 0;
  virtual void AddText(double centerX, double centerY, double id, const std::string& text,
                       double angle, std::int32_t colour, double size) = 0;
};

}  // namespace torvel_data
