#pragma once
// The news rows of the main window's strip: two regional feeds read once at start-up, two built-in
// rows and rows handed in by the site-news window, in one rotation handed out a row at a time.
//
// A row is "date|||title|||link|||logo"; rows of one source sort by their leading date as text.
//
//   torvel_rssnews news(readWebServices());
//   news.GetRSS();                         // the feeds arrive later on the event loop
//   std::string row = news.ShowNextNews();  // from the strip's one-second tick

#include "main/shell/web_services.h"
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

// Single-byte code page conversion. Ids: 1 Windows-1251 (the program's text), 2 CP866, 3 KOI8-R,
// 5 ISO 8859-5; an unknown id leaves the text as it is.
std::string Recode(std::string_view text, int sourceId, int targetId);
// The table of a code page (ids 2, 3, 5): position p holds the byte by which that code page writes
// the Windows-1251 character 0x80 + p. Every table is a permutation of 0x80..0xFF.
const std::array<unsigned char, 128>& RecodeTable(int id);

// The separator of a row's fields, and the whole row.
inline constexpr std::string_view kNewsFieldSeparator = "|||";
std::string NewsRow(std::string_view date, std::string_view title, std::string_view link, std::string_view logo);
// A row's text may not hold the separator: inside a field it would shift link and logo, and a logo
// click would open a piece of the title. Each "|||" (and longer run of "|") becomes one "|".
std::string NewsField(std::string_view text);

// The rows of one feed's text (already in Windows-1251, declarations and CDATA handled as the feed
// needs); dates go through `date`, which returns "" for an unreadable one.
struct FeedItems {
  std::vector<std::string> dates{1}, titles{1}, links{1};  // element 0 stays empty
};
FeedItems ParseFeed(std::string_view text, const std::function<std::string(const std::string&)>& date);

class torvel_rssnews {
 public:
  static constexpr std::int64_t kFeedCap = 4 * 1024 * 1024;
  static constexpr std::string_view kBuiltInDate = "2008.11.11 11:11:11";

  explicit torvel_rssnews(web_services::WebServices services = {}, platform::ui::Scheduler* scheduler = nullptr);

  // Empties both feeds, rebuilds the rotation and, with the Internet setting on, starts both reads.
  void GetRSS();
  // The next row of the rotation, "" when there is none.
  std::string ShowNextNews();
  // Appends a ready row (its fields cleared of the separator) and restarts the rotation.
  void AddNews(std::string_view row);

  // Raised first whenever a read finishes, with its byte count.
  std::function<void(std::int32_t bytes)> eReadBytes;
  // Raised after every rebuild of the rows and whenever a row names another front image.
  std::function<void()> onChanged;

  // The image whose logo the last row named, and its link (the tooltip); a click opens the link.
  std::string_view frontLogo() const { return frontLogo_; }
  const std::string& imageLink(std::string_view logo) const;
  bool ClickImage(std::string_view logo) const;

  // The finish of a read, by read name ("RegNum", "NewsProm"); public for the tests and the bench.
  void ReadComplete(std::string_view name, std::string_view bytes);

  const std::vector<std::string>& NewsRows() const { return newsRows_; }
  const std::vector<std::string>& List1() const { return list1_; }
  std::size_t readsRunning() const { return reader_.runningCount(); }

 private:
  void RebuildNewsList();

  web_services::WebServices services_;
  platform::net::UrlReader reader_;
  FeedItems regNum_, newsProm_;
  std::vector<std::string> seedRows_, outsideRows_{1}, newsRows_{1}, list1_;
  std::int32_t showIndex_ = 0;
  std::string lastShownRow_;
  std::string frontLogo_;
  std::string linkRegNum_, linkNewsProm_, linkOwn_;
};

}  // namespace informers
