/*
 * Builds the addresses the program requests and moves their variable parts between the settings
 * store and a WebServices value. Reading starts from the built-in values and replaces each one
 * only when the stored text passes its check, so one bad setting does not affect the others. The
 * URL methods then join hosts, paths and ids as plain text, without escaping or checking again.
 * They therefore rely on the rules kept while reading: no trailing "/" on service addresses, and
 * only letters and digits in ids.
 */
#include "main/shell/web_services.h"

#include <algorithm>
#include <charconv>

#include "platform/settings/store.h"

namespace web_services {
namespace {

constexpr std::string_view kApp = "qelvarru";
constexpr std::string_view kSection = "torvel2009";

// Compares ASCII ranges directly, so the result does not depend on the locale and bytes above 127
// are refused, even where char is signed.
bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A host name or dotted address: what may stand in a Host line and a URL without changing either.
bool isHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return isAlnum(c) || c == '.' || c == '-'; });
}

bool isWord(std::string_view text) {
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), isAlnum);
}

// "http://host[:port]" or "https://…", nothing after the authority but trailing "/".
bool isServiceUrl(std::string_view url) {
  // Expects trailing slashes to be gone already: a "/" left after the scheme fails either
  // isHostName or the port check. Without a colon, the whole rest is the host.
  std::string_view rest;
  if (url.starts_with("http://")) rest = url.substr(7);
  else if (url.starts_with("https://")) rest = url.substr(8);
  else return false;
  const auto colon = rest.find(':');
  const std::string_view host = rest.substr(0, colon);
  if (!isHostName(host)) return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view port = rest.substr(colon + 1);
  int value = 0;
  // from_chars reports an error for empty or overflowing text and stops at the first character
  // that is no digit, so comparing `end` with the end of the text refuses "80x".
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// Strips only spaces and tabs. Line breaks stay in the text, so the later character checks refuse
// a value that has them.
std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string withoutTrailingSlashes(std::string url) {
  while (url.ends_with('/')) url.pop_back();
  return url;
}

}  // namespace

std::string WebServices::siteHome() const {
  std::string home = "http://" + siteHost;
  if (sitePort != 80) home += ":" + std::to_string(sitePort);
  return home + "/";
}

std::string WebServices::siteUrl(std::string_view path) const {
  std::string url = siteHome();
  // siteHome ends with "/" and `path` starts with one, so one of them has to go.
  url.pop_back();
  return url.append(path);
}

std::string WebServices::updateBase() const { return siteUrl(kUpdateBasePath); }

std::string WebServices::largePhotoUrl(std::string_view photoId) const {
  return siteUrl(kLargePhotoPath).append(photoId).append(".jpg");
}

std::string WebServices::metarUrl(std::string_view station) const {
  // kMetarQuery ends with "stationString=", so the station must come last.
  return weatherUrl + std::string(kMetarPath) + "?" + std::string(kMetarQuery) + std::string(station);
}

std::string WebServices::ratesRequestUrl() const { return ratesUrl + std::string(kRatesPathAndQuery); }

std::string WebServices::regNumFeedUrl() const {
  return regNumUrl + std::string(kRegNumPathAndQuery) + regNumFeedId;
}

std::string WebServices::newsPromFeedUrl() const {
  return newsPromUrl + std::string(kNewsPromPathAndQuery) + newsPromRegionId;
}

WebServices readWebServices() { return readWebServices(platform::settings::Store::user()); }

WebServices readWebServices(const platform::settings::Store& store) {
  const auto read = [&store](std::string_view key) {
    return trimmed(store.getSetting(kApp, kSection, key));
  };
  WebServices s;
  // `s` already holds the built-in values; a missing or refused setting simply leaves its field
  // alone.
  if (std::string host = read(kSiteHostKey); isHostName(host)) s.siteHost = host;
  if (std::string port = read(kSitePortKey); !port.empty()) {
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535)
      s.sitePort = value;
  }
  const auto url = [&read](std::string_view key, std::string& target) {
    std::string value = withoutTrailingSlashes(read(key));
    if (isServiceUrl(value)) target = value;
  };
  const auto word = [&read](std::string_view key, std::string& target) {
    std::string value = read(key);
    if (isWord(value)) target = value;
  };
  url(kWeatherUrlKey, s.weatherUrl);
  word(kHomeStationKey, s.homeStation);
  url(kRatesUrlKey, s.ratesUrl);
  url(kRegNumUrlKey, s.regNumUrl);
  word(kRegNumFeedIdKey, s.regNumFeedId);
  url(kNewsPromUrlKey, s.newsPromUrl);
  word(kNewsPromRegionIdKey, s.newsPromRegionId);
  return s;
}

// Stores the fields as they are, without checks; an unusable value is replaced by the built-in one
// at the next read.
bool saveWebServices(const platform::settings::Store& store, const WebServices& s) {
  bool ok = true;
  const auto save = [&](std::string_view key, std::string_view value) {
    // The store is called before `ok` is tested. The other way round, one failed write would skip
    // all the later ones.
    ok = store.saveSetting(kApp, kSection, key, value) && ok;
  };
  save(kSiteHostKey, s.siteHost);
  save(kSitePortKey, std::to_string(s.sitePort));
  save(kWeatherUrlKey, s.weatherUrl);
  save(kHomeStationKey, s.homeStation);
  save(kRatesUrlKey, s.ratesUrl);
  save(kRegNumUrlKey, s.regNumUrl);
  save(kRegNumFeedIdKey, s.regNumFeedId);
  save(kNewsPromUrlKey, s.newsPromUrl);
  save(kNewsPromRegionIdKey, s.newsPromRegionId);
  return ok;
}

}  // namespace web_services
