#include "main/shell/map_view.h"

#include "main/shell/Form1.h"

torvel_data::MapBuilder& MapView::Builder(Form1& form) {
  torvel_data::MapObjectTable* table = form.MapData().table;
  if (!form.Doc || !table) return MapViewServices::Builder(form);
  builders_ = std::make_unique<torvel_map::MapBuilders>(form.Templates, *table);
  return *builders_;
}

void MapView::AddPicture(Form1& form, double x, double y, double width, double height, const std::string& file) {
  if (!form.Doc || !form.Templates.PictureClass) return;
  torvel_data::MapObjectTable* table = form.MapData().table;
  if (!builders_ && table) builders_ = std::make_unique<torvel_map::MapBuilders>(form.Templates, *table);
  if (builders_) builders_->AddPicture(x, y, width, height, file);
}
