#pragma once
// For tests: a real engine document laid out as the main window lays out its map.

#include <map>
#include <string>
#include <vector>

#include "engine/automation/automation.h"
#include "engine/document/document_testing.h"
#include "engine/document/layer.h"
#include "main/map/mapobjecttable.h"
#include "main/map/photocatalogue.h"
#include "main/shell/map_templates.h"
#include "platform/gfx/gui_app_for_tests.h"

namespace torvel_map {

using platform::com::ComPtr;

// A real engine document with the main window's seven layers and its real style templates. The
// classes are made on the engine's own layers; each remembers its layer's name for the checks.
struct MapDocument {
  document_testing::Fixture f{true};
  ComPtr<IDocument> doc;
  StyleTemplates templates;
  torvel_data::MapObjectTable table;
  torvel_data::PhotoCatalogue photos;
  std::map<IUnknown*, std::string> layerOfClass;
  std::map<std::string, CVTXLayer*> layerByName;

  MapDocument() {
    platform::gfx::ensureGuiApp();
    f.doc->Reset();
    doc = ComPtr<IDocument>(f.doc.get());
    static const char* const names[] = {"Photo", "Captions", "Buildings", "Misc", "Roads", "Base", "Rayons"};
    std::vector<CVTXLayer*> layers;
    for (const char* n : names) {
      layers.push_back(f.doc->CreateLayer(-1));
      layers.back()->SetName(n);
      layerByName[n] = layers.back();
    }
    CreateStyleTemplates(
        [&](int layer, KvtClassEnum kind, const std::string&) {
          CVTXType* type = layers.at(layer)->CreateType(kind, -1, nullptr, -1);
          ComPtr<IClass> cls = type->GetInterface().as<IClass>();
          layerOfClass[identity(cls.get())] = names[layer];
          return cls;
        },
        templates);
  }

  static IUnknown* identity(IUnknown* p) {
    ComPtr<IUnknown> u;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(u.put()));
    return u.get();
  }

  ComPtr<IShape> shape(long id) {
    ComPtr<IShape> s;
    doc->GetShapeByID(id, s.put());
    return s;
  }
  std::string layerOf(IShape& s) {
    ComPtr<IClass> parent;
    s.get_Parent(parent.put());
    return parent ? layerOfClass[identity(parent.get())] : "";
  }
  // Every shape in id order: ids are handed out one after another.
  std::vector<ComPtr<IShape>> all() {
    std::vector<ComPtr<IShape>> out;
    int misses = 0;
    for (long id = 1; misses < 50; ++id) {
      ComPtr<IShape> s = shape(id);
      if (s) {
        out.push_back(s);
        misses = 0;
      } else {
        ++misses;
      }
    }
    return out;
  }
};

}  // namespace torvel_map
