#pragma once
// Plug-ins: automation objects made by other programs, found by ProgID and loaded into every
// document. CVTXPlugInsSet is a document's set of loaded plug-ins; it calls them before and after
// each paint of the map window. CVTXContentsPackage with one CVTXPlugInContent per plug-in is the
// view of one shape's plug-in link values, whose lasting copy is the shape's plug-in link map
// (keys "<upper-case ProgID>*<link name>"), saved with the document.

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/parameters.h"
#include "engine/shapes/geometry.h"
#include "platform/com/comptr.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CVTXDocumentCOM;
class CVTXObject;
class QPainter;

class CVTXPlugInsSet {
 public:
  // Where an enumeration stands: the key of the next plug-in, or none at the end.
  struct Position {
    std::string next;
    bool end = true;
  };

  explicit CVTXPlugInsSet(CVTXDocumentCOM* document);
  // Frees the references without unloading: the document terminates the set before it ends.
  virtual ~CVTXPlugInsSet();
  CVTXPlugInsSet(const CVTXPlugInsSet&) = delete;
  CVTXPlugInsSet& operator=(const CVTXPlugInsSet&) = delete;

  // Unloads everything, then loads the plug-ins listed in the per-user PlugIns key. False only
  // without a document.
  bool Initialize();
  // Unloads every plug-in and empties the set.
  bool Terminate();
  // Loads one plug-in (true when it is loaded, also when it was already).
  bool Add(const std::string& progId);
  // Unloads one plug-in; false when it is not loaded.
  bool Remove(const std::string& progId);
  // The loaded plug-in with this ProgID, in any letter case; null when none.
  platform::com::ComPtr<IPlugIn> operator[](const std::string& progId) const;
  std::size_t GetCount() const { return plugIns_.size(); }
  // Enumeration in upper-case ProgID order.
  Position GetStartPosition() const;
  platform::com::ComPtr<IPlugIn> GetNext(Position& position, std::string& progId) const;
  CVTXDocumentCOM* GetDocument() const { return document_; }
  // The ProgID of a loaded plug-in, by object identity; empty when it is not loaded.
  std::string FindProgID(IPlugIn* plugIn) const;
  // The set's collection object, made on first use with the document as its owner.
  platform::com::ComPtr<IPlugIns> GetInterface();
  IPlugIns** AutomationCache() { return &automation_; }

  // The drawing hooks: every plug-in in order, with the painter's id, the area drawn and the scroll
  // position. Failures are ignored: a plug-in cannot stop the map from being drawn.
  void BeforeDraw(std::uint32_t painter, const CDRect& area, CPoint scroll) const;
  void AfterDraw(std::uint32_t painter, const CDRect& area, CPoint scroll) const;

 private:
  void unload(const std::string& progId, IPlugIn* plugIn, std::uint32_t errorId) const;

  CVTXDocumentCOM* document_;
  std::map<std::string, platform::com::ComPtr<IPlugIn>> plugIns_;
  IPlugIns* automation_ = nullptr;  // no reference: the object clears it when it goes
};

class CVTXContentsPackage;

// One plug-in's links on one shape.
class CVTXPlugInContent {
 public:
  CVTXPlugInContent(const std::string& progId, CVTXContentsPackage* package);
  CVTXPlugInContent(const CVTXPlugInContent& other) = default;
  CVTXPlugInContent& operator=(const CVTXPlugInContent& other) = default;
  ~CVTXPlugInContent() = default;

  CVTXContentsPackage* GetContentPack() const { return package_; }
  IPlugIn* GetModulePtr() const { return plugIn_.get(); }
  const std::string& GetProgID() const { return progId_; }
  const std::string& GetModuleName() const { return name_; }
  const std::string& GetModuleDescription() const { return description_; }
  CVTXParameters& GetLinks() { return links_; }
  std::size_t GetCount() const { return links_.GetCount(); }
  // The index-th link in the order of its key texts: its name (the key after the first "*"); an
  // empty name and value when out of range.
  std::string GetLinkNameParam(int index, platform::com::Variant& value) const;
  // Asks the loaded plug-in for its name and description; false when it is not loaded or fails.
  bool QueryAttributes();

 private:
  CVTXContentsPackage* package_;
  platform::com::ComPtr<IPlugIn> plugIn_;
  std::string progId_;
  std::string name_;
  std::string description_;
  CVTXParameters links_;
};

class CVTXContentsPackage {
 public:
  // Sorts the shape's plug-in link map into one entry per ProgID.
  explicit CVTXContentsPackage(CVTXObject* shape);
  virtual ~CVTXContentsPackage();
  CVTXContentsPackage(const CVTXContentsPackage&) = delete;
  CVTXContentsPackage& operator=(const CVTXContentsPackage&) = delete;

  CVTXObject* GetGraphicObject() const { return shape_; }
  CVTXDocumentCOM* GetDocument() const;
  // The entry of a plug-in loaded in the shape's document; null for others.
  CVTXPlugInContent* GetContentForModule(IPlugIn* plugIn);
  void PutLink(IPlugIn* plugIn, const std::string& linkName, const VARIANT& value);
  void GetLink(IPlugIn* plugIn, const std::string& linkName, platform::com::Variant& value);
  bool ExistsLink(IPlugIn* plugIn, const std::string& linkName);
  bool RemoveLink(IPlugIn* plugIn, const std::string& linkName);
  std::size_t GetCountForModule(IPlugIn* plugIn);

  CVTXPlugInContent* AddModule(const std::string& progId);
  std::size_t GetModulesCount() const { return modules_.size(); }
  CVTXPlugInContent* GetModule(std::size_t index) const;
  CVTXPlugInContent* GetModule(const std::string& progId) const;
  int GetModuleIndex(const std::string& progId) const;
  bool RemoveModule(const std::string& progId);

 private:
  CVTXObject* shape_;
  std::vector<std::unique_ptr<CVTXPlugInContent>> modules_;
};

// The painter behind a plug-in's HDC argument, valid only during the drawing call; null otherwise.
extern "C" QPainter* VTXPainterFromHDC(std::int32_t hdc);
