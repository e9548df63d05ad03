#pragma once
// The test site's fixtures, made by code and the same on every run: the site feeds' payloads, the
// weather reports, the rates and the two news feeds of the sample city, and scaled ones for
// benchmarks. Texts are the system's own (Windows-1251) unless said otherwise.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace testsite::fixtures {

// The site's own nonce in its checked replies.
inline constexpr std::string_view kSiteNonce = "fedcba9876543210";

std::string announcementsPayload();  // "otu": card id ~ line 1 ~ line 2, items joined by "|"
std::string siteNewsPayload();       // "pit": link ~ logo ~ title
// A payload of `count` announcements for the cards C00001… (benchmarks).
std::string scaledAnnouncementsPayload(std::size_t count);

// The weather service's CSV for a station; an unknown station gives the preamble reporting
// "0 results" and the header line only.
std::string metarCsv(std::string_view station);
// The rates service's XML (Windows-1251 declared and used).
std::string ratesXml();
std::string scaledRatesXml(std::size_t currencies);
// The RegNum feed (Windows-1251) and the NewsProm feed in Windows-1251, which the site sends
// recoded to KOI8-R.
std::string regNumRss();
std::string newsPromRssCp1251();
std::string scaledRss(std::size_t items);
// `count` deterministic bytes (benchmarks, large downloads).
std::string scaledBytes(std::size_t count);

// Windows-1251 to KOI8-R through glibc's iconv, independent of the program's own tables.
std::string toKoi8r(std::string_view cp1251);

// Writes every fixture into `folder` (created when missing); false when a file cannot be written.
bool dump(const std::filesystem::path& folder);

}  // namespace testsite::fixtures
