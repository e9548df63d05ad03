#pragma once
// The main window. Its load binds the map document of the map control, creates the map's layers
// and style templates, runs the city's map records, lays out the panes around the map, applies
// the first panel state and starts the window's timers. Its layout is computed in pixels from the
// client area on every size change; the panel state shows, hides, widens and narrows the panes.
// Its tabs switch the map area between the map, the welcome browser and the settings pane; its two
// 2-second timers obey the updater's quit command, start the weekly update and keep the kiosk's
// watchdog, reload and idle reset; every way of ending (Escape, the close button, the quit command,
// the kiosk's reload answer) runs the one unload, once.

#include "engine/automation/lineforge_foundation.h"
#include "main/cartslist/torvel_scartslist_sc.h"
#include "main/html/welcome_host.h"
#include "main/map/mapdataset.h"
#include "main/map/mapobjecttable.h"
#include "main/map/photocatalogue.h"
#include "main/shell/Form9.h"
#include "main/shell/form1_links.h"
#include "main/shell/informer_services.h"
#include "main/shell/map_control_site.h"
#include "main/shell/map_templates.h"
#include "main/shell/map_view_services.h"
#include "main/shell/mdlMisc_pictures.h"
#include "main/shell/torvel_button.h"
#include "main/shell/torvel_kb.h"
#include "main/shell/torvel_settings.h"
#include "main/shell/torvel_tabs.h"
#include "main/shell/vb_array.h"
#include "main/shell/window_services.h"
#include "main/shell/startup.h"
#include "platform/com/comptr.h"
#include "platform/sys/exit.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/scheduler.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace html {
class torvel_welcome;
class torvel_shtml_sc;
}  // namespace html

struct CardStore;

// The map data the load runs and the tables it fills; search, card pane and map view read the
// same instances through Form1.
struct MapDataBinding {
  const torvel_data::MapDataSet* data = nullptr;  // none: the load builds no map
  torvel_data::MapObjectTable* table = nullptr;
  torvel_data::PhotoCatalogue* photos = nullptr;
};

// What the main window is built with; every member has a working default.
struct Form1Services {
  platform::ui::Scheduler* scheduler = nullptr;  // the event loop's
  platform::sys::Exit* exit = nullptr;           // how a failed load ends the program; ProgramExit()
  std::unique_ptr<MapControlSite> mapSite;       // none: a plain widget without a document
  std::unique_ptr<MapViewServices> mapView;
  std::unique_ptr<InformerServices> informers;
  std::unique_ptr<WindowServices> windows;
  std::unique_ptr<CardPaneServices> cardPane;
  std::unique_ptr<SearchServices> search;
  std::unique_ptr<CardEditorLink> editor;
  MapDataBinding mapData;
  CardStore* cards = nullptr;  // the card table the search reads; torvel_main::Cards() when none
  // The screen's available size for the size rule; the window's screen when empty.
  std::function<QSize()> availableScreen;
};

class Form1 : public QWidget, public html::WelcomeHost {
 public:
  explicit Form1(QWidget* parent = nullptr);
  explicit Form1(Form1Services services, QWidget* parent = nullptr);
  ~Form1() override;

  // The rest of the load, run after the frame is set and before the window is shown; the window is
  // shown afterwards unless the handler showed it itself. Without one the window's own load runs.
  std::function<void(Form1&)> LoadHandler;
  // Replaces the unload sequence (after its guard and the timers' stop) when set.
  std::function<void(Form1&)> UnloadHandler;

  void Form_Load();
  // The window's own load: map, layers, templates, layout, panel state, timers. False when it
  // failed (logged, reported, the program ended with code 3).
  bool LoadMainWindow();

  // The layout of every pane from the client area's size.
  void Form_Resize();
  void PlaceMapButtons();
  // Applies a panel state (six characters: map width, info pane, search group, card pane, its back,
  // previous and next buttons, its scroll buttons; "0", "1", "z" for the saved state).
  void Interface(const std::string& sState) override;

  // html::WelcomeHost
  void TabsShowMap() override;
  void TabsShowSettings() override;
  void RequestsWindowShow() override;
  void Search(const std::string& sWhat) override;
  void TabSet1() override { Tabs->TabSet1(); }
  void TabSet2() override { Tabs->TabSet2(); }
  void TabSet3() override { Tabs->TabSet3(); }
  void SetTabsState(const std::string& state) override { Tabs->SetTabsState(state); }
  void SetTabsContextTag(const std::string& tag) override { Tabs->TabsContextTag = tag; }
  std::string GetTabsState() const { return Tabs->GetTabsState(); }
  void TabsShowWelcome();
  void RequestsWindowHide();
  // The request form's HideMePlease (its Cancel, and right after Send): back as the back tab goes.
  void RequestsWindow_HideMePlease() { Tabs_ClickOnBack(); }
  // The tab strip's events.
  void Tabs_ClickOnWelcome();
  void Tabs_ClickOnMap();
  void Tabs_ClickOnBack();
  void Tabs_ClickOnRubricator();
  // A page, the settings pane or the request form lies over the map.
  bool MapCovered() const;
  // The search and a card need the map: whatever covers it goes and the map tab becomes active.
  void ShowMapForResults();

  // Seams of the card pane and the search.
  // The site news window's rows, for the news strip.
  void PitLaneAdd(const std::string& row) { services_.informers->PitLaneAdd(*this, row); }
  void ShowKeyboard(int show) { services_.cardPane->ShowKeyboard(*this, show); }
  void BackToList() { services_.cardPane->BackToList(*this); }
  void ShowOneCart(std::int32_t cart) { services_.cardPane->ShowOneCart(*this, cart); }
  void CartsClick(int index) { services_.cardPane->CartsClick(*this, index); }
  void MouseWheel3(int keys, int rotation, int x, int y) { services_.cardPane->MouseWheel3(*this, keys, rotation, x, y); }

  // The card pane's state (main/shell/card_pane.h).
  bool PaneSliding = false;     // a slide runs: a second open or back is ignored
  bool ListScrolling = false;   // the list is dragged or glides
  bool PageScrolling = false;   // the card page is dragged or glides
  double SavedViewX = 0;        // the map view when a card was opened from the list
  double SavedViewY = 0;
  double SavedScale = 0;        // 0: no view saved yet
  bool KeepViewOnBack = false;  // the next BackToList leaves the map view as it is
  int PaneView = 0;             // for the wheel: 0 nothing yet, 1 the list, 2 a card page
  // The on-screen keyboard's state on the window.
  bool KeyboardWanted = false;
  bool KeyboardShown = false;
  bool KeyboardApplied = false;  // the first ShowKeyboard has acted

  // The search (Form1_search.cpp): every change of tSearch runs it.
  void RunSearch();
  // Opens one card at once, as the only entry of the list.
  void SetFoundCarts(std::int32_t lngCart1);
  // Logs the pending search text when `sWhat` neither continues it nor was logged already.
  void AUSSaveUserSearch(const std::string& sWhat);
  void tSearch_Click();
  void tSearch_KeyDown();
  void tSearch2_KeyUp();
  void tSearch2_DblClick();
  CardStore& CardData();

  long FoundCartCount = 0;
  VbArray<std::int32_t> FoundCarts{1, {}};   // card indexes in list order
  VbArray<std::int32_t> MarkedCarts{1, {}};  // the cards whose buildings carry stars
  long ListPosition = 0;
  std::string PreviousSearchText;
  std::string LastLoggedSearchText;
  bool LayoutSwitched = false;
  bool ScaleByCode = false;
  double BuildingClickX = 0;  // the last building click on the map, in document units
  double BuildingClickY = 0;
  CardPaneServices& CardPane() { return *services_.cardPane; }
  CardEditorLink& Editor() { return *services_.editor; }

  // The timers' ticks, the buttons and the logo.
  void tmrCheck_Timer();
  void tmrDaemon_Timer();
  void cmdEsc_Click();
  void Logo_Click();
  // The one unload: runs once, whatever asks for it.
  void Form_Unload();
  bool ShuttingDown() const { return shuttingDown_; }

  int EscapeCount = 0;
  int CheckTicks = 0;
  bool WeeklyUpdateStarted = false;
  int KioskSeconds = 0;
  bool ReloadAsked = false;

  // The size rule: a size the program sets (start switches, the search box's hidden commands) is
  // applied exactly, and a drag stops at the minimum of main/shell/window_size.h.
  void SetProgramSize(int width, int height);
  void ApplyMinimumSize();
  QSize AvailableScreenSize() const;
  std::optional<QSize> ProgramSetSize;  // the client size the program set last
  bool FormHooked = false;

  // Developer tools, unreachable from the window. The map pictures refresher, which the map view
  // runs after every zoom so the four fixed pictures keep their size in pixels.
  void Command8_Click();
  // The drawing test: 50 random circles of ArcClass, then the view fitted to them.
  void Command1_Click();
  // The address matcher over the new-card file (setting AddressMatcherFile of the development
  // settings; AppFolder's "newcards.txt" by default): the pairs no map object has, on the clipboard.
  void Command7_Click();
  void Command5_Click();  // "+": four zoom steps of 1.1 through the map view
  void Command6_Click();  // "-": one step of 1.1 on the document directly
  void mnDoSome_Click();  // the card page half of the card pane at once, without sliding
  // Two lists of 50 random numbers for trying the drawing code by hand: [10, 11) and [5, 10).
  void Command2_Click();
  std::vector<double> RandomXs, RandomYs;
  void Command9_Click();  // stops the result list's upward scrolling
  void SetSearchModeTag(const std::string& tag) override { SearchModeTag = tag; }
  std::string RubricName(int number) const override;

  // The window's background as a persistent client image: what the picture boxes blend over.
  const QImage& BackgroundImage() const { return background_; }
  static constexpr QRgb kBackColor = 0xFFDAEAE8;  // RGB(218, 234, 232)

  // Shared state of the map routines.
  platform::com::ComPtr<IDocument> Doc;
  platform::com::ComPtr<IWindow> Wnd;
  torvel_map::MapLayerGuids Layers;
  torvel_map::StyleTemplates Templates;
  // The map window's handle as the engine gives it, and the card pane: what the window hooks test
  // the pointer against. The map window's widget is MapWindow.
  int32_t MapWindowHandle = 0;
  QWidget* CardPaneHandle = nullptr;
  bool MapLoading = false;
  // True while the star markers fit the view: that scale change does not redraw them.
  bool FittingView = false;
  bool LoadInProgress = false;
  // The map shows the initial view and the visitor has not moved or zoomed it yet: a window manager
  // that maximises the window only after the load gets the initial view for the final size.
  bool ViewUntouched = false;
  int PaneWidth = 437;
  std::string CurrentPanelState;
  std::string SavedPanelState;
  std::string SearchModeTag;
  const MapDataBinding& MapData() const { return services_.mapData; }
  MapViewServices& MapView() { return *services_.mapView; }
  InformerServices& Informers() { return *services_.informers; }
  platform::ui::Scheduler& Scheduler() { return *services_.scheduler; }
  // How the program ends: the services' exit, else the one start-up was given.
  platform::sys::Exit& ProgramEnd() { return services_.exit ? *services_.exit : torvel_main::ProgramExit(); }

  // The panes and controls, placed by the layout.
  QWidget* MapWindow = nullptr;
  platform::ui::PictureBox* MapWindowWait = nullptr;
  html::torvel_welcome* WelcomeWindow = nullptr;
  QWidget* RequestsWindow = nullptr;  // stand-in
  torvel_settings* SettingsWindow = nullptr;
  QWidget* PaneCart = nullptr;
  QWidget* PaneInfo = nullptr;        // stand-in
  QWidget* OrgFrame = nullptr;
  cartslist::torvel_scartslist_sc* ucCarts = nullptr;
  html::torvel_shtml_sc* ucHTML = nullptr;
  torvel_kb* ucKeyBoard = nullptr;
  QWidget* ScrollArea = nullptr;      // stand-in
  platform::ui::PictureBox* Logo = nullptr;
  torvel_tabs* Tabs = nullptr;
  QPushButton* cmdEsc = nullptr;
  QPushButton* cmdRefreshPane = nullptr;
  QPushButton* cmdRefreshPaneWWiz = nullptr;
  std::unique_ptr<Form9> HintWindow;
  mdlMisc::StatePictureBox* OrgBackPNG = nullptr;
  mdlMisc::StatePictureBox* OrgPrevPNG = nullptr;
  mdlMisc::StatePictureBox* OrgNextPNG = nullptr;
  mdlMisc::StatePictureBox* OrgUpPNG = nullptr;
  mdlMisc::StatePictureBox* OrgDownPNG = nullptr;
  mdlMisc::StatePictureBox* OrgSearchPNG = nullptr;
  mdlMisc::StatePictureBox* OrgKBPNG = nullptr;
  QLineEdit* tSearch = nullptr;
  QLineEdit* tSearch2 = nullptr;
  torvel_button* MapPlus = nullptr;
  torvel_button* MapMinus = nullptr;
  torvel_button* MapLeft = nullptr;
  torvel_button* MapRight = nullptr;
  torvel_button* MapUp = nullptr;
  torvel_button* MapDown = nullptr;
  platform::ui::PictureBox* TabFrameLT = nullptr;
  platform::ui::PictureBox* TabFrameLB = nullptr;
  platform::ui::PictureBox* TabFrameLM = nullptr;
  platform::ui::PictureBox* TabFrameCT = nullptr;
  platform::ui::PictureBox* TabFrameCB = nullptr;
  platform::ui::PictureBox* TabFrameRT = nullptr;
  platform::ui::PictureBox* TabFrameRB = nullptr;
  platform::ui::PictureBox* TabFrameRM = nullptr;

  // Timers, off until the load starts them.
  platform::ui::Timer tmrCheck;          // 2 s, outside kiosk mode
  platform::ui::Timer tmrDaemon;         // 2 s
  platform::ui::Timer ScrollAreaTimer1;  // 20 ms, the news strip
  platform::ui::Timer ScrollAreaTimer2;  // 1 s
  platform::ui::Timer tmrPaneScrollStop;  // 300 ms, ends a scroll the wheel started
  std::string tmrPaneScrollStopTag;       // which: "1" list up, "2" page up, "3" list down, "4" page down

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class DocEvents;
  class WndEvents;

  void build();
  void applyStartFrame();
  void fitToScreen();
  void showFrame();
  void runLoad(int& step);
  void bindMap();
  void placeFrame();
  void setMapWidth(int width);
  void applyElement(int position, char c);
  void fitSearchFields();
  void drawStatePicture(mdlMisc::StatePictureBox* box, std::string_view state);
  void drawBackPicture(mdlMisc::StatePictureBox* box);
  void updateBackground();
  void wireEnds();
  void releaseWindow();
  void releaseDocument();
  void weeklyCheck(const std::string& lastWeeklyUpdate);
  void idleReset();
  void returnToStart();
  void wireSearch();

  Form1Services services_;
  std::unique_ptr<torvel_data::CardMapLookup> cardMap_;
  std::unique_ptr<torvel_data::CardPhotoCatalogue> cardPhotos_;
  QObject* searchFilter_ = nullptr;  // the search boxes' event filter; gone before the boxes
  QPointer<QObject> mapLeaveWatch_;  // ends the map's hover; gone before the services it calls
  std::unique_ptr<DocEvents> docEvents_;
  std::unique_ptr<WndEvents> wndEvents_;
  QImage background_;
  QSize laidOutSize_;
  std::map<QObject*, QImage> framePictures_;  // each frame piece's picture, read once  // the client size the layout last ran for
  bool sized_ = false;  // a width and a height were given
  // The map's size the initial view was set for: its scale follows the width, and the engine keeps
  // its centre inside the document for the height.
  QSize initialViewSize_;
  void refitInitialView();
  bool unloaded_ = false;
  bool shuttingDown_ = false;
  bool painted_ = false;
};
