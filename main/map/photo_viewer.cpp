#include "main/map/photo_viewer.h"

#include "main/cards/card_store.h"
#include "main/shell/Form1.h"
#include "platform/text/cp1251.h"

namespace torvel_map {

Form4Link::Form4Link(std::function<std::unique_ptr<DownloadControl>()> makeDownloadControl, DialogsBackend* dialogs)
    : makeDownloadControl_(std::move(makeDownloadControl)), dialogs_(dialogs) {}

Form4Link::~Form4Link() = default;

void Form4Link::Show(Form1& form, const std::string& photos, const std::string& photoId) {
  // A closed window is gone: the opening loads a new one.
  if (viewer_ && viewer_->Closed()) viewer_.reset();
  if (!viewer_) {
    Form4Services s;
    s.scheduler = &form.Scheduler();
    s.photos = form.MapData().photos;
    s.carts = &form.CardData().carts;
    Form1* f = &form;
    s.SetMainCaption = [f](const std::string& text) {
      f->setWindowTitle(QString::fromStdU16String(platform::text::toUtf16(text)));
    };
    s.SetFoundCarts = [f](std::int32_t cart) { f->SetFoundCarts(cart); };
    s.MakeDownloadControl = makeDownloadControl_;
    s.dialogs = dialogs_;
    // A window of the main window's: it opens above it, with or without a window manager.
    viewer_ = std::make_unique<Form4>(std::move(s), &form);
  }
  viewer_->show();
  viewer_->CurrentPhotoList = photos;
  viewer_->ShowPhoto(photoId);
  viewer_->raise();
  viewer_->activateWindow();
}

void Form4Link::Close() {
  if (viewer_ && !viewer_->Closed()) viewer_->imgClose_MouseUp();
}

}  // namespace torvel_map
