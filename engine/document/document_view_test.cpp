// The document-and-view shell: template, view and template server, with real widgets.

#include "engine/document/document_view.h"

#include "engine/document/document_testing.h"
#include "platform/settings/store.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The first-frame flag outlives a single test, so SetUp clears it; otherwise what a test sees
// would depend on which tests ran before it in the process.
struct DocumentView : ::testing::Test {
  void SetUp() override {
    document_testing::useProcessSettings();
    document_testing::useFixedDisplay();
    platform::ui::ensureWidgetsApp();
    CVTXDocumentTemplate::ForgetFirstFrame();
  }
  static std::string classText(const std::string& path) {
    using namespace platform::settings;
    std::string value;
    // The marker tells a key that cannot be read from one that holds an empty text.
    if (RegKey(Store::user(), Hive::ClassesRoot, path).readText("", value) != Status::Ok) return "<none>";
    return value;
  }
};

TEST_F(DocumentView, TheTemplateShowsANewDocumentInAViewFilledByItsMapWindow) {
  CVTXDocumentTemplate tmpl(128, {});
  // The braces make an empty path, which takes the new-document branch instead of reading a file.
  CVTXDocument* document = tmpl.OpenDocumentFile({}, true);
  ASSERT_NE(document, nullptr);
  ASSERT_NE(tmpl.GetView(), nullptr);
  EXPECT_TRUE(tmpl.GetFrame()->isVisible());
  EXPECT_FALSE(document->GetDocument().IsLoading()) << "opened: its events fire";
  CVTXView& view = *tmpl.GetView();
  EXPECT_EQ(&view.GetDocument(), document);
  CVTXWnd* map = view.GetMapWindow();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->parentWidget(), &view);
  EXPECT_EQ(map->objectName(), QStringLiteral("100"));
  EXPECT_EQ(map->GetCOMDocument(), &document->GetDocument());
  EXPECT_EQ(view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1) << "its only child";
  // One size is smaller and one larger than the initial 640 by 480. The events have to be
  // processed so that the layout resizes the view, which then resizes the map window. The check
  // compares with view.rect(), so it holds even if the frame does not get exactly the size asked
  // for.
  for (const QSize size : {QSize(300, 200), QSize(800, 500)}) {
    tmpl.GetFrame()->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(map->geometry(), view.rect()) << size.width();
  }

  // A second document replaces the first, with its frame and map window.
  QPointer<CVTXWnd> first = map;
  // QPointer becomes null when its widget is destroyed, so the check below never touches the freed
  // window.
  CVTXDocument* second = tmpl.OpenDocumentFile({}, false);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first.isNull()) << "the map window goes with its view";
  EXPECT_FALSE(tmpl.GetFrame()->isVisible());
}

TEST_F(DocumentView, AFileThatCannotBeReadKeepsTheDocumentShown) {
  CVTXDocumentTemplate tmpl(128, {});
  CVTXDocument* shown = tmpl.OpenDocumentFile({}, false);
  ASSERT_NE(shown, nullptr);
  // The request to show the frame has no effect here, because the failed read returns before a
  // frame is made.
  EXPECT_EQ(tmpl.OpenDocumentFile("/no/such/map.gdt", true), nullptr);
  EXPECT_EQ(tmpl.GetDocument(), shown);
  EXPECT_NE(tmpl.GetView(), nullptr);
}

TEST_F(DocumentView, TheServerRegistersTheKindAndMakesModifiedHiddenDocuments) {
  CVTXTemplateServer server;
  EXPECT_FALSE(server.UpdateRegistryEx(true)) << "no template";
  CVTXDocumentTemplate unnamed(128, {});
  server.ConnectTemplate("{11111111-2222-3333-4444-555555555555}", &unnamed);
  EXPECT_FALSE(server.UpdateRegistryEx(true)) << "a template without a file type id is not registered";

  // The third text, the short name, is left empty to exercise its fallback under AuxUserType.
  CVTXDocumentTemplate tmpl(128, {"Sketchwell.Document", "Graphics Document", "", "Graphics Document (*.gdt)", ".gdt"});
  server.ConnectTemplate("{11111111-2222-3333-4444-555555555555}", &tmpl, 1);
  ASSERT_TRUE(server.UpdateRegistryEx(true));
  const std::string key = "CLSID\\{11111111-2222-3333-4444-555555555555}";
  EXPECT_EQ(classText(key), "Graphics Document");
  EXPECT_EQ(classText(key + "\\ProgID"), "Sketchwell.Document");
  EXPECT_EQ(classText(key + "\\AuxUserType\\2"), "Graphics Document") << "the short name defaults to the type name";
  EXPECT_EQ(classText("Sketchwell.Document\\CLSID"), "{11111111-2222-3333-4444-555555555555}");
  ASSERT_TRUE(server.UpdateRegistryEx(false));
  EXPECT_EQ(classText(key), "<none>");
  EXPECT_EQ(classText("Sketchwell.Document"), "<none>");

  // Removing the registration does not disconnect the template, so the server can still make a
  // document.
  CVTXDocument* made = server.OnCreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsModified());
  EXPECT_FALSE(tmpl.GetFrame()->isVisible());
}

}  // namespace
