#include "main/informers/torvel_cbr.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "main/shell/web_services.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"
#include "main/informers/event_loop_for_tests.h"

namespace informers {
namespace {

using testing::pumpUntil;

std::string codesInOrder(const CurrencyTable& t) {
  std::string out;
  for (int k : t.cbrOrder) out += t.records[static_cast<std::size_t>(k)].CharCode + " ";
  return out;
}

std::string valute(const char* id, const char* code, const char* value) {
  return std::string("<Valute ID=\"") + id + "\"><CharCode>" + code + "</CharCode><Nominal>1</Nominal><Name>N" + code +
         "</Name><Value>" + value + "</Value></Valute>\r\n";
}

std::string document(const std::string& valutes) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n<ValCurs Date=\"07.03.2009\">\r\n" + valutes +
         "</ValCurs>";
}

TEST(RatesParse, TheSitesTableInDisplayOrder) {
  const CurrencyTable t = parseRates(prepareRatesText(testsite::fixtures::ratesXml()));
  ASSERT_EQ(t.count(), 6u);
  EXPECT_EQ(t.cbrOrder, (std::vector<int>{2, 3, 1, 5, 4, 6}));
  EXPECT_EQ(t.records[2].Value, "36,0643");
  EXPECT_EQ(t.records[6].Nominal, "100");
  const std::vector<std::string> l = t.l.lines();
  ASSERT_GE(l.size(), 3u + 12u);
  const std::size_t tail = l.size() - 15;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(l[tail + i], "        ----------------        ");
  EXPECT_TRUE(l[tail + 3].starts_with("GBP 1 50,8761 \xD4\xF3\xED\xF2")) << l[tail + 3];  // "Фунт"
  EXPECT_EQ(l[tail + 4], "        ----------------        ");
  EXPECT_EQ(l[0], "Start XML ");
  EXPECT_EQ(l[4], "Start Valute R01010");
  EXPECT_EQ(prepareRatesText("<?XML version=\"1.0\"?>\r\n<a>\t<b/>\r\n</a>"), "<XML version=\"1.0\"><a><b/></a>");
}

TEST(RatesParse, PreparationReplacesInTurn) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<?XmL a ?>\r\n<b>\t\r\n</b>", "<XML a><b>\r\n</b>"},  // a tab before the line end keeps it
      {"a??>b", "a>b"},  // "?>" is replaced twice, one "?" each time
      {"a???>b", "a?>b"},
      {" ??>", " >"},
      {"?>?>", ">>"},
      {"x>\r\n>\r\n\r\ny", "x>>\r\ny"},
      {"<?", "<?"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(prepareRatesText(c.in), c.out) << c.in;
}

TEST(RatesParse, OddTablesShowWhatIsThere) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t records;
    const char* codes;
  } cases[] = {
      {"EUR missing",
       document(valute("R01235", "USD", "1") + valute("R01035", "GBP", "2") + valute("R01775", "CHF", "3") +
                valute("R01375", "CNY", "4") + valute("R01820", "JPY", "5")),
       5, "USD GBP CHF CNY JPY "},
      {"USD twice: the later one shows",
       document(valute("R01235", "USD", "1") + valute("R01239", "EUR", "2") + valute("R01235", "USD", "9")), 3,
       "USD EUR "},
      {"tracked ID with an unknown code", document(valute("R01235", "XYZ", "1") + valute("R01239", "EUR", "2")), 2,
       "EUR "},
      {"untracked Valute with field elements", document(valute("R01010", "AUD", "1")), 0, ""},
      {"cut inside a tag", document(valute("R01235", "USD", "1")) + "<Valute ID=\"R01239\"><CharCode>EUR</Char", 2,
       "USD "},
      {"not XML", "no rates today, sorry", 0, ""},
      {"empty", "", 0, ""},
  };
  for (const auto& c : cases) {
    const CurrencyTable t = parseRates(prepareRatesText(c.text));
    EXPECT_EQ(t.count(), c.records) << c.what;
    EXPECT_EQ(codesInOrder(t), c.codes) << c.what;
  }
  const CurrencyTable twice = parseRates(prepareRatesText(cases[1].text));
  EXPECT_EQ(twice.records[static_cast<std::size_t>(twice.cbrOrder[0])].Value, "9");
}

class RatesRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "cbr_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  testsite::Site site_;
  torvel_cbr cbr_{site_.url("")};
};

TEST_F(RatesRead, ReadsTheSitesRatesAndNothingFromHostileReplies) {
  std::vector<std::string> events;
  cbr_.CurrencysIs = [&](const CurrencyTable& t) { events.push_back(codesInOrder(t)); };
  ASSERT_EQ(cbr_.Go(), "");
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0], "USD EUR GBP CHF CNY JPY ");
  ASSERT_EQ(site_.requests().size(), 1u);
  EXPECT_EQ(site_.requests()[0].target, web_services::kRatesPathAndQuery);
  EXPECT_TRUE(cbr_.t().starts_with("<XML version=\"1.0\" encoding=\"windows-1251\"><ValCurs"));

  for (const char* mode : {"truncated", "garbage", "reset", "status:404", "redirect-loop", "oversized"}) {
    events.clear();
    site_.setFault("/scripts/XML_daily.asp", *testsite::parseFault(mode));
    ASSERT_EQ(cbr_.Go(), "") << mode;
    ASSERT_TRUE(pumpUntil([&] { return cbr_.readsRunning() == 0; })) << mode;
    EXPECT_TRUE(events.empty()) << mode;
    EXPECT_EQ(cbr_.table().count(), 0u) << mode;
  }
}

}  // namespace
}  // namespace informers
