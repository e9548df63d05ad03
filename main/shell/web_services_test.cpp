/*
 * Checks the service addresses and the reading and saving of their settings against a real
 * settings file in a temporary folder. Each test starts without a file, so what it does not write
 * takes the built-in value. The tests cover the addresses built from defaults, a full save and
 * read, and single values that must be cleaned up or refused.
 */
#include "main/shell/web_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/settings/store.h"

namespace {

using namespace web_services;

class WebServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("web_services_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "settings.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Builds a new Store on each call, so a write and the read after it share the file and not an
  // object.
  platform::settings::Store store() const { return platform::settings::Store(file_); }
  void set(std::string_view key, std::string_view value) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(store().saveSetting("qelvarru", "torvel2009", key, value));
  }

  std::filesystem::path dir_, file_;
};

TEST_F(WebServicesTest, DefaultsReachOnlyTheExampleDomain) {
  const WebServices s = readWebServices(store());
  EXPECT_EQ(s.siteHome(), "http://qelvarru.example/");
  EXPECT_EQ(s.updateBase(), "http://qelvarru.example/downloads/update1/");
  EXPECT_EQ(s.largePhotoUrl("P0042"), "http://qelvarru.example/downloads/photo/640x400/P0042.jpg");
  EXPECT_EQ(s.metarUrl(s.homeStation),
            "http://weather.example/dataserver_current/httpparam?dataSource=metars&requestType=retrieve"
            "&format=csv&hoursBeforeNow=3&mostRecent=true&stationString=XTAL");
  EXPECT_EQ(s.ratesRequestUrl(), "http://rates.example/scripts/XML_daily.asp?date_req=");
  EXPECT_EQ(s.regNumFeedUrl(), "http://regnum.example/getexp/?id=28");
  EXPECT_EQ(s.newsPromFeedUrl(),
            "http://newsprom.example/cgi-bin/newsmngr/lot_list_export.cgi?mode=rss1&body=0&img=0"
            "&maxlot=10&region_id=86");
}

TEST_F(WebServicesTest, SavedSettingsAreReadBack) {
  // Every field gets a value other than its default, so a key that was not saved would read back
  // visibly different.
  WebServices s;
  s.siteHost = "127.0.0.1";
  s.sitePort = 8081;
  s.weatherUrl = s.ratesUrl = s.regNumUrl = s.newsPromUrl = "http://127.0.0.1:8081";
  s.homeStation = "UUEE";
  s.regNumFeedId = "7";
  s.newsPromRegionId = "12";
  ASSERT_TRUE(saveWebServices(store(), s));
  const WebServices r = readWebServices(store());
  EXPECT_EQ(r.siteHome(), "http://127.0.0.1:8081/");
  EXPECT_EQ(r.siteUrl(kUsageUploadPath), "http://127.0.0.1:8081/map/usersviewedcarts_v1.php");
  // The first 52 characters are the 21 of the address, the 29 of the path and "?d", enough to show
  // that the host and path are joined properly.
  EXPECT_EQ(r.metarUrl("UUEE").substr(0, 52), "http://127.0.0.1:8081/dataserver_current/httpparam?d");
  EXPECT_EQ(r.homeStation, "UUEE");
  EXPECT_EQ(r.regNumFeedUrl(), "http://127.0.0.1:8081/getexp/?id=7");
  EXPECT_TRUE(r.newsPromFeedUrl().ends_with("region_id=12"));
}

// Values that would change a request head or a URL's meaning fall back to the built-in value.
TEST_F(WebServicesTest, UnusableValuesGiveTheDefaults) {
  struct Case {
    std::string_view key, value;
    // A pointer to member lets one loop check a different field in each case.
    std::string WebServices::*field;
    std::string expected;
  };
  const Case cases[] = {
      {kSiteHostKey, "evil.example\r\nX-Injected: 1", &WebServices::siteHost, "qelvarru.example"},
      {kSiteHostKey, "host/path", &WebServices::siteHost, "qelvarru.example"},
      {kSiteHostKey, "  site.talvinsk.test  ", &WebServices::siteHost, "site.talvinsk.test"},
      {kWeatherUrlKey, "ftp://weather.example", &WebServices::weatherUrl, "http://weather.example"},
      {kWeatherUrlKey, "http://", &WebServices::weatherUrl, "http://weather.example"},
      {kWeatherUrlKey, "http://w.test:99999", &WebServices::weatherUrl, "http://weather.example"},
      {kWeatherUrlKey, "https://w.test:8443//", &WebServices::weatherUrl, "https://w.test:8443"},
      {kRatesUrlKey, "http://r.test/evil?x=", &WebServices::ratesUrl, "http://rates.example"},
      {kHomeStationKey, "XTAL&x=1", &WebServices::homeStation, "XTAL"},
      {kRegNumFeedIdKey, "", &WebServices::regNumFeedId, "28"},
      {kNewsPromRegionIdKey, "86/../1", &WebServices::newsPromRegionId, "86"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + std::string(c.value));
    // Removes the previous case's setting, so each value is tested alone.
    std::filesystem::remove(file_);
    set(c.key, c.value);
    EXPECT_EQ(readWebServices(store()).*c.field, c.expected);
  }
  // "0" and "65536" lie just outside the allowed range on either side; the empty text is skipped
  // before any parsing.
  for (std::string_view port : {"0", "65536", "80x", "-1", ""}) {
    std::filesystem::remove(file_);
    set(kSitePortKey, port);
    EXPECT_EQ(readWebServices(store()).sitePort, 80) << port;
  }
}

}  // namespace
