/*
 * Builds the local HTML pages as strings in a map keyed by file name, ready for a caller to write
 * out. makePages first keeps the welcome rubrics that hold cards, then assembles each page from
 * shared pieces: head opens the document, rubricTable lays out links, services adds the footer,
 * and the caller closes the body. Literals pass through cp to become Windows-1251, while rubric
 * names are appended as they are. rubricLinks goes the other way and reads rubric ids back out of
 * a finished page.
 */
#include "tools/citygen/pages.h"

#include "platform/text/cp1251.h"

namespace citygen {

namespace {

std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }

// The name is joined to the page without conversion, so it must already be in the page's encoding.
// An unknown id gives an empty string, which would leave a link without words.
std::string rubricName(const DirectoryData& d, int id) {
  for (const Rubric& r : d.rubrics)
    if (r.id == id) return r.name;
  return {};
}

std::string head(std::string_view title) {
  return cp("<html><head><title>") + cp(title) + cp("</title></head><body>\r\n");
}

// The table of rubric links: two columns, one row per pair; `rowHeight` may be the kiosk's
// placeholder.
std::string rubricTable(const DirectoryData& d, const std::vector<int>& ids, const std::string& rowHeight) {
  std::string out = "<table width=100%>\r\n";
  for (std::size_t i = 0; i < ids.size(); i += 2) {
    out += "<tr height=" + rowHeight + ">";
    // Both cells are written even when the ids run out, so an odd count ends in an empty cell:
    // five ids give three rows, the last with one link.
    for (std::size_t k = i; k < i + 2; ++k) {
      out += "<td width=50%>";
      if (k < ids.size())
        out += "<a href=rub:" + std::to_string(ids[k]) + "><b>" + rubricName(d, ids[k]) + "</b></a>";
      out += "</td>";
    }
    out += "</tr>\r\n";
  }
  return out + "</table>\r\n";
}

std::string services(bool kiosk) {
  std::string out = cp("<hr><table width=100%><tr>");
  out += cp("<td><a href=rubricator.html>Все рубрики</a></td>");
  out += cp("<td><a href=adm.html>Администрация города</a></td>");
  out += cp("<td><a href=aeroport.html>Аэропорт</a></td>");
  out += "</tr><tr>";
  out += cp("<td><a href=settings>Настройки</a></td>");
  // The kiosk page has no update link, but its cell stays so that the row keeps three columns.
  out += kiosk ? "<td></td>" : cp("<td><a href=update>Обновить справочник</a></td>");
  out += cp("<td><a href=add>Добавить организацию</a></td>");
  return out + "</tr></table>\r\n";
}

std::string welcome(const DirectoryData& d, const std::vector<int>& ids, bool kiosk) {
  std::string out = head("Справочник Тальвинска");
  out += cp("<center><font size=+2 color=#2c5d8f><b>Справочник организаций Тальвинска</b></font></center>\r\n");
  out += cp("<p>Наберите название организации, вид деятельности или телефон в строке поиска, нажмите на здание ")
         + cp("на карте или выберите рубрику:</p>\r\n");
  out += rubricTable(d, ids, kiosk ? "%tr_height%" : "28");
  out += services(kiosk);
  return out + "</body></html>\r\n";
}

}  // namespace

std::map<std::string, std::string> makePages(const DirectoryData& d, const std::set<int>& rubricsWithCards) {
  std::vector<int> linked;
  for (int id : welcomeRubrics())
    if (rubricsWithCards.count(id)) linked.push_back(id);
  std::map<std::string, std::string> pages;
  pages["welcome.html"] = welcome(d, linked, false);
  pages["welcome_k.html"] = welcome(d, linked, true);

  std::string all = head("Рубрикатор");
  all += cp("<font size=+1><b>Рубрикатор</b></font><br>\r\n");
  for (const Rubric& group : d.rubrics) {
    if (group.id >= 100) continue;
    std::vector<int> ids;
    // A rubric belongs to the group given by its id divided by 100, so 101 falls under group 1.
    // The lower bound keeps group entries themselves, whose quotient is 0, out of the list.
    for (const Rubric& r : d.rubrics)
      if (r.id / 100 == group.id && r.id >= 100 && rubricsWithCards.count(r.id)) ids.push_back(r.id);
    // A group without any rubric that holds cards gets no heading either.
    if (ids.empty()) continue;
    all += "<h3>" + group.name + "</h3>\r\n" + rubricTable(d, ids, "24");
  }
  pages["rubricator.html"] = all + "</body></html>\r\n";

  std::string adm = head("Администрация города");
  adm += cp("<font size=+1><b>Администрация города Тальвинска</b></font>\r\n");
  adm += cp("<p>Глава города ведёт приём граждан по вторникам с 14:00 до 17:00.</p>\r\n");
  adm += cp("<table><tr><td width=160>Приёмная</td><td>2-10-01</td></tr>\r\n");
  adm += cp("<tr><td>Общий отдел</td><td>2-10-05</td></tr>\r\n");
  adm += cp("<tr><td>Электронная почта</td><td>adm@talvinsk.example</td></tr></table>\r\n");
  if (rubricsWithCards.count(101)) adm += cp("<p><a href=rub:101>Отделы администрации</a></p>\r\n");
  pages["adm.html"] = adm + "</body></html>\r\n";

  std::string air = head("Аэропорт");
  air += cp("<font size=+1><b>Аэропорт Тальвинск</b></font>\r\n");
  air += cp("<p>Рейсы в областной центр ежедневно. Справочная аэропорта: 2-33-44.</p>\r\n");
  air += cp("<ul><li>Регистрация заканчивается за 40 минут до вылета.</li>\r\n");
  air += cp("<li>Автобус до аэропорта отходит от автостанции.</li></ul>\r\n");
  pages["aeroport.html"] = air + "</body></html>\r\n";
  return pages;
}

std::vector<int> rubricLinks(const std::string& page) {
  std::vector<int> ids;
  for (std::size_t at = page.find("href=rub:"); at != std::string::npos; at = page.find("href=rub:", at + 1)) {
    // The marker is nine characters long, so the digits start at offset 9: "href=rub:101>" gives
    // 101 and stops at the bracket. Repeated links are kept, in page order.
    std::size_t end = at + 9;
    int n = 0;
    while (end < page.size() && page[end] >= '0' && page[end] <= '9') n = n * 10 + (page[end++] - '0');
    ids.push_back(n);
  }
  return ids;
}

}  // namespace citygen
