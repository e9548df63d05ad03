#pragma once
// The currency rates: reads the central bank's daily XML table, picks out the six currencies the
// pane shows and hands them over in one event, with the order they are shown in. Fields pass as
// received (the rate keeps the bank's decimal comma).
//
//   torvel_cbr cbr(services.ratesUrl);
//   cbr.CurrencysIs = [](const CurrencyTable& table) { for (int k : table.cbrOrder) … };
//   cbr.Go();

#include "platform/net/url_reader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class Scheduler;
}

namespace informers {

struct CurrencyRecord {
  std::string CharCode;
  std::string Nominal;
  std::string Name;
  std::string Value;
};

// A diagnostic list box's lines, kept in one buffer (a rates table adds tens of thousands).
class DiagnosticList {
 public:
  template <typename... Parts>
  void add(const Parts&... parts) {
    (text_.append(parts), ...);
    text_.push_back('\n');
  }
  std::vector<std::string> lines() const;
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

struct CurrencyTable {
  // Index 0 is an empty record; 1..N are the tracked currencies in the order the table lists them.
  std::vector<CurrencyRecord> records{1};
  // One record index per row to show, in display order (USD, EUR, GBP, CHF, CNY, JPY). Only the
  // currencies present are listed, so a missing one leaves a shorter list instead of none.
  std::vector<int> cbrOrder;
  DiagnosticList l;  // the parse's events and the records
  std::size_t count() const { return records.size() - 1; }
};

// The `ID`s of the currencies shown, and their display codes in order.
inline constexpr std::array<std::string_view, 6> kTrackedIds = {"R01035", "R01235", "R01239",
                                                              "R01375", "R01775", "R01820"};
inline constexpr std::array<std::string_view, 6> kDisplayOrder = {"USD", "EUR", "GBP", "CHF", "CNY", "JPY"};

// The text as prepared for the parser: the declaration becomes a plain start tag, tabs go.
std::string prepareRatesText(std::string_view text);
// Parses a (prepared) rates document.
CurrencyTable parseRates(std::string_view prepared);

class torvel_cbr {
 public:
  static constexpr std::int64_t kReplyCap = 4 * 1024 * 1024;  // the daily table is a few KiB

  // `ratesUrl`: the service's scheme and host, no trailing "/".
  explicit torvel_cbr(std::string ratesUrl, platform::ui::Scheduler* scheduler = nullptr);

  // Starts the read; earlier reads go on. "" when it started, else why not (also logged).
  std::string Go();

  // Raised once per completed read with at least one tracked currency.
  std::function<void(const CurrencyTable& table)> CurrencysIs;

  // The diagnostic views.
  std::vector<std::string> l() const { return table_.l.lines(); }
  const std::string& t() const { return t_; }
  const CurrencyTable& table() const { return table_; }
  std::size_t readsRunning() const { return reader_.runningCount(); }

 private:
  void complete(std::string_view bytes);

  std::string ratesUrl_;
  platform::net::UrlReader reader_;
  CurrencyTable table_;
  std::string t_;
};

}  // namespace informers
