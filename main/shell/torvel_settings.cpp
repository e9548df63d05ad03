/*
 * Fills five settings rows from one table, loads the stored value into each box and writes a
 * change back. The row index ties the parts together: the table, both widget arrays, the named
 * pointers and the cases in changed must keep the same order. Change handlers are attached after
 * the boxes have their first values, so loading cannot log or save anything. Each resize places
 * the rows again from top to bottom, because caption heights depend on the width.
 */
#include "main/shell/torvel_settings.h"

#include "main/shell/log.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/settings_keys.h"
#include "main/shell/torvel_main.h"
#include "platform/text/cp1251.h"
#include "platform/ui/picture_box.h"

#include <QResizeEvent>

#include <string>

namespace {

// The first box's left edge; every box and caption keeps it.
constexpr int kLeft = 18;
constexpr int kFirstTop = 24;

struct Row {
  const char* box;      // UTF-8
  const char* caption;  // UTF-8
  std::string_view key;
  const char* logName;
};

const Row kRows[5] = {
    {"Автоматически получать обновленные данные предприятий раз в неделю",
     "При регулярном обновлении объем загружаемых данных меньше объема одной страницы интернет-сайта. "
     "Рекомендуемая опция.",
     torvel_main::keys::WeeklyAutoUpdate, "WeeklyAutoUpdate"},
    {"Включить сглаживание",
     "Включение сглаживания улучшит отображение линий и объектов на карте. Отключите сглаживание чтобы "
     "ускорить обновление участков карты на экране.",
     torvel_main::keys::AntiAliasing, "AA"},
    {"Получать данные из интернета",
     "Включите чтобы получать из интернета новости округа, погоду и обновления информации справочника.",
     torvel_main::keys::Internet, "Internet"},
    {"Переходить в полноэкранный режим во время работы с картой",
     "Включите если хотите расширить поле видимости карты", torvel_main::keys::SwitchMapToFullScreen,
     "SwitchMapToFullScreen"},
    {"Показывать кнопки навигации и приближения/отдаления",
     "Включите если используете сенсорный дисплей либо тачпад", torvel_main::keys::MapControls, "MapControls"},
};

}  // namespace

torvel_settings::torvel_settings(Effects effects, QWidget* parent) : QWidget(parent), effects_(std::move(effects)) {
  setObjectName(QStringLiteral("SettingsWindow"));
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor::fromRgb(kBackColor));
  setPalette(p);
  setAutoFillBackground(true);
  for (int i = 0; i < 5; ++i) {
    boxes_[i] = new torvel_checkbox(this);
    captions_[i] = new torvel_caption(this);
    boxes_[i]->move(kLeft, 0);
    captions_[i]->move(kLeft, 0);
    boxes_[i]->ucCaptionSet(platform::text::fromUtf8(kRows[i].box));
    captions_[i]->ucCaptionSet(platform::text::fromUtf8(kRows[i].caption));
    captions_[i]->SetFontSize(10);
  }
  // These name the same widgets as the arrays. They must be set before the first layout call,
  // which reads cpnUpdateCarts.
  chkUpdateCarts = boxes_[0], chkAA = boxes_[1], chkInet = boxes_[2], chkFF = boxes_[3], chkMapControls = boxes_[4];
  cpnUpdateCarts = captions_[0], cpnAA = captions_[1], cpnInet = captions_[2], cpnFF = captions_[3],
  cpnMapControls = captions_[4];
  for (int i = 0; i < 5; ++i) {
    // Only a stored "1" ticks the box; a setting that is absent or holds other text leaves it
    // unticked.
    boxes_[i]->ucValueSet(mdlMisc::GetAppSetting(kRows[i].key, "") == "1" ? 1 : 0);
    boxes_[i]->Change = [this, i](long v) { changed(i, v); };
  }
  layout();
}

void torvel_settings::changed(int row, long value) {
  const bool on = value == 1;
  const std::string stored = std::to_string(value);
  torvel_main::LogEvent(std::string("Settings    ") + kRows[row].logName + "    " + stored, true);
  // Stored before the switch below, so an effect that reads the setting already finds the new
  // value.
  mdlMisc::SaveAppSetting(kRows[row].key, stored);
  auto& s = torvel_main::State();
  switch (row) {
    case 1:
      if (effects_.SetAA) effects_.SetAA(on);
      break;
    case 2: s.InternetOn = on; break;
    case 3: s.MapFullScreen = on; break;
    case 4:
      // The flag comes first so that the handler, which gets no argument, can read the new state
      // from the program.
      s.MapControlsOn = on;
      if (effects_.Interface_MapControls) effects_.Interface_MapControls();
      break;
    default: break;  // the weekly update reads its flag as it was at start
  }
}

void torvel_settings::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layout();
}

void torvel_settings::layout() {
  // At 36 pixels or less nothing remains between the margins, and the rows below get width 0
  // instead of a negative one.
  const int width = this->width() - 2 * kLeft;
  // The gap between a caption and the next box: a quarter of the first caption's top, in whole
  // pixels (62 / 4 = 15.5 rounds to 16).
  int top = kFirstTop;
  for (int i = 0; i < 5; ++i) {
    boxes_[i]->move(kLeft, top);
    platform::ui::resizeNow(boxes_[i], width > 0 ? width : 0, boxes_[i]->height());
    captions_[i]->move(kLeft, top + boxes_[i]->height());
    platform::ui::resizeNow(captions_[i], width > 0 ? width : 0, captions_[i]->height());
    // The height is read after the resize above, since the text may wrap anew at that width. With
    // a first caption at 62 and 30 high, the next box starts at 62 + 30 + 16 = 108.
    top = captions_[i]->y() + captions_[i]->height() + (cpnUpdateCarts->y() + 2) / 4;
  }
}
