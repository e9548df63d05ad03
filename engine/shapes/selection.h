#pragma once
// CVTXSelection: the ordered set of a layer's selected shapes. Every change sets the shape's state,
// repaints it before and after, and is announced to the document's holder (a changing notice
// before, a changed notice after) and to scripts through the SelectionChange event. A batch
// bracketed by LockNotifications(true) … (false) is announced once.

#include "engine/shapes/links.h"
#include "engine/shapes/object.h"
#include "engine/shapes/shape_enums.h"

#include <list>
#include <unordered_map>

class CVTXType;

class CVTXSelection {
 public:
  CVTXSelection() = default;
  virtual ~CVTXSelection() = default;
  CVTXSelection(const CVTXSelection&) = delete;
  CVTXSelection& operator=(const CVTXSelection&) = delete;

  // Without a layer nothing is announced.
  void SetLayer(LayerLink* layer) { layer_ = layer; }

  std::size_t GetCount() const { return shapes_.size(); }
  CVTXObject* GetHead() const { return shapes_.empty() ? nullptr : shapes_.front(); }
  CVTXObject* GetTail() const { return shapes_.empty() ? nullptr : shapes_.back(); }
  bool Has(const CVTXObject* shape) const { return positions_.contains(const_cast<CVTXObject*>(shape)); }
  bool HasClassId(KvtClassEnum id) const;
  // The class all selected shapes share; null when empty or mixed.
  CVTXType* GetType() const;
  // The kind all selected shapes share; ciError when empty or mixed.
  KvtClassEnum GetClassId() const;
  const std::list<CVTXObject*>& GetList() const { return shapes_; }
  void GetList(CVTXObjectList& out) const;

  // Mode bits of KvtSelectionEnum. Group members are refused silently.
  void Attach(CVTXObject* shape, int mode);
  // With the head bit the list's order ends up at the head; the single bit empties first.
  void Attach(const CVTXObjectList& shapes, int mode);
  void Detach(CVTXObject* shape);
  void Empty();

  // A selected shape is about to change / has changed from outside (moved, restyled).
  void OnExternalChanging(CVTXObject* shape);
  void OnExternalChanged(CVTXObject* shape);

  // Begins (true) or ends (false) a batch. A flag, not a counter: the first false ends it.
  void LockNotifications(bool lock);

 private:
  void FireChanging(CVTXObject* shape, SelectionChangeCode code);
  void FireChanged(CVTXObject* shape, SelectionChangeCode code);
  void add(CVTXObject* shape, bool atHead);
  void remove(CVTXObject* shape);

  std::unordered_map<CVTXObject*, std::list<CVTXObject*>::iterator> positions_;
  std::list<CVTXObject*> shapes_;
  LayerLink* layer_ = nullptr;
  bool locked_ = false;
};
