#pragma once
// Test helpers for the primitive shapes: a document and layer (from shapes_testing.h) whose view
// maps one document unit to `pixelsPerUnit` pixels, classes of each kind, and shapes made by
// their classes the way a host makes them.

#include "engine/shapes/primitives.h"
#include "engine/shapes/shapes_testing.h"
#include "engine/shapes/text_measure.h"
#include "engine/document/application.h"
#include "platform/gfx/canvas_recording.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/sys/archive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace primitives_testing {

using shapes_testing::FakeDocument;
using shapes_testing::FakeLayer;

inline constexpr double kPi = 3.14159265358979323846;

// A private settings file and a folder of pictures for the whole test program, and the toolkit's
// application for fonts and drawing.
class PrimitivesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("primitives_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("QELVAR_SETTINGS_FILE", (dir / "settings.ini").c_str(), 1);
    platform::gfx::ensureGuiApp();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static inline std::filesystem::path dir;
};
inline const auto* const kPrimitivesEnvironment = ::testing::AddGlobalTestEnvironment(new PrimitivesEnvironment);

inline CVTXLogs& engineLog() { return GetCOMApplication().GetAllLogs(); }
// The messages logged since `from` entries.
inline std::vector<std::string> logSince(std::size_t from) {
  std::vector<std::string> lines;
  for (std::size_t i = from; i < engineLog().GetCount(); ++i) lines.push_back(engineLog().GetAt(i).GetMsg());
  return lines;
}

// A document whose base folder can be set.
struct FolderDocument : FakeDocument {
  std::string folder;
  std::string GetBaseFolder() const override { return folder; }
};

class PrimitivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VTXGlobalNS::RegisterEngineTypes();
    doc.view.pxPerMetreX = 10;
    doc.view.pxPerMetreY = 10;
    doc.view.scale = 1;
    doc.maxMiss = {1, 1};  // 0.1 document units of hit tolerance
  }

  // A class of kind T with the given tension, pen width and null-brush flag.
  template <class T>
  T* makeClass(double tension = 0, double penWidth = 0.2, bool nullBrush = true) {
    T* type = layer.addClass<T>();
    CVTXDrawParameters vp = type->GetViewParams();
    vp.SetTension(tension);
    vp.SetPenWidth(penWidth);
    vp.SetNullBrush(nullBrush);
    type->SetViewParams(vp);
    return type;
  }

  // A shape made by the class and put at the end of its list.
  template <class S>
  S* make(CVTXType* type) {
    auto* s = dynamic_cast<S*>(type->CreateShape());
    EXPECT_NE(s, nullptr);
    s->AttachToType(-1);
    return s;
  }

  FolderDocument doc;
  FakeLayer layer{&doc};
};

inline void expectNear(const CDPoint& got, const CDPoint& want, double eps = 1e-9) {
  EXPECT_NEAR(got.x, want.x, eps) << "y " << got.y;
  EXPECT_NEAR(got.y, want.y, eps) << "x " << got.x;
}

inline void expectPoints(const CDPointList& got, const CDPointList& want, double eps = 1e-9) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    expectNear(got[i], want[i], eps);
  }
}

// The record of a shape, written as a class-tagged object.
inline std::vector<std::uint8_t> recordOf(const CVTXObject& shape) {
  platform::sys::Archive out;
  out.writeObject(&shape);
  return out.bytes();
}

// A shape read back from such a record; null when the archive failed.
inline std::unique_ptr<CVTXObject> readRecord(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
  platform::sys::Archive in(bytes);
  auto shape = in.readOwned<CVTXObject>();
  if (error) *error = in.error().text;
  if (in.failed()) return nullptr;
  return shape;
}

// Fixed metrics: every character is half as wide as the font is high, lines are as high as the
// font. Records what it was asked.
struct FakeMeasurer : platform::gfx::TextMeasurer {
  std::vector<std::pair<int, std::string>> calls;  // font height, text
  platform::gfx::TextExtent measure(const platform::gfx::Font& font, std::string_view text) override {
    calls.emplace_back(font.height, std::string(text));
    const double h = std::abs(font.height);
    return {0.5 * h * double(text.size()), h, 0.8 * h};
  }
};

// Measures the engine's texts with a FakeMeasurer while it lives.
struct ScopedMeasurer {
  FakeMeasurer measurer;
  ScopedMeasurer() { TextMeasureCache::engine().SetMeasurer(&measurer); }
  ~ScopedMeasurer() { TextMeasureCache::engine().SetMeasurer(nullptr); }
};

inline const platform::gfx::CanvasCall& only(const platform::gfx::RecordingCanvas& canvas,
                                             platform::gfx::CanvasCall::Kind kind) {
  const auto calls = canvas.of(kind);
  EXPECT_EQ(calls.size(), 1u);
  static const platform::gfx::CanvasCall none;
  return calls.empty() ? none : *calls.front();
}

}  // namespace primitives_testing
