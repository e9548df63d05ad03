#pragma once
// The engine-wide application object: class registry, log, parameters, hit tolerance and the host
// application's hooks. One instance lives for the whole process (`GetCOMApplication`).

#include "engine/automation/lineforge_foundation_enums.h"
#include "engine/document/log.h"
#include "engine/automation/lineforge_foundation.h"  // the automation interfaces
#include "platform/com/comptr.h"
#include "platform/com/typeinfo.h"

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
  CVTXLogs logs_;
  CVTXApplication* app_ = nullptr;
  platform::com::ComPtr<IApplication> host_;
  bool startedByAutomation_ = false;
  // Pixels within which a shape's area counts as hit.
  CSizeI maxMiss_{2, 2};
};

CVTXApplicationCOM& GetCOMApplication();
