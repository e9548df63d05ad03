#pragma once
// The engine-wide message log: bounded, in memory, read by the host through the automation model.
// Nothing goes to disk. The host may watch or drop each entry before it is stored.

// Entry kinds are the type library's KvtLogMessageTypeEnum; lmCutline is a separator with empty texts.
#include "engine/automation/lineforge_foundation_enums.h"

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

  KvtLogMessageTypeEnum GetClass() const { return type_; }
  std::string GetSrc() const { return source_; }
  std::string GetMsg() const { return message_; }
  VTXDate GetTime() const { return time_; }
  // A hook may rewrite an entry before it is stored.
  void SetMsg(std::string message) { message_ = std::move(message); }
  void SetSrc(std::string source) { source_ = std::move(source); }

 private:
  KvtLogMessageTypeEnum type_ = lmCutline;
  std::string source_;
  std::string message_;
  VTXDate time_ = 0;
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

  void Append(KvtLogMessageTypeEnum type, const std::string& source, const std::string& message);
  void Append(KvtLogMessageTypeEnum type, std::uint32_t sourceId, const std::string& message);
  void Append(KvtLogMessageTypeEnum type, std::uint32_t sourceId, std::uint32_t messageId);
  void AppendCutline();
  void Clear() { entries_.clear(); }
  void SetMaxLines(std::int32_t n);
  std::int32_t GetMaxLines() const { return maxLines_; }
  bool HaveClass(KvtLogMessageTypeEnum type) const;

  std::size_t GetCount() const { return entries_.size(); }
  // Oldest first.
  const CVTXLog& GetAt(std::size_t i) const { return *entries_[i]; }

  void SetHook(Hook hook) { hook_ = std::move(hook); }
  // The time source of new entries; local time now when none is set.
  void SetClock(Clock clock) { clock_ = std::move(clock); }

 private:
  void trim();

  std::deque<std::unique_ptr<CVTXLog>> entries_;
  std::int32_t maxLines_ = kDefaultLines;
  Hook hook_;
  Clock clock_;
};

namespace VTXGlobalNS {
// The date value of the current local time, to the second.
VTXDate CurrentLocalDate();
}  // namespace VTXGlobalNS
