/*
 * Shows one photo at a time beside a scrolling column of thumbnails and fetches a missing large
 * picture through a download control. The constructor builds the controls and ties their events to
 * the public handlers; ShowPhoto turns the id list into thumbnails, and a thumbnail press, the
 * download button and a finished download all meet in SetPhoto. SetPhoto looks up the photo's
 * texts and picks one of three views: the photo, a prompt or the progress cells. Downloads report
 * back through the HTTP_ handlers, which act on tags held in inFlight_. Scrolling is a chain of
 * scheduler tasks steered by pointer moves, and it must be cancelled before the window goes.
 */
#include "main/map/Form4.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>

#include "main/map/map_photos.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/program_identity.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"
#include "platform/ui/repaint_lock.h"

namespace torvel_map {

namespace {

QString shown(std::string_view text) { return QString::fromStdU16String(platform::text::toUtf16(text)); }
// The key is the pointer, not the text behind it, so pass the constants below rather than a
// temporary buffer. Map nodes do not move, so a returned reference stays valid while later texts
// are added.
const std::string& cp(const char* utf8) {
  // The window's fixed texts, turned once into system text.
  static std::map<const char*, std::string> cache;
  auto it = cache.find(utf8);
  if (it == cache.end()) it = cache.emplace(utf8, platform::text::fromUtf8(utf8)).first;
  return it->second;
}

constexpr const char* kSaveTitle = "Сохранить фотографию";
constexpr const char* kPromptText = "Для просмотра фотографии необходимо загрузить её из Интернет.";
constexpr const char* kFileSize = "Размер файла: ";
constexpr const char* kSaveFilter = "JPEG (JPG) файлы|*.jpg;*.jpeg;|Все файлы|*.*";
constexpr const char* kSaveDialogTitle = "Укажите место сохранения фотографии";
constexpr const char* kCaption = "Просмотр фотографий";
constexpr const char* kPlaceholderId = "12";  // no catalogue photo has it: the load shows nothing
constexpr std::int32_t kAskBeforeReplacing = 0x2;
constexpr int kTitleMiddle = 36;
constexpr double kFontPoints = 14.25;
const QColor kTitleColour(69, 69, 69), kTitleShadow(207, 207, 207), kAuthorShadow(64, 64, 64);
const QColor kAuthorLink(150, 181, 227), kAuthorPlain(191, 193, 198);
const QColor kPromptColour(243, 243, 243), kPromptShadow(96, 96, 96);
constexpr platform::gfx::Color kPhotoBack = 0xC00000;  // RGB(0, 0, 192), red in the low byte
constexpr platform::gfx::Color kEmptyThumb = 0x808080;
constexpr QRgb kSurface = 0xFFB8A8D0;  // the lilac surface when the picture is missing

QImage resourcePicture(const char* name, int width, int height, QRgb fill) {
  QImage picture(QString(":/png/") + name);
  if (picture.isNull()) {
    picture = QImage(width, height, QImage::Format_ARGB32);
    picture.fill(fill);
  }
  return picture.convertToFormat(QImage::Format_ARGB32);
}

void setColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

// An object name of "link" must be set before this call, because it decides here whether the label
// takes the mouse. Other labels let presses and moves through to the window beneath, which keeps
// the column's scrolling informed.
QLabel* makeLabel(QWidget* parent, bool bold, Qt::Alignment align, const QColor& colour, QLabel* label = nullptr) {
  if (!label) label = new QLabel(parent);
  QFont f("Arial");
  f.setPointSizeF(kFontPoints);
  f.setBold(bold);
  label->setFont(f);
  label->setAlignment(align);
  label->setWordWrap(true);
  setColour(label, colour);
  label->setAttribute(Qt::WA_TransparentForMouseEvents, label->objectName() != "link");
  return label;
}

// Tracking makes moves arrive with no button held; hovering could not drive the scrolling or the
// save button without it.
platform::ui::PictureBox* pictureBox(QWidget* parent, int x, int y, int w, int h) {
  auto* box = new platform::ui::PictureBox(parent);
  box->setGeometry(x, y, w, h);
  box->setMouseTracking(true);
  return box;
}

// The length test comes first so that n - 2 cannot wrap on a short reply; five bytes are the least
// that hold the three opening and two closing marks without overlap. The marks catch a cut
// transfer cheaply, then a full decode catches damage between them. Extra bytes after the closing
// mark are refused too.
bool isJpegFile(const std::string& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 5 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF || b[n - 2] != 0xFF || b[n - 1] != 0xD9) return false;
  QImage image;
  return image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(n), "JPG");
}

std::string localNow() {
  return QDateTime::currentDateTime().toString("dd.MM.yyyy H:mm:ss").toStdString();
}

// An invisible place that reports a released button.
class HitArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> onRelease;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onRelease) onRelease();
  }
};

}  // namespace

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (onClick) onClick();
}

// scheduler_ is chosen by reading services_, not the moved-from parameter, so services_ must stay
// declared before it in the class.
Form4::Form4(Form4Services services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      services_(std::move(services)),
      scheduler_(services_.scheduler ? *services_.scheduler : platform::ui::eventLoopScheduler()) {
  // Filled in here so that SetPhoto can call it without a test.
  if (!services_.Now) services_.Now = localNow;
  setWindowTitle(shown(cp(kCaption)));
  setFixedSize(kWidth, kHeight);
  setMouseTracking(true);
  background_ = resourcePicture("PHOTOVIEWER", kWidth, kHeight, kSurface);
  build();
  if (services_.MakeDownloadControl) http_ = services_.MakeDownloadControl();
  if (http_) {
    // The handlers capture this and are set before the first SetPhoto, so no download can start
    // without them. The tag they receive is the photo id handed to Start.
    http_->Progress = [this](const std::string& tag, std::int32_t percent, std::int32_t, std::int32_t) {
      HTTP_Progress(tag, percent);
    };
    http_->Complete = [this](const std::string& tag, const std::string& bytes) { HTTP_Complete(tag, bytes); };
    http_->Error = [this](const std::string& tag) { HTTP_Error(tag); };
  }
  // The load: the pictures' first states, then the placeholder photo.
  drawState(PhtDwnldPNG, "0");
  drawState(PhtAutoPNG, torvel_main::State().PhotoAutoDownloadOn ? "1" : "0");
  imgPhoto->move(147, 70);
  imgBorder->move(138, 66);
  SetPhoto(kPlaceholderId, false);
}

// The pending scroll task holds this and could otherwise run after the window is gone. The photo
// box still exists here, since child widgets are deleted later, in the base destructor, so its
// mouse grab can be released.
Form4::~Form4() {
  stopScroll();
  capturePhoto(false);
}

void Form4::capturePhoto(bool on) {
  if (on == photoCaptured_) return;
  photoCaptured_ = on;
  // The toolkit grabs only for a shown window; the flag alone keeps the state otherwise.
  if (on && imgPhoto->isVisible()) imgPhoto->grabMouse();
  if (!on && QWidget::mouseGrabber() == imgPhoto) imgPhoto->releaseMouse();
}

void Form4::build() {
  const QCursor hand(Qt::PointingHandCursor);
  auto* close = new HitArea(this);
  close->setGeometry(810, 5, 44, 43);
  close->setCursor(hand);
  close->onRelease = [this] { imgClose_MouseUp(); };
  imgClose = close;

  // The template stands one pitch above the resting place, at 25 - 68 = -43, so that LoadPhotoSet
  // can place each thumbnail 68 below the one before it and the first lands at 25. It also shifts
  // indices: thumbnail i belongs to ThumbIds[i - 1].
  auto* templ = pictureBox(this, kThumbLeft, kThumbTopAtRest - kThumbPitch, kThumbWidth, kThumbHeight);
  templ->setCustomPointer(hand);
  templ->useCustomPointer(true);
  templ->hide();
  imgThumb.push_back(templ);

  imgBorder = pictureBox(this, 138, 66, 658, 418);
  imgBorder->setImage(resourcePicture("PHOTOBORDER", 658, 418, 0xFFFFFFFF));
  // Any value from 90 to 425 is outside both scroll zones, so 100 means stop scrolling.
  imgBorder->onMouseMove = [this](const platform::ui::MouseEvent&) { ScrollThumbs(100); };

  imgPhoto = pictureBox(this, 147, 70, 640, 400);
  imgPhoto->setBackColor(kPhotoBack);
  imgPhoto->onMouseMove = [this](const platform::ui::MouseEvent& e) { Photo_MouseMove(e.x, e.y); };

  // A child of the photo box, so its position is counted from the photo's corner.
  pSave = pictureBox(imgPhoto, 10, 10, 52, 52);
  pSave->setImage(resourcePicture("PHOTOSAVE", 52, 52, 0xFF3060A0));
  pSave->setCustomPointer(hand);
  pSave->useCustomPointer(true);
  pSave->hide();
  pSave->onMouseDown = [this](const platform::ui::MouseEvent&) { pSave_MouseDown(); };
  pSave->onMouseMove = [this](const platform::ui::MouseEvent& e) {
    // The button reports places within itself, while Photo_MouseMove expects places within the
    // photo: (5, 5) on the button becomes (15, 15).
    Photo_MouseMove(e.x + static_cast<float>(pSave->x()), e.y + static_cast<float>(pSave->y()));
  };

  // Each shadow first, so that its label lies over it.
  lblTitleS = makeLabel(this, true, Qt::AlignHCenter | Qt::AlignTop, kTitleShadow);
  lblTitle = static_cast<ClickLabel*>(makeLabel(this, true, Qt::AlignHCenter | Qt::AlignTop, kTitleColour, new ClickLabel(this)));
  lblTitle->setGeometry(147, kTitleMiddle, 640, 0);
  lblTitleS->setGeometry(147, kTitleMiddle + 1, 640, 0);

  lblAuthorS = makeLabel(this, false, Qt::AlignRight | Qt::AlignTop, kAuthorShadow);
  lblAuthorS->setGeometry(441, 488, 345, 22);
  auto* author = new ClickLabel(this);
  author->setObjectName("link");
  lblAuthor = static_cast<ClickLabel*>(makeLabel(this, false, Qt::AlignRight | Qt::AlignTop, kAuthorPlain, author));
  lblAuthor->setGeometry(437, 487, 349, 22);
  lblAuthor->onClick = [this] { lblAuthor_Click(); };
  setAuthorStyle(false);

  PhtAutoPNG = new mdlMisc::StatePictureBox("PhtAutoPNG", this);
  PhtAutoPNG->setGeometry(147, 487, 269, 26);
  PhtAutoPNG->setCustomPointer(hand);
  PhtAutoPNG->useCustomPointer(true);
  PhtAutoPNG->onMouseDown = [this](const platform::ui::MouseEvent&) { PhtAutoPNG_Click(); };

  lblPromptS = makeLabel(this, true, Qt::AlignLeft | Qt::AlignTop, kPromptShadow);
  lblPrompt = makeLabel(this, true, Qt::AlignLeft | Qt::AlignTop, kPromptColour);
  lblPrompt->setGeometry(221, 75, 410, 0);
  lblPromptS->setGeometry(221, 76, 410, 0);

  PhtDwnldPNG = new mdlMisc::StatePictureBox("PhtDwnldPNG", this);
  PhtDwnldPNG->setGeometry(352, 235, 148, 60);
  PhtDwnldPNG->setCustomPointer(hand);
  PhtDwnldPNG->useCustomPointer(true);
  PhtDwnldPNG->onMouseDown = [this](const platform::ui::MouseEvent&) { PhtDwnldPNG_Click(); };

  for (int k = 0; k < kCells; ++k) {
    PhtProgressPNG[k] = new mdlMisc::StatePictureBox("PhtProgressPNG", this);
    // A pitch of 25 with a width of 22 leaves 3 pixels between cells; the last one starts at 277 +
    // 25 * 11 = 552.
    PhtProgressPNG[k]->setGeometry(277 + 25 * k, 243, 22, 43);
    PhtProgressPNG[k]->hide();
  }

  picThumbTop = pictureBox(this, kThumbLeft, 0, kThumbWidth, 25);
  picThumbTop->setImage(resourcePicture("PHOTOSTRIPTOP", kThumbWidth, 25, kSurface));
  // The strips pass a fixed height instead of the pointer's, so the speed is the same all over
  // them: (90 - 28) / 10 gives 6 pixels a step here, and (490 - 425) / 10 gives 6 at the bottom.
  picThumbTop->onMouseMove = [this](const platform::ui::MouseEvent&) { ScrollThumbs(28); };
  picThumbBottom = pictureBox(this, kThumbLeft, kColumnBottom, kThumbWidth, 25);
  picThumbBottom->setImage(resourcePicture("PHOTOSTRIPBOTTOM", kThumbWidth, 25, kSurface));
  picThumbBottom->onMouseMove = [this](const platform::ui::MouseEvent&) { ScrollThumbs(490); };
}

// The name is joined with no separator, so both base folders must end in one. Small pictures are
// read from AppFolder in either kind of build, as LoadPhotoSet shows.
std::string Form4::LargePhotoFolder() {
  const torvel_main::ProgramState& s = torvel_main::State();
  return (s.DevelopmentBuild ? s.DataFolder : s.AppFolder) + "photo/640x400/";
}

void Form4::drawState(mdlMisc::StatePictureBox* box, const char* state) {
  mdlMisc::SetStatePicture(*box, background_, state);
}

// ---- the column ----

void Form4::LoadPhotoSet() {
  ThumbIds.clear();
  // Parts between single blanks; empty ones (blanks doubled or at the ends) name no photo.
  std::size_t start = 0;
  while (start <= CurrentPhotoList.size()) {
    // Taking the smaller value turns "not found" into the list's length, so the last id is cut
    // like the others and blank + 1 cannot wrap to 0 and loop for ever. With "a  b " the parts are
    // "a", an empty one, "b" and an empty one, and two ids are kept. An empty list gives none.
    const std::size_t blank = std::min(CurrentPhotoList.find(' ', start), CurrentPhotoList.size());
    if (blank > start) ThumbIds.push_back(CurrentPhotoList.substr(start, blank - start));
    start = blank + 1;
  }
  // The column's pictures are made anew; their windows are kept for the next list, which is
  // rebuilt on every showing.
  while (imgThumb.size() > ThumbIds.size() + 1) {
    delete imgThumb.back();
    imgThumb.pop_back();
  }
  while (imgThumb.size() < ThumbIds.size() + 1) {
    // The handlers keep this number for the widget's whole life. It stays right because thumbnails
    // are added and removed at the end alone.
    const int index = static_cast<int>(imgThumb.size());
    auto* thumb = pictureBox(this, kThumbLeft, 0, kThumbWidth, kThumbHeight);
    thumb->setCustomPointer(QCursor(Qt::PointingHandCursor));
    thumb->useCustomPointer(true);
    thumb->setBackColor(kEmptyThumb);
    thumb->onMouseDown = [this, index](const platform::ui::MouseEvent&) { Thumb_MouseDown(index); };
    thumb->onMouseMove = [this, index](const platform::ui::MouseEvent& e) { Thumb_MouseMove(index, e.y); };
    imgThumb.push_back(thumb);
  }
  const std::string folder = torvel_main::State().AppFolder + "photo/96x60/";
  for (std::size_t i = 1; i <= ThumbIds.size(); ++i) {
    platform::ui::PictureBox* thumb = imgThumb[i];
    // Counting from the template, which placeThumbs leaves alone, puts a scrolled column back at
    // rest: 25, 93, 161 and so on.
    thumb->move(kThumbLeft, imgThumb[i - 1]->y() + kThumbPitch);
    // A missing or broken picture leaves an empty place that can still be pressed.
    const std::string& id = ThumbIds[i - 1];
    QImage picture;
    // The id is tested before it becomes part of a file name.
    if (IsPhotoId(id)) picture.load(QString::fromStdString(platform::sys::nativePath(folder + id + ".jpg")));
    if (picture.isNull()) {
      thumb->clear();
    } else {
      // Cut or padded to the thumbnail's size from the top left corner, not scaled.
      if (picture.size() != QSize(kThumbWidth, kThumbHeight)) picture = picture.copy(0, 0, kThumbWidth, kThumbHeight);
      thumb->setImage(std::move(picture));
    }
    thumb->show();
  }
  // The strips cover the column's ends.
  picThumbTop->raise();
  picThumbBottom->raise();
  // The last thumbnail has no gap of 8 below it: three of them take 68 * 3 - 8 = 196 pixels.
  ThumbColumnHeight = kThumbPitch * static_cast<int>(ThumbIds.size()) - 8;
  ThumbColumnTop = kThumbTopAtRest;
  // State 0 matches neither wanted value in setStrip, so the next call sets both strips'
  // visibility whatever it was before.
  TopStripState = 0;
  BottomStripState = 0;
  UpdateThumbArrows();
}

void Form4::setStrip(platform::ui::PictureBox* strip, int& state, bool shown) {
  const int wanted = shown ? 2 : 1;
  if (state == wanted) return;
  state = wanted;
  strip->setVisible(shown);
}

void Form4::UpdateThumbArrows() {
  // With the template alone there is no element 1 to ask, and both strips are hidden.
  const bool any = imgThumb.size() > 1;
  setStrip(picThumbTop, TopStripState, any && imgThumb[1]->y() != kThumbTopAtRest);
  // A last thumbnail whose top is past 515 - 60 = 455 is cut by the bottom strip. At rest, seven
  // thumbnails end at 25 + 68 * 6 = 433 and need no strip; an eighth starts at 501 and does.
  setStrip(picThumbBottom, BottomStripState, any && imgThumb.back()->y() > kLastThumbTopAtEnd);
}

void Form4::placeThumbs() {
  for (std::size_t i = 1; i < imgThumb.size(); ++i)
    imgThumb[i]->move(kThumbLeft, kThumbPitch * static_cast<int>(i - 1) + ThumbColumnTop);
}

// Takes a height in window coordinates. The direction is the way the column moves: near the top it
// goes down and brings back earlier thumbnails. Speed grows towards the edge, so 30 gives 6 pixels
// a step and 80 gives 1; the fraction is dropped, so between 80 and 90 the step is 0 and the
// column stands still.
void Form4::ScrollThumbs(float y) {
  constexpr float kDownZone = 90, kUpZone = 425;
  ThumbScrollDirection = y < kDownZone ? "down" : y > kUpZone ? "up" : "";
  if (ThumbScrollDirection.empty()) {
    stopScroll();
    return;
  }
  const float distance = ThumbScrollDirection == "down" ? (kDownZone - y) / 10 : (y - kUpZone) / 10;
  scrollStep_ = static_cast<int>(distance);
  // A move in the zone of a running scroll gives it the step of the new place.
  if (scrolling_ && scrollDirection_ == ThumbScrollDirection) return;
  // A change of direction cancels the pending step first, so two chains of tasks cannot run side
  // by side. The first step is then taken at once, without waiting 30 ms.
  stopScroll();
  scrolling_ = true;
  scrollDirection_ = ThumbScrollDirection;
  scrollTick();
}

// Between calls, scrolling_ is true exactly while scrollTask_ names a pending step, so calling
// this with nothing running does no harm.
void Form4::stopScroll() {
  if (scrolling_) scheduler_.cancel(scrollTask_);
  scrolling_ = false;
}

void Form4::scrollTick() {
  // This step's task has already fired and must not be cancelled. Clearing the flag first means
  // that each early return below ends the scroll.
  scrolling_ = false;
  if (ThumbScrollDirection != scrollDirection_) return;
  // The column's top when its last thumbnail rests on the bottom strip. Ten thumbnails are 672
  // high, giving 515 - 672 = -157, and the last one then sits at 68 * 9 - 157 = 455.
  const int lowest = kColumnBottom - ThumbColumnHeight;
  if (scrollDirection_ == "down") {
    if (ThumbColumnTop >= kThumbTopAtRest) return;
    ThumbColumnTop = std::min(kThumbTopAtRest, ThumbColumnTop + scrollStep_);
  } else {
    // A column that fits has its lowest place at or below its present top, so it does not move:
    // three thumbnails give 515 - 196 = 319 against a top of 25.
    if (ThumbColumnTop <= lowest) return;
    ThumbColumnTop = std::max(lowest, ThumbColumnTop - scrollStep_);
  }
  placeThumbs();
  UpdateThumbArrows();
  scrolling_ = true;
  scrollTask_ = scheduler_.callAfter(kScrollStepMs, [this] { scrollTick(); });
}

// ---- showing a photo ----

void Form4::ShowPhoto(const std::string& id) {
  LoadPhotoSet();
  // With a repeated id the first place wins; an id missing from the list leaves the current view
  // alone. The 1 added below skips the template.
  const auto it = std::find(ThumbIds.begin(), ThumbIds.end(), id);
  if (it != ThumbIds.end()) Thumb_MouseDown(static_cast<int>(it - ThumbIds.begin()) + 1);
}

void Form4::Thumb_MouseDown(int index) {
  // Index 0 is the template and names no photo.
  if (index < 1 || index > static_cast<int>(ThumbIds.size())) return;
  platform::ui::RepaintLock frozen(this);
  SetPhoto(ThumbIds[static_cast<std::size_t>(index - 1)], false);
}

// Gives an empty text when the catalogue is absent or lacks the id; the prompt then ends after its
// label.
std::string Form4::sizeOf(const std::string& id) const {
  if (!services_.photos || id.empty()) return {};
  for (int slot = 1; slot <= torvel_data::PhotoCatalogue::kSlots; ++slot)
    if (services_.photos->slot(slot).photoId == id) return services_.photos->slot(slot).size;
  return {};
}

void Form4::SetPhoto(const std::string& id, bool userRequest) {
  // The download button passes CurrentPhotoId itself as id, so this may assign the string to
  // itself, which leaves it intact. Clearing that member before id has been used would lose the
  // id.
  CurrentPhotoId = id;
  AuthorCartIndex.clear();
  std::string author, description, date, size;
  // An empty slot has an empty id: only a real id is looked for.
  if (services_.photos && !id.empty()) {
    for (int slot = 1; slot <= torvel_data::PhotoCatalogue::kSlots; ++slot) {
      const torvel_data::PhotoRecord& r = services_.photos->slot(slot);
      if (r.photoId != id) continue;
      if (services_.SetMainCaption) services_.SetMainCaption(services_.Now() + " - " + std::to_string(slot));
      author = r.author;
      description = r.description;
      date = r.date;
      size = r.size;
      // The catalogue's author may be a card's id. A matching card replaces it with the card's
      // name and leaves its position for lblAuthor_Click; without a match the catalogue's own text
      // is shown and is no link.
      if (services_.carts && !author.empty()) {
        for (long i = 1; i <= services_.carts->Count(); ++i) {
          const CartRecord& card = (*services_.carts)[i];
          if (card.CartId != author) continue;
          AuthorCartIndex = std::to_string(i);
          author = card.Name;
          break;
        }
      }
      break;
    }
  }
  setAuthorStyle(!AuthorCartIndex.empty());
  // Only an id of eight hexadecimal digits names a file; any other leaves the view as it was.
  if (IsPhotoId(id)) {
    const std::string path = LargePhotoFolder() + id + ".jpg";
    const int kind = mdlFileSystem::PathKind(path);
    // The comma appears when both parts exist; otherwise the one that is present stands alone.
    const std::string title = date.empty() ? description : description.empty() ? date : date + ", " + description;
    // A stored picture is shown without asking the network, even on the visitor's request. A kind
    // other than 1 or 0 leaves the view unchanged.
    if (kind == 1) {
      photoState(path, author, title);
    } else if (kind == 0) {
      // A picture that could not be stored is fetched again only at the visitor's request.
      const bool fetch = http_ && (userRequest || (torvel_main::State().PhotoAutoDownloadOn && !storeFailed_.count(id)));
      if (fetch)
        downloadingState(id);
      else
        promptState(size);
    }
  }
  update();
}

// Titles must be set through here, because Photo_MouseMove compares titleText_ to learn whether
// the save hint is showing. The text is centred on height 36: a title 44 pixels high starts at 36
// - 22 = 14, with its shadow at 15.
void Form4::setTitle(const std::string& text) {
  titleText_ = text;
  lblTitle->setText(shown(text));
  lblTitleS->setText(shown(text));
  const int h = lblTitle->heightForWidth(640);
  lblTitle->setGeometry(147, kTitleMiddle - h / 2, 640, h);
  lblTitleS->setGeometry(147, lblTitle->y() + 1, 640, h);
}

// Changes the look alone; whether a click does anything is decided by AuthorCartIndex.
void Form4::setAuthorStyle(bool link) {
  authorLink_ = link;
  lblAuthor->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QFont f = lblAuthor->font();
  f.setUnderline(link);
  lblAuthor->setFont(f);
  QFont s = lblAuthorS->font();
  s.setUnderline(link);
  lblAuthorS->setFont(s);
  setColour(lblAuthor, link ? kAuthorLink : kAuthorPlain);
}

void Form4::photoState(const std::string& path, const std::string& author, const std::string& title) {
  for (QWidget* w : {static_cast<QWidget*>(lblTitle), static_cast<QWidget*>(lblTitleS),
                     static_cast<QWidget*>(lblAuthor), static_cast<QWidget*>(lblAuthorS),
                     static_cast<QWidget*>(imgBorder)})
    w->show();
  lblPrompt->hide();
  lblPromptS->hide();
  PhtDwnldPNG->hide();
  for (auto* cell : PhtProgressPNG) cell->hide();
  setTitle(title);
  lblAuthor->setText(shown(author));
  lblAuthorS->setText(shown(author));
  imgPhoto->hide();
  // Drawn at its own size from the top left corner and cut to the box; a picture that does not
  // decode leaves the box hidden.
  const QImage picture(QString::fromStdString(platform::sys::nativePath(path)));
  if (picture.isNull()) return;
  if (picture.size() == imgPhoto->size()) {
    imgPhoto->setImage(picture);
    imgPhoto->show();
    return;
  }
  QImage canvas(640, 400, QImage::Format_RGB32);
  canvas.fill(QColor(0, 0, 192));
  QPainter p(&canvas);
  p.drawImage(0, 0, picture);
  // Drawing must be finished before the canvas is handed on.
  p.end();
  imgPhoto->setImage(canvas);
  imgPhoto->show();
}

void Form4::promptState(const std::string& size) {
  // The save button is hidden by name as well as through its parent, or it would reappear as soon
  // as the photo box is shown again.
  for (QWidget* w : {static_cast<QWidget*>(lblTitle), static_cast<QWidget*>(lblTitleS),
                     static_cast<QWidget*>(lblAuthor), static_cast<QWidget*>(lblAuthorS),
                     static_cast<QWidget*>(imgBorder), static_cast<QWidget*>(imgPhoto), static_cast<QWidget*>(pSave)})
    w->hide();
  for (auto* cell : PhtProgressPNG) cell->hide();
  const std::string text = cp(kPromptText) + "\r\n\r\n" + cp(kFileSize) + size;
  // The toolkit breaks lines at "\n" alone.
  QString q = shown(text);
  q.replace("\r\n", "\n");
  lblPrompt->setText(q);
  lblPromptS->setText(q);
  // PromptText gives the text with its "\r\n" breaks, unlike the labels.
  promptText_ = text;
  const int h = lblPrompt->heightForWidth(410);
  lblPrompt->resize(410, h);
  lblPromptS->resize(410, h);
  lblPrompt->show();
  lblPromptS->show();
  // Without a download control there is nothing the button could do.
  PhtDwnldPNG->setVisible(http_ != nullptr);
}

// The caller must have checked that http_ exists and that the id is a photo id, since the id
// becomes both the file name in the request and the tag.
void Form4::downloadingState(const std::string& id) {
  for (QWidget* w : {static_cast<QWidget*>(lblTitle), static_cast<QWidget*>(lblTitleS),
                     static_cast<QWidget*>(lblAuthor), static_cast<QWidget*>(lblAuthorS),
                     static_cast<QWidget*>(imgBorder), static_cast<QWidget*>(imgPhoto), static_cast<QWidget*>(pSave),
                     static_cast<QWidget*>(lblPrompt), static_cast<QWidget*>(lblPromptS),
                     static_cast<QWidget*>(PhtDwnldPNG)})
    w->hide();
  for (auto* cell : PhtProgressPNG) {
    cell->show();
    drawState(cell, "0");
  }
  // Entered before Start, so that a report made from within that call would find its tag and not
  // be dropped.
  inFlight_.insert(id);
  http_->Start("/downloads/photo/640x400/" + id + ".jpg", id);
}

// ---- downloads ----

void Form4::HTTP_Progress(const std::string& tag, std::int32_t percent) {
  if (!inFlight_.count(tag)) return;
  // Halves go to the even cell, the default rounding of the floating-point unit.
  const long n = std::clamp(std::lround(std::nearbyint(percent * 11.0 / 100.0)), 0L, static_cast<long>(kCells - 1));
  for (long k = 0; k <= n; ++k)
    if (PhtProgressPNG[k]->Tag != "1") drawState(PhtProgressPNG[k], "1");
}

void Form4::HTTP_Complete(const std::string& tag, const std::string& bytes) {
  const auto it = inFlight_.find(tag);
  if (it == inFlight_.end()) return;
  // A reply that is no whole JPEG (an error page, a cut transfer) would stay on disk as a broken
  // photo: it counts as a failed download and nothing is written.
  if (!isJpegFile(bytes)) {
    // The tag must still be in inFlight_ here, because HTTP_Error removes it itself and ignores a
    // tag it does not find.
    HTTP_Error(tag);
    return;
  }
  // Erasing by iterator ends one download; another with the same tag stays in flight.
  inFlight_.erase(it);
  // Written beside its place and renamed into it, so that no half-written photo is ever shown.
  const std::string folder = LargePhotoFolder();
  // The tag can serve as a file name because SetPhoto starts downloads for ids that pass
  // IsPhotoId, and other tags were turned away above.
  const std::string target = folder + tag + ".jpg";
  const std::string part = folder + tag + ".jpg.part";
  bool stored = false;
  try {
    mdlFileSystem::MakePath(folder);
    mdlFileSystem::WriteBytesToFile(
        part, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // The rename reports through ec, while a failure in the calls before it arrives as an
    // exception; both end with stored false.
    std::error_code ec;
    std::filesystem::rename(platform::sys::nativePath(part), platform::sys::nativePath(target), ec);
    stored = !ec;
  } catch (const std::exception&) {
    stored = false;
  }
  if (!stored) {
    mdlFileSystem::DeleteFile(part);
    // Must be recorded before SetPhoto runs below. With automatic download on, the file still
    // missing would otherwise be fetched again, fail again and go round without end.
    storeFailed_.insert(tag);
  }
  // Goes back to the disk for the result: a stored file is shown, and a missing one leads to the
  // prompt.
  SetPhoto(tag, false);
}

void Form4::HTTP_Error(const std::string& tag) {
  // The prompt is set directly and not through SetPhoto, which could start the same failed
  // download again when automatic download is on.
  const auto it = inFlight_.find(tag);
  if (it == inFlight_.end()) return;
  inFlight_.erase(it);
  // The visitor sees why nothing comes and can try again with the button.
  if (tag == CurrentPhotoId) promptState(sizeOf(tag));
}

// ---- pointer and controls ----

void Form4::Thumb_MouseMove(int index, float y) {
  if (index < 1 || index >= static_cast<int>(imgThumb.size())) return;
  // Turns a height within the thumbnail into one within the window: 10 on a thumbnail at 25
  // becomes 35 and scrolls by 5, while 10 on one at 93 becomes 103 and stops the scroll.
  ScrollThumbs(static_cast<float>(imgThumb[static_cast<std::size_t>(index)]->y()) + y);
}

// Keeps a scroll going across the gaps between thumbnails; beside that band the neutral 100 ends
// it.
void Form4::Surface_MouseMove(float x, float y) { ScrollThumbs(x > 25 && x < 85 ? y : 100); }

void Form4::mouseMoveEvent(QMouseEvent* event) {
  Surface_MouseMove(static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

// Places are counted from the photo's corner and can be negative or past its size while the mouse
// is held, which is how leaving is noticed.
void Form4::Photo_MouseMove(float x, float y) {
  ScrollThumbs(100);
  const bool inside = x >= 0 && x <= imgPhoto->width() && y >= 0 && y <= imgPhoto->height();
  const std::string& saveTitle = cp(kSaveTitle);
  if (inside) {
    const bool onButton = x > pSave->x() && x < pSave->x() + pSave->width() && y > pSave->y() &&
                          y < pSave->y() + pSave->height();
    if (onButton) {
      // The grab must end here, or the press would go to the photo box and not to the button.
      capturePhoto(false);
      // A second move on the button must stop here, or SavedTitle would be overwritten with the
      // hint and the real title lost.
      if (titleText_ == saveTitle) return;
      SavedTitle = titleText_;
      setTitle(saveTitle);
      return;
    }
    // Held, so that the move that leaves the photo still comes here and hides the button.
    capturePhoto(true);
    pSave->show();
  } else {
    capturePhoto(false);
    pSave->hide();
  }
  if (titleText_ == saveTitle) setTitle(SavedTitle);
}

void Form4::pSave_MouseDown() {
  if (!IsPhotoId(CurrentPhotoId)) return;
  Dialogs d(services_.dialogs);
  QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // The dialog gets a folder that exists even where no pictures folder was set up.
  if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  d.InitDir = platform::sys::systemPath(start.toStdString());
  d.FileName = std::string(torvel_main::kSiteName) + " " + CurrentPhotoId + ".jpg";
  d.Filter = cp(kSaveFilter);
  d.DialogTitle = cp(kSaveDialogTitle);
  // Replacing a file the visitor did not mean to lose is asked about first.
  d.flags = kAskBeforeReplacing;
  // The flag must span the whole call: the dialog takes the focus, and changeEvent would hide the
  // viewer under it.
  dialogOpen_ = true;
  d.ShowSave();
  dialogOpen_ = false;
  // The stored file is copied, not the drawn canvas, so a picture larger than the box is saved
  // uncut.
  if (!d.CancelError) mdlFileSystem::CopyFile(LargePhotoFolder() + CurrentPhotoId + ".jpg", d.FileName);
}

void Form4::imgClose_MouseUp() {
  // The object stays alive and hidden; its owner reads Closed to learn that a new window is
  // needed. With http_ gone, this one can no longer download.
  closed_ = true;
  stopScroll();
  // Downloads in flight go with the window: nothing of them arrives after the close.
  http_.reset();
  inFlight_.clear();
  capturePhoto(false);
  hide();
  // The keyboard goes back to the main window: a bare X server has no window manager to pass it on.
  if (parentWidget()) parentWidget()->window()->activateWindow();
}

void Form4::lblAuthor_Click() {
  if (AuthorCartIndex.empty() || !services_.SetFoundCarts) return;
  // The text is either empty or written by std::to_string in SetPhoto, so the conversion has a
  // number to read.
  services_.SetFoundCarts(std::stoi(AuthorCartIndex));
}

void Form4::PhtAutoPNG_Click() {
  // A reference into the shared program state, so the next SetPhoto sees the change. The photo now
  // in view is not fetched by switching this on.
  bool& on = torvel_main::State().PhotoAutoDownloadOn;
  on = !on;
  mdlMisc::SaveAppSetting("PhotoAutoDownload", on ? "1" : "0");
  drawState(PhtAutoPNG, on ? "1" : "0");
}

// The request flag overrides both the automatic download setting and an earlier failure to store
// the picture.
void Form4::PhtDwnldPNG_Click() { SetPhoto(CurrentPhotoId, true); }

// ---- the window ----

void Form4::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

void Form4::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Centred at the first showing alone, so later ones keep the window's place. On a 1920 by 1080
  // screen the corner goes to (530, 270).
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }
}

void Form4::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    imgClose_MouseUp();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Unlike imgClose_MouseUp, hiding here leaves http_, inFlight_ and closed_ as they are, so the
// same window can be shown again.
void Form4::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Losing the focus hides the window with everything it holds; its own save dialog does not count.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !dialogOpen_ && isVisible()) hide();
}

}  // namespace torvel_map
