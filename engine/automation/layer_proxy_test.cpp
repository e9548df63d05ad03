// The layer object: changes and their notices, activation, order, hit-testing with and without a
// list of candidates, class creation, connections and deletion.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/document/document.h"
#include "engine/shapes/rectangle.h"

#include <algorithm>

using namespace automation_testing;
using document_testing::addRect;
using document_testing::rectClass;
using platform::com::Variant;

namespace {

namespace ev = dispid::IDocumentEvents;
// Exercises the layer object against a live scene and compares what clients see with the engine's
// own state. Each test starts with one layer and its automation object from the fixture, and
// builds further layers, classes or shapes as needed. Notices are checked at two places, the
// recording host and the event sink, which tests clear before the action they count.
constexpr HRESULT kBadParameter = static_cast<HRESULT>(0x800A6009);

struct LayerTest : ::testing::Test {
  Scene s;
  // Taken from the scene's layer, so s must be declared first: members are initialised in the
  // order of declaration.
  ComPtr<ILayer> layer = s.layer->GetInterface();

  // A VARIANT array of the given objects (and texts).
  static Variant candidates(std::vector<Variant> elements) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    // SafeArrayPutElement copies the variant, so the array stays valid after the vector is gone.
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) SafeArrayPutElement(psa, &i, &elements[i]);
    return arrayVariant(psa);
  }
  static Variant object(IDispatch* d) { return Variant(d); }
};

TEST_F(LayerTest, ChangesMarkTheDocumentTellTheHostThenFire) {
  s.f.holder.calls.clear();
  // Reset by hand, because building the scene may already have set it.
  s.f.holder.changed = false;
  s.f.sink->events.clear();
  // The variant value 1 is not VARIANT_TRUE, so the layer ends up hidden, yet the put is announced
  // like any other.
  ASSERT_EQ(layer->put_Visible(1), S_OK);  // only True (−1) shows
  EXPECT_FALSE(s.layer->GetVisFlag());
  EXPECT_TRUE(s.f.holder.changed);
  EXPECT_EQ(s.f.holder.count("EvLayerChange"), 1);
  // Checked before the GUID put, which calls Update too and would raise the count.
  ASSERT_EQ(s.f.sink->count(ev::LayerChange), 1);

  // The GUID reads back in upper case after a lower-case put.
  ASSERT_EQ(layer->put_GUID(platform::com::Bstr(u"{0a1b2c3d-0000-4000-8000-00000000abcd}").get()), S_OK);
  BSTR guid = nullptr;
  layer->get_GUID(&guid);
  EXPECT_EQ(platform::com::bstrToUtf8(guid), "{0A1B2C3D-0000-4000-8000-00000000ABCD}");
  SysFreeString(guid);
  EXPECT_EQ(layer->put_GUID(platform::com::Bstr(u"no guid").get()), E_UNEXPECTED);
}

TEST_F(LayerTest, IndexPutPastEitherEndMovesToTheTail) {
  CVTXLayer* other = s.f.doc->CreateLayer(-1);
  // With two layers the valid positions are 0 and 1, so -1 and 2 lie just outside on either side.
  for (LONG to : {LONG(-1), LONG(2)}) {
    // Moves the layer back to the front in each round; otherwise the second round would start at
    // the tail and prove nothing.
    s.f.doc->SetLayerIndex(s.layer, 0);
    ASSERT_EQ(layer->put_Index(to), S_OK);
    LONG index = 0;
    layer->get_Index(&index);
    EXPECT_EQ(index, 1) << to;
    EXPECT_EQ(s.f.doc->GetLayerList().front(), other);
  }
}

TEST_F(LayerTest, ActiveFalseEndsWhicheverLayerIsCurrent) {
  CVTXLayer* current = s.f.doc->CreateLayer(-1);
  s.f.doc->SetCurLayer(current);
  s.f.sink->events.clear();
  // The put goes to a layer that is not current, and the other one must still lose its place.
  ASSERT_EQ(layer->put_Active(VARIANT_FALSE), S_OK);
  EXPECT_EQ(s.f.doc->GetCurLayer(), nullptr);
  // Counted before the True put below, which changes the current layer again.
  EXPECT_EQ(s.f.sink->count(ev::ActiveLayerChange), 1);
  ASSERT_EQ(layer->put_Active(VARIANT_TRUE), S_OK);
  VARIANT_BOOL active = VARIANT_FALSE;
  layer->get_Active(&active);
  EXPECT_EQ(active, VARIANT_TRUE);
}

TEST_F(LayerTest, FindHitTestsTheLayerOrOnlyTheCandidates) {
  CVTXType* upper = rectClass(s.layer);
  CVTXType* lower = rectClass(s.layer);
  // Both shapes cover the same unit square, so (0.5, 0.5) hits either and the result shows which
  // was tried first.
  CVTXObject* a = addRect(upper, {0, 0, 1, 1});
  CVTXObject* b = addRect(lower, {0, 0, 1, 1});
  ComPtr<IShape> hit;
  ASSERT_EQ(layer->Find(0.5, 0.5, nullptr, hit.put()), S_OK);
  EXPECT_EQ(hit.get(), a->GetInterface().get());

  // Hidden: the plain hit test finds nothing, candidates are tested as they are.
  layer->put_Visible(VARIANT_FALSE);
  ASSERT_EQ(layer->Find(0.5, 0.5, nullptr, hit.put()), S_OK);
  EXPECT_FALSE(hit);
  // The list holds b alone, so a must not be found although the plain search preferred it.
  Variant list = candidates({object(b->GetInterface().get())});
  ASSERT_EQ(layer->Find(0.5, 0.5, &list, hit.put()), S_OK);
  EXPECT_EQ(hit.get(), b->GetInterface().get());

  // A class's shapes come in the order listed: the class before the single shape.
  list = candidates({Variant(u"skipped"), object(b->GetInterface().get()), object(upper->GetInterface().get())});
  // The text is passed over, then b is hit before the class is reached.
  layer->Find(0.5, 0.5, &list, hit.put());
  EXPECT_EQ(hit.get(), b->GetInterface().get());
  // The same two objects in reverse: the class comes first, so its shape a wins.
  list = candidates({object(upper->GetInterface().get()), object(b->GetInterface().get())});
  layer->Find(0.5, 0.5, &list, hit.put());
  EXPECT_EQ(hit.get(), a->GetInterface().get());

  // A well-formed list without one object in it is accepted and finds nothing.
  list = candidates({Variant(u"a"), Variant(u"b")});
  ASSERT_EQ(layer->Find(0.5, 0.5, &list, hit.put()), S_OK);
  EXPECT_FALSE(hit);
  ASSERT_EQ(layer->Find(5, 5, &list, hit.put()), S_OK);
  EXPECT_FALSE(hit);
}

TEST_F(LayerTest, FindRefusesAnythingButAOneDimensionalVariantArray) {
  CVTXObject* a = addRect(rectClass(s.layer), {0, 0, 1, 1});
  // The array has strings as elements, not variants, and the shape after it is passed bare instead
  // of inside an array.
  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 1);
  Variant bad[] = {arrayVariant(strings, VT_BSTR), object(a->GetInterface().get()),
                   arrayVariant(pointArray({{0.5, 0.5}}))};
  for (Variant& where : bad) {
    ComPtr<IShape> hit;
    EXPECT_EQ(layer->Find(0.5, 0.5, &where, hit.put()), kBadParameter);
    EXPECT_FALSE(hit);
  }
}

TEST_F(LayerTest, CreateClassPlacesUnderItsParent) {
  CVTXType* folder = s.newClass(ciFolder);
  // Gives the folder a child already, so that index 0 is seen to place the new class before it.
  s.layer->CreateType(ciRectangle, -1, folder, -1);
  ComPtr<IClass> made;
  ASSERT_EQ(layer->CreateClass(ciFolder, folder->GetInterface().get(), 0, 0, made.put()), S_OK);
  ASSERT_TRUE(made);
  CVTXType* resolved = ResolveProxy<CVTXType, IClass>(made.get());
  // The wrapper must resolve to the very class now first under the folder.
  EXPECT_EQ(resolved, folder->GetChilds().front());

  // No class is made for this value: the call succeeds and the earlier pointer in made is replaced
  // by null.
  EXPECT_EQ(layer->CreateClass(static_cast<KvtClassEnum>(10), nullptr, 0, 0, made.put()), S_OK);
  EXPECT_FALSE(made);
  ComPtr<IPoint> notAClass = NewPointObject({0, 0});
  // The cast disguises a point as a class, so the refusal must come from asking the object itself
  // and not from its static type.
  EXPECT_EQ(layer->CreateClass(ciFolder, reinterpret_cast<IClass*>(notAClass.get()), 0, 0, made.put()), E_POINTER);
}

TEST_F(LayerTest, ConnectionsCheckTheirShapes) {
  CVTXType* rects = rectClass(s.layer);
  ComPtr<IShape> a = addRect(rects)->GetInterface();
  ComPtr<IShape> b = addRect(rects)->GetInterface();
  ASSERT_EQ(layer->ConnectShapes(a.get(), b.get()), S_OK);
  LONG count = 0;
  layer->get_ConnectionsCount(&count);
  EXPECT_EQ(count, 1);
  ComPtr<IShape> second;
  ASSERT_EQ(layer->GetSecondConnectedShape(0, second.put()), S_OK);
  EXPECT_EQ(second.get(), b.get());
  // One connection exists, so index 1 is the first one out of range.
  EXPECT_EQ(layer->GetFirstConnectedShape(1, second.put()), kIllegalArgument);
  VARIANT_BOOL connected = VARIANT_FALSE;
  EXPECT_EQ(layer->IsConnection(a.get(), nullptr, &connected), kIllegalArgument);
  // The client still holds b's object after the shape is deleted. It still answers as an engine
  // proxy, so the error is the illegal argument one and not E_POINTER.
  ResolveProxy<CVTXObject, IShape>(b.get())->Delete();
  EXPECT_EQ(layer->IsConnection(a.get(), b.get(), &connected), kIllegalArgument);
}

TEST_F(LayerTest, DeleteDetachesAndShortensTheList) {
  // A second layer, so that the count falls to 1 and not to an empty list.
  s.f.doc->CreateLayer(-1);
  ComPtr<ILayers> layers;
  // Fetched before the deletion, so the count below shows that the list object follows the
  // document.
  s.f.doc->get_Layers(layers.put());
  ASSERT_EQ(layer->Delete(), S_OK);
  LONG count = 0;
  layers->get_Count(&count);
  EXPECT_EQ(count, 1);
  BSTR name = nullptr;
  // The client's reference outlives the layer; calls on it must fail cleanly.
  EXPECT_EQ(layer->get_Name(&name), kDestroyed);
}

TEST_F(LayerTest, RawSlotsOfGuidAndFind) {
  BSTR byName = nullptr;
  BSTR bySlot = nullptr;
  layer->get_GUID(&byName);
  // Slots count from 0 and the seven IUnknown and IDispatch methods fill 0 to 6, so get_Classes is
  // 7, get_GUID 21 and Find 28. Inserting or reordering interface methods would break clients
  // bound to these positions.
  ASSERT_EQ(callSlot(layer.get(), 21, &bySlot), S_OK);
  EXPECT_EQ(platform::com::bstrToUtf8(bySlot), platform::com::bstrToUtf8(byName));
  SysFreeString(byName);
  SysFreeString(bySlot);
  CVTXObject* a = addRect(rectClass(s.layer), {0, 0, 1, 1});
  ComPtr<IShape> hit;
  // The null is typed, so that it is passed as a pointer argument and not as a bare nullptr.
  ASSERT_EQ(callSlot(layer.get(), 28, 0.5, 0.5, static_cast<VARIANT*>(nullptr), hit.put()), S_OK);
  EXPECT_EQ(hit.get(), a->GetInterface().get());
}

}  // namespace
