/*
 * Keeps the engine's messages in a bounded list. An entry is stamped with the time, shown to a
 * hook that may rewrite or drop it, and stored at the back, while trimming takes the oldest from
 * the front. The variants that take string ids load their texts and end in the one that takes
 * plain texts, so hook, clock and limit apply to them too. Entries and list can hand out
 * automation objects, which their destructors detach.
 */
#include "engine/document/log.h"

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/strings.h"

#include <algorithm>
#include <ctime>

namespace VTXGlobalNS {

VTXDate CurrentLocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Days from 1899-12-30 to the civil date (days-from-civil on the proleptic Gregorian calendar).
  const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
  const int m = local.tm_mon + 1;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // The year is counted from 1 March, which puts the leap day last. For 1 January 1970, y is 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long daysSince1970 = era * 146097 + doe - 719468;
  constexpr long kDays1899To1970 = 25569;
  const double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Noon on 1 January 1970 gives 25569.5.
  return double(daysSince1970 + kDays1899To1970) + seconds / 86400.0;
}

}  // namespace VTXGlobalNS

CVTXLog::CVTXLog() : time_(VTXGlobalNS::CurrentLocalDate()) {}

CVTXLog::CVTXLog(KvtLogMessageTypeEnum type, std::string source, std::string message, VTXDate time)
    : type_(type), source_(std::move(source)), message_(std::move(message)), time_(time) {}

CVTXLog::CVTXLog(const CVTXLog& other)
    : type_(other.type_), source_(other.source_), message_(other.message_), time_(other.time_) {}

// The automation pointer stays out of the copy, so the target keeps its own message object, if it
// has one.
CVTXLog& CVTXLog::operator=(const CVTXLog& other) {
  type_ = other.type_;
  source_ = other.source_;
  message_ = other.message_;
  time_ = other.time_;
  return *this;
}

CVTXLog::~CVTXLog() { DropProxy(automation_); }

HRESULT CVTXLog::GetInterface(IMessage** out) { return MakeMessageObject(*this, out); }

CVTXLogs::CVTXLogs() = default;

CVTXLogs::~CVTXLogs() {
  DropProxy(automation_);
  Clear();
}

void CVTXLogs::Clear() {
  // Out of the list before they go: detaching a message object lets go of client objects, whose
  // code must not find the list half emptied.
  auto gone = std::move(entries_);
  // A moved-from container may hold anything valid, so it is emptied explicitly.
  entries_.clear();
  gone.clear();
}

platform::com::ComPtr<ILog> CVTXLogs::GetInterface() { return MakeLogObject(*this); }

void CVTXLogs::Append(KvtLogMessageTypeEnum type, const std::string& source, const std::string& message) {
  auto entry = std::make_unique<CVTXLog>(type, source, message, clock_ ? clock_() : VTXGlobalNS::CurrentLocalDate());
  // The hook runs before the entry is stored, so its rewriting is kept and a dropped entry never
  // shows in the list.
  const bool dropped = hook_ && hook_(*entry);
  if (!dropped) entries_.push_back(std::move(entry));
  trim();
}

void CVTXLogs::Append(KvtLogMessageTypeEnum type, std::uint32_t sourceId, const std::string& message) {
  Append(type, VTXGlobalNS::LoadVTXString(sourceId), message);
}

void CVTXLogs::Append(KvtLogMessageTypeEnum type, std::uint32_t sourceId, std::uint32_t messageId) {
  Append(type, VTXGlobalNS::LoadVTXString(sourceId), VTXGlobalNS::LoadVTXString(messageId));
}

void CVTXLogs::AppendCutline() { Append(lmCutline, std::string(), std::string()); }

void CVTXLogs::SetMaxLines(std::int32_t n) {
  // A request for 10 lines becomes 64, and surplus entries go at once.
  maxLines_ = std::max(n, kMinLines);
  trim();
}

bool CVTXLogs::HaveClass(KvtLogMessageTypeEnum type) const {
  return std::any_of(entries_.begin(), entries_.end(), [type](const auto& e) { return e->GetClass() == type; });
}

void CVTXLogs::trim() {
  while (entries_.size() > static_cast<std::size_t>(maxLines_)) {
    // The entry is held until the list no longer contains it, so its destructor runs against a
    // list already in order.
    std::unique_ptr<CVTXLog> oldest = std::move(entries_.front());
    entries_.pop_front();
  }
}
