#pragma once
// Draws a map data set the way the map window shows it: the seven layers from Rayons up to
// Captions, each style template with its colours and scale band, at a given scale and centre.

#include <QImage>

#include "main/map/mapdataset.h"

namespace citymap {

struct View {
  double centreX = 0;
  double centreY = 0;
  double scale = 1.5;  // document scale: 1.5 the closest view, 60 the farthest
  int width = 1600;
  int height = 1000;
};

QImage renderMap(const torvel_data::MapDataSet& data, const View& view);

}  // namespace citymap
