// The seeded city map (10,000 buildings, 1,000 lines, 10,000 texts in seven layers) saved, loaded
// and exported.
//
// Anchors, each doing the work underneath ours with nothing of the engine:
//   save  the same file bytes replaced through replaceFileAtomically;
//   load  one plain read of the file;
//   bmp, png, jpg  the same Draw of a 1920 × 1080 view at scale 5 into a QImage, then QImage::save;
//   emf   the same drawing into a QPdfWriter page.

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "bench/document/seeded_map.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/sys/atomic_file.h"

#include <QImage>
#include <QPageSize>
#include <QPdfWriter>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("docfile_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}
std::string file(const char* name) { return (folder() / name).string(); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The map saved once, for the load cases and the save anchor.
const std::string& savedBytes() {
  static const std::string bytes = [] {
    seeded_map::map().doc->StoreToFile(file("city.gdt"));
    return readAll(file("city.gdt"));
  }();
  return bytes;
}

void ours_save(benchmark::State& state) {
  auto& doc = *seeded_map::map().doc;
  for (auto _ : state) benchmark::DoNotOptimize(doc.StoreToFile(file("ours.gdt")));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * savedBytes().size()));
}
void anchor_save(benchmark::State& state) {
  const std::string& bytes = savedBytes();
  for (auto _ : state) benchmark::DoNotOptimize(platform::sys::replaceFileAtomically(file("anchor.gdt"), bytes));
}

void ours_load(benchmark::State& state) {
  savedBytes();
  document_testing::RecordingHolder holder;
  auto doc = document_testing::Document::create();
  doc->InitHolder(&holder, false);
  for (auto _ : state) benchmark::DoNotOptimize(doc->LoadFromFile(file("city.gdt")));
  doc->InitHolder(nullptr, false);
}
void anchor_load(benchmark::State& state) {
  savedBytes();
  for (auto _ : state) benchmark::DoNotOptimize(readAll(file("city.gdt")));
}

// A 1920 × 1080 view at scale 5 in the middle of the map.
CDRect view() {
  auto& doc = *seeded_map::map().doc;
  seeded_map::setScale(seeded_map::map(), 5);
  const CDSize size = doc.DCToDoc(CSize{seeded_map::kWidth, seeded_map::kHeight});
  const double x = (seeded_map::kArea.Width() - size.cx) / 2, y = (seeded_map::kArea.Height() - size.cy) / 2;
  return {x, y, x + size.cx, y + size.cy};
}

template <CVTXDocumentCOM::ExportStatus (CVTXDocumentCOM::*Export)(const std::string&, const CDRect&)>
void ours_raster(benchmark::State& state, const char* name) {
  const CDRect r = view();
  auto& doc = *seeded_map::map().doc;
  for (auto _ : state) benchmark::DoNotOptimize((doc.*Export)(file(name), r));
}

void anchor_raster(benchmark::State& state, const char* name, const char* format, int quality) {
  const CDRect r = view();
  auto& doc = *seeded_map::map().doc;
  for (auto _ : state) {
    QImage image(seeded_map::kWidth, seeded_map::kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    doc.Draw(image, r, doc.DocToDC(CDPoint{r.left, r.top}));
    benchmark::DoNotOptimize(image.save(QString::fromStdString(file(name)), format, quality));
  }
}

void ours_emf(benchmark::State& state) {
  view();
  auto& doc = *seeded_map::map().doc;
  for (auto _ : state) benchmark::DoNotOptimize(doc.ExportEMF(file("ours.emf")));
}
void anchor_emf(benchmark::State& state) {
  view();
  auto& doc = *seeded_map::map().doc;
  const CDRect area = doc.GetArea();
  for (auto _ : state) {
    QPdfWriter pdf(QString::fromStdString(file("anchor.pdf")));
    pdf.setResolution(96);
    const CSize size = doc.DocToDC(CDSize{area.Width(), area.Height()});
    pdf.setPageSize(QPageSize(QSizeF(size.cx * 25.4 / 96, size.cy * 25.4 / 96), QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF());
    doc.Draw(pdf, area, doc.DocToDC(CDPoint{area.left, area.top}));
  }
}

void ours_bmp(benchmark::State& state) { ours_raster<&CVTXDocumentCOM::ExportBMP>(state, "ours.bmp"); }
void ours_png(benchmark::State& state) { ours_raster<&CVTXDocumentCOM::ExportPNG>(state, "ours.png"); }
void ours_jpg(benchmark::State& state) { ours_raster<&CVTXDocumentCOM::ExportJPG>(state, "ours.jpg"); }

}  // namespace

BENCHMARK(ours_save)->Name("ours/save")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_save)->Name("anchor/save")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_load)->Name("ours/load")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_load)->Name("anchor/load")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_bmp)->Name("ours/bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(anchor_raster, bmp, "anchor.bmp", "BMP", -1)->Name("anchor/bmp")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_png)->Name("ours/png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(anchor_raster, png, "anchor.png", "PNG", -1)->Name("anchor/png")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_jpg)->Name("ours/jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(anchor_raster, jpg, "anchor.jpg", "JPEG", 100)->Name("anchor/jpg")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_emf)->Name("ours/emf")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_emf)->Name("anchor/emf")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  platform::gfx::ensureGuiApp();
  document_testing::useFixedDisplay();
  document_testing::useProcessSettings();
  // Targets: what the steps take today with some room, so that a step growing slower shows. Saving
  // and loading write and parse the records the anchors only copy; the pictures draw as the anchors do.
  const std::pair<const char*, double> steps[] = {{"save", 5}, {"load", 8},   {"bmp", 1.5},
                                                  {"png", 1.5}, {"jpg", 1.5}, {"emf", 1.0}};
  std::vector<bench::Pair> pairs;
  for (const auto& [step, target] : steps)
    pairs.push_back(bench::runs(std::string("ours/") + step, std::string("anchor/") + step, target));
  const int rc = bench::run(argc, argv, pairs);
  std::error_code ignored;
  fs::remove_all(folder(), ignored);
  return rc;
}
