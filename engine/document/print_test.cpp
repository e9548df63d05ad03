/*
 * Exercises the print dialog, its preview pane and the file print targets. PrintRect opens the
 * dialog, a runner callback edits fields and accepts or rejects in place of a user, and an
 * accepted run sends its sheets to the target that a factory supplies. The layout tests use a
 * target that writes into a shared PrintLog, which is read after the run; the PDF and PNG test
 * writes real files. Expected pixels follow from one geometry: A4 sheets of 210 × 297 mm that
 * overlap by their glue strips, 10 dots per millimetre, and an origin at the corner of the
 * printable area.
 */
#include "engine/document/print_prev_dlg.h"

#include "engine/document/document_testing.h"
#include "platform/gfx/canvas_recording.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>
#include <QRadioButton>
#include <QRegularExpression>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

using namespace document_testing;
namespace fs = std::filesystem;

namespace {

// A printer at 10 dots per millimetre whose printable area starts (20, 30) into a 210 × 297 mm
// page. It keeps what the print run asks of it.
struct PrintLog {
  struct Page {
    QRect clip;
  };
  // One print job, which here is one copy. A job whose page fails ends up with aborted set and
  // ended still false.
  struct Job {
    std::string name;
    std::vector<Page> pages;
    bool ended = false;
    bool aborted = false;
  };
  std::vector<Job> jobs;
  int failPageEndAt = 0;  // the n-th page end of the run fails (1-based); 0 never
  // Counts on across jobs and runs; clearing jobs does not reset it, so a test that arms
  // failPageEndAt after earlier printing must set this back to 0 first.
  int pageEnds = 0;
  // Read at each Properties() call, so a change reaches the dialog at its next
  // UpdatePrinterProperties.
  int orientation = 1;
};

// Print target that draws into a QPicture and notes the calls it gets. Calls must come in the
// order StartJob, StartPage, then SetClip, because the later ones take back() of vectors that the
// earlier ones fill.
class RecordingPrinter final : public PrintTarget {
 public:
  explicit RecordingPrinter(std::shared_ptr<PrintLog> log) : log_(std::move(log)) {}
  PrinterProperties Properties() const override {
    PrinterProperties p;
    p.name = "recorder";
    p.formName = "A4";
    p.orientation = log_->orientation;
    // The unprintable border is the same on opposite sides: 2100 − 2060 − 20 = 20 dots right, 2970
    // − 2910 − 30 = 30 dots below. A point at p mm on the sheet lands on pixel 10p − 20 across and
    // 10p − 30 down.
    p.offsetX = 20;
    p.offsetY = 30;
    p.printableWidth = 2060;
    p.printableHeight = 2910;
    p.printableWidthMM = 206;
    p.printableHeightMM = 291;
    p.pageWidth = 2100;
    p.pageHeight = 2970;
    return p;
  }
  bool StartJob(const std::string& name, int, int) override {
    log_->jobs.push_back({name, {}, false, false});
    return true;
  }
  bool StartPage() override {
    log_->jobs.back().pages.push_back({});
    return painter_.begin(&picture_);
  }
  QPainter& Painter() override { return painter_; }
  void SetClip(const QRect& clip) override {
    log_->jobs.back().pages.back().clip = clip;
    painter_.setClipRect(clip);
  }
  void ResetClip() override { painter_.setClipping(false); }
  bool EndPage() override {
    painter_.end();
    // Counts first, then compares, so the n-th call fails when failPageEndAt is n. The count is at
    // least 1 here, which is why 0 makes no page fail.
    return ++log_->pageEnds != log_->failPageEndAt;
  }
  bool EndJob() override {
    log_->jobs.back().ended = true;
    return true;
  }
  void Abort() override {
    // After a failed EndPage the painter has already ended; ending it a second time would make Qt
    // print a warning.
    if (painter_.isActive()) painter_.end();
    log_->jobs.back().aborted = true;
  }

 private:
  std::shared_ptr<PrintLog> log_;
  QPicture picture_;
  // Must stay below picture_: members are destroyed in reverse order, so the painter lets go of
  // the picture before the picture is gone.
  QPainter painter_;
};

// Builds a rectangle whose right and bottom are the first pixels outside it. QRect(QPoint, QPoint)
// differs: it includes its second corner.
QRect edges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// Fixture with an empty document and a dialog wired to recording printers, a message list and a
// fixed title. By default the runner presses OK as soon as the dialog opens.
struct PrintTest : ::testing::Test {
  Fixture f;
  std::shared_ptr<PrintLog> log = std::make_shared<PrintLog>();
  std::unique_ptr<CPrintPrevDlg> dlg;
  std::vector<std::string> messages;

  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    f.doc->Reset();
    dlg = std::make_unique<CPrintPrevDlg>(f.doc.get());
    // The caller owns each printer made here, while the log is shared, so pages stay readable
    // after a printer is destroyed.
    dlg->SetTargetFactory([this](const PrinterChoice&) { return std::make_unique<RecordingPrinter>(log); });
    // An engaged choice means a printer is installed; std::nullopt, as later tests set it, means
    // there is none.
    dlg->SetPrinterChoice(PrinterChoice{});
    dlg->SetMessageSink([this](const std::string& m) { messages.push_back(m); });
    dlg->SetTitleSource([] { return std::string("Map"); });
    okOnOpen();
  }
  // The message sink writes to messages, which is declared after dlg and would be destroyed before
  // it. Dropping the dialog here keeps the vector alive for as long as the dialog.
  void TearDown() override { dlg.reset(); }

  // Installs a runner that applies the given edits and presses OK. It captures the edits by value
  // because it runs later, inside PrintRect, and it stays installed until replaced. It returns
  // result() instead of Accepted because accept() may refuse.
  void okOnOpen(std::function<void(CPrintPrevDlg&)> before = {}) {
    dlg->SetRunner([before](CPrintPrevDlg& d) {
      if (before) before(d);
      d.accept();
      return d.result();
    });
  }
  // Fields are found by object name, a number written as text; findChild gives nullptr when no
  // such line edit exists.
  QLineEdit* edit(const char* id) const { return dlg->findChild<QLineEdit*>(QString::fromLatin1(id)); }
  // Sends the focus loss straight to the widget, so a field can finish its edit without a shown
  // window or real keyboard focus.
  void leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w, &out);
  }
};

// The 2 × 2 poster of the area (0, 0)–(0.35, 0.534): at the default margins it prints at 1:1.
struct PosterTest : PrintTest {
  // Two sheets a side give 2 × 210 − 20 = 400 mm by 2 × 297 − 30 = 564 mm of paper. Less margins
  // of 50 and 30 mm, that leaves 350 × 534 mm, exactly 1000 mm per metre of this area both ways.
  const CDRect area{0, 0, 0.35, 0.534};
  void SetUp() override {
    PrintTest::SetUp();
    f.doc->SetArea(area);
    dlg->SetSheets(2, 2);
  }
};

}  // namespace

TEST_F(PrintTest, NewSettingsAndTheGlueOfEachOrientation) {
  EXPECT_EQ(dlg->GetTopMargin(), 15);
  EXPECT_EQ(dlg->GetRightMargin(), 25);
  EXPECT_EQ(dlg->GetBottomMargin(), 15);
  EXPECT_EQ(dlg->GetLeftMargin(), 25);
  EXPECT_EQ(dlg->GetSheetsAcross(), 1);
  EXPECT_EQ(dlg->GetSheetsDown(), 1);
  EXPECT_EQ(dlg->GetScaleMode(), 0);
  EXPECT_EQ(dlg->GetScaleDenominator(), 1.0);

  struct Case {
    int orientation, top, bottom, left, right;
  };
  // The wide strip of 20 mm sits at the bottom in orientation 1 and on the right in orientation 2;
  // the others are 10 mm.
  for (const Case c : {Case{1, 10, 20, 10, 10}, Case{2, 10, 10, 10, 20}}) {
    log->orientation = c.orientation;
    dlg->UpdatePrinterProperties();
    const CVTXPrintPreview& p = dlg->Preview();
    EXPECT_EQ(std::vector<int>({p.GetGlueTop(), p.GetGlueBottom(), p.GetGlueLeft(), p.GetGlueRight()}),
              std::vector<int>({c.top, c.bottom, c.left, c.right}))
        << "orientation " << c.orientation;
  }
  // The loop left orientation 2 set, yet the size stays upright: it follows the page size the
  // printer reports, 2100 × 2970 dots at 10 per mm.
  EXPECT_EQ(dlg->GetSheetWidth(), 210);
  EXPECT_EQ(dlg->GetSheetHeight(), 297);
}

TEST_F(PrintTest, CalculatedModeFitsTheRectangleToThePaperOfAllSheets) {
  dlg->SetSheets(2, 1);
  dlg->SetRunner([&](CPrintPrevDlg& d) {
    // Two sheets share a 20 mm overlap: 2 × 210 − 20 = 400. The scale is the smaller of (400 − 50)
    // / 0.4 = 875 and (297 − 30) / 0.3 = 890 mm per metre, so the width decides, and the
    // denominator is 1000 / 875.
    EXPECT_EQ(d.GetPaperWidth(), 400);
    EXPECT_EQ(d.GetPaperHeight(), 297);
    EXPECT_NEAR(d.GetScaleDenominator(), 1000.0 / 875, 1e-12);
    EXPECT_EQ(edit("25713")->text(), QString::number(1000.0 / 875, 'g', 15));
    EXPECT_EQ(d.GetToPage(), 2);
    // Rejecting makes PrintRect answer false, so the checks run inside the open dialog and nothing
    // is printed.
    return QDialog::Rejected;
  });
  EXPECT_FALSE(dlg->PrintRect({0, 0, 0.4, 0.3}));
}

TEST_F(PrintTest, PresetScaleNeedsAsManySheetsAsThePictureWithItsMargins) {
  dlg->SetMargins(0, 0, 0, 0);
  dlg->SetScaleMode(1);
  // At 1:1000 a metre takes one millimetre of paper, and the margins are 0, so the widths below
  // read directly as millimetres.
  dlg->SetScaleDenominator(1000);
  dlg->UpdatePrinterProperties();
  struct Case {
    double width;
    int across;
  };
  // A single sheet may be filled to its edge, so 210 mm needs one. Beyond that a sheet adds 190
  // mm: two reach 400, but a picture of exactly 400 already asks for a third, while 399 stays at
  // two.
  for (const Case c : {Case{400, 3}, Case{399, 2}, Case{210, 1}}) {
    dlg->SetPrintRect({0, 0, c.width, 1});
    dlg->CalcSheets();
    EXPECT_EQ(dlg->GetSheetsAcross(), c.across) << c.width;
    EXPECT_EQ(dlg->GetScaleDenominator(), 1000) << "the preset scale stays";
  }
}

TEST_F(PrintTest, SheetsNoWiderThanTheirGlueGiveOneSheetInsteadOfDividingByZero) {
  CVTXPrintPreview& p = dlg->Preview();
  // The order is top, right, bottom, left. Across, 105 + 105 uses up the whole 210 mm, a step of
  // 0; down, 150 + 150 exceeds 297, a step of −3. Both must give one sheet.
  p.SetGlue(150, 105, 150, 105);
  p.Initialize({400, 400}, {210, 297}, 0, 0, 0, 0);
  EXPECT_EQ(p.GetColumns(), 1);
  EXPECT_EQ(p.GetRows(), 1);
  dlg->SetScaleMode(1);
  dlg->SetScaleDenominator(1);
  dlg->SetPrintRect({0, 0, 1, 1});
  // The dialog's own sheet count goes through the same glue and needs the same guard;
  // UpdatePrinterProperties is not called in between, as it would replace the glue set above.
  dlg->CalcSheets();
  EXPECT_EQ(dlg->GetSheetsAcross(), 1);
}

TEST_F(PrintTest, TheDialogRecomputesAsFieldsAreEdited) {
  dlg->SetSheets(2, 1);
  dlg->SetRunner([&](CPrintPrevDlg& d) {
    // A margin in calculated mode refits the scale and moves the preview's picture.
    const double factor = d.Preview().GetPictureFactor();
    edit("25721")->setText("45");
    EXPECT_EQ(d.GetLeftMargin(), 45);
    // The margins are now 45 + 25 = 70 mm, leaving 330 mm for 0.4 m, or 825 mm per metre. That is
    // still below the 890 of the height, so the width goes on deciding.
    EXPECT_NEAR(d.GetScaleDenominator(), 1000.0 / ((400.0 - 70) / 0.4), 1e-12);
    EXPECT_LT(d.Preview().GetPictureFactor(), factor);

    // 101 sheets is out of range: the message, and OK stays refused.
    edit("25731")->setText("101");
    EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer between 1 and 100."});
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Restores a valid count, as the steps below start from a dialog whose fields are in range.
    edit("25731")->setText("2");

    // Preset 1:2000 works out the sheets and keeps the scale asked for.
    d.findChild<QRadioButton*>("25730")->click();
    edit("25713")->setText("2000");
    // The scale is checked after leaving its field, whereas margin and sheet count are checked
    // right after setText.
    leave(edit("25713"));
    EXPECT_EQ(d.GetScaleMode(), 1);
    // At 1:2000 the 0.4 m shrink to 0.2 mm; with 70 mm of margins that fits one sheet.
    EXPECT_EQ(d.GetSheetsAcross(), 1);
    EXPECT_EQ(d.GetScaleDenominator(), 2000);
    edit("25713")->setText("1");
    leave(edit("25713"));
    // 470 mm is more than the 400 of two sheets and less than the 590 of three.
    EXPECT_EQ(d.GetSheetsAcross(), 3) << "400 + 70 mm across 190-mm steps";
    EXPECT_EQ(edit("25731")->text(), "3");
    EXPECT_EQ(d.GetScaleDenominator(), 1);

    edit("25713")->setText("0");
    leave(edit("25713"));
    EXPECT_EQ(messages.back(), "Incorrect scale");
    return QDialog::Rejected;
  });
  EXPECT_FALSE(dlg->PrintRect({0, 0, 0.4, 0.3}));

  // Edits stay after Cancel, and the document's next save keeps the margin.
  EXPECT_EQ(f.doc->GetPrintRecord().leftMargin, 45);
  // The process id keeps test processes that run at the same time from sharing a file.
  const fs::path file = fs::temp_directory_path() / ("print_margins_" + std::to_string(::getpid()) + ".gdt");
  ASSERT_TRUE(f.doc->StoreToFile(file.string()));
  Fixture other;
  ASSERT_TRUE(other.doc->LoadFromFile(file.string()));
  EXPECT_EQ(other.doc->GetPrintRecord().leftMargin, 45);
  fs::remove(file);
}

TEST_F(PrintTest, IDocumentPrintAnswersWhetherAJobWasWritten) {
  f.doc->SetArea({0, 0, 0.4, 0.3});
  // The document has a print dialog of its own, separate from the fixture's dlg, so the factory,
  // printer, sink and runner must be set on this one too.
  CPrintPrevDlg* own = f.doc->GetPrintDialog();
  ASSERT_NE(own, nullptr);
  own->SetTargetFactory([this](const PrinterChoice&) { return std::make_unique<RecordingPrinter>(log); });
  own->SetPrinterChoice(PrinterChoice{});
  own->SetMessageSink([this](const std::string& m) { messages.push_back(m); });
  int answer = QDialog::Accepted;
  // Holds answer by reference, so changing the variable later switches the same runner from OK to
  // Cancel.
  own->SetRunner([&answer](CPrintPrevDlg& d) {
    if (answer == QDialog::Accepted) d.accept();
    return answer;
  });
  VARIANT_BOOL printed = VARIANT_FALSE;
  ASSERT_EQ(f.doc->Print(&printed), S_OK);
  EXPECT_EQ(printed, VARIANT_TRUE);
  EXPECT_EQ(log->jobs.size(), 1u);

  answer = QDialog::Rejected;
  // Cancel is S_OK as well; only the out value tells whether something was printed. It held
  // VARIANT_TRUE from the run before, so this also shows that it is overwritten.
  ASSERT_EQ(f.doc->Print(&printed), S_OK);
  EXPECT_EQ(printed, VARIANT_FALSE);

  own->SetPrinterChoice(std::nullopt);
  ASSERT_EQ(f.doc->Print(&printed), S_OK);
  EXPECT_EQ(printed, VARIANT_FALSE);
  // One message after three runs: neither the printed nor the cancelled run reported anything.
  EXPECT_EQ(messages, std::vector<std::string>{"Printer is not installed."});
  EXPECT_EQ(log->jobs.size(), 1u);
}

TEST_F(PrintTest, ATinyPresetScaleAsksForTooManySheetsAndOkRefusesThem) {
  dlg->SetRunner([&](CPrintPrevDlg& d) {
    d.findChild<QRadioButton*>("25730")->click();
    // A denominator of 0.00001 makes 0.4 m about 40,000 km... no
    edit("25713")->setText("0.00001");
    leave(edit("25713"));
    // Much more than 100: 1000 / 0.00001 is 10^8 mm per metre, so 0.4 m needs 4 × 10^7 mm, over
    // 200,000 sheets of 190 mm.
    EXPECT_GT(d.GetSheetsAcross(), 100);
    {
      QImage pane(240, 240, QImage::Format_RGB32);
      QPainter painter(&pane);
      d.Preview().Paint(painter);  // every glue band of that poster would take its time
    }
    // Sets a known result first, so that Accepted afterwards could come only from accept() itself.
    d.setResult(QDialog::Rejected);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    return d.result();
  });
  EXPECT_FALSE(dlg->PrintRect({0, 0, 0.4, 0.3}));
  EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer between 1 and 100."});
}

TEST_F(PrintTest, OkIsRefusedWhileThePrintScaleIsNoScale) {
  struct Case {
    const char* what;
    CDRect rect;
    int margin;
  };
  // The first rectangle has no width to divide by. In the second case the margins take 400 mm from
  // a single sheet of 210 × 297, so the space left is negative both ways.
  for (const Case& c : {Case{"empty rectangle", {0, 0, 0, 0.3}, 15}, Case{"margins fill the paper", {0, 0, 0.4, 0.3}, 200}}) {
    messages.clear();
    CVTXPrintRecord& record = f.doc->GetPrintRecord();
    // The margins go straight into the document's print record, which the dialog works from.
    record.topMargin = record.rightMargin = record.bottomMargin = record.leftMargin = c.margin;
    // Starts false, so the test also fails if the runner is not called.
    bool stayedOpen = false;
    dlg->SetRunner([&](CPrintPrevDlg& d) {
      d.setResult(QDialog::Rejected);
      d.accept();
      stayedOpen = d.result() != QDialog::Accepted;
      return QDialog::Rejected;
    });
    EXPECT_FALSE(dlg->PrintRect(c.rect)) << c.what;
    EXPECT_TRUE(stayedOpen) << c.what;
    EXPECT_EQ(messages, std::vector<std::string>{"Incorrect scale"}) << c.what;
  }
  EXPECT_TRUE(log->jobs.empty());
}

TEST_F(PosterTest, SheetsAreClippedToTheirGlueAndThePrintRectangle) {
  ASSERT_TRUE(dlg->PrintRect(area));
  EXPECT_EQ(dlg->GetPrintScale(), 1000);
  ASSERT_EQ(log->jobs.size(), 1u);
  EXPECT_EQ(log->jobs[0].name, "Map - Copy #1");
  EXPECT_TRUE(log->jobs[0].ended);
  ASSERT_EQ(log->jobs[0].pages.size(), 4u);
  // Pages run across first, then down. Sheet (0, 0) starts at the margins, 25 mm → 230 and 15 mm →
  // 120, and stops at its glue, 210 − 10 = 200 mm → 1980 and 297 − 20 = 277 mm → 2740. Sheet (1,
  // 0) starts after 10 mm of glue, at 80, and ends with the picture: 375 mm on the poster less the
  // step of 190 is 185 mm → 1830.
  const QRect want[] = {edges(230, 120, 1980, 2740), edges(80, 120, 1830, 2740), edges(230, 70, 1980, 2790),
                        edges(80, 70, 1830, 2790)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(log->jobs[0].pages[i].clip, want[i]) << "page " << i + 1;

  dlg->SetCurrentSheet(1, 1);
  // Across, 25 + 200 = 225 mm on the poster, less the step of 190, is 35 mm → 350 − 20 = 330.
  // Down, 15 + 300 = 315 less 267 is 48 mm → 480 − 30 = 450.
  EXPECT_EQ(dlg->DocToPDC(0.2, 0.3), (CPoint{330, 450}));
  EXPECT_EQ(f.doc->DocToPDC(CDPoint{0.2, 0.3}), (CPoint{330, 450})) << "the document prints through it";
  // A size is scaled only: no margin, sheet step or printable offset goes into it.
  EXPECT_EQ(dlg->SizeDocToPDC(0.1, 0.2), (CSize{1000, 2000}));
}

TEST_F(PosterTest, CutMarksRunAlongTheGlueOfEverySheetButTheFirst) {
  ASSERT_TRUE(dlg->PrintRect(area));
  dlg->SetCurrentSheet(0, 0);
  // The first sheet has no neighbour to the left or above, so it needs no cut line.
  EXPECT_TRUE(dlg->CutMarks(edges(230, 120, 1980, 2740)).empty());

  const QRect column1 = dlg->SheetClip(1, 0);
  const std::vector<CutMark> left = dlg->CutMarks(column1);
  ASSERT_EQ(left.size(), 4u);
  // The line runs two pixels outside the clip's left edge, 80 − 2 = 78, over the full printable
  // height of 2910.
  EXPECT_EQ(left[0].line, QLine(78, 0, 78, 2910));
  EXPECT_EQ(left[1].kind, CutMark::Kind::Scissors);
  EXPECT_EQ(left[1].angle, 270);
  EXPECT_EQ(left[2].kind, CutMark::Kind::Scissors);
  EXPECT_EQ(left[2].angle, 90);
  EXPECT_EQ(left[3].text, "2 left");
  EXPECT_EQ(left[3].angle, 90);
  // Half of the printable height, 2910 / 2.
  EXPECT_EQ(left[3].origin.y(), 1455);

  const QRect row1 = dlg->SheetClip(0, 1);
  const std::vector<CutMark> top = dlg->CutMarks(row1);
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].line, QLine(0, 68, 2060, 68));
  EXPECT_EQ(top[3].text, "2 up");
  EXPECT_EQ(top[3].angle, 0);
  // The label's box spans the clip's width, 230 to 1980, and ends two pixels above the cut line at
  // 68.
  EXPECT_EQ(top[3].rect, QRect(QPoint(230, 0), QPoint(1980, 66)));

  // A sheet with neighbours both to the left and above gets both sets of four marks.
  EXPECT_EQ(dlg->CutMarks(dlg->SheetClip(1, 1)).size(), 8u);
}

TEST_F(PosterTest, PageRangeCopiesAndFailures) {
  okOnOpen([](CPrintPrevDlg& d) {
    // Selects the page range and sets its first and last page to 2. Pages count from 1 across the
    // rows, so that is the sheet in column 1 of row 0.
    d.findChild<QWidget*>("25737")->setProperty("checked", true);
    d.findChild<QLineEdit*>("25735")->setText("2");
    d.findChild<QLineEdit*>("25736")->setText("2");
  });
  ASSERT_TRUE(dlg->PrintRect(area));
  ASSERT_EQ(log->jobs.size(), 1u);
  ASSERT_EQ(log->jobs[0].pages.size(), 1u);
  EXPECT_EQ(log->jobs[0].pages[0].clip, edges(80, 120, 1830, 2740)) << "sheet (1, 0) alone";

  log->jobs.clear();
  okOnOpen([](CPrintPrevDlg& d) { d.SetCopies(2); });
  ASSERT_TRUE(dlg->PrintRect(area));
  ASSERT_EQ(log->jobs.size(), 2u);
  EXPECT_EQ(log->jobs[0].name, "Map - Copy #1");
  EXPECT_EQ(log->jobs[1].name, "Map - Copy #2");

  // The second page cannot be finished: the job is aborted, nothing more is printed.
  log->jobs.clear();
  // The counter still holds the page ends of the runs above; without the reset the armed failure
  // would not hit the second page.
  log->pageEnds = 0;
  log->failPageEndAt = 2;
  EXPECT_FALSE(dlg->PrintRect(area));
  // The runner still asks for two copies, so a single job shows that the failure also cancels the
  // second copy.
  ASSERT_EQ(log->jobs.size(), 1u);
  EXPECT_EQ(log->jobs[0].pages.size(), 2u);
  EXPECT_TRUE(log->jobs[0].aborted);
  EXPECT_FALSE(log->jobs[0].ended);

  log->jobs.clear();
  dlg->SetPrinterChoice(std::nullopt);
  EXPECT_FALSE(dlg->PrintRect(area));
  // The list covers the whole test, so the aborted job above added no message.
  EXPECT_EQ(messages, std::vector<std::string>{"Printer is not installed."});
  dlg->PrinterSetup();
  // PrinterSetup words its message differently from PrintRect; the two texts are not
  // interchangeable.
  EXPECT_EQ(messages.back(), "Printer not installed.");
  EXPECT_TRUE(log->jobs.empty());
}

TEST_F(PosterTest, ThePrintedGridFollowsTheSheetAndSkipsUnusableDirections) {
  okOnOpen([](CPrintPrevDlg& d) { d.findChild<QCheckBox*>("25741")->setChecked(true); });
  ASSERT_TRUE(dlg->PrintRect(area));
  CVTXGrid& g = f.doc->GetGrid();
  g.SetCenter({0, 0});
  g.SetStepMin({8, 8});
  // Prints the document on a recording canvas and returns its strokes as polygons. The PrintRect
  // above has to come first, since it sets the mapping and the grid option that this print uses.
  const auto strokes = [&] {
    dlg->SetCurrentSheet(0, 0);
    platform::gfx::RecordingCanvas canvas;
    f.doc->Print(canvas, area);
    std::vector<QPolygonF> lines;
    for (const auto* call : canvas.of(platform::gfx::CanvasCall::Kind::Stroke)) {
      EXPECT_EQ(call->pen.brush.color, 0x7F7F7F7Fu);
      lines.push_back(*call->path.plainPolygon());
    }
    return lines;
  };
  g.SetStep({0.1, 0.1});
  std::vector<QPolygonF> lines = strokes();
  // Lines start at the centre (0, 0): x = 0, 0.1, 0.2 and 0.3 fit into 0.35, and y = 0 to 0.5
  // gives six within 0.534.
  ASSERT_EQ(lines.size(), 10u) << "4 vertical, 6 horizontal";
  // x = 0.1 is 25 + 100 = 125 mm → 1230. The line covers the whole area, 5340 pixels down from
  // 120, and so runs past the end of this sheet.
  EXPECT_EQ(lines[1], QPolygonF({QPointF(1230, 120), QPointF(1230, 5460)}));

  // A zero or NaN step drops its own direction and leaves the other one drawn.
  g.SetStep({0, 0.1});
  EXPECT_EQ(strokes().size(), 6u);
  g.SetStep({0.1, std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(strokes().size(), 4u);
  g.SetStep({0.1, 0.1});
  // The minimum step is in printer pixels: 0.1 m is 1000 pixels, just below 1001, so the vertical
  // lines go.
  g.SetStepMin({1001, 8});
  EXPECT_EQ(strokes().size(), 6u);
  g.SetStepMin({0, 0});
  // With no minimum, 0.35 / 1e-9 would mean 350 million vertical lines, so only the cap ends that
  // loop.
  g.SetStep({1e-9, 0.1});
  EXPECT_EQ(strokes().size(), 10000u + 6) << "a direction stops at 10,000 lines";

  dlg->SetPrintGrid(false);
  // With the grid off the document strokes nothing, so the counts above are grid lines alone.
  EXPECT_TRUE(strokes().empty());
}

TEST_F(PrintTest, APosterPrintedToAPdfFileHasOnePagePerSheet) {
  const fs::path dir = fs::temp_directory_path() / ("print_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  dlg->SetTargetFactory(MakeFilePrintTarget);
  PrinterChoice choice;
  choice.file = (dir / "poster.pdf").string();
  choice.dpi = 150;
  dlg->SetPrinterChoice(choice);
  dlg->SetSheets(2, 1);
  ASSERT_TRUE(dlg->PrintRect({0, 0, 0.4, 0.3}));
  QFile pdf(QString::fromStdString(choice.file));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(pdf.readAll());
  // Counts page objects; the pattern passes over /Pages, the node that holds the page tree.
  EXPECT_EQ(text.count(QRegularExpression("/Type\\s*/Page\\b(?!s)")), 2);
  const QRegularExpressionMatch box = QRegularExpression("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)").match(text);
  ASSERT_TRUE(box.hasMatch());
  // 210 / 25.4 × 72 = 595.3 points, and 297 mm gives 841.9.
  EXPECT_NEAR(box.captured(1).toDouble(), 595.3, 0.5) << "210 mm in points";
  EXPECT_NEAR(box.captured(2).toDouble(), 841.9, 0.5) << "297 mm in points";

  okOnOpen([](CPrintPrevDlg& d) { d.SetCopies(2); });
  ASSERT_TRUE(dlg->PrintRect({0, 0, 0.4, 0.3}));
  EXPECT_TRUE(fs::exists(dir / "poster-1.pdf"));
  EXPECT_TRUE(fs::exists(dir / "poster-2.pdf"));

  // Images: one PNG per sheet, at the printer's resolution.
  choice.file = (dir / "poster.png").string();
  dlg->SetPrinterChoice(choice);
  okOnOpen();
  ASSERT_TRUE(dlg->PrintRect({0, 0, 0.4, 0.3}));
  for (const char* name : {"poster_p1.png", "poster_p2.png"}) {
    const QImage sheet(QString::fromStdString((dir / name).string()));
    // 210 / 25.4 × 150 = 1240.2 and 297 / 25.4 × 150 = 1753.9, rounded to whole pixels.
    EXPECT_EQ(sheet.size(), QSize(1240, 1754)) << name << ": A4 at 150 dpi";
  }
  EXPECT_FALSE(fs::exists(dir / "poster_p3.png"));

  // The directory "missing" is not created, so the target cannot open its file.
  choice.file = (dir / "missing" / "poster.pdf").string();
  dlg->SetPrinterChoice(choice);
  EXPECT_FALSE(dlg->PrintRect({0, 0, 0.4, 0.3})) << "an unwritable file is no print";
  fs::remove_all(dir);
}

TEST(PrintFile, CopiesAreNumberedBeforeTheExtension) {
  // The arguments are the path, the copy and the number of copies. A single copy keeps its name,
  // and a dot in a directory name is not taken for an extension.
  EXPECT_EQ(PrintFileForCopy("/a/print.pdf", 1, 1), "/a/print.pdf");
  EXPECT_EQ(PrintFileForCopy("/a/print.pdf", 2, 3), "/a/print-2.pdf");
  EXPECT_EQ(PrintFileForCopy("/a.b/print", 1, 2), "/a.b/print-1");
}

namespace {

// The 300 × 300 pane showing two 210-mm sheets side by side and a 0.4 × 0.3 m picture.
struct PreviewTest : ::testing::Test {
  // The application must exist before the pane.
  struct App {
    App() { platform::ui::ensureWidgetsApp(); }
  } app;
  // Must stay below app, because members are constructed in the order of their declaration.
  CVTXPrintPreview pane;
  void SetUp() override {
    pane.resize(300, 300);
    pane.SetPrintRect({0, 0, 0.4, 0.3});
    pane.SetPaperPrn(400, 297);
    // 400 mm is two sheets with their 20 mm overlap. The pane draws them 280 pixels wide, which
    // makes 0.7 pixels per millimetre.
    pane.Initialize({400, 297}, {210, 297}, 15, 15, 25, 25);
  }
  QImage paint() const {
    QImage image(300, 300, QImage::Format_RGB32);
    // A background unlike the colours checked below, so pixels the pane left alone can be told
    // from painted ones.
    image.fill(QColor(0x10, 0x20, 0x30));
    QPainter p(&image);
    pane.Paint(p);
    return image;
  }
  // x positions where a run of the colour starts on a row.
  static std::vector<int> runs(const QImage& image, int y, QRgb colour) {
    std::vector<int> starts;
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour && (x == 0 || image.pixel(x - 1, y) != colour)) starts.push_back(x);
    return starts;
  }
};

// The alpha byte is FF because QImage::pixel reports an RGB32 image as opaque; without it no
// comparison would match.
constexpr QRgb kGlue = 0xFFC0C0C0;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kMagenta = 0xFFFF00FF;

}  // namespace

TEST_F(PreviewTest, PaperShadowGlueMarginsAndPicture) {
  EXPECT_EQ(pane.GetPaperRect(), QRect(QPoint(8, 45), QPoint(288, 252)));
  const QImage image = paint();
  EXPECT_EQ(image.pixel(8, 100), kBlack);
  EXPECT_EQ(image.pixel(20, 50), kWhite);
  // The two columns right of the paper's edge at 288 are its shadow; 291 is outside it.
  EXPECT_EQ(image.pixel(289, 100), kBlack);
  EXPECT_EQ(image.pixel(290, 100), kBlack);
  EXPECT_NE(image.pixel(291, 100), kBlack);
  // The strip starts 200 mm into the paper, 8 + 140 = 148, and its 10 mm fill the seven pixels 148
  // to 154.
  EXPECT_EQ(runs(image, 50, kGlue), std::vector<int>{148});
  EXPECT_EQ(image.pixel(154, 50), kGlue);
  EXPECT_EQ(image.pixel(155, 50), kWhite);
  // Dotted margins: some of each line's pixels are magenta, none beside them.
  const auto magentaInColumn = [&](int x) {
    int n = 0;
    for (int y = 60; y < 230; ++y) n += image.pixel(x, y) == kMagenta;
    return n;
  };
  const auto magentaInRow = [&](int y) {
    int n = 0;
    for (int x = 9; x < 288; ++x) n += image.pixel(x, y) == kMagenta;
    return n;
  };
  // The side margins of 25 mm are 17.5 pixels, placing the lines at about 8 + 17.5 and 288 − 17.5;
  // the 15 mm above and below are 10.5 pixels.
  EXPECT_GT(magentaInColumn(26), 20);
  EXPECT_GT(magentaInColumn(270), 20);
  EXPECT_EQ(magentaInColumn(27) + magentaInColumn(269), 0);
  EXPECT_GT(magentaInRow(56), 20);
  EXPECT_GT(magentaInRow(241), 20);
  // The hatched picture from (26, 56): grey lines cross it, and its outline is black.
  int grey = 0;
  for (int y = 60; y < 200; ++y)
    for (int x = 30; x < 240; ++x) grey += image.pixel(x, y) == 0xFF808080;
  EXPECT_GT(grey, 1000);
  // The picture's width sets its scale, so its height takes 262.5 of the 267 mm between the
  // margins and its outline ends just above the margin line at 241.
  EXPECT_EQ(image.pixel(100, 238), kBlack);
}

TEST_F(PreviewTest, GlueBandsFollowTheSheetGrid) {
  pane.SetPaper({210, 297});
  EXPECT_TRUE(runs(paint(), 50, kGlue).empty()) << "one sheet, no glue";

  pane.SetGlue(10, 10, 20, 1);
  // With glue of 10 mm right and 1 mm left, two sheets give 420 − 11 = 409 mm. At about 0.68
  // pixels per millimetre the 1 mm strip would round away to nothing.
  pane.SetPaper({400 + 9, 297});
  ASSERT_EQ(pane.GetColumns(), 2);
  const QImage thin = paint();
  const std::vector<int> band = runs(thin, 50, kGlue);
  ASSERT_EQ(band.size(), 1u);
  EXPECT_NE(thin.pixel(band[0] + 1, 50), kGlue) << "a glue strip under a pixel still shows one pixel";

  pane.SetGlue(10, 10, 20, 10);
  // Exactly three sheets across with two overlaps of 20 mm, and two down with one overlap of 30
  // mm. That gives two upright bands and one level band.
  pane.SetPaper({210 * 3 - 40, 297 * 2 - 30});
  ASSERT_EQ(pane.GetColumns(), 3);
  ASSERT_EQ(pane.GetRows(), 2);
  const QImage grid = paint();
  // Three pixels inside the paper's edge the scan meets only the bands that cross it, clear of the
  // outline and the margins.
  EXPECT_EQ(runs(grid, pane.GetPaperRect().top() + 3, kGlue).size(), 2u);
  std::vector<int> rowsWithGlue;
  const int x = pane.GetPaperRect().left() + 3;
  for (int y = 0; y < 300; ++y)
    if (grid.pixel(x, y) == kGlue && grid.pixel(x, y - 1) != kGlue) rowsWithGlue.push_back(y);
  EXPECT_EQ(rowsWithGlue.size(), 1u);
}

TEST_F(PreviewTest, NothingToShowDrawsNothing) {
  const QImage blank = [] {
    QImage i(300, 300, QImage::Format_RGB32);
    i.fill(QColor(0x10, 0x20, 0x30));
    return i;
  }();
  // A pane this small leaves no room for paper. The image painted on stays 300 × 300, so a stray
  // mark outside the pane would show too.
  pane.resize(20, 20);
  pane.Initialize({400, 297}, {210, 297}, 15, 15, 25, 25);
  EXPECT_EQ(paint(), blank);

  pane.resize(300, 300);
  pane.SetPrintRect({0, 0, 0, 0});
  pane.Initialize({400, 297}, {210, 297}, 15, 15, 25, 25);
  const QImage image = paint();
  EXPECT_EQ(image.pixel(100, 100), kWhite) << "paper without a picture";
}
