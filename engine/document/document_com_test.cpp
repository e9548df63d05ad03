// IDocument as the main program calls it (by function-table slot and by name), and the pictures
// Export writes.

#include "engine/automation/automation.h"
#include "engine/document/document.h"
#include "engine/document/document_automation_hooks.h"
#include "engine/document/document_testing.h"
#include "engine/document/picture_export.h"
#include "platform/com/bstr.h"
#include "platform/gfx/gui_app_for_tests.h"

#include <QImage>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace document_testing;
using platform::com::ComPtr;
namespace ev = dispid::IDocumentEvents;

namespace {

// Calls through the function table as a compiled client would. Slots count from 0, with IUnknown
// in 0 to 2 and IDispatch in 3 to 6, so the document's own members start at 7. The function type
// is built from the arguments as passed, with no conversion to the real parameter types, so each
// call must give the exact type; hence LONG{0} and the casts below.
template <class... A>
HRESULT callSlot(void* object, int slot, A... args) {
  using Fn = HRESULT (*)(void*, A...);
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, args...);
}

// A file that cannot be opened gives an empty vector, so callers check the size or the contents.
std::vector<std::uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Little-endian, as bitmaps and metafiles store numbers. The top byte is widened first because
// shifting an int of 0x80 or more by 24 would overflow. The caller must make sure that four bytes
// exist at `at`.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// Big-endian, as PNG stores its chunk lengths.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
std::vector<Chunk> chunks(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> out;
  // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so it takes 12 + n bytes: IHDR with 13 data bytes runs from 8 to 33. The
  // checksum is skipped, not verified.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = be32(png, at);
    out.push_back({std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8),
                   std::vector<std::uint8_t>(png.begin() + static_cast<long>(at) + 8,
                                             png.begin() + static_cast<long>(at + 8 + n))});
    at += 12 + n;
  }
  return out;
}

// Decodes a PNG with libpng into 8-bit RGB rows (top first); empty on failure.
std::vector<std::uint8_t> decodePng(const std::string& bytes, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // Chosen between the two read calls so that libpng converts grey and palette pictures to RGB as
  // well; that lets one comparison serve all the colour types below.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, top first, with no padding as a bitmap has. The
  // sizes are set only after this succeeds.
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return out;
}

// Each test gets a freshly reset document with recording host and event sink, and a directory of
// its own for the files it writes. `doc` is the same document seen through its interface; it holds
// no reference and is valid only while f.doc lives.
struct Com : ::testing::Test {
  Fixture f{true};
  IDocument* doc = nullptr;
  fs::path dir;
  void SetUp() override {
    platform::gfx::ensureGuiApp();
    f.doc->Reset();
    doc = static_cast<IDocument*>(f.doc.get());
    // The process number keeps test processes that run side by side out of each other's files.
    dir = fs::temp_directory_path() / ("document_com_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  HRESULT exportTo(const std::string& file, KvtExportPictureType type, double l, double t, double r, double b) {
    // Held in a local because Export gets only the raw string, which must stay valid until the
    // call returns.
    platform::com::Bstr name = platform::com::Bstr::fromCp1251(file);
    return doc->Export(name.get(), type, l, t, r, b);
  }
};

}  // namespace

TEST_F(Com, SlotsOfTheMainProgram) {
  // Slot 17: CurrentScale put.
  EXPECT_EQ(callSlot(doc, 17, 2.5), S_OK);
  EXPECT_EQ(f.doc->GetScale(), 2.5);
  // Back to 1, because the pixel counts further down depend on the scale.
  f.doc->SetScale(1);

  // Only −1 is true: 1 switches anti-aliasing off.
  EXPECT_EQ(callSlot(doc, 38, static_cast<VARIANT_BOOL>(1)), S_OK);
  EXPECT_FALSE(f.doc->IsAntiAliasing());
  EXPECT_EQ(callSlot(doc, 38, VARIANT_TRUE), S_OK);
  EXPECT_TRUE(f.doc->IsAntiAliasing());

  // Positions add the area's origin, never the scroll position; lengths take no origin.
  f.doc->SetArea({5, 7, 20, 30});
  f.doc->SetScrollPos({9, 9}, false);
  // Window position 0 maps to the area's left side, 5; had the scroll position been used, 9 would
  // show up in the result.
  double x = 0;
  EXPECT_EQ(callSlot(doc, 46, LONG{0}, &x), S_OK);
  EXPECT_EQ(x, 5);
  // 0.0254 m is one inch, which is 96 pixels on the test display. The area's left side of 5 would
  // have pushed the result far below zero if it were subtracted.
  LONG px = 0;
  EXPECT_EQ(callSlot(doc, 48, 0.0254, &px), S_OK);
  EXPECT_EQ(px, 96);
  f.doc->SetScale(2);
  EXPECT_EQ(callSlot(doc, 49, 0.0254, &px), S_OK);
  // Twice the scale, half the pixels.
  EXPECT_EQ(px, 48);

  // Units: numbers outside the table keep the unit.
  EXPECT_EQ(callSlot(doc, 15, static_cast<KvtUnitEnum>(5)), S_OK);
  EXPECT_EQ(f.doc->GetUnitsIndex(), 5);
  EXPECT_EQ(callSlot(doc, 15, static_cast<KvtUnitEnum>(9)), S_OK);
  EXPECT_EQ(f.doc->GetUnitsIndex(), 5);

  // Modified follows the host's flag.
  VARIANT_BOOL modified = 0;
  // Set on the host directly, not through the document, to show that the member reads the host's
  // flag and keeps none of its own.
  f.holder.changed = true;
  EXPECT_EQ(callSlot(doc, 26, &modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  EXPECT_EQ(callSlot(doc, 27, VARIANT_FALSE), S_OK);
  EXPECT_FALSE(f.holder.changed);

  // A negative width is stored normalised.
  EXPECT_EQ(callSlot(doc, 57, 1.0, 2.0, -0.5, 1.0), S_OK);
  // 1 + -0.5 puts the right side at 0.5, left of the 1 it started from, so the two change places;
  // the bottom is 2 + 1 = 3.
  EXPECT_EQ(f.doc->GetSelArea(), (CDRect{0.5, 2, 1, 3}));

  // Without a widgets application there is no print dialog and nothing is printed.
  VARIANT_BOOL printed = VARIANT_TRUE;
  // `printed` starts as True, so the False below must have been written by the call.
  EXPECT_EQ(callSlot(doc, 44, &printed), S_OK);
  EXPECT_EQ(printed, VARIANT_FALSE);

  // Members whose objects come from elsewhere answer Nothing until then.
  IWindow* window = reinterpret_cast<IWindow*>(1);
  // The pointer starts as a made-up non-null value for the same reason: only a call that stores
  // null can pass. It is never followed.
  EXPECT_EQ(callSlot(doc, 34, &window), S_OK);
  EXPECT_EQ(window, nullptr);
  VARIANT_BOOL connected = VARIANT_TRUE;
  platform::com::Bstr name(u"sink");
  EXPECT_EQ(doc->ConnectObject(name.get(), nullptr, &connected), S_OK);
  EXPECT_EQ(connected, VARIANT_FALSE);
}

TEST_F(Com, TheAreaObjectIsLiveAndCached) {
  ComPtr<IRect> a, b;
  ASSERT_EQ(doc->get_Area(a.put()), S_OK);
  ASSERT_EQ(doc->get_Area(b.put()), S_OK);
  // Both calls answer one object, so a client that compares identities or keeps one of them sees
  // the same rectangle.
  EXPECT_EQ(a.get(), b.get());
  f.holder.changed = false;
  // Cleared so that the count below covers just the one put.
  f.sink->events.clear();
  EXPECT_EQ(a->put_Right(19.25), S_OK);
  EXPECT_EQ(f.doc->GetArea().right, 19.25);
  EXPECT_TRUE(f.holder.changed);
  // One put, one event: the direct write and the pass through SetArea must not announce the change
  // twice.
  EXPECT_EQ(f.sink->count(ev::ParametersChange), 1);
  // A reversed side is normalised by the document, and the object shows it.
  EXPECT_EQ(a->put_Left(30), S_OK);
  // Left 30 lies beyond Right 19.25, so the sides are exchanged; reading through the object that
  // made the change shows the document's value, not the 30 it was given.
  double left = 0;
  a->get_Left(&left);
  EXPECT_EQ(left, 19.25);

  // The calculated area is bound too, but tells nobody.
  ComPtr<IRect> calc;
  ASSERT_EQ(doc->CalculateArea(calc.put()), S_OK);
  // The calculation itself may raise events, so the list is emptied after it and before the put.
  f.sink->events.clear();
  calc->put_Right(3);
  EXPECT_TRUE(f.sink->events.empty());

  // The object keeps its document alive: a client holding it never reaches freed memory.
  auto other = std::make_unique<Fixture>();
  // `held` becomes the last reference: the fixture's pointer to the document is cleared first and
  // then the fixture goes. 0.381 is the right side of the default area, so the read still reaches
  // a living document.
  ComPtr<IRect> held;
  static_cast<IDocument*>(other->doc.get())->get_Area(held.put());
  other->doc = nullptr;
  other.reset();
  double r = 0;
  EXPECT_EQ(held->get_Right(&r), S_OK);
  EXPECT_EQ(r, 0.381);
}

TEST_F(Com, GridPutTakesSixSettingsAndResetsTheRest) {
  // A grid object of our own: the engine's comes with the collection objects.
  struct FakeGrid : IGrid {
    using Interfaces = platform::com::InterfaceTable<IGrid>;
    // The late-bound half is left out because put_Grid calls the typed getters directly.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT get_StepX(double* v) override { return *v = 0.5, S_OK; }
    HRESULT put_StepX(double) override { return S_OK; }
    HRESULT get_StepY(double* v) override { return *v = 0.25, S_OK; }
    HRESULT put_StepY(double) override { return S_OK; }
    HRESULT get_MinStepX(LONG* v) override { return *v = 3, S_OK; }
    HRESULT put_MinStepX(LONG) override { return S_OK; }
    HRESULT get_MinStepY(LONG* v) override { return *v = 4, S_OK; }
    HRESULT put_MinStepY(LONG) override { return S_OK; }
    HRESULT get_Visible(VARIANT_BOOL* v) override { return *v = VARIANT_TRUE, S_OK; }
    HRESULT put_Visible(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_Align(VARIANT_BOOL* v) override { return *v = 1, S_OK; }  // 1 is not true
    HRESULT put_Align(VARIANT_BOOL) override { return S_OK; }
    // Colour and opacity give real values on purpose: if put_Grid took them over, the check
    // against the default colour word would fail.
    HRESULT get_Color(OLE_COLOR* v) override { return *v = 0x123456, S_OK; }
    HRESULT put_Color(OLE_COLOR) override { return S_OK; }
    HRESULT get_Alpha(SHORT* v) override { return *v = 200, S_OK; }
    HRESULT put_Alpha(SHORT) override { return S_OK; }
  };
  auto grid = platform::com::ComObject<FakeGrid>::create();
  // Colour and centre are moved off their defaults so that going back to them can be seen.
  f.doc->GetGrid().SetColor(0xABCDEF);
  f.doc->GetGrid().SetCenter({1, 1});
  // The two setters above may have told the host already; only the put is to be counted.
  f.holder.calls.clear();
  // The cast matters: callSlot passes the pointer as it is, so it has to be the IGrid address the
  // slot expects.
  EXPECT_EQ(callSlot(doc, 25, static_cast<IGrid*>(grid.get())), S_OK);
  const CVTXGrid& g = f.doc->GetGrid();
  EXPECT_TRUE(g.GetShow());
  EXPECT_FALSE(g.GetAlign());
  // Two different values, so that exchanging the X and Y steps would show; the same holds for 3
  // and 4 below.
  EXPECT_EQ(g.GetStep(), (CDSize{0.5, 0.25}));
  EXPECT_EQ(g.GetStepMin(), (CSize{3, 4}));
  EXPECT_EQ(g.GetColorWord(), CVTXGrid::kDefaultColorWord);
  EXPECT_EQ(g.GetCenter(), (CDPoint{0, 0}));
  // Four settings change but the host hears once, because they are gathered in a grid without an
  // owner and assigned together.
  EXPECT_EQ(f.holder.count("EvGridChanged"), 1);
}

TEST_F(Com, IdentityClassInformationAndNames) {
  ComPtr<IProvideClassInfo2> info;
  ASSERT_EQ(doc->QueryInterface(IProvideClassInfo2::iid, info.putVoid()), S_OK);
  GUID source{};
  // 1 asks for the default source interface, the one a script host connects its event handlers to.
  EXPECT_EQ(info->GetGUID(1, &source), S_OK);
  EXPECT_EQ(source, DIID_IDocumentEvents);
  ComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(doc->QueryInterface(ISupportErrorInfo::iid, errors.putVoid()), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDocument), S_OK);
  ComPtr<IConnectionPointContainer> points;
  EXPECT_EQ(doc->QueryInterface(IConnectionPointContainer::iid, points.putVoid()), S_OK);
  ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(doc->QueryInterface(IPersistStreamInit::iid, persist.putVoid()), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Document);
  f.holder.changed = true;
  // Dirty is S_OK and not dirty is S_FALSE. Both are success codes, so a test with SUCCEEDED could
  // not tell them apart.
  EXPECT_EQ(persist->IsDirty(), S_OK);
  f.holder.changed = false;
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  // Late-bound, by name, as a script does.
  OLECHAR name[] = u"CurrentScale";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(doc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  VARIANT arg;
  arg.vt = VT_R8;
  arg.dblVal = 4;
  // A property put passes its value as a named argument with this reserved number, so the
  // parameters hold one value and one name for it.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &put, 1, 1};
  EXPECT_EQ(doc->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(f.doc->GetScale(), 4);

  // The document file through the members: SaveAs, then Load of another document.
  VARIANT_BOOL ok = VARIANT_FALSE;
  platform::com::Bstr file = platform::com::Bstr::fromCp1251(path("m.gdt"));
  EXPECT_EQ(doc->SaveAs(file.get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  Fixture other;
  EXPECT_EQ(static_cast<IDocument*>(other.doc.get())->Load(file.get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // The scale of 4 put by name above was saved with the document and comes back in one that never
  // had it set, so the file was really written and read.
  EXPECT_EQ(other.doc->GetScale(), 4);
}

TEST_F(Com, BitmapSizesBytesAndArguments) {
  // The default area at scale 1 and 2.
  struct Size {
    double scale;
    std::uint32_t width, height;
  };
  // The default area is 0.381 by 0.4572 m, which is 15 by 18 inches: at 96 pixels per inch 1440 by
  // 1728, and half of each at scale 2.
  for (const Size& s : {Size{1, 1440, 1728}, Size{2, 720, 864}}) {
    f.doc->SetScale(s.scale);
    ASSERT_EQ(exportTo(path("a.bmp"), epBMP, 0, 0, 0.381, 0.4572), S_OK);
    const auto b = readBytes(path("a.bmp"));
    // Width and height follow the 14-byte file header and the 4-byte size field of the info
    // header, hence 18 and 22.
    EXPECT_EQ(u32(b, 18), s.width);
    EXPECT_EQ(u32(b, 22), s.height);
  }
  f.doc->SetScale(1);

  // One pixel wide: rows of 4 bytes. Red background from the colour word.
  f.doc->SetBkColor(0x0000FF);
  // Switched off so that the document's own colour is painted, not the system's.
  f.doc->SetSysBkgnd(false);
  ASSERT_EQ(f.doc->GetBkColorWord(), 0xFF0000FFu);
  // The size of one screen pixel in metres at scale 1.
  const double pixel = 0.0254 / 96;
  ASSERT_EQ(exportTo(path("thin.bmp"), epBMP, 0, 0, pixel, 10 * pixel), S_OK);
  const auto b = readBytes(path("thin.bmp"));
  // 58 bytes come before the pixels. Each of the 10 rows holds one pixel of 3 bytes plus one byte
  // of padding, since bitmap rows are filled up to a multiple of 4.
  ASSERT_EQ(b.size(), 58u + 4 * 10);
  EXPECT_EQ(b[0], 0x42);
  EXPECT_EQ(b[1], 0x4D);
  EXPECT_EQ(u32(b, 2), b.size());
  EXPECT_EQ(u32(b, 10), 0x3Au);
  EXPECT_EQ(u32(b, 14), 40u);
  // Bitmap pixels are stored blue, green, red, so red is the last byte.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 58, b.begin() + 61), (std::vector<std::uint8_t>{0, 0, 0xFF}));

  // Arguments by position: left 1, top 2, right 3, bottom 4 → 2 × 2 metres.
  f.doc->SetScale(100);
  ASSERT_EQ(exportTo(path("pos.bmp"), epBMP, 1, 2, 3, 4), S_OK);
  const auto p = readBytes(path("pos.bmp"));
  // 2 m at scale 100 is about 75.59 pixels before rounding. Mixing up the positions, such as
  // taking 3 and 4 for width and height, would give another size.
  EXPECT_EQ(u32(p, 18), static_cast<std::uint32_t>(ViewTransform::Round(2 * 96 / 0.0254 / 100)));
  EXPECT_EQ(u32(p, 22), u32(p, 18));

  // Too large or empty: refused, nothing written.
  f.doc->SetScale(0.001);
  // At this scale 1 m would need about 3.8 million pixels a side.
  EXPECT_EQ(exportTo(path("huge.bmp"), epBMP, 0, 0, 1, 1), E_INVALIDARG);
  EXPECT_EQ(exportTo(path("empty.bmp"), epPNG, 1, 1, 1, 1), E_INVALIDARG);
  EXPECT_FALSE(fs::exists(path("huge.bmp")));
  EXPECT_FALSE(fs::exists(path("empty.bmp")));

  // A target that cannot be written: E_FAIL.
  f.doc->SetScale(1);
  // The size is fine here, about 38 pixels a side, so only the missing directory can make the call
  // fail.
  EXPECT_EQ(exportTo(path("no/such/dir.bmp"), epBMP, 0, 0, 0.01, 0.01), E_FAIL);
}

TEST_F(Com, PngAndJpegShowWhatTheBitmapShows) {
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  addRect(rectClass(layer, 0x2080C0), {0.01, 0.01, 0.03, 0.03});
  f.doc->SetShowSelArea(true);
  // Covers the whole exported rectangle, so a selection frame would leave marks in the pictures if
  // it were drawn.
  f.doc->SetSelArea({0, 0, 0.04, 0.04});
  platform::sys::ManualClock clock;
  clock.setUtc({2026, 12, 18, 4, 5, 6, 0});
  // A fixed time makes the time stamp in the PNG predictable.
  f.doc->SetExportClock(&clock);
  const CDRect r{0, 0, 0.04, 0.04};
  ASSERT_EQ(exportTo(path("p.bmp"), epBMP, r.left, r.top, r.right, r.bottom), S_OK);
  ASSERT_EQ(exportTo(path("p.png"), epPNG, r.left, r.top, r.right, r.bottom), S_OK);
  ASSERT_EQ(exportTo(path("p.jpg"), epJPG, r.left, r.top, r.right, r.bottom), S_OK);

  const auto png = readBytes(path("p.png"));
  std::vector<std::string> order;
  for (const Chunk& c : chunks(png)) order.push_back(c.type);
  EXPECT_EQ(order.front(), "IHDR");
  EXPECT_EQ(order.back(), "IEND");
  EXPECT_EQ(std::count(order.begin(), order.end(), "gAMA"), 0);
  for (const Chunk& c : chunks(png)) {
    if (c.type == "IHDR") {
      EXPECT_EQ(c.data[8], 8);   // depth
      EXPECT_EQ(c.data[9], 2);   // RGB
      EXPECT_EQ(c.data[12], 1);  // Adam7
    }
    // The length is given because the text has a zero byte after the keyword; without it the
    // string would end at "Author".
    if (c.type == "tEXt") EXPECT_EQ(std::string(c.data.begin(), c.data.end()), std::string("Author\0Sketchwell", 17));
    // The year takes two bytes, high one first: 2026 is 0x07EA. Month, day, hour, minute and
    // second follow, one byte each.
    if (c.type == "tIME") EXPECT_EQ(c.data, (std::vector<std::uint8_t>{0x07, 0xEA, 12, 18, 4, 5, 6}));
  }
  EXPECT_NE(std::find(order.begin(), order.end(), "IDAT"), order.end());

  // Pixel for pixel the bitmap's, and the selected area in neither.
  const auto bmp = readBytes(path("p.bmp"));
  int w = 0, h = 0;
  const auto rgb = decodePng(std::string(png.begin(), png.end()), w, h);
  ASSERT_EQ(w, static_cast<int>(u32(bmp, 18)));
  ASSERT_EQ(h, static_cast<int>(u32(bmp, 22)));
  // Row length in the bitmap, rounded up to 4 bytes: 151 pixels are 453 bytes, stored as 456.
  const std::size_t stride = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Bitmap rows run bottom up, so the top row, y = 0, is the last one in the file; the decoded
      // PNG runs top down without padding. Red and blue also change places between the two, which
      // is why the comparisons cross the indices.
      const std::size_t bi = 58 + static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
      const std::size_t pi = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
      ASSERT_EQ(rgb[pi], bmp[bi + 2]) << x << "," << y;
      ASSERT_EQ(rgb[pi + 1], bmp[bi + 1]) << x << "," << y;
      ASSERT_EQ(rgb[pi + 2], bmp[bi]) << x << "," << y;
    }
  }
  // The middle of the picture lies at 0.02, 0.02, well inside the rectangle drawn above, so its
  // fill colour must be there. This guards against two pictures that agree because both are blank.
  const std::size_t centre = (static_cast<std::size_t>(h / 2) * static_cast<std::size_t>(w) + static_cast<std::size_t>(w / 2)) * 3;
  EXPECT_EQ(rgb[centre], 0x20);
  EXPECT_EQ(rgb[centre + 1], 0x80);
  EXPECT_EQ(rgb[centre + 2], 0xC0);
  QImage jpeg(QString::fromStdString(path("p.jpg")));
  ASSERT_FALSE(jpeg.isNull());
  const QRgb c = jpeg.pixel(w / 2, h / 2);
  // JPEG is lossy, so its colours are compared with a small margin.
  EXPECT_LE(std::abs(qRed(c) - 0x20), 3);
  EXPECT_LE(std::abs(qGreen(c) - 0x80), 3);
  EXPECT_LE(std::abs(qBlue(c) - 0xC0), 3);
}

TEST(SaveDibAsPng, EveryRowOfTheTableRoundTrips) {
  // A 3 × 2 bitmap of each kind; every source pixel has a known RGB.
  struct Case {
    const char* what;
    int colorType, bpp;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;  // bit fields
    std::vector<std::uint8_t> palette;  // BGRA entries
    std::vector<std::uint8_t> bits;     // bottom row first, rows padded
    std::vector<std::uint8_t> topRowRgb;  // first pixel of the top row, decoded to RGB
  };
  // The expected pixel is the first one after the bottom row. With 24 bits a row is 9 bytes padded
  // to 12, so it starts at 10, 20, 30, stored blue first. In rgb555 it is the word 0x001F: blue
  // 31, moved up three bits to 0xF8. In palette4 the byte 0x10 has entry 1 in its high half, and
  // entry 1 is green. The 9s in rgb32 fill the unused fourth byte and must not reach the result.
  const std::vector<Case> cases = {
      {"rgb24", 2, 24, 0, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0}, {30, 20, 10}},
      {"rgb32", 2, 32, 0, {}, {}, std::vector<std::uint8_t>{1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 20, 30, 9, 40, 50, 60, 9, 70, 80, 90, 9}, {30, 20, 10}},
      {"rgb32 fields", 2, 32, 3, {0xFF0000, 0xFF00, 0xFF}, {}, std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0}, {30, 20, 10}},
      {"rgb555", 2, 16, 0, {}, {}, {0, 0x7C, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0xE0, 0x03, 0, 0, 0, 0}, {0, 0, 0xF8}},
      {"rgb565 fields", 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0, 0, 0, 0, 0, 0}, {0xF8, 0, 0}},
      {"grey8", 0, 8, 0, {}, {}, {1, 2, 3, 0, 100, 110, 120, 0}, {100, 100, 100}},
      {"palette4", 3, 4, 0, {}, {0, 0, 255, 0, 0, 255, 0, 0}, {0x01, 0x00, 0, 0, 0x10, 0x00, 0, 0}, {0, 255, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> header(40, 0);
    auto put32 = [&header](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 3);
    // A positive height means the rows are stored bottom first.
    put32(8, 2);
    header[12] = 1;
    header[14] = static_cast<std::uint8_t>(c.bpp);
    put32(16, c.compression);
    if (c.colorType == 3) put32(32, static_cast<std::uint32_t>(c.palette.size() / 4));
    // With compression 3 the colour masks stand directly behind the 40-byte header, where a
    // palette would otherwise begin.
    for (std::uint32_t m : c.masks) {
      for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(m >> (8 * i)));
    }
    header.insert(header.end(), c.palette.begin(), c.palette.end());
    VTXGlobalNS::PngSaveRequest r;
    // The request keeps plain pointers, so the header must be complete by now: a later push_back
    // could move its bytes.
    r.header = header.data();
    r.headerBytes = header.size();
    r.bits = c.bits.data();
    r.bitsBytes = c.bits.size();
    r.colorType = c.colorType;
    // Interlacing changes only the order in which the file stores the pixels, so both ways must
    // decode to the same picture.
    for (bool interlace : {false, true}) {
      r.interlace = interlace;
      std::string out;
      ASSERT_TRUE(VTXGlobalNS::SaveDibAsPng(r, out)) << c.what;
      int w = 0, h = 0;
      const auto rgb = decodePng(out, w, h);
      ASSERT_EQ(w, 3) << c.what;
      ASSERT_EQ(h, 2) << c.what;
      EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 3), c.topRowRgb) << c.what << interlace;
    }
  }

  // Refusals: header sizes, compressions, colour types the table does not hold, too many colours.
  std::vector<std::uint8_t> header(40, 0);
  // One pixel of 24 bits: 3 bytes padded to a row of 4, which is the size of `bits`. Each step
  // below breaks one field and mostly puts it right again before the next, so a refusal has a
  // single cause.
  header[0] = 40;
  header[4] = 1;
  header[8] = 1;
  header[12] = 1;
  header[14] = 24;
  std::vector<std::uint8_t> bits(4, 0);
  VTXGlobalNS::PngSaveRequest r;
  r.header = header.data();
  r.headerBytes = header.size();
  r.bits = bits.data();
  r.bitsBytes = bits.size();
  std::string out;
  r.colorType = 6;
  EXPECT_FALSE(VTXGlobalNS::SaveDibAsPng(r, out));
  r.colorType = 0;
  EXPECT_FALSE(VTXGlobalNS::SaveDibAsPng(r, out));  // grey from 24 bits
  r.colorType = 2;
  // One more than the 256 entries a PNG palette can hold.
  r.transparencyCount = 257;
  EXPECT_FALSE(VTXGlobalNS::SaveDibAsPng(r, out));
  r.transparencyCount = 0;
  header[16] = 1;  // run-length
  EXPECT_FALSE(VTXGlobalNS::SaveDibAsPng(r, out));
  header[16] = 0;
  header[0] = 12;
  EXPECT_FALSE(VTXGlobalNS::SaveDibAsPng(r, out));
  header[0] = 40;
  // One byte short of the padded row, even though the pixel's own 3 bytes are there.
  r.bitsBytes = 3;  // truncated rows
  EXPECT_FALSE(VTXGlobalNS::SaveDibAsPng(r, out));
  // One output string served all the refusals, so none of them left a partial picture behind.
  EXPECT_TRUE(out.empty());
}

TEST(CreateInstance, ADocumentThatWorks) {
  useFixedDisplay();
  useProcessSettings();
  // Made from the class identifier alone, with no fixture, so nothing here supplies a host or an
  // event sink.
  ComPtr<IUnknown> made = VTXGlobalNS::CreateInstance(CLSID_Document);
  ASSERT_TRUE(made);
  auto doc = made.as<IDocument>();
  ASSERT_TRUE(doc);
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(doc->New(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(doc->put_CurrentScale(3), S_OK);
  double scale = 0;
  doc->get_CurrentScale(&scale);
  EXPECT_EQ(scale, 3);
  // Its own host keeps the modified flag until a real one is given.
  doc->put_Modified(VARIANT_TRUE);
  VARIANT_BOOL modified = VARIANT_FALSE;
  doc->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_TRUE);
}

namespace {

// `bytes` includes the 8-byte type and size at the front, so field offsets count from the start of
// the record, as the format's tables do.
struct EmfRecord {
  std::uint32_t type;
  std::vector<std::uint8_t> bytes;
};
// Every record in file order; empty when a size runs past the end or is not a multiple of 4.
std::vector<EmfRecord> emfRecords(const std::vector<std::uint8_t>& b) {
  std::vector<EmfRecord> out;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    const std::uint32_t size = u32(b, at + 4);
    // A record is at least its own 8-byte head; a size of 0 would also keep the loop at the same
    // place for ever.
    if (size < 8 || size % 4 || at + size > b.size()) return {};
    out.push_back({u32(b, at), std::vector<std::uint8_t>(b.begin() + static_cast<long>(at),
                                                         b.begin() + static_cast<long>(at + size))});
    at += size;
  }
  return out;
}

// Converts with the emf2svg tool; empty when it refused or is not installed.
std::string toSvg(const std::string& emf, const std::string& svg) {
  const std::string command = "emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(svg);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(Com, MetafilesOfTheWholeArea) {
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  addRect(rectClass(layer, 0x2080C0), {0.01, 0.01, 0.03, 0.03});
  CVTXType* hatched = rectClass(layer, 0x00FF00);
  CVTXDrawParameters vp = hatched->GetViewParams();
  vp.SetBrushStyle(bsHatched);
  vp.SetNullPen(false);
  vp.SetContourColor(0x0000FF);  // red, low byte first
  vp.SetContourAlpha(0xFF);
  hatched->SetViewParams(vp);
  addRect(hatched, {0.05, 0.05, 0.08, 0.07});
  // The selection would reach about 1134 pixels to the right, so drawing it would break the bounds
  // check below.
  f.doc->SetShowSelArea(true);
  f.doc->SetSelArea({0, 0, 0.3, 0.3});

  // The rectangle arguments do not matter to a metafile.
  ASSERT_EQ(exportTo(path("a.emf"), epEMF, 0, 0, 0.01, 0.01), S_OK);
  // Type 7 must give the same file as epEMF, byte for byte.
  ASSERT_EQ(exportTo(path("b.emf"), static_cast<KvtExportPictureType>(7), 5, 5, 6, 6), S_OK);
  const auto b = readBytes(path("a.emf"));
  EXPECT_EQ(readBytes(path("b.emf")), b);
  ASSERT_GT(b.size(), 108u);
  // The first record is the header, type 1. Its signature stands at 40, the file size at 48 and
  // the number of records at 52; all are compared with what the file really holds.
  EXPECT_EQ(u32(b, 0), 1u);
  EXPECT_EQ(u32(b, 40), 0x464D4520u);
  EXPECT_EQ(u32(b, 48), b.size());
  const auto records = emfRecords(b);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(u32(b, 52), records.size());
  EXPECT_EQ(records.back().type, 14u);
  // Bounds: what was drawn, the two rectangles (about 38 to 302 pixels), not the whole area.
  const auto left = static_cast<std::int32_t>(u32(b, 8));
  const auto right = static_cast<std::int32_t>(u32(b, 16));
  // 0.01 m is 37.8 pixels and 0.08 m is 302.4. The margins leave room for rounding and the pen's
  // width.
  EXPECT_NEAR(left, 38, 2);
  EXPECT_NEAR(right, 302, 3);

  // The filled polygon is drawn with a solid brush of its colour; the hatched one with a brush of
  // its own (a plain metafile has no pattern of the engine's hatches) and a red pen.
  bool solidBrush = false, redPen = false, polygon = false;
  int brushes = 0;
  for (const EmfRecord& r : records) {
    // Type 39 creates a brush: handle at 8, style at 12, colour at 16. The colour is kept red byte
    // first, so the fill 0x2080C0 reads as 0xC08020.
    if (r.type == 39) {
      const std::uint32_t style = u32(r.bytes, 12), colour = u32(r.bytes, 16);
      solidBrush = solidBrush || (style == 0 && colour == 0xC08020);
      ++brushes;
    }
    // Type 38 creates a pen, with its colour after the style and the two width fields, at 24.
    if (r.type == 38) redPen = redPen || u32(r.bytes, 24) == 0x0000FF;
    // Polygons may come with 16-bit or 32-bit points, singly or in groups; these forms all count.
    if (r.type == 91 || r.type == 86 || r.type == 8) polygon = true;
  }
  EXPECT_TRUE(solidBrush);
  EXPECT_GE(brushes, 2);
  EXPECT_TRUE(redPen);
  EXPECT_TRUE(polygon);

  // Another program reads it and fills with the same colours.
  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg-conv is not installed";
  const std::string svg = toSvg(path("a.emf"), path("a.svg"));
  ASSERT_FALSE(svg.empty());
  // SVG writes red first, so the colour appears in its usual order again. Only the start of the
  // text is printed when the check fails.
  EXPECT_NE(svg.find("#2080C0"), std::string::npos) << svg.substr(0, 2000);
}
