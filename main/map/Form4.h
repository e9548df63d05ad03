#pragma once
// The photo viewer: a borderless 860 x 540 window showing one photo of the catalogue at 640 x 400
// with its date and author, beside a scrolling column of 96 x 60 thumbnails of the list it was
// given. A photo whose large picture is missing shows a prompt with the file's size and a download
// button, or, with automatic download on, is fetched from the program's web site at once, with
// twelve cells showing the progress. The visitor can switch automatic download, follow the author
// to the author's card and save a copy of the photo.
//
// The thumbnail column scrolls on the scheduler (a step every 30 ms while the pointer stays near
// an end), so the window keeps answering in between, as it always did.

#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "main/cards/cart_table.h"
#include "main/map/Dialogs.h"
#include "main/map/download_control.h"
#include "main/map/photocatalogue.h"
#include "main/shell/mdlMisc_pictures.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/scheduler.h"

namespace torvel_map {

// What the viewer is built with.
struct Form4Services {
  platform::ui::Scheduler* scheduler = nullptr;  // the event loop's when none
  const torvel_data::PhotoCatalogue* photos = nullptr;
  const CartTable* carts = nullptr;
  // The main window's caption (system text) and its card opening.
  std::function<void(const std::string&)> SetMainCaption;
  std::function<void(std::int32_t)> SetFoundCarts;
  // The download control, made when the window loads; none: a missing photo offers no download.
  std::function<std::unique_ptr<DownloadControl>()> MakeDownloadControl;
  DialogsBackend* dialogs = nullptr;  // the toolkit's when none
  // The local date and time as text, for the main window's caption.
  std::function<std::string()> Now;
};

// A label that reports a click.
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class Form4 : public QWidget {
 public:
  static constexpr int kWidth = 860, kHeight = 540;
  static constexpr int kThumbLeft = 25, kThumbTopAtRest = 25, kThumbPitch = 68;
  static constexpr int kThumbWidth = 96, kThumbHeight = 60;
  static constexpr int kColumnBottom = 515;  // the bottom strip's top
  static constexpr int kLastThumbTopAtEnd = kColumnBottom - kThumbHeight;
  static constexpr int kScrollStepMs = 30;
  static constexpr int kCells = 12;

  explicit Form4(Form4Services services, QWidget* parent = nullptr);
  ~Form4() override;

  // Rebuilds the column from CurrentPhotoList and acts as a press on the first thumbnail of `id`.
  void ShowPhoto(const std::string& id);
  // Shows the photo, the prompt, or starts the download; `userRequest` only from the button.
  void SetPhoto(const std::string& id, bool userRequest);
  void LoadPhotoSet();
  void ScrollThumbs(float y);
  void UpdateThumbArrows();

  // The pointer's and the controls' events, as the toolkit delivers them.
  void Thumb_MouseDown(int index);
  void Thumb_MouseMove(int index, float y);
  void Surface_MouseMove(float x, float y);
  void Photo_MouseMove(float x, float y);
  void pSave_MouseDown();
  void imgClose_MouseUp();
  void lblAuthor_Click();
  void PhtAutoPNG_Click();
  void PhtDwnldPNG_Click();
  void HTTP_Progress(const std::string& tag, std::int32_t percent);
  void HTTP_Complete(const std::string& tag, const std::string& bytes);
  void HTTP_Error(const std::string& tag);

  // Where large pictures are read, stored and copied from (with a trailing separator).
  static std::string LargePhotoFolder();
  // Closed through its close mark: the next opening makes a new window.
  bool Closed() const { return closed_; }
  bool HasDownloadControl() const { return http_ != nullptr; }
  const std::string& TitleText() const { return titleText_; }
  const std::string& PromptText() const { return promptText_; }
  bool AuthorIsLink() const { return authorLink_; }

  // Photo ids separated by single blanks: the column's source.
  std::string CurrentPhotoList;

  std::string CurrentPhotoId;
  std::vector<std::string> ThumbIds;
  int ThumbColumnHeight = 0;
  int ThumbColumnTop = kThumbTopAtRest;
  std::string ThumbScrollDirection;
  int TopStripState = 0, BottomStripState = 0;  // 0 not set, 1 hidden, 2 shown
  std::string AuthorCartIndex;
  std::string SavedTitle;

  QWidget* imgClose = nullptr;
  std::vector<platform::ui::PictureBox*> imgThumb;  // element 0 is the template, never shown
  platform::ui::PictureBox* picThumbTop = nullptr;
  platform::ui::PictureBox* picThumbBottom = nullptr;
  ClickLabel* lblTitle = nullptr;
  QLabel* lblTitleS = nullptr;
  ClickLabel* lblAuthor = nullptr;
  QLabel* lblAuthorS = nullptr;
  platform::ui::PictureBox* imgBorder = nullptr;
  platform::ui::PictureBox* imgPhoto = nullptr;
  platform::ui::PictureBox* pSave = nullptr;
  mdlMisc::StatePictureBox* PhtAutoPNG = nullptr;
  QLabel* lblPrompt = nullptr;
  QLabel* lblPromptS = nullptr;
  mdlMisc::StatePictureBox* PhtDwnldPNG = nullptr;
  std::array<mdlMisc::StatePictureBox*, kCells> PhtProgressPNG{};

  const QImage& BackgroundImage() const { return background_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Escape closes the window as its close mark does: a bare X server draws no frame to close it by.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void photoState(const std::string& path, const std::string& author, const std::string& title);
  void promptState(const std::string& size);
  void downloadingState(const std::string& id);
  void setTitle(const std::string& text);
  void setAuthorStyle(bool link);
  void placeThumbs();
  void scrollTick();
  void stopScroll();
  void capturePhoto(bool on);
  void setStrip(platform::ui::PictureBox* strip, int& state, bool shown);
  void drawState(mdlMisc::StatePictureBox* box, const char* state);
  std::string sizeOf(const std::string& id) const;

  Form4Services services_;
  platform::ui::Scheduler& scheduler_;
  std::unique_ptr<DownloadControl> http_;
  QImage background_;
  std::string titleText_;
  std::string promptText_;
  bool authorLink_ = false;
  bool closed_ = false;
  bool centred_ = false;
  bool dialogOpen_ = false;
  bool photoCaptured_ = false;
  // Downloads started and not yet ended, by tag (a tag may run more than once).
  std::multiset<std::string> inFlight_;
  // Ids whose downloaded picture could not be stored: not fetched again on their own this run.
  std::set<std::string> storeFailed_;
  // The running column scroll.
  bool scrolling_ = false;
  std::string scrollDirection_;
  int scrollStep_ = 0;
  platform::ui::Scheduler::TaskId scrollTask_ = 0;
};

}  // namespace torvel_map
