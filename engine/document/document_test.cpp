/*
 * Drives a document through its public calls and checks what it stores, what its holder is told
 * and which events its sink receives. Except for the last test, each builds a Fixture, whose
 * document starts in transition: the holder already hears notices then, but the sink hears nothing
 * until Reset. Tests that count notices often clear the recorded lists first, so that the counts
 * belong to the step under test. A sink's reply can change the by-reference arguments of an event,
 * which is how handlers that propose or cancel are played. Fitting and centring also need the fake
 * window.
 */
#include "engine/document/document.h"

#include "engine/document/document_testing.h"
#include "platform/settings/store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace document_testing;
using platform::com::Variant;

namespace {

namespace ev = dispid::IDocumentEvents;

// A text variant that lives until the end of the statement.
const Variant& text(const char* utf8, Variant&& v = Variant()) {
  // The default argument is a temporary of the calling statement, so the returned reference
  // dangles once that statement ends. Pass it straight to a call that copies, as VariantCopy does,
  // and bind it to no name.
  v = Variant::fromUtf8(utf8);
  return v;
}

// A rectangle class on a new layer of the document.
CVTXType* newClass(CVTXDocumentCOM& doc) { return rectClass(doc.CreateLayer(-1)); }

}  // namespace

TEST(DocumentCoordinates, ScreenConversionAtNinetySixDpi) {
  Fixture f;
  // Document lengths are metres: 0.0254 m is one inch, hence 96 pixels at 96 dpi and scale 1.
  const CPoint p = f.doc->DocToDC(CDPoint{0.0254, 0.0254});
  EXPECT_EQ(p, (CPoint{96, 96}));
  const CDPoint back = f.doc->DCToDoc(CPoint{96, 96});
  EXPECT_NEAR(back.x, 0.0254, 1e-12);
  EXPECT_NEAR(back.y, 0.0254, 1e-12);
  // The area's corner is the device origin; the scale divides.
  f.doc->SetArea({1, 2, 3, 4});
  f.doc->SetScale(2);
  // In x, 1.0254 - 1 leaves one inch, 96 pixels, halved by scale 2 to 48. In y, 2.0508 - 2 leaves
  // two inches, 192 pixels, halved to 96.
  EXPECT_EQ(f.doc->DocToDC(CDPoint{1.0254, 2.0508}), (CPoint{48, 96}));
  // User units are inches here, so 0.0508 / 0.0254 gives 2; neither the area's corner nor the
  // scale enters this conversion.
  EXPECT_NEAR(f.doc->DocToUser(0.0508), 2.0, 1e-12);
}

TEST(DocumentCoordinates, AreaIsStoredNormalisedAndAnnounced) {
  Fixture f;
  f.doc->Reset();
  f.sink->events.clear();
  // The corners are given in reverse order; the document swaps them, so code reading the area can
  // rely on left <= right and top <= bottom.
  f.doc->SetArea({10, 10, 0, 0});
  EXPECT_EQ(f.doc->GetArea(), (CDRect{0, 0, 10, 10}));
  EXPECT_EQ(f.sink->count(ev::ParametersChange), 1);
  EXPECT_TRUE(f.holder.changed);
  EXPECT_DOUBLE_EQ(f.doc->GetAreaSquare(), 100);
}

TEST(DocumentCoordinates, UnitsInsideTheTableOnly) {
  Fixture f;
  EXPECT_EQ(f.doc->GetUnitsIndex(), unInch);
  EXPECT_EQ(f.doc->GetUnitsName(), "in");
  EXPECT_DOUBLE_EQ(CVTXDocumentCOM::GetUnitsFactor(unMile), 1609.344);
  EXPECT_EQ(CVTXDocumentCOM::GetUnitsName(unAngstrem), "A");
  // One index on each side of the table. The static getters answer with 0 or an empty text, and
  // the refused setter leaves inches in force.
  for (int bad : {-1, 8}) {
    EXPECT_FALSE(f.doc->SetUnitsIndex(bad)) << bad;
    EXPECT_EQ(CVTXDocumentCOM::GetUnitsFactor(bad), 0) << bad;
    EXPECT_EQ(CVTXDocumentCOM::GetUnitsName(bad), "") << bad;
  }
  EXPECT_EQ(f.doc->GetUnitsIndex(), unInch);
  EXPECT_TRUE(f.doc->SetUnitsIndex(unMeter));
  // The metre is the document's own unit, so its factor is 1 and the value passes unchanged.
  EXPECT_DOUBLE_EQ(f.doc->UserToDoc(3), 3);
}

TEST(DocumentScale, LimitsSignsAndValuesThatAreNoScale) {
  struct Case {
    double min, max, asked, stored;
  };
  // A limit of -1 also means no limit. The sign is dropped before the limits apply: -45 becomes
  // 45, whereas clamping first would have raised it to 1.5.
  const Case cases[] = {
      {-1, -1, -2, 2},    {1.5, 60, 0.5, 1.5}, {1.5, 60, 100, 60}, {1.5, 60, -45, 45},
      {0, 0, 0.01, 0.01},  // a limit of 0 is no limit
  };
  for (const Case& c : cases) {
    // A fresh document for each row keeps the limits and scale of the row before out of the
    // result.
    Fixture f;
    f.doc->SetMinScale(c.min);
    f.doc->SetMaxScale(c.max);
    f.doc->SetScale(c.asked);
    EXPECT_DOUBLE_EQ(f.doc->GetScale(), c.stored) << c.asked;
  }

  Fixture f;
  f.doc->Reset();
  f.doc->SetScale(45);
  f.doc->SetMaxScale(30);
  EXPECT_EQ(f.doc->GetScale(), 45);  // a lowered limit applies from the next change on
  f.sink->events.clear();
  f.holder.calls.clear();
  // These values are refused rather than clamped: infinity does not turn into the maximum of 30.
  // The refusal comes before any notice, so both recorded lists stay empty.
  for (double bad : {0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    f.doc->SetScale(bad);
    EXPECT_EQ(f.doc->GetScale(), 45) << bad;
  }
  EXPECT_TRUE(f.sink->events.empty());
  EXPECT_TRUE(f.holder.calls.empty());
}

TEST(DocumentEvents, MutedUntilResetThenBeforeScaleChangeDecides) {
  Fixture f;
  f.doc->SetScale(3);
  EXPECT_EQ(f.holder.count("EvScaleChanged"), 1);
  EXPECT_TRUE(f.sink->events.empty());

  f.doc->Reset();
  EXPECT_EQ(f.sink->count(ev::Open), 1);
  EXPECT_EQ(f.sink->count(ev::Close), 1);  // Reset empties an open document first
  f.doc->SetMinScale(1.5);
  f.doc->SetMaxScale(60);
  f.doc->SetScale(10);
  ASSERT_EQ(f.doc->GetScale(), 10);

  // The handler's proposal wins, within the limits.
  for (const auto& [proposal, stored] : {std::pair{30.0, 30.0}, std::pair{100.0, 60.0}}) {
    // The document asks for 12 each time, and the handler overwrites the first argument. The
    // limits apply after the handler, so its 30 is stored as it is while its 100 is cut to 60.
    f.sink->reply = [proposal](DISPID id, std::vector<VARIANT*>& args) {
      if (id == ev::BeforeScaleChange) args[0]->dblVal = proposal;
    };
    f.doc->SetScale(12);
    EXPECT_EQ(f.doc->GetScale(), stored);
  }

  // The handler has to go before the scale is set back to 10, or it would replace that value too.
  f.sink->reply = nullptr;
  f.doc->SetScale(10);
  f.sink->events.clear();
  f.sink->reply = [](DISPID id, std::vector<VARIANT*>& args) {
    if (id == ev::BeforeScaleChange) args[1]->boolVal = VARIANT_TRUE;
  };
  f.doc->SetScale(20);
  EXPECT_EQ(f.doc->GetScale(), 10);
  EXPECT_EQ(f.sink->count(ev::BeforeScaleChange), 1);
  EXPECT_EQ(f.sink->count(ev::ScaleChange), 0);
  // What the sink saw: the proposal as a real and Cancel as a false boolean, both by reference.
  const auto& args = f.sink->events.front().args;
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].vt, VT_R8);
  EXPECT_EQ(args[0].dblVal, 20);
  EXPECT_EQ(args[1].vt, VT_BOOL);
}

TEST(DocumentEvents, RepliesThatCannotBeReadKeepTheProposal) {
  Fixture f;
  f.doc->Reset();
  struct Case {
    const char* what;
    std::function<void(VARIANT*, VARIANT*)> answer;
    double stored;
  };
  // Every row starts at 5 and proposes 7. A reply that cannot be converted leaves the proposal, so
  // 7 is stored; the text "8" converts and wins. NaN and 0 are numbers but no scale, so the old 5
  // stays. For cancel, unreadable text counts as no and any non-zero number as yes.
  const Case cases[] = {
      {"text for the scale", [](VARIANT* s, VARIANT*) { VariantCopy(s, &text("far")); }, 7},
      {"number as text", [](VARIANT* s, VARIANT*) { VariantCopy(s, &text("8")); }, 8},
      {"not a number", [](VARIANT* s, VARIANT*) { s->dblVal = std::nan(""); }, 5},
      {"zero", [](VARIANT* s, VARIANT*) { s->dblVal = 0; }, 5},
      {"text for cancel", [](VARIANT*, VARIANT* c) { VariantCopy(c, &text("maybe")); }, 7},
      {"non-zero number for cancel", [](VARIANT*, VARIANT* c) { c->vt = VT_I4, c->lVal = 2; }, 5},
  };
  for (const Case& c : cases) {
    f.doc->SetScale(5);
    f.sink->reply = [&c](DISPID id, std::vector<VARIANT*>& args) {
      if (id == ev::BeforeScaleChange) c.answer(args[0], args[1]);
    };
    f.doc->SetScale(7);
    // Without this the handler would also answer the SetScale(5) that prepares the next row.
    f.sink->reply = nullptr;
    EXPECT_EQ(f.doc->GetScale(), c.stored) << c.what;
  }
}

TEST(DocumentEvents, BeforeSaveAndBeforeScrollChange) {
  Fixture f;
  EXPECT_FALSE(f.doc->FCE_BeforeSave());  // muted: nothing can cancel
  f.doc->Reset();
  EXPECT_FALSE(f.doc->FCE_BeforeSave());
  ASSERT_EQ(f.sink->events.back().id, ev::BeforeSave);
  EXPECT_EQ(f.sink->events.back().args.at(0).vt, VT_EMPTY);
  // Cancel arrives empty and may come back as another type. -0.5 counts as yes because it is not
  // zero; cutting it to an integer first would lose that.
  f.sink->reply = [](DISPID, std::vector<VARIANT*>& args) { args[0]->vt = VT_R8, args[0]->dblVal = -0.5; };
  EXPECT_TRUE(f.doc->FCE_BeforeSave());

  f.sink->reply = [](DISPID id, std::vector<VARIANT*>& args) {
    // The second argument is the proposed y, so the requested {1, 2} ends as {1, 9}. The id check
    // is needed because the reply runs for every event the sink gets, ScrollChange included.
    if (id == ev::BeforeScrollChange) args[1]->dblVal = 9;
  };
  f.doc->SetScrollPos({1, 2}, false);
  EXPECT_EQ(f.doc->GetScrollPos(), (CDPoint{1, 9}));
  EXPECT_EQ(f.sink->count(ev::ScrollChange), 1);
  EXPECT_EQ(f.holder.count("EvScrollChanged"), 0);  // only while a window shows the document
}

TEST(DocumentEvents, SelectionNoticesAndTheExternalMode) {
  Fixture f;
  f.doc->Reset();
  f.sink->events.clear();
  // An external change is still reported to the holder, with its mode, but is kept from the sink;
  // the scAdded notice below does reach the sink.
  f.doc->EvSelectionChanged(nullptr, scExternal);
  EXPECT_EQ(f.holder.count("EvSelectionChanged 3"), 1);
  EXPECT_EQ(f.sink->count(ev::SelectionChange), 0);
  f.doc->EvSelectionChanged(nullptr, scAdded);
  EXPECT_EQ(f.sink->count(ev::SelectionChange), 1);

  // A real selection change reaches the sink once, not once per notice.
  CVTXType* type = newClass(*f.doc);
  CVTXObject* shape = addRect(type);
  f.sink->events.clear();
  shape->Select(smToTail);
  EXPECT_EQ(f.sink->count(ev::SelectionChange), 1);
}

TEST(DocumentEvents, ObjectArgumentsAreDispatchSlots) {
  Fixture f;
  f.doc->Reset();
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  const auto& e = f.sink->events;
  // Reset has already recorded events, so the two that belong to CreateLayer are looked up from
  // the end of the list.
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[e.size() - 2].id, ev::LayerCreate);
  EXPECT_EQ(e[e.size() - 2].args.at(0).vt, VT_DISPATCH);
  EXPECT_EQ(e.back().id, ev::LayersChange);
  EXPECT_EQ(e.back().args.at(1).vt, VT_I2);
  EXPECT_EQ(e.back().args.at(1).iVal, 0);
  // DropLayer only takes the layer out of the list and leaves it to the caller to delete.
  // LayersChange therefore comes first, with -1 for a layer that left, and LayerDelete follows
  // from the delete.
  f.doc->DropLayer(layer);
  delete layer;
  EXPECT_EQ(f.sink->events.back().id, ev::LayerDelete);
  EXPECT_EQ(f.sink->events[f.sink->events.size() - 2].args.at(1).iVal, -1);
}

TEST(DocumentLayers, OrderIndexAndDropping) {
  Fixture f;
  f.doc->Reset();
  std::vector<CVTXLayer*> made;
  for (int i = 0; i < 7; ++i) made.push_back(f.doc->CreateLayer(-1));
  EXPECT_EQ(f.doc->GetLayerList(), made);
  CVTXLayer* head = f.doc->CreateLayer(0);
  EXPECT_EQ(f.doc->GetLayerList().front(), head);
  CVTXLayer* third = f.doc->CreateLayer(2);
  EXPECT_EQ(third->GetIndex(), 2);
  CVTXLayer* past = f.doc->CreateLayer(100);
  // Seven layers plus head and third make nine, so an index of 100 is cut to the end, which is 9.
  EXPECT_EQ(past->GetIndex(), 9);

  // A negative index means the end of the list here, just as it does in CreateLayer.
  EXPECT_TRUE(f.doc->SetLayerIndex(head, -5));
  EXPECT_EQ(f.doc->GetLayerList().back(), head);
  EXPECT_TRUE(head->SetIndex(0));
  EXPECT_EQ(f.doc->GetLayerList().front(), head);

  Fixture other;
  CVTXLayer* foreign = other.doc->CreateLayer(-1);
  f.holder.calls.clear();
  f.sink->events.clear();
  // A layer of another document is refused by all three calls. The index is set to -1 and nobody
  // is notified.
  EXPECT_FALSE(f.doc->DropLayer(foreign));
  EXPECT_FALSE(f.doc->SetLayerIndex(foreign, 0));
  int index = 0;
  EXPECT_FALSE(f.doc->GetLayerIndex(foreign, index));
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(f.holder.calls.empty());
  EXPECT_TRUE(f.sink->events.empty());

  f.doc->SetCurLayer(third);
  EXPECT_TRUE(f.doc->DropLayer(third));
  EXPECT_EQ(f.doc->GetCurLayer(), nullptr);
  // One event comes from SetCurLayer and one from DropLayer, which clears the current layer when
  // that is the one leaving.
  EXPECT_EQ(f.sink->count(ev::ActiveLayerChange), 2);
  delete third;
  EXPECT_EQ(f.doc->GetLayerList().size(), 9u);
}

TEST(DocumentLayers, CurrentLayerChanges) {
  Fixture f;
  f.doc->Reset();
  CVTXLayer* a = f.doc->CreateLayer(-1);
  CVTXLayer* b = f.doc->CreateLayer(-1);
  f.holder.calls.clear();
  f.doc->SetCurLayer(a);
  // Choosing the layer that is already current is silent, so the expected list holds two changes
  // for three calls.
  f.doc->SetCurLayer(a);
  f.doc->SetCurLayer(b);
  const std::vector<std::string> expected = {
      "EvLayerNowCurrent 1", "EvCurLayerChanged",
      // leaving a: its selection is emptied as one batch, then it hears it is no longer current
      "EvSelectionChanging 0", "EvSelectionChanged 0", "EvLayerNowCurrent 0",
      "EvLayerNowCurrent 1", "EvCurLayerChanged"};
  EXPECT_EQ(f.holder.calls, expected);
  EXPECT_EQ(f.sink->count(ev::ActiveLayerChange), 2);
  Fixture other;
  f.doc->SetCurLayer(other.doc->CreateLayer(-1));
  EXPECT_EQ(f.doc->GetCurLayer(), b);
}

TEST(DocumentIds, NumberedPerDocumentFromOne) {
  Fixture f;
  Fixture g;
  CVTXType* type = newClass(*f.doc);
  CVTXType* other = newClass(*g.doc);
  EXPECT_EQ(addRect(type)->GetID(), 1);
  EXPECT_EQ(addRect(type)->GetID(), 2);
  // A document made later numbers its own shapes; the first goes on.
  EXPECT_EQ(addRect(other)->GetID(), 1);
  EXPECT_EQ(addRect(type)->GetID(), 3);

  // Only the last id handed out comes back.
  CVTXObject* last = type->GetShapes().GetTail();
  CVTXObject* first = type->GetShapes().GetHead();
  first->FreeID();
  // The counter stays at 3 because the first shape held id 1; freeing id 3, the last one given
  // out, takes it back to 2.
  EXPECT_EQ(f.doc->GetLastID(), 3);
  last->FreeID();
  EXPECT_EQ(f.doc->GetLastID(), 2);

  // Emptying restarts the numbering. It also takes the classes away, so a new one is made instead
  // of using type again.
  f.doc->DeleteContents();
  EXPECT_EQ(addRect(newClass(*f.doc))->GetID(), 1);
}

TEST(DocumentIds, ShapeByIdFollowsChangesAndKeepsTheFirst) {
  Fixture f;
  CVTXType* type = newClass(*f.doc);
  CVTXType* later = newClass(*f.doc);
  CVTXObject* a = addRect(type);
  CVTXObject* b = addRect(type);
  // Looking up before each change matters: an answer remembered from here would be stale after the
  // shapes are added, deleted, renumbered or reordered below.
  EXPECT_EQ(f.doc->GetShapeByID(2), b);
  EXPECT_EQ(f.doc->GetShapeByID(99), nullptr);

  CVTXObject* c = addRect(later);
  EXPECT_EQ(f.doc->GetShapeByID(3), c);
  b->Delete();
  EXPECT_EQ(f.doc->GetShapeByID(2), nullptr);

  // Two shapes with one id (a file may hold them): the first in document order.
  c->SetID(1);
  EXPECT_EQ(f.doc->GetShapeByID(1), a);
  // Moves the first class's layer to the end. No id changes, yet c now comes first in document
  // order and becomes the answer for id 1.
  f.doc->SetLayerIndex(f.doc->GetLayerList().front(), -1);
  EXPECT_EQ(f.doc->GetShapeByID(1), c);
}

TEST(DocumentFitting, FitsTheAreaIntoTheClientArea) {
  struct Case {
    const char* what;
    CSize client;
    int verticalBar, horizontalBar;
    double maxScale;
    CDRect area;
    double scale;
  };
  const CDRect map{0, 0, 19.25, 11.475};
  // 96 dpi is 3779.53 pixels per metre, so 1000 × 600 pixels are 0.2646 × 0.1588 m. The width
  // needs 19.25 / 0.2646 = 72.76 and the height 11.475 / 0.1588 = 72.28; the larger scale makes
  // both fit. With bars, 983 + 17 and 583 + 17 give the same size. A 15-pixel side or an empty
  // area yields scale 1.
  const Case cases[] = {
      {"width decides", {1000, 600}, 0, 0, -1, map, 19.25 / (1000 / 3779.527559055118)},
      {"clamped", {1000, 600}, 0, 0, 60, map, 60},
      {"bars give their room back", {983, 583}, 17, 17, -1, map, 19.25 / (1000 / 3779.527559055118)},
      {"too narrow", {15, 600}, 0, 0, -1, map, 1},
      {"too low", {1000, 15}, 0, 0, -1, map, 1},
      {"empty area", {1000, 600}, 0, 0, -1, {3, 3, 3, 3}, 1},
  };
  for (const Case& c : cases) {
    Fixture f(true);
    f.doc->SetArea(c.area);
    f.doc->SetMaxScale(c.maxScale);
    f.window.client = c.client;
    f.window.verticalBar = c.verticalBar;
    f.window.horizontalBar = c.horizontalBar;
    f.doc->FitToWindow();
    EXPECT_NEAR(f.doc->GetScale(), c.scale, 1e-9) << c.what;
  }
  EXPECT_NEAR(19.25 / (1000 / 3779.527559055118), 72.76, 0.005);

  Fixture f(true);
  f.doc->SetArea(map);
  f.doc->FitToHeight();
  EXPECT_NEAR(f.doc->GetScale(), 11.475 / (600 / 3779.527559055118), 1e-9);
  // The window is told to adjust once, with its redraw argument false.
  EXPECT_EQ(f.window.quietActualizations, 1);
}

TEST(DocumentView, CentreAndScrollNeedAWindow) {
  Fixture f;
  CDPoint c;
  EXPECT_FALSE(f.doc->GetCenterPos(c));
  EXPECT_FALSE(f.doc->SetCenterPos({1, 1}));

  Fixture w(true);
  w.doc->SetArea({0, 0, 19.25, 11.475});
  w.doc->SetScale(45);
  ASSERT_TRUE(w.doc->SetCenterPos({8.13, 6.94}));
  ASSERT_TRUE(w.doc->GetCenterPos(c));
  EXPECT_NEAR(c.x, 8.13, 1e-9);
  EXPECT_NEAR(c.y, 6.94, 1e-9);
  EXPECT_EQ(w.window.quietActualizations, 1);
  // With a window attached the holder does hear of the scroll, once for the whole move to the new
  // centre.
  EXPECT_EQ(w.holder.count("EvScrollChanged"), 1);
}

TEST(DocumentView, BackgroundColourWord) {
  Fixture f;
  f.doc->SetBkColor(0x123456);
  EXPECT_TRUE(f.doc->IsSysBkgnd());
  EXPECT_EQ(f.doc->GetBkColor(), 0x123456u);
  f.doc->SetSysBkgnd(false);
  // The low 24 bits are the colour and the top byte is FF once the system background is off.
  // Setting a colour leaves that choice alone, and the AB in the top byte of the next colour is
  // dropped.
  EXPECT_EQ(f.doc->GetBkColorWord(), 0xFF123456u);
  f.doc->SetBkColor(0xABCDEF12);
  EXPECT_EQ(f.doc->GetBkColorWord(), 0xFFCDEF12u);
}

TEST(DocumentView, RenderingOptionsPersistAndRedraw) {
  Fixture f(true);
  f.doc->SetAntiAliasing(false);
  f.doc->SetHighQualityPictures(true);
  f.doc->SetOffscreenDrawing(false);
  EXPECT_EQ(f.window.bufferResets, std::vector<bool>{false});
  // One redraw for each of the three options; only the offscreen option also resets the drawing
  // buffer.
  EXPECT_EQ(f.window.invalidations, 3);
  // A second document picks the options up from the settings file, which the whole process shares.
  // That is also why the two are set back at the end.
  Fixture next;
  EXPECT_FALSE(next.doc->IsAntiAliasing());
  EXPECT_TRUE(next.doc->IsHighQualityPictures());
  f.doc->SetAntiAliasing(true);
  f.doc->SetHighQualityPictures(false);
}

TEST(DocumentLife, EmptyingNotifiesAndLettingGoIsQuiet) {
  Fixture f;
  f.doc->Reset();
  CVTXType* type = newClass(*f.doc);
  addRect(type);
  f.doc->SetName("map");
  f.doc->SetScale(7);
  f.doc->GetGrid().SetShow(true);
  f.sink->events.clear();
  f.doc->DeleteContents();
  EXPECT_EQ(f.sink->count(ev::Close), 1);
  // The single event is Close, so removing the layer, class and shape, and resetting name, scale
  // and grid, went unheard by the sink.
  EXPECT_EQ(f.sink->events.size(), 1u);  // muted from there on
  EXPECT_TRUE(f.doc->IsTransitionState());
  EXPECT_TRUE(f.doc->GetLayerList().empty());
  EXPECT_EQ(f.doc->GetName(), "");
  EXPECT_EQ(f.doc->GetScale(), 1);
  EXPECT_TRUE(f.doc->GetGrid().SameSettings(CVTXGrid{}));

  // A document released with layers and shapes frees them without a word to anyone.
  newClass(*f.doc);
  addRect(f.doc->GetLayerList().front()->GetDrawOrder().front());
  f.holder.calls.clear();
  // Gives up the fixture's reference while its holder still exists, so any notice sent during the
  // release would be recorded.
  f.doc = nullptr;
  EXPECT_TRUE(f.holder.calls.empty());
}

TEST(DocumentLife, HolderUntilInitHolderIsHarmless) {
  useFixedDisplay();
  // Made without a Fixture, so InitHolder is never called and the document's built-in holder has
  // to keep the flag and the path.
  auto doc = Document::create();
  doc->SetScale(4);
  doc->CreateLayer(-1);
  doc->SetModifiedFlag(true);
  EXPECT_TRUE(doc->IsModified());
  doc->SetPathName("/maps/city.gdt");
  EXPECT_EQ(doc->GetBaseFolder(), "/maps");
}
