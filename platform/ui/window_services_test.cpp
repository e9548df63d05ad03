/*
 * Checks the numeric handles that stand for widgets and painters, and the cursors, version record
 * and hints that Hemlo serves. A handle is looked up again after its object or registration has
 * gone, to show that a stale number finds nothing. The last test shows a real window and tooltip,
 * so like the rest it needs the application made in SetUp.
 */
#include "platform/ui/handles.h"
#include "platform/ui/hemlo.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QPainter>
#include <QImage>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace platform::ui {
namespace {

class WindowServices : public ::testing::Test {
 protected:
  void SetUp() override { ensureWidgetsApp(); }
};

TEST_F(WindowServices, WidgetIdsResolveWhileTheWidgetLivesAndAreNeverReused) {
  auto first = std::make_unique<QWidget>();
  const std::uint32_t id = widgetHandle(first.get());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(widgetHandle(first.get()), id);
  EXPECT_EQ(widgetFromHandle(id), first.get());

  first.reset();
  // Destroying the widget is enough to retire its id; the test makes no call to release it.
  EXPECT_EQ(widgetFromHandle(id), nullptr);

  // A new widget, even at the same address, gets a new id; the old one stays dead.
  auto second = std::make_unique<QWidget>();
  const std::uint32_t next = widgetHandle(second.get());
  EXPECT_NE(next, id);
  EXPECT_EQ(widgetFromHandle(id), nullptr);
  EXPECT_EQ(widgetFromHandle(next), second.get());

  EXPECT_EQ(widgetHandle(nullptr), 0u);
  for (std::uint32_t unknown : {0u, 0xFFFFFFF0u}) EXPECT_EQ(widgetFromHandle(unknown), nullptr);
}

TEST_F(WindowServices, PainterIdsLiveWithTheirRegistrationAndAreNotWidgets) {
  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  std::uint32_t id = 0;
  {
    PainterHandle handle(painter);
    id = handle.id();
    EXPECT_EQ(painterFromHandle(id), &painter);
    EXPECT_EQ(widgetFromHandle(id), nullptr);
  }
  // The painter is still alive here. It is the end of the PainterHandle's scope that retires the
  // id.
  EXPECT_EQ(painterFromHandle(id), nullptr);
  QWidget widget;
  EXPECT_EQ(painterFromHandle(widgetHandle(&widget)), nullptr);
}

TEST_F(WindowServices, HemloServesItsFourCursorsOnly) {
  for (unsigned id : {40u, 41u, 42u, 50u}) {
    const auto cursor = Hemlo::GetCursor(id);
    ASSERT_TRUE(cursor) << id;
    EXPECT_EQ(cursor->shape(), Qt::BitmapCursor) << id;
    EXPECT_EQ(cursor->pixmap().size(), QSize(32, 32)) << id;
  }
  // The zoom-in and zoom-out cursors differ (the plus sign).
  EXPECT_NE(Hemlo::GetCursor(40)->pixmap().toImage(), Hemlo::GetCursor(41)->pixmap().toImage());
  for (unsigned id : {0u, 7u, 43u, 32512u}) EXPECT_FALSE(Hemlo::GetCursor(id)) << id;
}

TEST_F(WindowServices, HemloVersionIsTheNtFamilyAndHintsShowAtThePoint) {
  const Hemlo::OSVERSIONINFOA& info = Hemlo::GetVersionInfo();
  EXPECT_EQ(info.dwPlatformId, 2u);
  // The size field arrives already filled in; callers do not set it first, as they must with the
  // Win32 call.
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(Hemlo::OSVERSIONINFOA));
  // Addresses are compared: both calls give one shared record, not a copy each.
  EXPECT_EQ(&Hemlo::GetVersionInfo(), &info);

  QWidget window;
  window.setGeometry(100, 100, 200, 100);
  window.show();
  Hemlo::ShowHint(&window, "Help not available", QPoint(150, 140));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Help not available"));
  // Qt's tooltip belongs to the whole process, not to this window, so it is hidden before the test
  // ends.
  QToolTip::hideText();
}

}  // namespace
}  // namespace platform::ui
