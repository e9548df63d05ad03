#pragma once
// The ten kinds of classes. Folders and the root only group classes; the shape classes create one
// kind of shape each and draw all their shapes in one pass with tools made once from the class's
// view parameters; graphic libraries are subtrees loaded from their own files.
//
// Shape classes make their shapes by dynamic creation through ArchiveClassRegistry::engine()
// (CVTXLine for line classes, and so on): until a shape kind has attached its factory there,
// CreateShape answers null. Group, composition and graphic library classes live in group.h,
// composition.h and library.h, included here.

#include "engine/shapes/type.h"
// Groups, compositions and graphic libraries, with their classes.
#include "engine/shapes/composition.h"
#include "engine/shapes/group.h"
#include "engine/shapes/library.h"

#include <map>
#include <string>
#include <utility>

class CVTXFolderType : public CVTXType {
 public:
  CVTXFolderType();
  std::string_view archiveClassName() const override { return "CVTXFolderType"; }
  KvtClassEnum GetClassId() const override { return ciFolder; }
  bool IsPatternable() const override { return false; }
  bool HasGraphicObjects() const override { return false; }
  CVTXObject* CreateShape() override { return nullptr; }
  void DrawPlus(platform::gfx::Canvas&, const CDRect*, const QPointF&, bool,
                const VTXGlobalNS::DrawPatternData*) override {}
  void Draw(platform::gfx::Canvas&, const CDRect*, const CPoint&, bool, const VTXGlobalNS::DrawPatternData*) override {}
  bool CheckSelect(KvtSelectModeEnum) const override { return false; }
};

// The invisible top of a layer's tree; its GUID is the layer's.
class CVTXRootType : public CVTXFolderType {
 public:
  std::string_view archiveClassName() const override { return "CVTXRootType"; }
  KvtClassEnum GetClassId() const override { return ciError; }
  // A layer's root is never shown to clients.
  platform::com::ComPtr<IClass> GetInterface() override { return nullptr; }
};

// Contour pen and selection pen; shows by scale and flag alone, even without shapes (a host may
// be about to add them to a visible class).
class CVTXLineType : public CVTXType {
 public:
  std::string_view archiveClassName() const override { return "CVTXLineType"; }
  KvtClassEnum GetClassId() const override { return ciLine; }
  bool IsPatternable() const override { return true; }
  bool HasGraphicObjects() const override { return true; }
  CVTXObject* CreateShape() override;
  void DrawPlus(platform::gfx::Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                const VTXGlobalNS::DrawPatternData* pattern) override;
  void Draw(platform::gfx::Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
            const VTXGlobalNS::DrawPatternData* pattern) override;
  bool CheckOutput(bool printing) const override;
  // A new tension re-forms the contours of the shapes that follow the class, and the masters of
  // compositions that depend on it.
  void SetViewParams(const CVTXDrawParameters& vp) override;

 protected:
  // Area classes also fill.
  virtual bool IsArea() const { return false; }
};

class CVTXPolygonType : public CVTXLineType {
 public:
  std::string_view archiveClassName() const override { return "CVTXPolygonType"; }
  KvtClassEnum GetClassId() const override { return ciPolygon; }
  CVTXObject* CreateShape() override;

 protected:
  bool IsArea() const override { return true; }
};

// Rectangles and arcs draw like polygons but keep the base class's output test.
class CVTXAreaType : public CVTXType {
 public:
  bool IsPatternable() const override { return true; }
  bool HasGraphicObjects() const override { return true; }
  void DrawPlus(platform::gfx::Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                const VTXGlobalNS::DrawPatternData* pattern) override;
  void Draw(platform::gfx::Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
            const VTXGlobalNS::DrawPatternData* pattern) override;
};

class CVTXRectangleType : public CVTXAreaType {
 public:
  std::string_view archiveClassName() const override { return "CVTXRectangleType"; }
  KvtClassEnum GetClassId() const override { return ciRectangle; }
  CVTXObject* CreateShape() override;
};

class CVTXArcType : public CVTXAreaType {
 public:
  std::string_view archiveClassName() const override { return "CVTXArcType"; }
  KvtClassEnum GetClassId() const override { return ciArc; }
  CVTXObject* CreateShape() override;
};

// Texts are written through the plain pass, also when the document draws anti-aliased.
class CVTXTextType : public CVTXType {
 public:
  std::string_view archiveClassName() const override { return "CVTXTextType"; }
  KvtClassEnum GetClassId() const override { return ciText; }
  bool IsPatternable() const override { return true; }
  bool HasGraphicObjects() const override { return true; }
  CVTXObject* CreateShape() override;
  void DrawPlus(platform::gfx::Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                const VTXGlobalNS::DrawPatternData* pattern) override;
  void Draw(platform::gfx::Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
            const VTXGlobalNS::DrawPatternData* pattern) override;
  // Text boxes are measured in whole-pixel fonts, so they change with the scale.
  void EvScaleChanged() override;
  void SetViewParams(const CVTXDrawParameters& vp) override;

 private:
  // One font per description and pixel height; rotation is the canvas's business.
  const platform::gfx::Font& cachedFont(const platform::gfx::Font& font);
  std::map<std::pair<std::string, int>, platform::gfx::Font> fonts_;
};

namespace VTXGlobalNS {

// Attaches the factories of the class kinds to ArchiveClassRegistry::engine(); runs once.
void RegisterEngineTypes();
// The same for groups and compositions; RegisterEngineTypes calls it.
void RegisterGroupAndCompositionShapes();

// A new shape of the named kind with the document's next id, bound to the class but in no list;
// null when the registry cannot make one.
CVTXObject* CreateShapeOfKind(CVTXType* type, std::string_view className);
// The anti-aliased pass of line and area classes: contour and selection pens (and, for areas, the
// fill and hatch brushes) made once from the class's view parameters, then the shape loop.
void DrawStrokedClassPlus(CVTXType& type, platform::gfx::Canvas& canvas, const CDRect* clip, const QPointF& origin,
                          bool printing, const DrawPatternData* pattern, bool area);

// The classes of `in` whose id is `id`, in order; `out` is emptied first.
void TypesOfClass(const CVTXTypeList& in, CVTXTypeList& out, KvtClassEnum id);
// Where a new class of this kind goes among its siblings.
KvtPosEnum GetPreferredOrder(const CVTXType& type);

// Overlay bits of tree icons: 0x100 hidden, 0x200 not clickable, 0x400 children hidden.
inline constexpr unsigned kOverlayHidden = 0x100;
inline constexpr unsigned kOverlayNoClick = 0x200;
inline constexpr unsigned kOverlayChildrenHidden = 0x400;
unsigned GetOverlayMask(const LayerLink& layer);
unsigned GetOverlayMask(const CVTXType& type);

}  // namespace VTXGlobalNS
