#pragma once
// The engine-wide application object: class registry and class images, log, parameters, modeless
// dialogs, hit tolerance and the host application's hooks. One instance lives for the whole
// process (`GetCOMApplication`).

#include "engine/automation/lineforge_foundation_enums.h"
#include "engine/document/class_images.h"
#include "engine/document/log.h"
#include "engine/document/parameters.h"
#include "engine/automation/lineforge_foundation.h"  // the automation interfaces
#include "platform/com/comptr.h"
#include "platform/com/typeinfo.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Class ids of the engine's kinds are the type library's KvtClassEnum, and one more that never
// leaves the engine: graphic libraries.
inline constexpr KvtClassEnum ciLibrary = static_cast<KvtClassEnum>(1090);

class CVTXMetaClass {
 public:
  CVTXMetaClass(std::int32_t classId, std::uint32_t nameId, std::uint32_t iconId)
      : classId_(classId), nameId_(nameId), iconId_(iconId) {}
  std::int32_t GetClass() const { return classId_; }
  std::uint32_t GetNameID() const { return nameId_; }
  std::uint32_t GetIconID() const { return iconId_; }

 private:
  std::int32_t classId_;
  std::uint32_t nameId_;
  std::uint32_t iconId_;
};

// The class kinds a layer can create, in registration order.
class CVTXMetaClassSet {
 public:
  // A class id registered before keeps its first entry; false then.
  bool Register(std::int32_t classId, std::uint32_t nameId, std::uint32_t iconId);
  const CVTXMetaClass* Lookup(std::int32_t classId) const;
  std::size_t GetCount() const { return entries_.size(); }
  const CVTXMetaClass& GetAt(std::size_t i) const { return entries_[i]; }

 private:
  std::vector<CVTXMetaClass> entries_;
  std::map<std::int32_t, std::size_t> byId_;
};

struct CSizeI {
  std::int32_t cx = 0, cy = 0;
  friend bool operator==(const CSizeI&, const CSizeI&) = default;
};

class CVTXLog;
class QEvent;
class QObject;
class QWidget;

// What a host application derives its own application object from; the engine calls these hooks.
class CVTXApplication {
 public:
  virtual ~CVTXApplication() = default;
  // Start-up progress text; ignored by default.
  virtual void SetNotifyString(const std::string& text);
  // Sees every new log entry before it is stored; true drops it.
  virtual bool HookLogEvent(CVTXLog& entry);

  // A host's start and end with the engine (host_startup.cpp): InitInstance runs the engine's
  // Initialize, ExitInstance its Terminate.
  bool InitInstance();
  void ExitInstance();
  // True when the engine's modeless dialogs took the event (see CVTXApplicationCOM); the host's own
  // routing is the toolkit's, so nothing else is asked.
  bool PreTranslateMessage(QObject* target, QEvent* event);
};

// The engine's part of a host's start, in the host's order: CombineWithVTX (kept as an export for
// hosts that call it; the engine needs nothing joined), SetAppPointer, InitActiveX, InitInstance,
// SetInterface. Terminate clears the engine-wide log and lets go of the host's application object.
bool InitActiveX(bool initialize);
bool Initialize();
void Terminate();
extern "C" void* CombineWithVTX();

class CVTXApplicationCOM {
 public:
  CVTXApplicationCOM();

  CVTXMetaClassSet& GetMetaClassSet() { return classes_; }
  CVTXLogs& GetAllLogs() { return logs_; }
  // Engine-wide parameters, beside each document's own.
  CVTXParameters& GetParameters() { return parameters_; }

  // Class images (made by Initialize): class id → index in both image lists; the layer is ciLayer.
  const std::map<std::int32_t, int>& GetImageMap() const { return imageMap_; }
  // `small`: the 16 × 16 list, else the 32 × 32 one.
  const CVTXImageList& GetImageList(bool small) const { return small ? smallImages_ : largeImages_; }
  // The icon of a class kind (ciLayer: the layer's) at 16 or 32 pixels; null for an unknown id.
  QImage GetClassIcon(std::int32_t classId, bool small) const;
  void PrepareClassImages();

  // Modeless dialogs the engine offers events to first. Only a live widget of this thread counts.
  bool RegisterModelessDialog(QWidget* dialog);
  // True when it was registered.
  bool UnregisterModelessDialog(QWidget* dialog);
  // True when the event's target lies in a registered dialog: the dialog takes it (the toolkit
  // gives it its keyboard navigation), so the host must not handle it as its own. Dialogs that no
  // longer exist are dropped on the way.
  bool PreTranslateMessage(QObject* target, QEvent* event);
  std::size_t ModelessDialogCount() const { return modeless_.size(); }
  bool GetCoRun() const { return startedByAutomation_; }
  CSizeI GetMaxMiss() const { return maxMiss_; }
  void SetMaxMiss(CSizeI s) { maxMiss_ = s; }
  CVTXApplication* GetAppPointer() const { return app_; }
  void SetAppPointer(CVTXApplication* app) { app_ = app; }
  void SetNotifyString(const std::string& text);
  bool HookLogEvent(CVTXLog& entry);

  // The host's automation application object (one counted reference); null until the host sets it.
  platform::com::ComPtr<IApplication> GetInterface() const { return host_; }
  void SetInterface(IApplication* host) { host_ = host; }
  // The engine's own type library, LineforgeFoundation.
  platform::com::ComPtr<ITypeLib> GetTL() const;

  // Looks at the process arguments for an automation start (-automation, /embedding and the like,
  // any case, as whole arguments).
  void CheckCommandLine(const std::vector<std::string>& args);
  static bool IsAutomationSwitch(const std::string& arg);

 private:
  CVTXMetaClassSet classes_;
  std::map<std::int32_t, int> imageMap_;
  CVTXImageList largeImages_{32};
  CVTXImageList smallImages_{16};
  CVTXLogs logs_;
  CVTXParameters parameters_;
  std::vector<QPointer<QWidget>> modeless_;
  CVTXApplication* app_ = nullptr;
  platform::com::ComPtr<IApplication> host_;
  bool startedByAutomation_ = false;
  // Pixels within which a shape's area counts as hit.
  CSizeI maxMiss_{2, 2};
};

CVTXApplicationCOM& GetCOMApplication();
