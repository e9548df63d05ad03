#pragma once
// Where the program and the updater reach the outside: the paths each service answers on, and the
// hosts, which are settings of application "qelvarru", section "torvel2009" (docs/settings.md).
// The built-in hosts lie in the reserved ".example" domain, so a fresh installation contacts
// nothing until an administrator names real hosts (or `testsite --configure` names our test site).

#include <string>
#include <string_view>

namespace platform::settings {
class Store;
}

namespace web_services {

// Setting names and their built-in values.
inline constexpr std::string_view kSiteHostKey = "Site.Host";
inline constexpr std::string_view kSiteHostDefault = "qelvarru.example";
inline constexpr std::string_view kSitePortKey = "Site.Port";
inline constexpr int kSitePortDefault = 80;
inline constexpr std::string_view kWeatherUrlKey = "Weather.Url";
inline constexpr std::string_view kWeatherUrlDefault = "http://weather.example";
inline constexpr std::string_view kHomeStationKey = "Weather.HomeStation";
inline constexpr std::string_view kHomeStationDefault = "XTAL";
inline constexpr std::string_view kRatesUrlKey = "Rates.Url";
inline constexpr std::string_view kRatesUrlDefault = "http://rates.example";
inline constexpr std::string_view kRegNumUrlKey = "News.RegNum.Url";
inline constexpr std::string_view kRegNumUrlDefault = "http://regnum.example";
inline constexpr std::string_view kRegNumFeedIdKey = "News.RegNum.FeedId";
inline constexpr std::string_view kRegNumFeedIdDefault = "28";
inline constexpr std::string_view kNewsPromUrlKey = "News.NewsProm.Url";
inline constexpr std::string_view kNewsPromUrlDefault = "http://newsprom.example";
inline constexpr std::string_view kNewsPromRegionIdKey = "News.NewsProm.RegionId";
inline constexpr std::string_view kNewsPromRegionIdDefault = "86";

// Paths of the program's web site.
inline constexpr std::string_view kAnnouncementsPath = "/map/otuget-1.php";  // selector "otu"
inline constexpr std::string_view kSiteNewsPath = "/map/pitget-1.php";       // selector "pit"
inline constexpr std::string_view kUsageUploadPath = "/map/usersviewedcarts_v1.php";
inline constexpr std::string_view kUserRequestPath = "/map/usersrequests_v1.php";
inline constexpr std::string_view kUpdateBasePath = "/downloads/update1/";
inline constexpr std::string_view kUpdateListName = "update.z";
inline constexpr std::string_view kLargePhotoPath = "/downloads/photo/640x400/";  // + id + ".jpg"

// Paths and queries of the outside services.
inline constexpr std::string_view kMetarPath = "/dataserver_current/httpparam";
inline constexpr std::string_view kMetarQuery =
    "dataSource=metars&requestType=retrieve&format=csv&hoursBeforeNow=3&mostRecent=true"
    "&stationString=";
inline constexpr std::string_view kRatesPathAndQuery = "/scripts/XML_daily.asp?date_req=";
inline constexpr std::string_view kRegNumPathAndQuery = "/getexp/?id=";
inline constexpr std::string_view kNewsPromPathAndQuery =
    "/cgi-bin/newsmngr/lot_list_export.cgi?mode=rss1&body=0&img=0&maxlot=10&region_id=";

// The settings as read once. Texts are the system's own (Windows-1251).
struct WebServices {
  std::string siteHost{kSiteHostDefault};
  int sitePort = kSitePortDefault;
  std::string weatherUrl{kWeatherUrlDefault};  // scheme and host (and port), no trailing "/"
  std::string homeStation{kHomeStationDefault};
  std::string ratesUrl{kRatesUrlDefault};
  std::string regNumUrl{kRegNumUrlDefault};
  std::string regNumFeedId{kRegNumFeedIdDefault};
  std::string newsPromUrl{kNewsPromUrlDefault};
  std::string newsPromRegionId{kNewsPromRegionIdDefault};

  // "http://host/" or "http://host:port/" when the port is not 80.
  std::string siteHome() const;
  // The site's address followed by `path` (which starts with "/").
  std::string siteUrl(std::string_view path) const;
  // The default update base: the site's address and "/downloads/update1/".
  std::string updateBase() const;
  std::string largePhotoUrl(std::string_view photoId) const;
  std::string metarUrl(std::string_view station) const;
  std::string ratesRequestUrl() const;
  std::string regNumFeedUrl() const;
  std::string newsPromFeedUrl() const;
};

// Reads the settings. A value that cannot serve gives the built-in one: a host with characters
// outside letters, digits, "." and "-" (it goes into request heads as it stands), a port outside
// 1..65535, a service address that is not http:// or https:// with a host, an id or station that
// is not letters and digits. Trailing "/" of service addresses are dropped.
WebServices readWebServices(const platform::settings::Store& store);
WebServices readWebServices();  // the user's settings file

// Writes every setting of `services` (used by `testsite --configure`). False when the file could
// not be written.
bool saveWebServices(const platform::settings::Store& store, const WebServices& services);

}  // namespace web_services
