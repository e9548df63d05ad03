/*
 * Drives a map window over a real document and checks how it scrolls, paints and passes input on.
 * The fixture builds the document, an event sink and a shown window on a fake scheduler, at a
 * scale where a millimetre is a pixel, so expected numbers can be worked out by hand. Tests move
 * the view through the document, the bars or Qt events, then compare the window's position with
 * the document's and the recorded draw passes with the expected areas. The drawing buffer keeps
 * its picture between paints, so pass counts need a cleared record and picture comparisons need a
 * copy taken before the next paint.
 */
#include "engine/document/vtx_wnd.h"

#include "engine/document/document_testing.h"
#include "engine/document/window_scroller.h"
#include "platform/ui/handles.h"
#include "platform/ui/repaint_lock.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace ev = dispid::IDocumentEvents;
using namespace document_testing;
using platform::com::ComPtr;

// At 96 dpi this scale makes one device pixel one millimetre of the document.
constexpr double kMillimetreScale = 96 * 39.37007874015748 / 1000;

// The map window with the drawing hooks recorded: each pass's draw area and painter device.
class TestWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  struct Pass {
    CDRect area;
    // Kept for comparison with the buffer's image or the viewport, which tells buffered drawing
    // from direct drawing.
    QPaintDevice* device;
  };
  // Grows with each draw pass until a test clears it; paintNow does so before it paints.
  std::vector<Pass> passes;

  void PrepareDC(QPainter&) override {}
  // One entry per pass, so the size of the list is the number of separate areas a paint has drawn.
  // The area is in document units; deviceOf turns it back into pixels.
  void BeforeDraw(QPainter& painter, const CDRect& area) override { passes.push_back({area, painter.device()}); }
};

// A window object that records what the window's sink is told.
class RecordingWindowImpl : public IWindow, public IWindowSink {
 public:
  using Interfaces = platform::com::InterfaceTable<IWindow, platform::com::Via<IDispatch, IWindow>, IWindowSink>;
  std::vector<std::string> calls;

  // The IDispatch and IWindow half answers E_NOTIMPL throughout; it is here to make the class
  // concrete. The tests look at the sink half further down.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT get_Handle(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Center(IPoint**) override { return E_NOTIMPL; }
  HRESULT put_Center(IPoint*) override { return E_NOTIMPL; }
  HRESULT get_Left(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Top(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Width(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Height(LONG*) override { return E_NOTIMPL; }
  HRESULT get_ScrollX(LONG*) override { return E_NOTIMPL; }
  HRESULT get_ScrollY(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Application(IApplication**) override { return E_NOTIMPL; }
  HRESULT get_Parent(IDocument**) override { return E_NOTIMPL; }
  HRESULT SetCursor(LONG) override { return E_NOTIMPL; }
  HRESULT Update() override { return E_NOTIMPL; }
  HRESULT CreateTimer(LONG, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT KillTimer(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }

  // Builds one line per call as name, flags, x, y: flags 5 at (1.25, 2.5) give "LButtonDown 5 1.25
  // 2.5". Tests compare these strings exactly, so a change of format here breaks their
  // expectations.
  HRESULT mouse(const char* name, ULONG f, double x, double y) {
    calls.push_back(std::string(name) + " " + std::to_string(f) + " " + num(x) + " " + num(y));
    return S_OK;
  }
  // With %g a whole number prints without decimals, 3.0 as "3", where std::to_string would give
  // "3.000000".
  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  HRESULT LButtonDown(ULONG f, double x, double y) override { return mouse("LButtonDown", f, x, y); }
  HRESULT LButtonUp(ULONG f, double x, double y) override { return mouse("LButtonUp", f, x, y); }
  HRESULT LButtonDblClk(ULONG f, double x, double y) override { return mouse("LButtonDblClk", f, x, y); }
  HRESULT RButtonDown(ULONG f, double x, double y) override { return mouse("RButtonDown", f, x, y); }
  HRESULT RButtonUp(ULONG f, double x, double y) override { return mouse("RButtonUp", f, x, y); }
  HRESULT RButtonDblClk(ULONG f, double x, double y) override { return mouse("RButtonDblClk", f, x, y); }
  HRESULT MouseMove(ULONG f, double x, double y) override { return mouse("MouseMove", f, x, y); }
  HRESULT Resize(LONG w, LONG h) override {
    calls.push_back("Resize " + std::to_string(w) + " " + std::to_string(h));
    return S_OK;
  }
  HRESULT Timer(LONG id) override {
    calls.push_back("Timer " + std::to_string(id));
    return S_OK;
  }
  HRESULT KeyDown(LONG c, LONG n, LONG f) override {
    calls.push_back("KeyDown " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(f));
    return S_OK;
  }
  HRESULT KeyUp(LONG c, LONG n, LONG f) override {
    calls.push_back("KeyUp " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(f));
    return S_OK;
  }
};
using RecordingWindow = platform::com::ComObject<RecordingWindowImpl>;

// Hands out one recording object per window and keeps it alive for the test.
class RecordingMaker : public WindowObjectMaker {
 public:
  // Holds its own reference, so a test can still read the recorded calls after the window has let
  // go of the object. A second MakeWindowObject would replace it.
  ComPtr<RecordingWindow> object;
  int dropped = 0;
  // The returned pointer is borrowed: the reference stays with the member above.
  IWindow* MakeWindowObject(CVTXWnd&) override {
    object = RecordingWindow::create();
    return object.get();
  }
  // Counts the call and releases nothing; the object goes when the maker does.
  void DropWindowObject(IWindow*) override { ++dropped; }
};

// A document of 2 × 1.5 m (2000 × 1500 px at the millimetre scale) with a few coloured
// rectangles, shown in a window whose client area is 400 × 300 with both bars.
class MapWindow : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the holder, which the document knows by plain
  // pointer, is declared first and outlives it. The scheduler likewise stands before the window
  // that uses it.
  RecordingHolder holder;
  ComPtr<Document> doc;
  ComPtr<EventSink> sink;
  platform::ui::FakeScheduler scheduler;
  std::unique_ptr<TestWnd> wnd;
  // Thickness of a scroll bar in pixels. It depends on the widget style, so it is measured in
  // SetUp and added to every size that is meant as a client size.
  int bar = 0;

  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    useFixedDisplay();
    useProcessSettings();
    doc = Document::create();
    doc->InitHolder(&holder, false);
    doc->Reset();
    doc->SetArea({0, 0, 2, 1.5});
    doc->SetScale(kMillimetreScale);
    CVTXLayer* layer = doc->CreateLayer(-1);
    CVTXType* red = rectClass(layer, 0xC00000);
    CVTXType* green = rectClass(layer, 0x00A000);
    // The rectangles run down a diagonal and overlap: each is 61.5 × 43.5 pixels, the step 37 ×
    // 29. The last one ends at about (1.505, 1.175), which leaves the lower right of the document
    // empty.
    for (int i = 0; i < 40; ++i) {
      // Edges a quarter pixel off the grid: anti-aliased, yet far from a rounding tie, so that
      // drawing at another scroll offset gives the very same pixels.
      const double x = 0.037 * i + 0.00025, y = 0.029 * i + 0.00025;
      addRect(i % 2 ? red : green, {x, y, x + 0.0615, y + 0.0435});
    }
    sink = EventSink::create();
    advise(*doc, sink.get());
    wnd = std::make_unique<TestWnd>(doc.get(), nullptr, &scheduler);
    bar = wnd->GetScrollBarSizes().cx;
    // Both bars take their thickness off the widget, leaving the client area at 400 × 300.
    wnd->resize(400 + bar, 300 + bar);
    wnd->show();
    // Lets the show and its first paint finish here, so that they do not turn up among a test's
    // passes.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window was built on a plain pointer to the document, so it goes while the document is
    // still alive. In tests that have already reset it this does nothing.
    wnd.reset();
    doc->SetView(nullptr);
  }
  // Paints at once, without the event loop. It marks nothing invalid itself: with the buffer
  // active, the passes show what earlier calls had marked.
  void paintNow() {
    wnd->passes.clear();
    wnd->Viewport()->repaint();
  }
  // Uses the document's present scale and scroll position, so convert a recorded area before
  // either changes.
  CRect deviceOf(const CDRect& area) const { return doc->DocToDC(area); }
  // A deep copy, so later painting into the buffer cannot alter a picture a test has kept.
  QImage buffer() const { return wnd->GetDrawingBuffer().Image().copy(); }
  // The picture after drawing everything again at the same position.
  QImage fullRepaint() {
    // Without this the paint would reuse the buffer's picture, and comparing with it would prove
    // nothing.
    wnd->Invalidate(nullptr, true);
    paintNow();
    return buffer();
  }
};

TEST_F(MapWindow, ActualizeDerivesTheBarsFromTheDocument) {
  EXPECT_EQ(wnd->objectName(), QStringLiteral("Sketchwell_View"));
  wnd->resize(1000 + bar, 600 + bar);
  ASSERT_EQ(wnd->GetClientSize(), (CSize{1000, 600}));
  CSize total, page, line;
  wnd->GetScrollSizes(total, page, line);
  EXPECT_EQ(total, (CSize{2000, 1500}));
  // The page is 80% of the client area, 1000 × 0.8 = 800 and 600 × 0.8 = 480; the line is a tenth
  // of the page.
  EXPECT_EQ(page, (CSize{800, 480}));
  EXPECT_EQ(line, (CSize{80, 48}));
  EXPECT_TRUE(wnd->GetBar(SB_HORZ).shown);
  EXPECT_TRUE(wnd->GetBar(SB_VERT).shown);
  EXPECT_EQ(wnd->GetVerticalScrollBarWidth(), bar);
}

TEST_F(MapWindow, AnAreaSmallerThanTheClientShowsNoBarsAndScrollsToItsCorner) {
  doc->SetScrollPos({0.7, 0.2}, false);
  // The new area is 100 × 50 pixels and fits the 400 × 300 client, so there is nothing left to
  // scroll.
  doc->SetArea({0.5, 0.25, 0.6, 0.3});
  EXPECT_FALSE(wnd->GetBar(SB_HORZ).shown);
  EXPECT_FALSE(wnd->GetBar(SB_VERT).shown);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{0, 0}));
  // The window counts its position from the area's corner, the document from its own origin:
  // window (0, 0) stands for document (0.5, 0.25).
  EXPECT_EQ(doc->GetScrollPos(), (CDPoint{0.5, 0.25}));
  // An empty area is no different.
  doc->SetArea({0, 0, 0, 0});
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{0, 0}));
  EXPECT_EQ(doc->GetScrollPos(), (CDPoint{0, 0}));
}

TEST_F(MapWindow, ResizingKeepsThePositionUnlessItMustClamp) {
  doc->SetScrollPos({1.2, 0.9}, true);
  ASSERT_EQ(wnd->GetScrollPosition(), (CPoint{1200, 900}));
  // A smaller client raises the scroll limit, so the old position remains valid.
  wnd->resize(300, 200);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{1200, 900}));
  EXPECT_NEAR(doc->GetScrollPos().x, 1.2, 1e-9);
  // 1000 wide: the limit is 2000 − 1000 + the bar.
  wnd->resize(1000, 800);
  EXPECT_EQ(wnd->GetScrollPosition().x, 2000 - (1000 - bar));
  EXPECT_NEAR(doc->GetScrollPos().x, (2000 - (1000 - bar)) / 1000.0, 1e-9);
  // The client is now larger than the whole document, which brings the limit down to zero on both
  // axes.
  wnd->resize(3000, 3000);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{0, 0}));
  EXPECT_EQ(doc->GetScrollPos(), (CDPoint{0, 0}));
}

TEST_F(MapWindow, EveryBarMoveWritesThePositionBackEvenOneThatMovesNothing) {
  const int before = sink->count(ev::ScrollChange);
  wnd->OnVScroll(SB_LINEDOWN);  // line 300 × 0.8 ÷ 10 = 24
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{0, 24}));
  EXPECT_NEAR(doc->GetScrollPos().y, 0.024, 1e-9);
  wnd->OnHScroll(SB_PAGERIGHT);  // page 400 × 0.8 = 320
  EXPECT_NEAR(doc->GetScrollPos().x, 0.32, 1e-9);
  wnd->OnVScroll(SB_ENDSCROLL);
  // Three bar messages give three events, although SB_ENDSCROLL left the position where it was.
  EXPECT_EQ(sink->count(ev::ScrollChange), before + 3);
  // The bar widgets follow the model.
  EXPECT_EQ(wnd->VerticalBar().value(), 24);
  EXPECT_EQ(wnd->HorizontalBar().value(), 320);
  EXPECT_EQ(wnd->HorizontalBar().maximum(), 2000 - 400);

  // The user's actions on the bar widgets go the same way.
  wnd->VerticalBar().triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(wnd->GetScrollPosition().y, 48);
  EXPECT_EQ(wnd->VerticalBar().value(), 48);
  EXPECT_NEAR(doc->GetScrollPos().y, 0.048, 1e-9);
  wnd->HorizontalBar().triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(wnd->GetScrollPosition().x, 1600);
  // While the slider counts as pressed, Qt reports a new position as a thumb drag, so this takes
  // the dragging path and not the one for steps.
  wnd->VerticalBar().setSliderDown(true);
  wnd->VerticalBar().setSliderPosition(700);  // dragging the thumb
  EXPECT_EQ(wnd->GetScrollPosition().y, 700);
  EXPECT_NEAR(doc->GetScrollPos().y, 0.7, 1e-9);
  // Letting go must leave the position where the drag put it.
  wnd->VerticalBar().setSliderDown(false);
  EXPECT_EQ(wnd->GetScrollPosition().y, 700);
}

TEST_F(MapWindow, ThePaintHandsTheDocumentTheInvalidAreaGrownByEightPixels) {
  doc->SetScrollPos({0.2, 0.3}, true);
  ASSERT_EQ(wnd->GetScrollPosition(), (CPoint{200, 300}));
  // Uses up the repaint that the scroll asked for; otherwise it would merge with the small
  // rectangle below and enlarge the pass.
  QApplication::processEvents();
  wnd->passes.clear();
  const CRect invalid{10, 10, 110, 60};
  wnd->Invalidate(&invalid, true);
  wnd->Viewport()->repaint();
  ASSERT_EQ(wnd->passes.size(), 1u);
  // The rectangle 10,10–110,60 grows by 8 to 2,2–118,68, and the scroll position (200, 300) is
  // added, because device coordinates count from the document and not from the window.
  EXPECT_EQ(wnd->passes[0].area, doc->DCToDoc(CRect{202, 302, 318, 368}));
  EXPECT_EQ(wnd->passes[0].device, &wnd->GetDrawingBuffer().Image());
}

TEST_F(MapWindow, PaintHooksSeeEveryPassAndAFailingHookStopsNothing) {
  std::vector<std::string> seen;
  CVTXDocumentCOM::PaintHooks hooks;
  hooks.before = [&](std::uint32_t painter, const CDRect&, CPoint scroll) {
    seen.push_back("before " + std::to_string(scroll.y));
    EXPECT_NE(platform::ui::painterFromHandle(painter), nullptr);
    throw std::runtime_error("plug-in failed");
    // Not reached, but it makes the lambda's return type bool, as in the hook below; with the
    // throw alone it would be void.
    return false;
  };
  hooks.after = [&](std::uint32_t, const CDRect&, CPoint) {
    seen.push_back("after");
    return false;
  };
  doc->SetPaintHooks(hooks);
  wnd->Invalidate(nullptr, true);
  paintNow();
  // The exception stays inside the paint: the drawing pass still takes place and the after hook
  // still runs.
  EXPECT_EQ(wnd->passes.size(), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"before 0", "after"}));
  // The hooks refer to the local list, so they must be gone before it is; a later paint would call
  // them.
  doc->SetPaintHooks({});
}

TEST_F(MapWindow, AnInactiveBufferPaintsStraightToTheScreenAndTransfersNothing) {
  doc->SetOffscreenDrawing(false);
  ASSERT_FALSE(wnd->GetDrawingBuffer().IsActive());
  paintNow();
  ASSERT_FALSE(wnd->passes.empty());
  EXPECT_EQ(wnd->passes[0].device, wnd->Viewport());

  QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
  // A colour the map does not use, so any copied pixel would show.
  target.fill(Qt::yellow);
  {
    // The inner block ends the painter before the image is read.
    QPainter painter(&target);
    // With the buffer inactive the transfer still reports success, though it copies nothing.
    EXPECT_TRUE(wnd->GetDrawingBuffer().TransferContent(painter, QRect(0, 0, 20, 20), QPoint(0, 0)));
  }
  EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::yellow));
  doc->SetOffscreenDrawing(true);
  EXPECT_TRUE(wnd->GetDrawingBuffer().IsActive());
}

TEST_F(MapWindow, TheBackgroundIsTheDocumentsColourOrThePalettesBase) {
  // Blue as a colour word keeps red in its low byte; the top byte says the colour is its own.
  doc->SetBkColor(0xFF0000);
  doc->SetSysBkgnd(false);
  ASSERT_GE(doc->GetBkColorWord(), 0x1000000u);
  doc->SetScrollPos({1.8, 1.2}, true);  // a corner with no rectangles
  paintNow();
  EXPECT_EQ(buffer().pixelColor(200, 150), QColor(0, 0, 255));

  QPalette palette = QApplication::palette();
  const QPalette saved = palette;
  palette.setColor(QPalette::Base, QColor(10, 20, 30));
  QApplication::setPalette(palette);
  doc->SetSysBkgnd(true);
  // paintNow invalidates nothing, so the new colour appears only if the changes above marked the
  // window themselves.
  paintNow();
  EXPECT_EQ(buffer().pixelColor(200, 150), QColor(10, 20, 30));
  // The palette belongs to the whole application and would carry over into other tests.
  QApplication::setPalette(saved);
}

TEST_F(MapWindow, AScrollDrawsOnlyWhatItUncoversAndMatchesAFullRepaint) {
  doc->SetScrollPos({0.3, 0.2}, true);
  paintNow();

  struct Case {
    // In pixels, positive towards the right and the bottom. The cases run on from one another: the
    // vertical position goes 200, 210, 203, 211.
    CSize move;
    std::vector<int> stripHeights;  // device heights of the draw areas, margins included
    std::vector<int> stripWidths;
  };
  const Case cases[] = {
      {{0, 10}, {10 + 16}, {400 + 16}},
      {{0, -7}, {7 + 16}, {400 + 16}},
      // A diagonal scroll uncovers an L: two strips, not the whole window.
      {{12, 8}, {292 + 16, 8 + 16}, {12 + 16, 400 + 16}},
  };
  for (const Case& c : cases) {
    // Cleared before the scroll and not by paintNow, so a pass drawn during OnScrollBy itself
    // would be counted too.
    wnd->passes.clear();
    ASSERT_TRUE(wnd->OnScrollBy(c.move, TRUE));
    wnd->Viewport()->repaint();
    ASSERT_EQ(wnd->passes.size(), c.stripHeights.size()) << c.move.cx << "," << c.move.cy;
    for (std::size_t i = 0; i < wnd->passes.size(); ++i) {
      const CRect d = deviceOf(wnd->passes[i].area);
      // Every strip carries the 8-pixel margin on both sides, hence + 16. Moving by (12, 8) gives
      // a column 12 wide and 300 − 8 = 292 high, then a row 8 high across the full 400.
      EXPECT_EQ(d.bottom - d.top, c.stripHeights[i]) << i;
      EXPECT_EQ(d.right - d.left, c.stripWidths[i]) << i;
    }
    // Must be taken before fullRepaint, which draws over the same buffer.
    const QImage scrolled = buffer();
    const QImage full = fullRepaint();
    int differing = 0;
    QPoint first(-1, -1);
    // Compared pixel by pixel so that a failure reports how many pixels differ and where the first
    // one is.
    for (int y = 0; y < full.height(); ++y) {
      for (int x = 0; x < full.width(); ++x) {
        if (scrolled.pixel(x, y) == full.pixel(x, y)) continue;
        if (differing++ == 0) first = QPoint(x, y);
      }
    }
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y() << " after " << c.move.cx << ","
                            << c.move.cy;
  }
}

TEST_F(MapWindow, ShapesChangedWhileTheWindowIsHeldAreAllDrawnByItsNextPaint) {
  // Under a held window a shape's repaint request marks the whole window instead of the shape's
  // box; a change left out of the next paint would leave the old picture in the buffer.
  doc->SetScrollPos({0.3, 0.2}, true);
  paintNow();
  const QImage before = buffer();
  // Here the blue is in the low byte, unlike the background's colour word, where the low byte is
  // red.
  CVTXType* blue = rectClass(doc->CreateLayer(-1), 0x0000FF);
  {
    const platform::ui::RepaintLock lock(wnd.get());
    CVTXRectangle* added = addRect(blue, {0.35, 0.25, 0.45, 0.3});
    added->QueryRepaint(3);
    added->QueryRepaint(3);
    // Requests come before and after the move, as both the old place and the new one need drawing.
    added->Move({0.02, 0.01});
    added->QueryRepaint(3);
    paintNow();
    EXPECT_TRUE(wnd->passes.empty()) << "a held window paints nothing";
  }
  // The lock has ended with its block, and this paint has to make up for everything requested
  // under it.
  paintNow();
  ASSERT_EQ(wnd->passes.size(), 1u);
  const CRect drawn = deviceOf(wnd->passes[0].area);
  EXPECT_EQ(drawn.right - drawn.left, 400 + 16);
  EXPECT_EQ(drawn.bottom - drawn.top, 300 + 16);
  const QImage after = buffer();
  EXPECT_NE(after, before);
  // Document pixel (460, 270) lies in the moved rectangle, 370–470 across, but outside its first
  // place, which ended at 450. Subtracting the scroll position (300, 200) gives the place in the
  // buffer.
  EXPECT_EQ(after.pixel(460 - 300, 270 - 200), 0xFF0000FFu) << "the moved shape shows";
  EXPECT_EQ(after, fullRepaint());

  // Unheld, a change is drawn where it lies and nowhere else.
  CVTXRectangle* more = addRect(blue, {0.5, 0.3, 0.52, 0.31});
  more->QueryRepaint(3);
  paintNow();
  ASSERT_EQ(wnd->passes.size(), 1u);
  const CRect part = deviceOf(wnd->passes[0].area);
  EXPECT_LT(part.right - part.left, 100);
}

// Makes a wheel turn over the middle of the 400 × 300 client. Qt counts 120 per notch; a positive
// delta turns away from the user.
QWheelEvent wheel(int delta, Qt::KeyboardModifiers keys) {
  return QWheelEvent(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                     Qt::NoScrollPhase, false);
}

TEST_F(MapWindow, CtrlWheelZoomsOneStepPerTurnAboutTheCentre) {
  doc->SetScrollPos({0.5, 0.5}, true);
  CDPoint centre;
  // Taken once before the loop, so drift adding up over several zooms would show as well.
  ASSERT_TRUE(doc->GetCenterPos(centre));
  struct Case {
    int delta;
    Qt::KeyboardModifiers keys;
    // Multiplies the scale, which is a denominator: 0.5 shows the map twice as large.
    double factor;
  };
  const Case cases[] = {
      {240, Qt::ControlModifier, 0.5},  // two notches, still one step
      {-120, Qt::ControlModifier, 2},
      {60, Qt::ControlModifier, 1},     // less than a notch
      {120, Qt::ControlModifier | Qt::ShiftModifier, 0.5},
  };
  for (const Case& c : cases) {
    const double before = doc->GetScale();
    QWheelEvent e = wheel(c.delta, c.keys);
    QApplication::sendEvent(wnd->Viewport(), &e);
    EXPECT_DOUBLE_EQ(doc->GetScale(), before * c.factor) << c.delta;
    CDPoint now;
    doc->GetCenterPos(now);
    EXPECT_NEAR(now.x, centre.x, 0.002) << c.delta;
    // Without a step of the scheduler the window would ignore the next Ctrl+wheel, as the
    // following test shows.
    scheduler.advance(1);
  }
}

TEST_F(MapWindow, QueuedCtrlWheelEventsZoomOnceAndPaintOnce) {
  const double before = doc->GetScale();
  wnd->passes.clear();
  for (int i = 0; i < 2; ++i) {
    // Posted events are deleted by Qt after delivery, so they come from the heap, while those
    // passed to sendEvent can live on the stack.
    QApplication::postEvent(wnd->Viewport(), new QWheelEvent(QPointF(200, 150), QPointF(200, 150), QPoint(),
                                                             QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                                                             Qt::NoScrollPhase, false));
  }
  QApplication::processEvents();
  // A second round, so that a further paint posted during the first would be caught by the count
  // below.
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(doc->GetScale(), before * 0.5);
  EXPECT_EQ(wnd->passes.size(), 1u);
  // Once the loop has come round, the wheel zooms again.
  scheduler.advance(1);
  QWheelEvent e = wheel(120, Qt::ControlModifier);
  QApplication::sendEvent(wnd->Viewport(), &e);
  EXPECT_DOUBLE_EQ(doc->GetScale(), before * 0.25);
}

TEST_F(MapWindow, WheelScrollsByLinesAndDoesNothingWhileTheWindowHoldsTheGrab) {
  doc->SetScrollPos({0.5, 0.5}, true);
  QWheelEvent left = wheel(120, Qt::ShiftModifier);
  QApplication::sendEvent(wnd->Viewport(), &left);
  // Shift turns the wheel sideways, one line per notch: 400 × 0.8 ÷ 10 = 32 to the left. The next
  // turn is two notches down, 2 × 24 = 48.
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500 - 32, 500}));
  QWheelEvent down = wheel(-240, Qt::NoModifier);
  QApplication::sendEvent(wnd->Viewport(), &down);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500 - 32, 500 + 48}));
  EXPECT_NEAR(doc->GetScrollPos().y, 0.548, 1e-9);

  const double scale = doc->GetScale();
  // From here to releaseMouse neither zooming nor scrolling may have an effect.
  wnd->Viewport()->grabMouse();
  QWheelEvent zoom = wheel(120, Qt::ControlModifier);
  QApplication::sendEvent(wnd->Viewport(), &zoom);
  QApplication::sendEvent(wnd->Viewport(), &down);
  wnd->Viewport()->releaseMouse();
  EXPECT_EQ(doc->GetScale(), scale);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500 - 32, 500 + 48}));
}

TEST_F(MapWindow, TheMiddleButtonAloneStartsTheScroller) {
  struct Case {
    const char* name;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers keys;
    bool grab;
    bool starts;
  };
  const Case cases[] = {
      {"alone", Qt::MiddleButton, Qt::NoModifier, false, true},
      {"with Ctrl", Qt::MiddleButton, Qt::ControlModifier, false, false},
      {"with Shift", Qt::MiddleButton, Qt::ShiftModifier, false, false},
      {"with the left button", Qt::MiddleButton | Qt::LeftButton, Qt::NoModifier, false, false},
      {"while the window grabs the mouse", Qt::MiddleButton, Qt::NoModifier, true, false},
  };
  for (const Case& c : cases) {
    if (c.grab) wnd->Viewport()->grabMouse();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), wnd->Viewport()->mapToGlobal(QPointF(100, 100)),
                      Qt::MiddleButton, c.buttons, c.keys);
    QApplication::sendEvent(wnd->Viewport(), &press);
    if (c.grab) wnd->Viewport()->releaseMouse();
    EXPECT_EQ(WindowScroller::Current() != nullptr, c.starts) << c.name;
    // A running scroller filters the application's events and would swallow the next case's press
    // as its own end.
    if (WindowScroller::Current()) WindowScroller::Current()->End();
  }
  // A window without bars gets no scroller.
  doc->SetArea({0, 0, 0.1, 0.1});
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), wnd->Viewport()->mapToGlobal(QPointF(10, 10)),
                    Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(wnd->Viewport(), &press);
  EXPECT_EQ(WindowScroller::Current(), nullptr);
  // End leaves the deletion to a posted event; delivering it here keeps ended scrollers from
  // outliving the test.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MapWindow, TheWindowObjectHearsSizesTimersAndInput) {
  RecordingMaker maker;
  // The maker is set for the class and not for one window, so it is taken back at the end, before
  // the local object goes.
  CVTXWnd::SetWindowObjectMaker(&maker);
  // Before the object is asked for, nothing is passed on.
  wnd->EvLButtonDown(MK_LBUTTON, {1, 2});
  ASSERT_EQ(maker.object, nullptr);

  ComPtr<IWindow> object = wnd->GetInterface();
  ASSERT_NE(object, nullptr);
  // The object is made on the first request and handed out again afterwards.
  EXPECT_EQ(wnd->GetInterface().get(), object.get());
  auto& calls = maker.object->calls;

  wnd->resize(500 + bar, 350 + bar);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "Resize 500 350");

  calls.clear();
  // Zero is refused as a timer id.
  EXPECT_FALSE(wnd->SetTimer(0, 100));
  EXPECT_TRUE(wnd->SetTimer(5, 100));
  // Ticks fall at 100 and 200; 50 ms of the next interval have passed when the timer is set again.
  scheduler.advance(250);
  EXPECT_EQ(calls, (std::vector<std::string>{"Timer 5", "Timer 5"}));
  EXPECT_TRUE(wnd->SetTimer(5, 40));  // restarts with the new interval
  scheduler.advance(40);
  // The old interval would have reached just 50 + 40 = 90 of its 100 ms, so the third tick proves
  // that the new one counts.
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_TRUE(wnd->KillTimer(5));
  // Killing a timer that no longer runs reports false.
  EXPECT_FALSE(wnd->KillTimer(5));
  scheduler.advance(500);
  EXPECT_EQ(calls.size(), 3u);

  calls.clear();
  // MK_LBUTTON and MK_SHIFT are 1 and 4, recorded as 5. The coordinates arrive as fractions, not
  // rounded to pixels.
  EXPECT_FALSE(wnd->EvLButtonDown(MK_LBUTTON | MK_SHIFT, {1.25, 2.5}));
  wnd->EvMouseMove(0, {0.5, 0.75});
  wnd->EvRButtonDblClk(MK_RBUTTON, {3, 4});
  wnd->EvKeyDown(65, 1, 30);
  EXPECT_EQ(calls, (std::vector<std::string>{"LButtonDown 5 1.25 2.5", "MouseMove 0 0.5 0.75",
                                             "RButtonDblClk 2 3 4", "KeyDown 65 1 30"}));

  // The window going away detaches its object.
  wnd.reset();
  EXPECT_EQ(maker.dropped, 1);
  CVTXWnd::SetWindowObjectMaker(nullptr);
}

TEST_F(MapWindow, InitialUpdateReappliesTheScaleAndDisplayChangesReachTheHolder) {
  const int before = sink->count(ev::BeforeScaleChange);
  wnd->OnInitialUpdate();
  EXPECT_EQ(sink->count(ev::BeforeScaleChange), before + 1);
  // Compared with the count of the other event, which works because the two have occurred equally
  // often up to here.
  EXPECT_EQ(sink->count(ev::ScaleChange), before + 1);

  wnd->OnDisplayChange();
  EXPECT_EQ(holder.count("EvDisplayChange"), 1);
}

TEST_F(MapWindow, TheWindowHasAnIdAndItsClientCursorShowsOverTheViewport) {
  const std::uint32_t id = platform::ui::widgetHandle(wnd.get());
  EXPECT_EQ(platform::ui::widgetFromHandle(id), wnd.get());
  wnd->SetClientCursor(QCursor(Qt::CrossCursor));
  EXPECT_EQ(wnd->Viewport()->cursor().shape(), Qt::CrossCursor);
  wnd->SetClientCursor(std::nullopt);
  // Without its own cursor attribute the viewport falls back to the cursor of its parent.
  EXPECT_FALSE(wnd->Viewport()->testAttribute(Qt::WA_SetCursor));
  wnd.reset();
  // The id was saved beforehand; once the window is destroyed it must lead to null and not to a
  // dead widget.
  EXPECT_EQ(platform::ui::widgetFromHandle(id), nullptr);
}

}  // namespace
