// Printing and plug-in hooks on the seeded city map (bench/document/seeded_map.h). Anchors, in the
// same run:
//   poster: a 2 × 2 poster printed to PDF at 300 dpi through the print dialog's run
//           vs the same four sheets, each clipped to its glue, drawn with the document's Draw at the
//              same pixel size into a QPdfWriter of the same page size and resolution (aim <= 1.3x)
//   paint:  a full map-window paint at scale 45 with three no-op plug-ins loaded
//           vs the same paint without plug-ins (aim <= 1.05x)

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "bench/document/seeded_map.h"
#include "engine/document/print_prev_dlg.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/comobject.h"
#include "platform/com/registry.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace seeded_map;
namespace fs = std::filesystem;

QApplication& app() {
  static int argc = 1;
  static char name[] = "print_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

std::string pdfPath(const char* what) {
  return (fs::temp_directory_path() / ("print_bench_" + std::to_string(::getpid()) + "_" + what + ".pdf")).string();
}

PrinterChoice choice(const char* what) {
  PrinterChoice c;
  c.file = pdfPath(what);
  c.dpi = 300;
  return c;
}

// The print dialog of the map, set to a 2 × 2 poster that prints on OK without showing itself.
CPrintPrevDlg& dialog() {
  static CPrintPrevDlg* d = [] {
    auto* made = new CPrintPrevDlg(map().doc.get());
    made->SetPrinterChoice(choice("ours"));
    made->SetRunner([](CPrintPrevDlg& dlg) {
      dlg.accept();
      return dlg.result();
    });
    made->SetMessageSink([](const std::string&) {});
    made->SetSheets(2, 2);
    return made;
  }();
  return *d;
}

void BM_PrintPoster(benchmark::State& state) {
  app();
  CPrintPrevDlg& d = dialog();
  for (auto _ : state) {
    if (!d.PrintRect(kArea)) state.SkipWithError("the print run failed");
  }
}

void BM_DrawPosterSheets(benchmark::State& state) {
  app();
  CPrintPrevDlg& d = dialog();
  if (!d.PrintRect(kArea)) state.SkipWithError("the print run failed");
  // The same sheets: their clips, and the document drawn at the print run's pixel size.
  struct Sheet {
    QRect clip;
    CPoint offset;
  };
  std::vector<Sheet> sheets;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const QRect clip = d.SheetClip(c, r);
      const CPoint origin = d.DocToPDC(kArea.left, kArea.top);
      sheets.push_back({clip, {-origin.x, -origin.y}});
    }
  Map& m = map();
  const double oldScale = m.doc->GetScale();
  const double pxPerMetre = d.GetPrintScale() * d.GetDotsPerMMX();
  m.doc->SetMaxScale(-1);
  m.doc->SetMinScale(-1);
  m.doc->SetScale(m.doc->GetPixPerMeterX() / pxPerMetre);
  const std::string file = pdfPath("anchor");
  for (auto _ : state) {
    QPdfWriter writer(QString::fromStdString(file));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (i > 0) writer.newPage();
      painter.save();
      painter.setClipRect(sheets[i].clip);
      m.doc->Draw(painter, kArea, sheets[i].offset);
      painter.restore();
    }
    painter.end();
  }
  m.doc->SetScale(oldScale);
  m.doc->SetMinScale(kMinScale);
  m.doc->SetMaxScale(kMaxScale);
}

// A plug-in that does nothing at all.
class NoOpPlugIn : public IPlugIn {
 public:
  using Interfaces = platform::com::InterfaceTable<IPlugIn, platform::com::Via<IDispatch, IPlugIn>>;
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Load(IDispatch*) override { return S_OK; }
  HRESULT Unload(LONG) override { return S_OK; }
  HRESULT GetPlugInInfo(BSTR*, BSTR*) override { return S_OK; }
  HRESULT Configure() override { return S_OK; }
  HRESULT OnLink(IDispatch*, BSTR, VARIANT) override { return S_OK; }
  HRESULT BeforeDraw(LONG, double, double, double, double, LONG, LONG) override { return S_OK; }
  HRESULT AfterDraw(LONG, double, double, double, double, LONG, LONG) override { return S_OK; }
};

class BenchWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}
};

void paintLoop(benchmark::State& state, int plugIns) {
  app();
  Map& m = map();
  setScale(m, 45);
  CVTXPlugInsSet& set = m.doc->GetPlugInsSet();
  set.Terminate();
  m.doc->EvInitCompleted();  // the hooks; the bench's settings list no plug-ins
  for (int i = 0; i < plugIns; ++i) {
    CLSID clsid = platform::com::guid("7E2F0000-0000-4000-8000-000000000000");
    clsid.Data1 += static_cast<unsigned>(i);
    const std::string progId = "Bench.NoOp" + std::to_string(i);
    platform::com::registerClassObject(clsid, platform::com::ClassFactory<NoOpPlugIn>::create().get(), progId);
    set.Add(progId);
  }
  BenchWnd wnd(m.doc.get());
  wnd.resize(kWidth, kHeight);
  wnd.show();
  QApplication::processEvents();
  for (auto _ : state) {
    wnd.Invalidate(nullptr, true);
    wnd.Viewport()->repaint();
  }
  set.Terminate();
  m.doc->SetView(nullptr);
}

void BM_PaintWithPlugIns(benchmark::State& state) { paintLoop(state, 3); }
void BM_PaintWithout(benchmark::State& state) { paintLoop(state, 0); }

}  // namespace

BENCHMARK(BM_PrintPoster)->Name("ours/poster_2x2_pdf_300dpi")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawPosterSheets)->Name("anchor/poster_2x2_pdf_300dpi")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintWithPlugIns)->Name("ours/paint_scale45_3_plugins")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintWithout)->Name("anchor/paint_scale45_3_plugins")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  document_testing::useFixedDisplay();
  document_testing::useProcessSettings();
  const int result = bench::run(
      argc, argv,
      {bench::runs("ours/poster_2x2_pdf_300dpi", "anchor/poster_2x2_pdf_300dpi", 1.3),
       bench::runs("ours/paint_scale45_3_plugins", "anchor/paint_scale45_3_plugins", 1.05)});
  for (const char* what : {"ours", "anchor"}) fs::remove(pdfPath(what));
  return result;
}
