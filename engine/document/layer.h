#pragma once
// CVTXLayer: one named sheet of a document. It owns a tree of classes under an embedded root class
// (and through them the shapes), its selection, its parameters, its current class and the table of
// connections between pairs of its shapes. Classes are drawn from the tail of the draw order to its
// head, so the first class of the tree lies on top, and are hit-tested from the head.
//
// The draw order is always the tree in depth-first pre-order (root left out): it is rebuilt after
// every attach and detach and cannot be changed on its own.

#include "engine/document/parameters.h"
#include "engine/shapes/class_kinds.h"
#include "engine/shapes/links.h"
#include "engine/shapes/object.h"
#include "engine/shapes/selection.h"
#include "engine/shapes/type.h"
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/gfx/canvas.h"
#include "platform/sys/archive.h"
#include "platform/sys/clock.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CVTXDocumentCOM;
struct ILayer;

// The two shapes of one connection.
struct CConn {
  CVTXObject* first = nullptr;
  CVTXObject* second = nullptr;
};

class CVTXLayer final : public platform::sys::ArchiveObject, public LayerLink {
 public:
  CVTXLayer();
  ~CVTXLayer() override;
  CVTXLayer(const CVTXLayer&) = delete;
  CVTXLayer& operator=(const CVTXLayer&) = delete;

  // --- plain fields ---
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& GetComment() const { return comment_; }
  void SetComment(std::string comment) { comment_ = std::move(comment); }
  // The path of an external layer file; empty when the body lives in the document file.
  const std::string& GetLSName() const { return linkPath_; }
  void SetLSName(std::string path) { linkPath_ = std::move(path); }
  bool GetInternal() const { return linkPath_.empty(); }
  bool GetVisFlag() const override { return visible_; }
  void SetVisFlag(bool on) { visible_ = on; }
  bool GetSelFlag() const override { return clickable_; }
  void SetSelFlag(bool on) { clickable_ = on; }
  bool GetLoadFailed() const { return loadFailed_; }
  void SetLoadFailed(bool on) { loadFailed_ = on; }
  // The layer's GUID is its root class's.
  const GUID& GetGuid() const { return root_.GetGuid(); }
  void SetGuid(const GUID& guid) { root_.SetGuid(guid); }
  CVTXDocumentCOM* GetDoc() const { return doc_; }
  void SetDoc(CVTXDocumentCOM* doc) { doc_ = doc; }
  CVTXType* GetTypeRoot() { return &root_; }
  const std::vector<CVTXType*>& GetDrawOrder() const override { return drawOrder_; }
  CVTXSelection& GetSelection() override { return selection_; }
  CVTXParameters& GetParameters() { return parameters_; }
  const std::map<std::int32_t, CConn>& GetConnections() const { return connections_; }
  std::size_t GetConnectionsCount() const { return connections_.size(); }
  CVTXType* GetCurType() const { return curType_; }
  // The next connection key.
  std::int32_t GenerateID() { return ++lastConnectionKey_; }
  std::int32_t GetLastConnectionKey() const { return lastConnectionKey_; }
  // The automation object, made on first request and cached (without a reference) while held.
  platform::com::ComPtr<ILayer> GetInterface();
  ILayer** AutomationCache() { return &automation_; }
  // Position in the document's layer list; −1 when not listed.
  int GetIndex() const;
  bool SetIndex(int index);

  // --- class tree ---
  // A new class of the kind (null for an unknown id), with the layer's default pen width and font
  // size and a fresh GUID, attached under `parent` (the root when null) at `position`.
  CVTXType* CreateType(KvtClassEnum id, int drawOrderIndex, CVTXType* parent, int position);
  // Attaches a class with its subtree; the children keep their order. Always true.
  bool AttachType(CVTXType* type, int drawOrderIndex, CVTXType* parent, int position) override;
  bool DropType(CVTXType* type) override;
  bool Reposition(CVTXType* type, CVTXType* newParent, CVTXType* sibling, int position) override;
  bool GetIndex(const CVTXType* type, int& index) const override;
  bool SetIndex(CVTXType* type, int position) override;
  bool GetDrawOrderIndex(const CVTXType* type, int& index) const override;
  // The draw order follows the tree; this changes nothing.
  bool SetDrawOrderIndex(CVTXType*, int) { return true; }
  void SetCurType(CVTXType* type);
  // The list's classes of this layer move to the front in draw order; the rest keep their order.
  void SortByDrawOrder(CVTXTypeList& list) const;
  void GetLinkedTypes(const CVTXTypeList& in, CVTXTypeList& out) const;
  // Every shape, class by class in draw order.
  void GetShapes(CVTXObjectList& out) const;
  void ShakeUp();
  void OnScaleChanged();
  // False when a graphic library of the layer could not read its file.
  bool CheckConsistency() const;

  // --- drawing and hit-testing ---
  // Classes from the tail of the draw order to its head; then, on the current layer with the
  // document's connection display on, the connections.
  void DrawPlus(platform::gfx::Canvas& canvas, const CDRect& visible, const QPointF& origin, bool printing);
  // The first pickable shape hit (its outermost group); null for a hidden or non-clickable layer.
  CVTXObject* FindToSelect(const CDPoint& p) const;
  CVTXObject* FindToSelect(const CPoint& p) const;
  // Appends every selectable shape outside groups lying strictly inside the rectangle.
  std::size_t FindToSelect(const CDRect& r, CVTXObjectList& out) const;
  std::size_t FindToSelect(const CRect& r, CVTXObjectList& out) const;

  // --- connections ---
  bool SetConnection(CVTXObject* first, CVTXObject* second, bool connect);
  bool IsConnection(const CVTXObject* first, const CVTXObject* second) const;
  // The pair of the index-th connection in key order; both null outside 0..count − 1.
  void GetConnectedObjects(int index, CVTXObject*& first, CVTXObject*& second) const;
  void RemoveConnection(std::int32_t key) override;

  // --- persistence ---
  std::string_view archiveClassName() const override { return "CVTXLayer"; }
  // The layer record inside the document file (with the body when it lives there).
  void serialize(platform::sys::Archive& archive) override;
  // The body alone: signature, class tree, parameters, connections. Loading leaves the layer empty
  // when anything is wrong, and fails the archive.
  void Save(platform::sys::Archive& archive);
  void Load(platform::sys::Archive& archive);
  // The body alone to or from the layer's own file (its link path, relative to the document's
  // folder). Saving refuses a layer that failed to load; a load that fails keeps the layer as it was.
  bool CoSaveHelper();
  bool CoLoadHelper();
  // Writes the layer's classes (no shapes) as a graphic library file, replacing `path` as a whole.
  // Refused with `error` set for a layer that holds group classes or graphic libraries.
  bool CreateLibrary(const std::string& path, const std::string& name, const std::string& description,
                     std::string& error, const platform::sys::Clock& clock = platform::sys::systemClock());
  // The classes that keep the layer from becoming a library; true when there are none.
  bool CanCreateLibrary(CVTXTypeList* groups, CVTXTypeList* libraries) const;

  // --- life ---
  void DeleteContents();
  // Changed from outside: the document is marked modified and the change announced.
  void Update();

  // --- notices from classes and the document ---
  void OnTypeCreate(CVTXType* type);
  void OnTypeChange(CVTXType* type) override;
  void OnTypeDelete(CVTXType* type);
  void OnSemanticTreeChanged(CVTXType* type, bool removed);
  void OnSetCurrent();
  void OnKillCurrent();

  DocumentLink* GetDocumentLink() override;

 private:
  bool attachToParent(CVTXType* type, CVTXType* parent, CVTXType* sibling, int position);
  bool detachFromParent(CVTXType* type);
  void rebuildDrawOrder();
  // After a body was read: group members and composition masters find their classes by GUID.
  void bindLoadedShapes();
  void drawConnections(platform::gfx::Canvas& canvas, const QPointF& origin);
  void setModified();
  void emptySelection();
  bool isOwnClass(const CVTXType* type) const;

  CVTXDocumentCOM* doc_ = nullptr;
  std::string linkPath_;
  std::string name_;
  std::string comment_;
  bool visible_ = true;
  bool clickable_ = true;
  bool loadFailed_ = false;
  std::vector<CVTXType*> drawOrder_;
  CVTXRootType root_;
  CVTXSelection selection_;
  CVTXType* curType_ = nullptr;
  CVTXParameters parameters_;
  std::int32_t lastConnectionKey_ = 0;
  // Ordered by key: a stable enumeration order for GetConnectedObjects and the file.
  std::map<std::int32_t, CConn> connections_;
  std::array<double, 4> reserved_{};
  ILayer* automation_ = nullptr;
};

namespace VTXGlobalNS {
// Attaches the layer's factory to ArchiveClassRegistry::engine(), so that document files can hold
// layer records. Runs once; every document calls it.
void RegisterLayerClass();
}  // namespace VTXGlobalNS
