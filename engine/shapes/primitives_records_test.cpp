/*
 * Writes shapes as class-tagged records and reads them back. Whole records must give the same
 * bytes when written again and the same area once the shape has its class; shortened ones must
 * give no shape at all. The shapes are given private parameters, tags, names, turns and file names
 * so that optional parts of the records are covered too.
 */
#include "engine/shapes/primitives_testing.h"
#include "platform/text/cp1251.h"

using namespace primitives_testing;

namespace {

class Records : public PrimitivesTest {};

TEST_F(Records, EveryKindRoundTripsByteForByte) {
  CVTXDrawParameters own;
  own.SetTension(-1);
  own.SetObjectColor(0x123456);

  auto* bezier = make<CVTXLine>(makeClass<CVTXLineType>(-1));
  bezier->SetContour({{0, 0}, {3, 1}, {5, -2}});
  bezier->SetTags({7, 8});
  bezier->SetName("line");
  auto* polygon = make<CVTXPolygon>(makeClass<CVTXPolygonType>(0.5));
  polygon->SetContour({{0, 0}, {6, 0}, {6, 6}, {0, 6}});
  polygon->SetActionString("gis|17");
  polygon->SetPrivateVP(&own);
  auto* rectangle = make<CVTXRectangle>(makeClass<CVTXRectangleType>());
  rectangle->SetRect({1, 2, 5, 4});
  rectangle->Rotate(0.3, {1, 2});
  // The picture need not exist: the name is kept and written even when loading fails.
  rectangle->SetFileName("photo/96x60/0000abcd.jpg");
  rectangle->SetClockWise(true);
  auto* arc = make<CVTXArc>(makeClass<CVTXArcType>());
  arc->SetRect({-1, -1, 3, 1});
  arc->SetBeginAngle(0.4);
  arc->SetEndAngle(5.1);
  arc->SetShape(atSector);
  auto* text = make<CVTXText>(layer.addClass<CVTXTextType>());
  text->SetOrigin({8.13, 6.94});
  text->SetText(platform::text::fromUtf8("Ленина\r\n12"));

  for (CVTXObject* shape : std::initializer_list<CVTXObject*>{bezier, polygon, rectangle, arc, text}) {
    SCOPED_TRACE(std::string(shape->archiveClassName()));
    const auto bytes = recordOf(*shape);
    std::string error;
    auto back = readRecord(bytes, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetClassId(), shape->GetClassId());
    back->SetType(shape->GetType());  // the class a file's shape list gives it
    EXPECT_EQ(recordOf(*back), bytes);
    // The area includes the pen width, which can come from the class, so it is worked out only
    // after SetType.
    back->RecalcArea();
    EXPECT_EQ(back->GetArea(), shape->GetArea());
  }
}

TEST_F(Records, TruncatedRecordsFailCleanly) {
  auto* arc = make<CVTXArc>(makeClass<CVTXArcType>());
  arc->SetRect({0, 0, 2, 2});
  auto* text = make<CVTXText>(layer.addClass<CVTXTextType>());
  text->SetText("12");
  auto* polygon = make<CVTXPolygon>(makeClass<CVTXPolygonType>());
  polygon->SetContour({{0, 0}, {6, 0}, {6, 6}});
  for (CVTXObject* shape : std::initializer_list<CVTXObject*>{arc, text, polygon}) {
    SCOPED_TRACE(std::string(shape->archiveClassName()));
    const auto bytes = recordOf(*shape);
    // The cuts take off one byte, a little more than one eight-byte double, and half the record,
    // so reading breaks off in different fields.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - 9, bytes.size() / 2}) {
      // readRecord turns a failed archive into null, so a partly filled shape does not pass for a
      // good one.
      EXPECT_EQ(readRecord({bytes.begin(), bytes.begin() + static_cast<long>(cut)}), nullptr) << cut;
    }
  }
}

}  // namespace
