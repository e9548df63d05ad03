#pragma once
// CVTXType: a class (style) of a layer's class tree. A class carries the view parameters of its
// shapes, the scale range and flags that decide whether they show and can be picked, owns its
// shapes in drawing order and its child classes in tree order, and stores all of it in its record.
//
// Deriving a class kind (see class_kinds.h for the ten kinds):
//  - answer archiveClassName(), GetClassId, IsPatternable, HasGraphicObjects and CreateShape;
//  - DrawPlus / Draw make the tools once per pass and run DispatchDrawPlus / DispatchDraw;
//  - kinds with more fields (compositions, graphic libraries) override Serialize, call
//    CVTXType::Serialize first and append their own;
//  - compositions override ConvertMasterContours to follow a line or polygon class's tension.
//
// Ownership: a class owns its shapes and its children; destroying it deletes both. A shape or
// child is handed over by attaching it and taken back by detaching it.

#include "engine/document/parameters.h"
#include "engine/shapes/draw_context.h"
#include "engine/shapes/draw_parameters.h"
#include "engine/shapes/indexed_list.h"
#include "engine/shapes/links.h"
#include "engine/shapes/object.h"
#include "engine/shapes/shape_enums.h"
#include "engine/shapes/shape_grid.h"
#include "engine/automation/lineforge_foundation.h"  // the automation interfaces
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/gfx/canvas.h"
#include "platform/sys/archive.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

using CVTXTypeList = std::vector<CVTXType*>;

// Bits of the engine-wide serialisation flags: what class records leave out. Graphic libraries
// write their classes without shapes (1), or without shapes and children (3).
inline constexpr unsigned kSerialNoShapes = 1;
inline constexpr unsigned kSerialNoChildren = 2;

class CVTXType : public platform::sys::ArchiveObject {
 public:
  CVTXType();
  ~CVTXType() override;
  CVTXType(const CVTXType&) = delete;
  CVTXType& operator=(const CVTXType&) = delete;

  // --- file record ---
  // Entry of the archive for class-tagged records: every engine class is stored with schema 1.
  void serialize(platform::sys::Archive& archive) final;
  virtual void Serialize(platform::sys::Archive& archive);
  // The shapes of a record: a 32-bit count of the shapes outside groups, then each one. Degenerate
  // shapes are left out of the file (they stay in memory).
  static void SaveShapeList(platform::sys::Archive& archive, const CIndexedObList<CVTXObject>& shapes);
  // Reads such a list; every shape gets `type` as its class and is appended to `out` in file order.
  // Anything but a shape is BadData. On failure `out` may hold the shapes read so far; they belong
  // to the caller, who frees them.
  static void LoadShapeList(platform::sys::Archive& archive, CVTXType* type,
                            std::vector<std::unique_ptr<CVTXObject>>& out);

  static unsigned GetSerialFlags();
  static void SetSerialFlags(unsigned flags);
  static bool HasSerialFlags(unsigned mask) { return (GetSerialFlags() & mask) != 0; }

  // --- kind operations ---
  virtual const CVTXDrawParameters& GetViewParams() const { return viewParams_; }
  // The record itself, for the automation styles object bound to it in place; whoever writes
  // through it tells the class afterwards (SetViewParams, Update).
  CVTXDrawParameters& EditViewParams() { return viewParams_; }
  virtual void SetViewParams(const CVTXDrawParameters& vp) { viewParams_ = vp; }
  virtual KvtClassEnum GetClassId() const = 0;
  // The automation object of the class's kind, made on first request and cached here without a
  // reference.
  virtual platform::com::ComPtr<IClass> GetInterface();
  IClass** AutomationCache() { return &automation_; }
  // The class itself; compositions add the classes of their masters.
  virtual void GetLinkedTypes(CVTXTypeList& out);
  virtual bool IsPatternable() const = 0;
  virtual bool HasGraphicObjects() const = 0;
  // A new shape of this class's kind with a fresh id, bound to the class but not in its list
  // (attach it with AttachToType). Null for kinds without shapes or with no shape factory yet.
  virtual CVTXObject* CreateShape() = 0;
  virtual void DrawPlus(platform::gfx::Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                        const VTXGlobalNS::DrawPatternData* pattern) = 0;
  virtual void Draw(platform::gfx::Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
                    const VTXGlobalNS::DrawPatternData* pattern) = 0;
  // Whether the shapes show at the document's current scale (always when printing).
  virtual bool CheckOutput(bool printing) const;
  virtual bool CheckSelect(KvtSelectModeEnum mode) const;
  virtual void PushParameters(CVTXType* target) const;
  virtual void ShakeUp();
  // The layer drops the class, then it is destroyed.
  virtual void Delete();
  virtual void EvScaleChanged() {}
  virtual void EvSetCurrent();
  virtual void EvKillCurrent();
  // Compositions re-form their master shapes of `master` after its tension changed; true when
  // this class depends on `master` (it is then shaken up).
  virtual bool ConvertMasterContours(CVTXType* /*master*/, double /*oldTension*/) { return false; }

  // --- fields ---
  const GUID& GetGuid() const { return guid_; }
  void SetGuid(const GUID& g) { guid_ = g; }
  LayerLink* GetLayer() const { return layer_; }
  void SetLayer(LayerLink* layer) { layer_ = layer; }
  DocumentLink* GetDoc() const { return layer_ ? layer_->GetDocumentLink() : nullptr; }
  CVTXType* GetParentPtr() const { return parent_; }
  void SetParentPtr(CVTXType* parent) { parent_ = parent; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool GetVisFlag() const { return visible_; }
  void SetVisFlag(bool on) { visible_ = on; }
  bool GetSelFlag() const { return selectable_; }
  void SetSelFlag(bool on) { selectable_ = on; }
  bool IsSubtypeInvisible() const { return subtypeInvisible_; }
  void SetSubtypeInvisible(bool on) { subtypeInvisible_ = on; }
  bool IsSubtypeNoselect() const { return subtypeNoselect_; }
  void SetSubtypeNoselect(bool on) { subtypeNoselect_ = on; }
  double GetFindScale() const { return findScale_; }
  void SetFindScale(double s) { findScale_ = s; }
  double GetMinScale() const { return minScale_; }
  void SetMinScale(double s) { minScale_ = s; }
  double GetMaxScale() const { return maxScale_; }
  void SetMaxScale(double s) { maxScale_ = s; }
  CVTXParameters& GetParameters() { return parameters_; }
  bool IsOpen() const { return open_; }
  void SetOpen(bool on) { open_ = on; }
  void* GetTVItem() const { return treeItem_; }
  void SetTVItem(void* item) { treeItem_ = item; }
  std::int32_t GetParam() const { return userValue_; }
  void SetParam(std::int32_t v) { userValue_ = v; }

  // --- child classes, in tree order ---
  const std::list<CVTXType*>& GetChilds() const { return children_; }
  void GetChilds(CVTXTypeList& out) const;
  bool IsEmpty() const { return children_.empty(); }
  std::size_t GetCount() const { return children_.size(); }
  CVTXType* GetHead() const { return children_.empty() ? nullptr : children_.front(); }
  CVTXType* GetTail() const { return children_.empty() ? nullptr : children_.back(); }
  CVTXType* RemoveHead();
  CVTXType* RemoveTail();
  void AddHead(CVTXType* child) { children_.push_front(child); }
  void AddTail(CVTXType* child) { children_.push_back(child); }
  void AddHead(const CVTXTypeList& list) { children_.insert(children_.begin(), list.begin(), list.end()); }
  void AddTail(const CVTXTypeList& list) { children_.insert(children_.end(), list.begin(), list.end()); }
  // Before / after `at`; false when `at` is not a child.
  bool InsertBefore(CVTXType* at, CVTXType* child);
  bool InsertAfter(CVTXType* at, CVTXType* child);
  // Takes a child out of the list (its parent pointer is left to the caller); false when absent.
  bool RemoveChild(CVTXType* child);
  bool Find(const CVTXType* child) const;
  // Null outside 0..count − 1.
  CVTXType* FindIndex(long index) const;

  // Appends this class (when asked) and every descendant, depth first.
  void MapToList(CVTXTypeList& out, bool includeSelf);
  void MapToMap(CMapGUIDToPtr& out, bool includeSelf);
  // Index of the first class with the GUID; −1 when none.
  static long FindGuidInList(const CVTXTypeList& list, const GUID& guid);
  // This class or the nearest ancestor that is a graphic library; null when none.
  CVTXType* GetLibrary();

  // --- shapes, in drawing order ---
  const CIndexedObList<CVTXObject>& GetShapes() const { return shapes_; }
  CIndexedObList<CVTXObject>& GetShapes() { return shapes_; }
  // Binds the shape to this class (leaving its former class) and puts it at the index.
  void AttachShape(CVTXObject* shape, long index);
  bool SetShapeIndex(CVTXObject* shape, long index);
  bool DetachShape(CVTXObject* shape);
  bool GetShapeIndex(const CVTXObject* shape, long& index) const;

  // Forwarded to the layer; false without one.
  bool GetDrawOrderIndex(int& index) const;
  bool SetDrawOrderIndex(int) { return true; }
  bool Reposition(CVTXType* newParent, CVTXType* sibling, int position);
  bool GetIndex(int& index) const;
  bool SetIndex(int position);

  // The document changed and the layer reacts to the class's change.
  void Update();
  void SetModifiedFlag();

  // The shape loops of class drawing: every shape first to last (skipping members of groups whose
  // classes do not show), or only the pattern's shape in its placement.
  void DispatchDrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                        VTXGlobalNS::DrawPlusParams params, const VTXGlobalNS::DrawPatternData* pattern,
                        bool printing);
  void DispatchDraw(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                    VTXGlobalNS::DrawParams params, const VTXGlobalNS::DrawPatternData* pattern, bool printing);
  // The shapes whose areas touch the rectangle (edges included), in drawing order, through the
  // class's grid: what hit tests and culling need to look at.
  void ShapesNear(const CDRect& rect, std::vector<CVTXObject*>& out) const;

 protected:
  CVTXDrawParameters& ViewParams() { return viewParams_; }
  // Whether the scale range lets the shapes show; the holds-shapes test is left to the caller.
  bool CheckScaleRange(bool printing) const;

 private:
  void readChildren(platform::sys::Archive& archive, std::vector<std::unique_ptr<CVTXType>>& out);

  // Whether a clipped pass looks only at the shapes the grid gives.
  bool indexedFor(bool plus) const;
  static constexpr std::size_t kGridFrom = 64;

  CIndexedObList<CVTXObject> shapes_;
  mutable ShapeGrid grid_;
  std::list<CVTXType*> children_;
  GUID guid_{};
  LayerLink* layer_ = nullptr;
  CVTXType* parent_ = nullptr;
  std::string name_;
  bool visible_ = true;
  bool selectable_ = true;
  bool subtypeInvisible_ = false;
  bool subtypeNoselect_ = false;
  double findScale_ = -1;
  double minScale_ = -1;
  double maxScale_ = -1;
  CVTXDrawParameters viewParams_;
  CVTXParameters parameters_;
  bool open_ = false;
  void* treeItem_ = nullptr;
  std::int32_t userValue_ = -1;
  IClass* automation_ = nullptr;
};

// Sets the serialisation flags for its lifetime and puts the former ones back.
class CVTXSerialize {
 public:
  explicit CVTXSerialize(unsigned flags) : saved_(CVTXType::GetSerialFlags()) { CVTXType::SetSerialFlags(flags); }
  ~CVTXSerialize() { CVTXType::SetSerialFlags(saved_); }
  CVTXSerialize(const CVTXSerialize&) = delete;
  CVTXSerialize& operator=(const CVTXSerialize&) = delete;

 private:
  unsigned saved_;
};
