// Collections: keys of Item, Find results and their owners, live views against snapshots, arrays.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/shapes/rectangle.h"
#include "platform/com/enumvariant.h"

#include <algorithm>
#include <cctype>

using namespace automation_testing;
using platform::com::Bstr;
using platform::com::Variant;

namespace {

// Expected when a string key passed by value does not read as a GUID. kNotFound is the other case:
// the GUID is well formed but belongs to no member.
constexpr HRESULT kBadGuid = static_cast<HRESULT>(0x800A6006);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x800A6007);

struct CollectionTest : ::testing::Test {
  Scene s;
  ComPtr<ILayers> layers;
  // A fatal failure here keeps the test body from running, so the tests use `layers` without
  // checking it for null.
  void SetUp() override { ASSERT_EQ(s.f.doc->get_Layers(layers.put()), S_OK); }

  // The getter hands over a BSTR that the caller must free, so the text is copied into the
  // returned string before SysFreeString.
  static std::u16string guidOf(ILayer* layer) {
    BSTR text = nullptr;
    layer->get_GUID(&text);
    std::u16string out(platform::com::bstrView(text));
    SysFreeString(text);
    return out;
  }
  static Variant text(std::u16string_view t) { return Variant(t); }
};

TEST_F(CollectionTest, LayersItemByGuidTextOrPosition) {
  // The scene already holds one layer, so this one lands at position 1. The by-reference key below
  // relies on that.
  CVTXLayer* second = s.f.doc->CreateLayer(-1);
  ComPtr<ILayer> wanted = second->GetInterface();
  std::u16string guid = guidOf(wanted.get());
  std::u16string lower = guid;
  // GUID text has only hex digits, hyphens and braces, so the byte-wise tolower is enough for
  // these 16-bit characters.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char16_t c) { return char16_t(std::tolower(c)); });

  for (const std::u16string& key : {guid, lower}) {
    ComPtr<ILayer> found;
    ASSERT_EQ(layers->Item(text(key), found.put()), S_OK);
    EXPECT_EQ(found.get(), wanted.get());
  }
  ComPtr<ILayer> found;
  // Passed by value, the string is read as a GUID and never tried as a number, so it fails
  // although a layer does exist at position 1.
  EXPECT_EQ(layers->Item(text(u"1"), found.put()), kBadGuid);
  EXPECT_EQ(layers->Item(text(u"{00000000-0000-0000-0000-000000000001}"), found.put()), kNotFound);
  // A string by reference is a position.
  Variant one(u"1");
  Variant byRef;
  // The variant only points at the BSTR inside `one`, which remains the owner and must outlive the
  // call.
  byRef.vt = VT_BYREF | VT_BSTR;
  byRef.pbstrVal = &one.bstrVal;
  ASSERT_EQ(layers->Item(byRef, found.put()), S_OK);
  EXPECT_EQ(found.get(), wanted.get());
  byRef.vt = VT_EMPTY;  // not ours to free

  LONG count = 0;
  layers->get_Count(&count);
  EXPECT_EQ(count, 2);
  // Positions run from 0 to count - 1. With two layers the key 2 is the first one past the end.
  EXPECT_EQ(layers->Item(Variant(int32_t(count)), found.put()), kInvalidIndex);
  EXPECT_EQ(layers->Item(Variant(int32_t(-1)), found.put()), kInvalidIndex);
  // A key with no number in it fails with its conversion's status.
  ComPtr<IUnknown> object(static_cast<IUnknown*>(layers.get()));
  EXPECT_TRUE(FAILED(layers->Item(Variant(object.get()), found.put())));
}

TEST_F(CollectionTest, ShapesTakeNumericStringsAsPositions) {
  CVTXType* rects = document_testing::rectClass(s.layer);
  document_testing::addRect(rects);
  CVTXObject* second = document_testing::addRect(rects);
  ComPtr<IShapes> shapes = BindShapesObject(rects->GetShapes(), nullptr, nullptr);
  ComPtr<IShape> found;
  // Shapes differ from layers here: the same by-value string that ILayers::Item refuses as a bad
  // GUID is converted to position 1.
  ASSERT_EQ(shapes->Item(text(u"1"), found.put()), S_OK);
  EXPECT_EQ(found.get(), second->GetInterface().get());
}

TEST_F(CollectionTest, ClassGuidsAreLookedUpAmongDirectMembersOnly) {
  CVTXType* folder = s.newClass(ciFolder);
  CVTXType* child = s.layer->CreateType(ciFolder, -1, folder, -1);
  // The class searched for sits under `child`, which itself sits under `folder`, so it is no
  // direct member of the layer's top-level list.
  CVTXType* grandchild = s.layer->CreateType(ciRectangle, -1, child, -1);
  const Variant key = Variant(std::u16string_view(platform::com::guidToString16(grandchild->GetGuid())));

  ComPtr<IClasses> top = BindClassesObject(s.layer->GetTypeRoot()->GetChilds(), nullptr, nullptr);
  ComPtr<IClasses> childs = BindClassesObject(child->GetChilds(), nullptr, nullptr);
  ComPtr<IClass> found;
  // The GUID exists in the layer, but Item does not descend into subfolders. Only the list of its
  // immediate parent finds it.
  EXPECT_EQ(top->Item(key, found.put()), kNotFound);
  ASSERT_EQ(childs->Item(key, found.put()), S_OK);
  EXPECT_EQ(found.get(), grandchild->GetInterface().get());
}

TEST_F(CollectionTest, FindGivesAnOwnedResultWhoseParentIsTheSearcher) {
  s.layer->SetName("Дороги");
  CVTXLayer* other = s.f.doc->CreateLayer(-1);
  other->SetName("Реки");
  // A second layer with the searched name, placed after one that does not match, so the result has
  // to skip over `other`.
  CVTXLayer* again = s.f.doc->CreateLayer(-1);
  again->SetName("Дороги");

  ComPtr<ILayers> found;
  ASSERT_EQ(layers->Find(Variant::fromCp1251("Дороги"), found.put()), S_OK);
  LONG count = 0;
  found->get_Count(&count);
  EXPECT_EQ(count, 2);
  ComPtr<ILayer> last;
  // Positions count within the result, not the document: `again` is at 1 here but at 2 in the full
  // layers list.
  found->Item(Variant(int32_t(1)), last.put());
  EXPECT_EQ(last.get(), again->GetInterface().get());

  ASSERT_EQ(layers->Find(Variant::fromCp1251("дороги"), found.put()), S_OK);  // case counts
  found->get_Count(&count);
  // A search without matches still succeeds and returns a collection object, which is why its
  // parent can be asked for next.
  EXPECT_EQ(count, 0);
  ComPtr<IDispatch> parent;
  ASSERT_EQ(found->get_Parent(parent.put()), S_OK);
  EXPECT_EQ(parent.get(), static_cast<IDispatch*>(layers.get()));
}

TEST_F(CollectionTest, FoundItemDeletedLaterIsReportedGone) {
  CVTXType* rects = document_testing::rectClass(s.layer);
  CVTXObject* shape = document_testing::addRect(rects);
  shape->SetName("x");
  ComPtr<IShapes> all = BindShapesObject(rects->GetShapes(), nullptr, nullptr);
  ComPtr<IShapes> found;
  ASSERT_EQ(all->Find(Variant::fromCp1251("x"), found.put()), S_OK);
  // Deleting after the search leaves the entry in the result. Position 0 therefore stays in range
  // and answers kDestroyed instead of an invalid index.
  shape->Delete();

  ComPtr<IShape> item;
  EXPECT_EQ(found->Item(Variant(int32_t(0)), item.put()), kDestroyed);
  // The array still hands out the (detached) object, which answers the same.
  Variant items;
  ASSERT_EQ(found->Items(&items), S_OK);
  LONG index = 0;
  Variant element;
  // SafeArrayGetElement copies the variant and adds a reference to its object, so `element` owns
  // what it holds independently of the array.
  SafeArrayGetElement(items.parray, &index, &element);
  ComPtr<IShape> held = ComPtr<IDispatch>(element.pdispVal).as<IShape>();
  BSTR name = nullptr;
  EXPECT_EQ(held->get_Name(&name), kDestroyed);
}

TEST_F(CollectionTest, LiveViewAgainstEnumerationSnapshot) {
  CVTXType* rects = document_testing::rectClass(s.layer);
  CVTXObject* first = document_testing::addRect(rects);
  ComPtr<IClass> type = rects->GetInterface();
  ComPtr<IShapes> shapes;
  ASSERT_EQ(type->get_Shapes(shapes.put()), S_OK);
  ComPtr<IShapes> again;
  type->get_Shapes(again.put());
  // Reading the property twice must give the same object, so clients may compare collections by
  // pointer.
  EXPECT_EQ(again.get(), shapes.get());
  // Class, shape and layer objects lead to each other.
  ComPtr<ILayer> parent, layerOfShape;
  type->get_Parent(parent.put());
  first->GetInterface()->get_Layer(layerOfShape.put());
  EXPECT_EQ(parent.get(), s.layer->GetInterface().get());
  EXPECT_EQ(layerOfShape.get(), parent.get());
  ComPtr<IUnknown> unknown;
  // Taken while the class has one shape. The second is added only afterwards, to separate the two
  // behaviours checked below.
  ASSERT_EQ(shapes->get__NewEnum(unknown.put()), S_OK);
  ComPtr<IEnumVARIANT> enumerator = unknown.as<IEnumVARIANT>();
  document_testing::addRect(rects);

  LONG count = 0;
  shapes->get_Count(&count);
  EXPECT_EQ(count, 2);
  Variant got[3];
  ULONG fetched = 0;
  // Three are asked for but one arrives: the enumerator keeps the list as it was when created,
  // while get_Count on the collection already says 2.
  enumerator->Next(3, got, &fetched);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].vt, VT_DISPATCH);
}

TEST_F(CollectionTest, ItemsOfAnEmptyListIsAnEmptyArray) {
  ComPtr<IClasses> classes = BindClassesObject(s.layer->GetTypeRoot()->GetChilds(), nullptr, nullptr);
  // Starts out as an integer so that the type check shows Items really replaced the content.
  Variant items(int32_t(7));
  ASSERT_EQ(classes->Items(&items), S_OK);
  ASSERT_EQ(items.vt, VT_ARRAY | VT_VARIANT);
  LONG upper = 0;
  SafeArrayGetUBound(items.parray, 1, &upper);
  // An array with lower bound 0 and no elements has upper bound -1. A client looping from 0 to the
  // upper bound then does nothing.
  EXPECT_EQ(upper, -1);
}

TEST_F(CollectionTest, DocumentLayersIsOneObjectAndEveryLayersParent) {
  ComPtr<ILayers> again;
  s.f.doc->get_Layers(again.put());
  EXPECT_EQ(again.get(), layers.get());
  ComPtr<ILayer> first;
  s.f.doc->CreateLayer(-1, nullptr, first.put());
  for (int i = 0; i < 6; ++i) {
    ComPtr<ILayer> more;
    s.f.doc->CreateLayer(-1, nullptr, more.put());
  }
  ComPtr<ILayers> parent;
  first->get_Parent(parent.put());
  EXPECT_EQ(parent.get(), layers.get());
  // The fixture's own layer is first, the seven created follow in order.
  ComPtr<ILayer> item;
  layers->Item(Variant(int32_t(1)), item.put());
  EXPECT_EQ(item.get(), first.get());

  // Raw slots as the main program calls them: 7 Item, 8 Count.
  ComPtr<ILayer> bySlot;
  // This copies the plain VARIANT part of a temporary that is gone after the statement. It works
  // because an integer owns nothing; a string key would be left pointing at freed text.
  VARIANT key = Variant(int32_t(1));
  EXPECT_EQ(callSlot(layers.get(), 7, key, bySlot.put()), S_OK);
  EXPECT_EQ(bySlot.get(), first.get());
  LONG count = 0;
  ComPtr<IShapes> shapes = BindShapesObject(s.layer->GetSelection().GetList(), nullptr, nullptr);
  EXPECT_EQ(callSlot(shapes.get(), 8, &count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(CollectionTest, LayerCreateSinksGetTheLayerObject) {
  // Drops what was recorded while the fixture was set up, so the search below can only find the
  // creation made here.
  s.f.sink->events.clear();
  ComPtr<ILayer> made;
  s.f.doc->CreateLayer(-1, nullptr, made.put());
  auto created = std::find_if(s.f.sink->events.begin(), s.f.sink->events.end(),
                              [](const auto& e) { return e.id == dispid::IDocumentEvents::LayerCreate; });
  // Must be fatal, since the iterator is dereferenced right after.
  ASSERT_NE(created, s.f.sink->events.end());
  ASSERT_EQ(created->args.at(0).vt, VT_DISPATCH);
  EXPECT_EQ(created->args[0].pdispVal, static_cast<IDispatch*>(made.get()));
}

TEST_F(CollectionTest, DroppedCollectionsAreDetached) {
  s.f.doc->Reset();  // drops the layers; the cached layers collection stays bound to the list
  // Set to -1 so that the 0 expected below can only come from the call.
  LONG count = -1;
  EXPECT_EQ(layers->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  ComPtr<ILayer> layer = s.f.doc->CreateLayer(-1)->GetInterface();
  ComPtr<IClasses> classes;
  layer->get_Classes(classes.put());
  layer->Delete();
  // A collection belonging to a deleted layer reports the deletion, unlike the document's own
  // layers list, which simply became empty.
  EXPECT_EQ(classes->get_Count(&count), kDestroyed);
}

}  // namespace
