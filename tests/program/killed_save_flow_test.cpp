// The built program killed (kill -9, as a crash, a logout or a power cut
// would end it) while a save writes into the user's folder, then started
// again: that start leaves no hidden file of the killed save in the folder,
// every file under a final name is whole, and the device never hears a
// DELETE. The moments between the writers' renames are widened with strace,
// as on a slow network share, so that the kill lands between two steps.
#include "user_flow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process_memory.h"

namespace tallow::test {
namespace {

// One colour document of five A4 pages at 200 dpi, about 0.94 MiB each.
constexpr const char* kColourStore = R"(<mfp name="Sim MFP">
  <box id="1" name="Scans">
    <doc id="C05" name="Five pages" timestamp="2026/12/04 09:00:00" pages="5" color="1"
         width="1654" height="2339" dpi="200"/>
  </box>
</mfp>)";

// Every rename of the program takes 1.5 s while the object lives: strace
// attached to all its threads delays the calls before they run.
class SlowRenames {
 public:
  explicit SlowRenames(pid_t program) : program_(program) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string pid = std::to_string(program);
      ::execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-p", pid.c_str(), "-e",
               "trace=rename,renameat,renameat2", "-e",
               "inject=rename,renameat,renameat2:delay_enter=1500000", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Attached once the program's first thread has a tracer; the others
    // follow at once.
    attached_ = pid_ > 0 && WaitFor([&] { return Traced(); }, std::chrono::seconds(10));
  }
  ~SlowRenames() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  SlowRenames(const SlowRenames&) = delete;
  SlowRenames& operator=(const SlowRenames&) = delete;

  bool ok() const { return attached_; }

 private:
  bool Traced() const {
    const std::optional<std::string> tracer = ProcessStatusField(program_, "TracerPid");
    return tracer && std::stoi(*tracer) != 0;
  }

  pid_t program_;
  pid_t pid_ = -1;
  bool attached_ = false;
};

// The hidden entries of |folder|: a save's temporaries, copies and kept files.
std::vector<std::string> HiddenIn(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : FilesIn(folder)) {
    if (name.starts_with(".")) hidden.push_back(name);
  }
  return hidden;
}

// A whole JPEG file: its start and end markers.
bool IsWholeJpeg(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return bytes.size() > 4 && bytes.compare(0, 2, "\xFF\xD8") == 0 && bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

class KilledSaveFlowTest : public UserFlowTest {
 protected:
  std::string Out() const { return copy_.File("out"); }
  std::string Records() const { return copy_.File("program/work/records"); }

  // The program started again on its stored device: its main window lists
  // the box.
  void StartAgain(Layout& l) {
    Start();
    ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 2, 2));
  }

  void ExpectNoDelete() {
    for (const std::string& line : sim_->Log()) EXPECT_EQ(line.find(" DELETE"), std::string::npos) << line;
  }
};

TEST_F(KilledSaveFlowTest, AKillWhileAPdfOrAJpegSaveWritesLeavesNothingAfterTheNextStart) {
  StartSimulator(kColourStore);
  // "Delete after save" ticked: a save that completes deletes the document.
  StoreTheSimulatedMfp("DeleteFile=1\n");
  std::filesystem::create_directories(Out());
  // A file the JPEG save is to replace.
  const std::string older = "an older picture, whole";
  copy_.Write("out/p-1.jpg", older);

  // A PDF save, killed while its library writes the document under its
  // temporary name.
  Start();
  Layout l;
  ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 2, 2));
  ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 0));
  sim_->ClearLog();
  {
    SlowRenames slow(program_->Pid());
    if (!slow.ok()) GTEST_SKIP() << "strace cannot attach to the program here";
    ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, Out() + "/killed.pdf", "k1-pdf"));
    ASSERT_TRUE(WaitFor([&] { return !HiddenIn(Out()).empty(); }, seconds(90))) << program_->Stderr();
    program_->Kill();
  }
  Shot("k1-pdf-killed");
  EXPECT_EQ(HiddenIn(Out()).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Out() + "/killed.pdf"));
  EXPECT_EQ(ReadFile(Out() + "/p-1.jpg"), older);

  ASSERT_NO_FATAL_FAILURE(StartAgain(l));
  Shot("k1-started-again");
  EXPECT_EQ(HiddenIn(Out()), std::vector<std::string>{});
  EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"p-1.jpg"});
  EXPECT_EQ(FilesIn(Records()), std::vector<std::string>{});

  // A JPEG save that replaces p-1.jpg, killed between two of its renames:
  // page 1 has replaced the older file, page 2 has its name, page 3 not yet.
  ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 0));
  ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, Out() + "/p.jpg", "k2-jpeg"));
  const auto replace = WaitForTitle("Save");  // "The file already exists. Replace existing file?"
  ASSERT_TRUE(replace) << program_->Stderr();
  Shot("k2-replace");
  {
    // OK starts the save.
    SlowRenames slow(program_->Pid());
    ASSERT_TRUE(slow.ok());
    input_->Key("Return");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Out() + "/p-2.jpg"); }, seconds(90)))
        << program_->Stderr();
    program_->Kill();
  }
  Shot("k2-jpeg-killed");
  // Every final name names a whole file: p-1.jpg the older file or page 1.
  EXPECT_FALSE(HiddenIn(Out()).empty());
  const std::string first = ReadFile(Out() + "/p-1.jpg");
  EXPECT_TRUE(first == older || IsWholeJpeg(Out() + "/p-1.jpg"));
  for (int n = 2; n <= 5; ++n) {
    const std::string page = Out() + "/p-" + std::to_string(n) + ".jpg";
    if (std::filesystem::exists(page)) {
      EXPECT_TRUE(IsWholeJpeg(page)) << page;
    }
  }

  // The next start undoes the half-done replacement: the older file is back
  // under its name, the pages placed so far are gone, and so is every
  // hidden file.
  ASSERT_NO_FATAL_FAILURE(StartAgain(l));
  Shot("k2-started-again");
  EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"p-1.jpg"});
  EXPECT_EQ(ReadFile(Out() + "/p-1.jpg"), older);
  EXPECT_EQ(FilesIn(Records()), std::vector<std::string>{});
  ExpectNoDelete();

  const XRect exit = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_EXIT));
  input_->Click(CenterX(exit), CenterY(exit));
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

}  // namespace
}  // namespace tallow::test
