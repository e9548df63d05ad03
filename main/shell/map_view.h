#pragma once
// The main window's map glue: the load's map records become engine shapes drawn from the window's
// style templates, and the landmark pictures are placed with the same builders. The rest of the
// map view (mouse, markers, zoom) keeps the defaults of MapViewServices for now.

#include <memory>

#include "main/map/map_builders.h"
#include "main/shell/map_view_services.h"

class MapView : public MapViewServices {
 public:
  // The builders over Form1::Templates and the load's map object table; without a map document or
  // a table the records only fill the table.
  torvel_data::MapBuilder& Builder(Form1& form) override;
  void AddPicture(Form1& form, double x, double y, double width, double height, const std::string& file) override;

 private:
  std::unique_ptr<torvel_map::MapBuilders> builders_;
};
