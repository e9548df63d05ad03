#pragma once
// IVTXDocumentHolder: how a document reports its changes to the host that owns it (the map control
// or the framework document). The host also keeps the document's modified flag and storage path:
// the document has neither and always asks.

#include <cstdint>
#include <string>

class CVTXLayer;
class CVTXType;
class CVTXObject;

class IVTXDocumentHolder {
 public:
  virtual ~IVTXDocumentHolder() = default;

  virtual void EvScaleChanged() = 0;
  // Reported only while a window shows the document.
  virtual void EvScrollChanged() = 0;
  virtual void EvDocumentOpened() = 0;
  virtual void EvLayerCreate(CVTXLayer* layer) = 0;
  virtual void EvLayerChange(CVTXLayer* layer) = 0;
  virtual void EvLayerDelete(CVTXLayer* layer) = 0;
  // removed: 1 the layer left the list, 0 it entered it.
  virtual void EvLayerListChanged(CVTXLayer* layer, int removed) = 0;
  virtual void EvLayerNowCurrent(CVTXLayer* layer, int current) = 0;
  virtual void EvCurLayerChanged() = 0;
  virtual void EvGridChanged() = 0;
  virtual void EvTypeCreate(CVTXType* type) = 0;
  virtual void EvTypeChange(CVTXType* type) = 0;
  virtual void EvTypeDelete(CVTXType* type) = 0;
  virtual void EvTypeNowCurrent(CVTXType* type, int current) = 0;
  virtual void EvCurTypeChanged() = 0;
  // detached: 1 the class left the tree, 0 it joined it.
  virtual void EvSemanticTreeChanged(CVTXLayer* layer, CVTXType* type, int detached) = 0;
  virtual void EvDrawOrderChanged(CVTXLayer* layer, CVTXType* type, int detached) = 0;
  virtual void EvSelectionChanging(CVTXObject* shape, unsigned mode) = 0;
  virtual void EvSelectionChanged(CVTXObject* shape, unsigned mode) = 0;
  virtual void EvObjectCreate(CVTXObject* shape) = 0;
  virtual void EvObjectDelete(CVTXObject* shape) = 0;
  virtual void EvObjectChange(CVTXObject* shape) = 0;
  virtual void EvConnectionCreate(CVTXObject* first, CVTXObject* second) = 0;
  virtual void EvConnectionDelete(CVTXObject* first, CVTXObject* second) = 0;
  virtual void EvDisplayChange() = 0;
  virtual bool IsChanged() = 0;
  virtual void SetChangedFlag(bool changed) = 0;
  virtual const char* GetStorage() = 0;
  virtual void SetStorage(const char* path) = 0;
};

// A holder that listens to none of the document's notices; what it keeps of the flag and the path
// is the deriving class's.
class CVTXQuietDocumentHolder : public IVTXDocumentHolder {
 public:
  void EvScaleChanged() override {}
  void EvScrollChanged() override {}
  void EvDocumentOpened() override {}
  void EvLayerCreate(CVTXLayer*) override {}
  void EvLayerChange(CVTXLayer*) override {}
  void EvLayerDelete(CVTXLayer*) override {}
  void EvLayerListChanged(CVTXLayer*, int) override {}
  void EvLayerNowCurrent(CVTXLayer*, int) override {}
  void EvCurLayerChanged() override {}
  void EvGridChanged() override {}
  void EvTypeCreate(CVTXType*) override {}
  void EvTypeChange(CVTXType*) override {}
  void EvTypeDelete(CVTXType*) override {}
  void EvTypeNowCurrent(CVTXType*, int) override {}
  void EvCurTypeChanged() override {}
  void EvSemanticTreeChanged(CVTXLayer*, CVTXType*, int) override {}
  void EvDrawOrderChanged(CVTXLayer*, CVTXType*, int) override {}
  void EvSelectionChanging(CVTXObject*, unsigned) override {}
  void EvSelectionChanged(CVTXObject*, unsigned) override {}
  void EvObjectCreate(CVTXObject*) override {}
  void EvObjectDelete(CVTXObject*) override {}
  void EvObjectChange(CVTXObject*) override {}
  void EvConnectionCreate(CVTXObject*, CVTXObject*) override {}
  void EvConnectionDelete(CVTXObject*, CVTXObject*) override {}
  void EvDisplayChange() override {}
};

// What a document talks to before its host has called InitHolder: it listens to nothing, keeps the
// modified flag and the path for itself, so early calls are harmless.
class CVTXNullDocumentHolder final : public CVTXQuietDocumentHolder {
 public:
  bool IsChanged() override { return changed_; }
  void SetChangedFlag(bool changed) override { changed_ = changed; }
  const char* GetStorage() override { return storage_.c_str(); }
  void SetStorage(const char* path) override { storage_ = path ? path : ""; }

 private:
  bool changed_ = false;
  std::string storage_;
};
