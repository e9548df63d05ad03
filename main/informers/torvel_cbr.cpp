/*
 * Downloads the currency rates and turns the reply into a table. Go clears the old table and
 * starts a read; when it succeeds, complete passes the bytes through prepareRatesText and
 * parseRates, stores the result and hands it to CurrencysIs. A failed or refused read is only
 * logged, so the table stays empty and CurrencysIs is not called.
 */
#include "main/informers/torvel_cbr.h"

#include "main/codecs/xml_engine.h"
#include "main/informers/torvel_metar.h"
#include "main/shell/log.h"
#include "main/shell/web_services.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"

#include <algorithm>
#include <cstring>

namespace informers {

namespace {

constexpr std::string_view kSeparator = "        ----------------        ";

// Every needle starts with two characters that have no case, so a plain search finds the
// candidates; every replacement is no longer than its needle, so the text is rewritten in place.
void replaceNoCase(std::string& text, std::string_view what, std::string_view with) {
  const std::string_view lead = what.substr(0, 2);
  const auto next = [&](std::size_t from) {
    for (std::size_t at = text.find(lead, from); at != std::string::npos; at = text.find(lead, at + 1))
      if (platform::text::equalsNoCase(std::string_view(text).substr(at, what.size()), what)) return at;
    return std::string::npos;
  };
  std::size_t at = next(0);
  if (at == std::string::npos) return;
  // The write position never passes the read position, so moving forward is safe.
  char* data = text.data();
  // For "a?>b" with "?>" becoming ">", at is 1: ">" goes to 1, write becomes 2 and from 3, then
  // the remaining "b" moves to 2 and the text is cut to 3 characters, "a>b".
  std::size_t write = at;
  std::size_t from = at;
  while (at != std::string::npos) {
    std::memmove(data + write, data + from, at - from);
    write += at - from;
    std::memcpy(data + write, with.data(), with.size());
    write += with.size();
    from = at + what.size();
    at = next(from);
  }
  const std::size_t rest = text.size() - from;
  std::memmove(data + write, data + from, rest);
  text.resize(write + rest);
}

// Positions count from 1 so that 0 can mean a code that is not displayed.
int displayPosition(std::string_view code) {
  const auto it = std::find(kDisplayOrder.begin(), kDisplayOrder.end(), code);
  return it == kDisplayOrder.end() ? 0 : static_cast<int>(it - kDisplayOrder.begin()) + 1;
}

}  // namespace

// Only text ended by a newline counts as a line; a remainder without one is left out.
std::vector<std::string> DiagnosticList::lines() const {
  std::vector<std::string> out;
  for (std::size_t from = 0, end; (end = text_.find('\n', from)) != std::string::npos; from = end + 1)
    out.emplace_back(text_, from, end - from);
  return out;
}

// The declaration becomes an ordinary tag: <?xml version="1.0" ?> ends as <XML version="1.0">. "
// ?>" must go before "?>", or its space would stay in the tag.
std::string prepareRatesText(std::string_view text) {
  std::string s(text);
  replaceNoCase(s, "<?xml", "<XML");
  replaceNoCase(s, " ?>", ">");
  replaceNoCase(s, "?>", ">");
  replaceNoCase(s, "?>", ">");
  replaceNoCase(s, ">\r\n", ">");
  std::erase(s, '\t');
  return s;
}

// Index 0 means no record, so table.records must already hold an unused first entry; otherwise the
// first tracked currency would get index 0 and lose its contents.
CurrencyTable parseRates(std::string_view prepared) {
  CurrencyTable table;
  std::size_t current = 0;  // record index, 0: none
  std::string element;
  codecs::XMLEngine xml;
  xml.FoundStartTag = [&](const std::string& tag, const codecs::XMLAttributes& attributes) {
    const std::string id = attributes.item("ID");
    table.l.add("Start ", tag, " ", id);
    if (tag != "Valute") {
      element = tag;
      return;
    }
    // Reset before the ID is checked, so the fields of an untracked currency cannot land in the
    // record before it.
    current = 0;
    if (std::find(kTrackedIds.begin(), kTrackedIds.end(), id) == kTrackedIds.end()) return;
    table.records.emplace_back();
    current = table.records.size() - 1;
  };
  xml.FoundContents = [&](const std::string& text) {
    table.l.add("    = ", text);
    if (current == 0) return;
    CurrencyRecord& r = table.records[current];
    if (element == "CharCode") r.CharCode = text;
    else if (element == "Nominal") r.Nominal = text;
    else if (element == "Name") r.Name = text;
    else if (element == "Value") r.Value = text;
  };
  xml.FoundEndTag = [&](const std::string& tag) {
    table.l.add("End ", tag);
    // Without this, text between two tags would overwrite the field just read.
    element.clear();
    if (tag == "Valute") current = 0;
  };
  xml.InitializeBeforeParsing();
  xml.AppendAndParse(prepared);
  xml.CleanupAfterParsing();

  for (int i = 0; i < 3; ++i) table.l.add(kSeparator);
  for (std::size_t i = 1; i < table.records.size(); ++i) {
    const CurrencyRecord& r = table.records[i];
    table.l.add(r.CharCode, " ", r.Nominal, " ", r.Value, " ", r.Name);
    table.l.add(kSeparator);
  }
  // A currency listed twice shows its later record; one the bank left out leaves no gap.
  std::array<int, kDisplayOrder.size() + 1> byPosition{};
  // If records 1 and 4 carry the same code, 4 replaces 1 at that position. cbrOrder then holds
  // record indexes in display order.
  for (std::size_t i = 1; i < table.records.size(); ++i)
    if (const int p = displayPosition(table.records[i].CharCode)) byPosition[p] = static_cast<int>(i);
  for (std::size_t p = 1; p < byPosition.size(); ++p)
    if (byPosition[p]) table.cbrOrder.push_back(byPosition[p]);
  return table;
}

// The handlers capture this, so the object must stay at its address. Without a scheduler the event
// loop's is used.
torvel_cbr::torvel_cbr(std::string ratesUrl, platform::ui::Scheduler* scheduler)
    : ratesUrl_(std::move(ratesUrl)), reader_(scheduler ? *scheduler : platform::ui::eventLoopScheduler()) {
  reader_.onComplete = [this](const std::string&, std::string bytes) { complete(bytes); };
  reader_.onFailure = [](const std::string&, const std::string& why) {
    torvel_main::LogEvent("Rates    Error    " + why, false);
  };
}

// Returns an empty string once the read has started, otherwise the reason it was refused.
std::string torvel_cbr::Go() {
  table_ = CurrencyTable{};
  std::string name = downloadReadName();
  // Reads are never cancelled here; a second one in the same second takes a name of its own.
  for (int n = 2; reader_.running(name); ++n) name = downloadReadName() + "." + std::to_string(n);
  const std::string refusal = reader_.start(name, ratesUrl_ + std::string(web_services::kRatesPathAndQuery), kReplyCap);
  if (!refusal.empty()) torvel_main::LogEvent("Rates    Error    " + refusal, false);
  return refusal;
}

void torvel_cbr::complete(std::string_view bytes) {
  t_ = prepareRatesText(bytes);
  table_ = parseRates(t_);
  // table_ is replaced even when the reply held no rates; only the call to CurrencysIs is left
  // out.
  if (table_.count() == 0 || !CurrencysIs) return;
  CurrencysIs(table_);
}

}  // namespace informers
