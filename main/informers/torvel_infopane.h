#pragma once
// The informer pane at the right of the main window. On a desktop: a welcome text, the home
// station's weather tile and the central bank's rates; in kiosk mode with the Internet setting on:
// nine weather tiles and the rates under them. It also offers a small status post over a socket
// that no window uses.

#include "main/informers/CSocketMaster.h"
#include "main/informers/torvel_cbr.h"
#include "main/informers/torvel_metarviz.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

namespace platform::ui {
class PictureBox;
}

namespace informers {

// The kiosk's tiles after the home station's: code and title.
struct KioskStation {
  const char* code;
  const char* titleUtf8;
};
inline constexpr KioskStation kKioskStations[] = {
    {"USDD", "Салехард"}, {"USTR", "Тюмень"},          {"UUWW", "Внуково"},
    {"UUDD", "Домодедово"}, {"UUEE", "Шереметьево"}, {"ULLI", "Санкт-Петербург"},
    {"UWWW", "Самара"},   {"UWUU", "Уфа"},
};

class torvel_infopane : public QWidget {
 public:
  static constexpr int kDesignWidth = 437;
  static constexpr int kKioskRowTop = 590;

  struct CurrencyRow {
    QLabel* background = nullptr;
    platform::ui::PictureBox* flag = nullptr;
    QLabel* code = nullptr;
    QLabel* nominal = nullptr;
    QLabel* value = nullptr;
  };

  // `homeStation`: the city airport's code, titled "Тальвинск".
  torvel_infopane(const InformerContext& context, std::string homeStation, QWidget* parent = nullptr);

  // Lays the pane out, gives the tiles their stations and starts the rates read. Called once.
  void Start();
  void Refresh();
  // Repaints every weather tile; nothing is read.
  void RefreshWWiz();

  // The bitmap resource of that name; a null image when there is none.
  static QImage SafeLoadResPicture(const std::string& name);

  // The status post: nothing while the socket's tag is set, else a POST of `sPostData` to
  // `sResource` on sServer:sPort. The tag becomes "ok" when the reply carries "RETURNCODE=0".
  void SocketAusProcessRequest(const std::string& sServer, const std::string& sPort, const std::string& sResource,
                               const std::string& sPostData);
  std::string GetSocketAusStatus() const { return SocketAus.Tag; }

  // The rows handler, as the rates control raises it.
  void CBR_CurrencysIs(const CurrencyTable& table);
  // A pane lower than its content (a 768-px screen) keeps every currency row inside: the desktop
  // layout drops the welcome paragraph, the kiosk layout its lowest rows of tiles, as far as
  // needed; with room enough everything stands where Start put it. Run after Start, after the
  // rows come and when the main window resizes the area the pane lies in.
  void FitToHeight();

  QLabel* lWelcome[2] = {nullptr, nullptr};
  std::vector<torvel_metarviz*> Weather;  // element 0 is the pane's own
  torvel_cbr CBR;
  std::vector<CurrencyRow> CBR_rows;  // element 0: the hidden template row
  CSocketMaster SocketAus;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CurrencyRow makeRow();
  void placeRows(int templateTop);
  void wireSocket();

  InformerContext context_;
  std::string homeStation_;
  std::string postResource_;
  std::string postBody_;
  bool started_ = false;
  bool kioskLayout_ = false;
};

}  // namespace informers
