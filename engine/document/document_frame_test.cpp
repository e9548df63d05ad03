// The engine's own document host: its flag and path, opening and saving, the recent-file list and
// an IDocument that outlives it.

#include "engine/document/document_frame.h"
#include "engine/document/document_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace document_testing;

namespace {

// Each test works in a scratch directory named after the process id, so two runs at once do not
// touch each other's files. TearDown removes it with all that was saved there.
struct Frame : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    useFixedDisplay();
    useProcessSettings();
    dir = fs::temp_directory_path() / ("document_frame_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace

TEST_F(Frame, OpenSaveAndTheRecentFiles) {
  CVTXDocument frame;
  ASSERT_TRUE(frame.OnNewDocument());
  frame.Open();
  EXPECT_FALSE(frame.GetDocument().IsTransitionState());
  frame.GetDocument().CreateLayer(-1)->SetName("Roads");
  EXPECT_TRUE(frame.IsModified());

  // CreateLayer and SetName have set the flag by now; a successful save clears it and takes over
  // the path.
  ASSERT_TRUE(frame.OnSaveDocument(path("a.gdt")));
  EXPECT_FALSE(frame.IsModified());
  EXPECT_EQ(frame.GetPathName(), path("a.gdt"));
  // After a.gdt the list grows to d, c, b, a. Saving e pushes a out, as four entries are kept, and
  // saving c again moves it up instead of listing it twice: c, e, d, b.
  for (const char* name : {"b.gdt", "c.gdt", "d.gdt", "e.gdt", "c.gdt"}) ASSERT_TRUE(frame.OnSaveDocument(path(name)));
  EXPECT_EQ(CVTXDocument::RecentFiles(),
            (std::vector<std::string>{path("c.gdt"), path("e.gdt"), path("d.gdt"), path("b.gdt")}));

  CVTXDocument other;
  ASSERT_TRUE(other.OnOpenDocument(path("a.gdt")));
  EXPECT_EQ(other.GetPathName(), path("a.gdt"));
  ASSERT_EQ(other.GetDocument().GetLayerList().size(), 1u);
  EXPECT_EQ(CVTXDocument::RecentFiles().front(), path("a.gdt"));

  // A failed inline layer blocks the save; nothing is written.
  other.GetDocument().GetLayerList()[0]->SetLoadFailed(true);
  EXPECT_FALSE(other.OnSaveDocument(path("blocked.gdt")));
  EXPECT_FALSE(fs::exists(path("blocked.gdt")));

  // A file that cannot be read keeps what the host had.
  EXPECT_FALSE(other.OnOpenDocument(path("missing.gdt")));
  EXPECT_EQ(other.GetPathName(), path("a.gdt"));
}

TEST_F(Frame, AnIDocumentOutlivesItsHost) {
  platform::com::ComPtr<IDocument> kept;
  {
    CVTXDocument frame;
    frame.OnNewDocument();
    frame.Open();
    kept = frame.GetIDocument();
    // The interface keeps no flag itself: the value goes through the holder into the frame, which
    // the next line reads back.
    kept->put_Modified(VARIANT_TRUE);
    EXPECT_TRUE(frame.IsModified());
  }
  // Starts as the opposite of the expected value, so a get_Modified that wrote nothing would be
  // noticed.
  VARIANT_BOOL modified = VARIANT_FALSE;
  EXPECT_EQ(kept->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  // The flag set under the old host was still there; writing it again shows that the replacement
  // holder also accepts changes.
  kept->put_Modified(VARIANT_FALSE);
  kept->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_FALSE);
}
