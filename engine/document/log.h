#pragma once
// The engine-wide message log: bounded, in memory, read by the host through the automation model.
// Nothing goes to disk. The host may watch or drop each entry before it is stored.

// Entry kinds are the type library's KvtLogMessageTypeEnum; lmCutline is a separator with empty texts.
#include "engine/automation/lineforge_foundation.h"
#include "engine/automation/lineforge_foundation_enums.h"
#include "platform/com/comptr.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// Local time as days since 30 December 1899, to the second.
using VTXDate = double;

class CVTXLog {
 public:
  CVTXLog();  // a cut line made now
  CVTXLog(KvtLogMessageTypeEnum type, std::string source, std::string message, VTXDate time);
  // A copy has the texts and time but no automation object of its own until asked for one.
  CVTXLog(const CVTXLog& other);
  CVTXLog& operator=(const CVTXLog& other);
  // Detaches the entry's message object: a client holding it gets errors, not freed memory.
  ~CVTXLog();

  KvtLogMessageTypeEnum GetClass() const { return type_; }
  std::string GetSrc() const { return source_; }
  std::string GetMsg() const { return message_; }
  VTXDate GetTime() const { return time_; }
  // A hook may rewrite an entry before it is stored.
  void SetMsg(std::string message) { message_ = std::move(message); }
  void SetSrc(std::string source) { source_ = std::move(source); }

  // The entry's message object, made on first use with the host's log object as its owner; fails
  // with the host's status when no host application object is held or its Log cannot be read.
  HRESULT GetInterface(IMessage** out);
  IMessage** AutomationCache() { return &automation_; }

 private:
  KvtLogMessageTypeEnum type_ = lmCutline;
  std::string source_;
  std::string message_;
  VTXDate time_ = 0;
  IMessage* automation_ = nullptr;  // no reference: the object clears it when it goes
};

class CVTXLogs {
 public:
  // Fewer lines than this are never kept as the maximum: a host that asks for less still sees the
  // latest document operation whole.
  static constexpr std::int32_t kMinLines = 64;
  static constexpr std::int32_t kDefaultLines = 256;

  // Answers true to drop the entry.
  using Hook = std::function<bool(CVTXLog&)>;
  using Clock = std::function<VTXDate()>;

  CVTXLogs();
  // Detaches the log object and, with the entries, their message objects.
  ~CVTXLogs();
  CVTXLogs(const CVTXLogs&) = delete;
  CVTXLogs& operator=(const CVTXLogs&) = delete;

  void Append(KvtLogMessageTypeEnum type, const std::string& source, const std::string& message);
  void Append(KvtLogMessageTypeEnum type, std::uint32_t sourceId, const std::string& message);
  void Append(KvtLogMessageTypeEnum type, std::uint32_t sourceId, std::uint32_t messageId);
  void AppendCutline();
  void Clear();
  void SetMaxLines(std::int32_t n);
  std::int32_t GetMaxLines() const { return maxLines_; }
  bool HaveClass(KvtLogMessageTypeEnum type) const;

  std::size_t GetCount() const { return entries_.size(); }
  // Oldest first.
  const CVTXLog& GetAt(std::size_t i) const { return *entries_[i]; }

  void SetHook(Hook hook) { hook_ = std::move(hook); }
  // The time source of new entries; local time now when none is set.
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // The log object, bound to this list with the host's application object as its owner.
  platform::com::ComPtr<ILog> GetInterface();
  CVTXLog& GetAt(std::size_t i) { return *entries_[i]; }
  ILog** AutomationCache() { return &automation_; }

 private:
  void trim();

  std::deque<std::unique_ptr<CVTXLog>> entries_;
  ILog* automation_ = nullptr;
  std::int32_t maxLines_ = kDefaultLines;
  Hook hook_;
  Clock clock_;
};

namespace VTXGlobalNS {
// The date value of the current local time, to the second.
VTXDate CurrentLocalDate();
}  // namespace VTXGlobalNS
