// citymap-render OUTDIR [full|small]: draws the built-in map of Тальвинск to PNG files: the whole
// city, a middle view, and close-ups at scale 1.5 around the start centre and the embankment.

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include "main/map/builtinmapdata.h"
#include "platform/sys/display.h"
#include "tools/citymap-render/maprender.h"

int main(int argc, char** argv) {
  // It only draws into pictures: no display is needed.
  platform::sys::fallBackToOffscreenWithoutDisplay();
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: citymap-render OUTDIR [full|small]\n");
    return 2;
  }
  const std::string out = argv[1];
  std::error_code madeError;
  std::filesystem::create_directories(out, madeError);
  if (madeError) {
    std::fprintf(stderr, "citymap-render: cannot make %s: %s\n", out.c_str(), madeError.message().c_str());
    return 1;
  }
  const bool small = argc > 2 && std::string(argv[2]) == "small";
  const torvel_data::MapDataSet& data = small ? torvel_data::smallMapData() : torvel_data::fullMapData();
  struct Shot {
    const char* name;
    citymap::View view;
  };
  const Shot shots[] = {
      {"city.png", {9.625, 5.7375, 25, 2920, 1740}},
      {"middle.png", {8.6, 6.9, 6, 1800, 1200}},
      {"centre-1.5.png", {8.13, 6.94, 1.5, 1600, 1000}},
      {"embankment-1.5.png", {10.09593207, 7.02578447, 1.5, 1600, 1000}},
  };
  for (const Shot& shot : shots) {
    const std::string path = out + "/" + shot.name;
    if (!citymap::renderMap(data, shot.view).save(QString::fromStdString(path))) {
      std::fprintf(stderr, "citymap-render: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
