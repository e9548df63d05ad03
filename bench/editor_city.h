#pragma once
// The sample city's editor folder as the editor benchmarks read it: the build's generated city
// (CITY_ROOT, set by the benchmark's target) or a "city-editor" folder beside the run.

#include <string>

#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"

namespace bench {

#ifdef CITY_ROOT
inline const std::string kEditorCityRoot = std::string(CITY_ROOT) + "/city-editor/";
#else
inline const std::string kEditorCityRoot = "city-editor/";
#endif

// What the editor's card store reads the city with, pages built as the program builds them.
inline CardStoreEnv editorCityStoreEnv() {
  static const PageBuilder pages = [] {
    CardPageEnv page;
    page.appFolder = kEditorCityRoot + "bin/";
    return torvel_main::MakePageBuilder(page);
  }();
  CardStoreEnv env;
  env.appFolder = kEditorCityRoot + "bin/";
  env.dataFolder = kEditorCityRoot + "data/";
  env.editorMode = true;
  env.buildPage = pages;
  return env;
}

}  // namespace bench
