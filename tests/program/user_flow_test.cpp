// The built program worked through its real windows from start to exit: the
// selection dialog, previews, saves in both modes, failed and killed saves.
#include "user_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tallow::test {
namespace {

TEST_F(UserFlowTest, SearchPreviewSaveSimpleModeExitAndStartAgain) {
  Start();
  ASSERT_NO_FATAL_FAILURE(SelectTheSimulatedMfp());
  Layout l;
  ASSERT_NO_FATAL_FAILURE(OpenTheBoxAndPreview(l));

  // Step 3: the colour document as PDF, the black-and-white one as TIFF.
  const std::string pdf = copy_.File("out/colour.pdf");
  const std::string tiff = copy_.File("out/mono.tif");
  std::filesystem::create_directories(copy_.File("out"));
  ASSERT_NO_FATAL_FAILURE(SaveAdvanced(l, pdf, "3-pdf"));
  EXPECT_EQ(Run("qpdf --check '" + pdf + "' >/dev/null"), 0);
  ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 0));
  ASSERT_NO_FATAL_FAILURE(SaveAdvanced(l, tiff, "3-tiff"));
  EXPECT_EQ(Run("tiffinfo '" + tiff + "' >/dev/null"), 0);
  ASSERT_NO_FATAL_FAILURE(OpenTheProtectedBoxWhileTheTreeIsDead(l));

  // Step 4: the black-and-white document, the newest, in the default format.
  const XRect advanced = l.window;
  ASSERT_NO_FATAL_FAILURE(SaveInSimpleMode(l));
  const auto simple = FilesIn(copy_.File("simple"));
  ASSERT_EQ(simple.size(), 1u);
  const std::string saved = copy_.File("simple/" + simple[0]);
  EXPECT_EQ(Run((saved.ends_with(".pdf") ? "qpdf --check '" : "tiffinfo '") + saved + "' >/dev/null"),
            0) << saved;

  // Step 5: Esc, right after the save, ends the program as Exit does; the
  // settings hold the device chosen. The mode the program starts in is
  // Basic Settings' (Advanced here): the menu's switch lasts for the session.
  input_->Key("Escape");
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << "Esc after a save: " << program_->Stderr();
  Shot("5-exited");
  const std::string ini = copy_.Read("program/setting/tallowmere.ini");
  for (const std::string& line :
       {std::string("IPv4Address=127.0.0.1"), "httpPortNumber=" + std::to_string(sim_->Port()),
        "SearchPortNumber=" + std::to_string(searchPort_), std::string("isNotShowDlg=1"),
        std::string("SimpleMode=0"), "folderPath=" + copy_.File("simple")}) {
    EXPECT_NE(ini.find(line + "\r\n"), std::string::npos) << line << " not in\n" << ini;
  }

  // Step 6: the next start connects to the stored device without asking,
  // in Advanced Mode, and lists its boxes.
  Start();
  const auto main = WaitForTitle("Tallowmere");
  ASSERT_TRUE(main) << program_->Stderr();
  EXPECT_FALSE(WindowTitled("Select MFP"));
  EXPECT_TRUE(WaitFor([&] {
    const auto now = input_->Geometry(main->id);
    if (!now || now->width != advanced.width || now->height != advanced.height) return false;
    l = MainLayout(*main);
    return l.clientTop > 0 && BandsIn(l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_BOX_TREE))).size() >= 3;
  })) << "not the Advanced view with the device's boxes";
  Shot("6-started-again");
  const XRect exit = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_EXIT));
  input_->Click(CenterX(exit), CenterY(exit));
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

// With a window manager, as on a desktop: while the progress dialog shows
// "Saved successfully", a click on the main window behind it leaves the
// keyboard with the dialog, and Enter closes it.
TEST_F(UserFlowTest, EnterClosesTheSavedProgressAfterAClickOnTheMainWindow) {
  WindowManager wm(xvfb_.Display());
  if (!wm.ok()) GTEST_SKIP() << "no window manager (openbox)";
  StoreTheSimulatedMfp();
  Start();
  Layout l;
  ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 3, 3));
  ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 1));
  const std::string pdf = copy_.File("out/colour.pdf");
  std::filesystem::create_directories(copy_.File("out"));
  ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, pdf, "11"));
  XRect ok;
  ASSERT_NO_FATAL_FAILURE(WaitUntilSaved("11-saved", &ok));

  // A bare spot of the main window, left of its Save button, clear of the
  // dialog in the middle of the screen.
  const XRect bare = l.Place(DialogRect{10, 245, 20, 14});
  input_->Click(CenterX(bare), CenterY(bare));
  // The window manager's answer to the click, if any, comes first.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Shot("11-main-clicked");
  input_->Key("Return");
  EXPECT_TRUE(Gone("Progress")) << "Enter did not reach the progress dialog";
  Shot("11-closed");
  EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
  input_->Key("Escape");
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

// With a window manager, as on a desktop: the device stored, a first start
// that connects at once, then one whose connection fails and is mended in
// the selection dialog. The main window has the same size on the screen
// after either road, its bottom row whole. The close box ends the program.
TEST_F(UserFlowTest, MainWindowKeepsItsSizeAfterAFailedAutomaticConnection) {
  WindowManager wm(xvfb_.Display());
  if (!wm.ok()) GTEST_SKIP() << "no window manager (openbox)";
  StoreTheSimulatedMfp();

  Start();
  Layout plain;
  const auto first = MainWindowWithBoxes(plain);
  ASSERT_TRUE(first) << program_->Stderr();
  Shot("7-connected-at-once");
  input_->Key("Escape");
  ASSERT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();

  sim_->SetFaults({"list-boxes drop"});
  Start();
  const auto box = WaitForTitle("Communication");  // "Unable to connect to the scanner."
  ASSERT_TRUE(box) << program_->Stderr();
  input_->Key("Return");
  const auto select = WaitForTitle("Select MFP");
  ASSERT_TRUE(select) << program_->Stderr();
  sim_->SetFaults({});
  const Layout s = DialogLayout(*select, res::IDD_SELECT_MFP);
  const XRect ok = s.Place(TemplateRect(res::IDD_SELECT_MFP, res::IDC_SELECT_MFP_OK));
  input_->Click(CenterX(ok), CenterY(ok));
  Layout mended;
  const auto second = MainWindowWithBoxes(mended);
  ASSERT_TRUE(second) << program_->Stderr();
  Shot("7-main-after-failed-connect");
  EXPECT_EQ(mended.window.width, plain.window.width);
  EXPECT_EQ(mended.window.height, plain.window.height);
  // Its bottom row inside the window: the Exit button's caption is drawn.
  const XRect exit = mended.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_EXIT));
  EXPECT_LE(exit.y + exit.height, mended.window.y + mended.window.height);
  x_->Close(*second);
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

// One colour document of five A4 pages at 200 dpi, about 0.94 MiB each, and
// one black-and-white document of five A4 pages at 600 dpi, about 0.35 MiB
// each; the black-and-white one is the newer.
constexpr const char* kFivePageStore = R"(<mfp name="Sim MFP">
  <box id="1" name="Scans">
    <doc id="C05" name="Five pages" timestamp="2026/12/04 09:00:00" pages="5" color="1"
         width="1654" height="2339" dpi="200"/>
    <doc id="B05" name="Five mono" timestamp="2026/12/05 09:00:00" pages="5" color="0"
         width="4960" height="7016" dpi="600"/>
  </box>
</mfp>)";

// A save of the five-page store's documents, by its row and file name.
struct FullDiskSave {
  const char* name;  // also the folder's
  std::size_t row;   // 0: the black-and-white document
  const char* file;
  std::size_t room;  // bytes of the folder's file system
};

// Each format saved into a folder on a file system with room for part of
// its output (about three of the JPEG pages): the save says "Failed to save
// the file.", the device keeps the document although "Delete after save" is
// ticked, and the folder holds nothing of the save, no hidden copy either.
TEST_F(UserFlowTest, FailedSavesIntoAFullFolderLeaveItAsItWas) {
  const FullDiskSave saves[] = {
      {"jpeg", 1, "p.jpg", 3 << 20},
      {"colour-pdf", 1, "p.pdf", 3 << 20},
      {"tiff", 0, "p.tif", 1 << 20},
      {"mono-pdf", 0, "p.pdf", 1 << 20},
  };
  // A simulator with the large documents in place of the fixture's.
  StartSimulator(kFivePageStore);
  // Made before the program starts, which sees them; gone at the end of the test.
  std::vector<ScopedMount> disks;
  for (const FullDiskSave& save : saves) {
    const std::string full = copy_.File(std::string("full-") + save.name);
    std::filesystem::create_directories(full);
    disks.push_back(ScopedMount::Tmpfs(full, save.room));
    if (!disks.back().ok()) GTEST_SKIP() << "no small file system: " << disks.back().Why();
  }
  StoreTheSimulatedMfp("DeleteFile=1\n");

  Start();
  Layout l;
  // The root and the one box; the header and the two documents.
  ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 2, 3));
  for (const FullDiskSave& save : saves) {
    SCOPED_TRACE(save.name);
    const std::string full = copy_.File(std::string("full-") + save.name);
    const std::string step = std::string("8-") + save.name;
    ASSERT_NO_FATAL_FAILURE(SelectDocument(l, save.row));
    Shot(step + "-listed");
    sim_->ClearLog();

    ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, full + "/" + save.file, step));
    // The failure's box, over the progress dialog.
    const auto failed = WaitForTitle("Save");
    ASSERT_TRUE(failed) << "no failure reported: " << program_->Stderr();
    Shot(step + "-save-failed");
    input_->Key("Return");
    if (!WaitFor([&] { return !WindowTitled("Save"); }, seconds(5))) x_->Close(*failed);
    ASSERT_TRUE(Gone("Save"));
    ASSERT_TRUE(Gone("Progress"));
    Shot(step + "-after-the-failure");

    // Every page came, so the writer failed, and the document stays.
    const std::string pages = save.row == 0 ? "loadimg FileID=00000B05" : "loadimg FileID=00000C05";
    int pagesLoaded = 0;
    for (const std::string& line : sim_->Log()) {
      EXPECT_EQ(line.find(" DELETE"), std::string::npos) << line;
      if (line.starts_with(pages)) ++pagesLoaded;
    }
    EXPECT_EQ(pagesLoaded, 5);
    EXPECT_EQ(FilesIn(full), std::vector<std::string>{});
  }

  const XRect exit = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_EXIT));
  input_->Click(CenterX(exit), CenterY(exit));
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

// The program killed in the middle of a save, once every page has come: no
// DELETE reached the device, and the folder holds no file under the name
// chosen, unless it is the whole document (the conversion ended first).
TEST_F(UserFlowTest, AKillInTheMiddleOfASaveLeavesNoCutFileAndDeletesNothing) {
  StartSimulator(kFivePageStore);
  StoreTheSimulatedMfp("DeleteFile=1\n");
  const std::string out = copy_.File("out");
  std::filesystem::create_directories(out);

  Start();
  Layout l;
  ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 2, 3));
  ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 1));
  sim_->ClearLog();
  const std::string pdf = out + "/killed.pdf";
  ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, pdf, "12"));
  // Killed as soon as the last page has come: the writer is at work then.
  const auto pagesLoaded = [&] {
    int n = 0;
    for (const std::string& line : sim_->Log()) n += line.starts_with("loadimg FileID=00000C05") ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return pagesLoaded() == 5; })) << program_->Stderr();
  program_->Kill();

  for (const std::string& line : sim_->Log()) EXPECT_EQ(line.find(" DELETE"), std::string::npos) << line;
  if (std::filesystem::exists(pdf)) {
    EXPECT_EQ(Run("qpdf --check '" + pdf + "' >/dev/null"), 0);
  }
  for (const std::string& name : FilesIn(out)) {
    EXPECT_TRUE(name == "killed.pdf" || name.starts_with(".")) << name;
  }
}

// A delete after save on the screen: the saved document goes from the
// device, the box is listed again with no row selected, and the page arrows
// and the page field are greyed, the page label empty.
TEST_F(UserFlowTest, DeleteAfterSaveLeavesThePageControlsGreyed) {
  Start();
  ASSERT_NO_FATAL_FAILURE(SelectTheSimulatedMfp());
  Layout l;
  ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 3, 3));
  const XRect list = PlaceMain(l, res::IDC_MAIN_DOCUMENT_LIST);
  const XRect check = PlaceMain(l, res::IDC_MAIN_PREVIEW);
  input_->Click(CenterX(check), CenterY(check));
  ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 1));  // the colour one
  // Enabled controls are drawn in dark ink, greyed ones in light.
  const XRect pageControls[] = {PlaceMain(l, res::IDC_MAIN_PREV_PAGE),
                                PlaceMain(l, res::IDC_MAIN_NEXT_PAGE), PlaceMain(l, res::IDC_MAIN_PAGE)};
  const XRect pageLabel = PlaceMain(l, res::IDC_MAIN_PAGE_COUNT);
  const auto inked = [&](const XRect& r) { return !BandsIn(r).empty(); };
  ASSERT_TRUE(WaitFor([&] {
    return std::all_of(std::begin(pageControls), std::end(pageControls), inked) && inked(pageLabel);
  })) << "the page controls are not enabled for the document chosen";
  // The selected row's colour, in the empty right end of its line.
  const Band row = BandsIn(list)[2];
  const int rowRight = list.x + list.width - 12;
  const auto selection = input_->Grab();
  ASSERT_TRUE(selection);
  const std::uint32_t selected = selection->At(rowRight, (row.top + row.bottom) / 2);

  // "Delete after save" is ticked by default.
  std::filesystem::create_directories(copy_.File("out"));
  ASSERT_NO_FATAL_FAILURE(SaveAdvanced(l, copy_.File("out/colour.pdf"), "10"));
  // The header and the one document left.
  ASSERT_TRUE(WaitFor([&] { return BandsIn(list).size() == 2; })) << "not listed again";
  EXPECT_TRUE(WaitFor([&] {
    return std::none_of(std::begin(pageControls), std::end(pageControls), inked) && !inked(pageLabel);
  })) << "the page controls are not greyed after the deletion";
  const auto screen = input_->Grab();
  ASSERT_TRUE(screen);
  const Band left = BandsIn(list)[1];
  EXPECT_NE(screen->At(rowRight, (left.top + left.bottom) / 2), selected) << "a row is selected";
  Shot("10-deleted-page-controls-greyed");
  input_->Key("Escape");
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

// Box names wider than the tree: its horizontal scroll bar is on the
// screen, and a click on a box under a cut name selects that box.
TEST_F(UserFlowTest, LongBoxNamesGetTheTreesScrollBar) {
  StartSimulator(kLongBoxNamesStore);
  Start();
  ASSERT_NO_FATAL_FAILURE(SelectTheSimulatedMfp());
  Layout l;
  ASSERT_TRUE(MainWindowWithBoxes(l)) << "no boxes listed: " << program_->Stderr();
  const XRect tree = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_BOX_TREE));
  // The bar's trough and thumb along the tree's bottom edge: neither its
  // white background nor its black border.
  const XRect bottom{tree.x + 3, tree.y + tree.height - 14, tree.width - 6, 10};
  const auto barPixels = [&] {
    const auto screen = input_->Grab();
    int count = 0;
    for (int y = bottom.y; screen && y < bottom.y + bottom.height; ++y) {
      for (int x = bottom.x; x < bottom.x + bottom.width; ++x) {
        const int luminance = screen->Luminance(x, y);
        if (luminance > 40 && luminance < 235) ++count;
      }
    }
    return count;
  };
  EXPECT_TRUE(WaitFor([&] { return barPixels() > bottom.width * 2; })) << "no scroll bar";
  Shot("10-tree-scrollbar");
  const XRect list = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_DOCUMENT_LIST));
  const auto boxes = BandsIn(tree);  // the root, then the boxes
  ASSERT_GE(boxes.size(), 4u);
  const auto clickBox = [&](std::size_t i) {
    input_->Click(tree.x + tree.width / 2, (boxes[i].top + boxes[i].bottom) / 2);
  };
  clickBox(1);
  EXPECT_TRUE(WaitFor([&] { return BandsIn(list).size() == 2; })) << "not the first box's document";
  clickBox(2);
  EXPECT_TRUE(WaitFor([&] { return BandsIn(list).size() == 3; })) << "not the second box's documents";
  clickBox(3);
  EXPECT_TRUE(WaitFor([&] { return BandsIn(list).size() == 1; })) << "not the third box's none";
  input_->Key("Escape");
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

}  // namespace
}  // namespace tallow::test
