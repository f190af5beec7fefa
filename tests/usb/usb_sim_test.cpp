// The USB channel, enumeration and the registry stand-in through the Still
// Image stand-in (sti.so) against the simulator's USB devices.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "device/exchange_limit.h"
#include "device/sti_binding.h"
#include "device/usb_channel.h"
#include "device/usb_enum.h"
#include "device/usb_transport.h"
#include "support/bounded_call.h"
#include "support/kivor_loader.h"
#include "support/sti_loader.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "support/scoped_env.h"
#include "support/sim_process.h"
#include "support/sim_stores.h"
#include "support/temp_dir.h"
#include "support/trickles.h"

namespace tallow {
namespace {

using test::SimOptions;
using test::StiLibrary;
using test::SimProcess;
using test::TempDir;
using test::FilesIn;
using test::ReadFile;

// The store every test uses unless it passes its own: two boxes, the second behind a password.
// Document ids come back as eight hex digits, so doc ABCD becomes 0000ABCD in page file names. A
// color="1" document downloads as .jpg and a color="0" one as .tif.
const char* kStore = R"(<mfp name="Sim MFP">
  <box id="1" name="Scans">
    <doc id="ABCD" name="Scan 1" timestamp="2026/12/09 08:46:40" pages="3" color="1"
         width="400" height="300" dpi="100"/>
    <doc id="FF" name="Letter" timestamp="2026/12/10 14:03:59" pages="2" color="0"
         width="864" height="1100" dpi="100"/>
  </box>
  <box id="2" name="Finance" password="1234">
    <doc id="2001" name="Invoice" pages="1" color="0" width="200" height="200"/>
  </box>
</mfp>)";

// Each test loads both libraries and clears the USB tables. It starts a simulator through Start.
// TearDown then checks that no device stays held and that the simulator's shutdown removes every
// .device registry entry it made.
class UsbSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kivor_.ok()) << "kivor.so did not load";
    ASSERT_TRUE(sti_.ok()) << "sti.so did not load";
    UsbBoxTables() = BoxTables{};
    // Every test starts from a 3000 ms Still Image time-out. The fault test lowers it to 300 ms,
    // so its 20000 ms stalls end quickly while a 100 ms pause is still waited out.
    setenv("TALLOWMERE_STI_TIMEOUT_MS", "3000", 1);
  }
  void TearDown() override {
    EXPECT_EQ(HeldStiDevice(), nullptr);
    // The registry check runs only after Terminate, so it tests the simulator's own clean-up, not
    // the channel's.
    if (sim_ && sim_->Pid() > 0) {
      EXPECT_EQ(sim_->Terminate(), 0) << "the simulator did not end cleanly";
      EXPECT_TRUE(FilesIn(sim_->UsbRegistry(), ".device").empty()) << "registry entries left";
    }
  }

  // Start must come before any Usb call. Pointing TALLOWMERE_USB_REGISTRY at this simulator's
  // registry is what lets enumeration and opening find its devices. A second Start replaces sim_
  // and points the variable at the new simulator.
  void Start(std::vector<std::string> usb, std::vector<std::string> extra = {},
             const std::string& store = kStore) {
    SimOptions options;
    options.config = store;
    options.usb = std::move(usb);
    options.extraArgs = std::move(extra);
    sim_ = std::make_unique<SimProcess>(options);
    setenv("TALLOWMERE_USB_REGISTRY", sim_->UsbRegistry().c_str(), 1);
  }

  // ListBox fills the tables with folders, then with the files of folder index 1. Folder 0 is the
  // "USB" root, so index 1 is "Scans". The document index that UsbDownloadPage takes counts within
  // this listing.
  void ListBox(const char16_t* device, int box = 1) {
    ASSERT_EQ(UsbListFolders(device), 1);
    ASSERT_EQ(UsbListFiles(box, device, u"", nullptr), 1);
  }

  // The page as the same simulator serves it over HTTP.
  std::string HttpPage(const char* fileId, int page) {
    // The reference bytes for every download: the same simulator's page over HTTP, which a USB
    // download must match byte for byte.
    test::HttpReply r = sim_->Get(Format("/loadimg.cgi?FileID=%s&PageNumber=%d", fileId, page));
    EXPECT_EQ(r.status, 200);
    return r.body;
  }

  static WStringList FolderNames() {
    WStringList names;
    GetUsbFolderNames(names);
    return names;
  }
  static WStringList FileNames() {
    WStringList names;
    GetUsbFileNames(names);
    return names;
  }

  test::KivorLibrary kivor_;
  StiLibrary sti_;
  // sim_ stays null until Start, which is why TearDown checks it first.
  std::unique_ptr<SimProcess> sim_;
  TempDir dir_;
};

TEST_F(UsbSimTest, ListsReadsAndDeletesOverUsb) {
  Start({"MFP-A"});
  EXPECT_EQ(sim_->UsbDevices(), std::vector<std::string>{"MFP-A"});
  EXPECT_EQ(UsbListFolders(u"MFP-A"), 1);
  // The root entry "USB" comes ahead of the store's boxes.
  EXPECT_EQ(FolderNames(), (WStringList{u"USB", u"Scans", u"Finance"}));
  EXPECT_EQ(UsbListFiles(1, u"MFP-A", u"", nullptr), 1);
  EXPECT_EQ(FileNames(), (WStringList{u"Scan 1", u"Letter"}));
  WStringList stamps, pages;
  GetUsbFileTimeStamps(stamps);
  GetUsbFilePageCounts(pages);
  EXPECT_EQ(stamps, (WStringList{u"2026/12/09 08:46:40", u"2026/12/10 14:03:59"}));
  EXPECT_EQ(pages, (WStringList{u"3", u"2"}));

  ImageInfo info{};
  // Document index 1 is "Letter", page 2, and info carries its stored size and resolution.
  EXPECT_EQ(UsbGetImageInfo(1, 2, &info, u"MFP-A"), 1);
  EXPECT_EQ(info.XPIXEL, 864);
  EXPECT_EQ(info.YPIXEL, 1100);
  EXPECT_EQ(info.XRESOLUTION, 100);
  // Page 9 is past Letter's two pages. The device's failing code, 334, is the result rather than
  // 0.
  EXPECT_EQ(UsbGetImageInfo(1, 9, &info, u"MFP-A"), 334);

  int error = -1;
  // Deleting document 0 ("Scan 1") succeeds and leaves error untouched: -1 stays -1.
  EXPECT_EQ(UsbDeleteFile(0, u"MFP-A", &error), 1);
  EXPECT_EQ(error, -1);
  EXPECT_EQ(UsbListFiles(1, u"MFP-A", u"", nullptr), 1);
  EXPECT_EQ(FileNames(), WStringList{u"Letter"});

  // Clearing the log keeps only the two password listings. It shows both go over the escape call
  // with code 0060, and that a wrong password gives 0 with the device's code 807 in error.
  sim_->ClearLog();
  EXPECT_EQ(UsbListFiles(2, u"MFP-A", u"9999", &error), 0);
  EXPECT_EQ(error, 807);
  EXPECT_EQ(UsbListFiles(2, u"MFP-A", u"1234", nullptr), 1);
  EXPECT_EQ(FileNames(), WStringList{u"Invoice"});
  EXPECT_EQ(sim_->Log(),
            (std::vector<std::string>{
                "usb MFP-A escape 0060 scanbox version=2 LIST PASSWORD=9999 FOLDERID=00000002",
                "usb MFP-A escape 0060 scanbox version=2 LIST PASSWORD=1234 FOLDERID=00000002"}));
}

TEST_F(UsbSimTest, CommandBlockCarriesTheRequestWhenTheEscapeIsNotImplemented) {
  // escape=notimpl makes the simulator refuse the escape. The channel then sends the request in a
  // command block, logged with the full eight-digit code.
  Start({"MFP-B,escape=notimpl"});
  ListBox(u"MFP-B");
  EXPECT_EQ(UsbDownloadPage(FromAnsi(dir_.Path()), 0, 1, u"MFP-B"), 1);
  EXPECT_EQ(ReadFile(dir_.File("0000ABCD_1.jpg")), HttpPage("0000ABCD", 1));
  std::vector<std::string> log = sim_->Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "usb MFP-B block 00000060 scanbox version=2 LIST");
}

TEST_F(UsbSimTest, PagesAreByteIdenticalForBlocksSmallerEqualAndLargerThanAPage) {
  Start({"MFP-A"});
  // The HTTP size of the colour page sets the three block sizes. Above 1000 bytes, colourSize / 7
  // still splits the page into several blocks.
  const std::size_t colourSize = HttpPage("0000ABCD", 2).size();
  ASSERT_GT(colourSize, 1000u);
  // The first simulator only measured the page. Each case restarts with its own --usb-block-size.
  sim_->Terminate();
  // Three cases: many blocks per page, exactly one block, and one block a byte larger than the
  // page.
  for (std::size_t block : {colourSize / 7, colourSize, colourSize + 1}) {
    SCOPED_TRACE(block);
    Start({"MFP-A"}, {"--usb-block-size", std::to_string(block)});
    TempDir folder;
    ListBox(u"MFP-A");
    EXPECT_EQ(UsbDownloadPage(FromAnsi(folder.Path()), 0, 2, u"MFP-A"), 1);
    // Document index 1, page 1, is the monochrome Letter, hence the .tif file.
    EXPECT_EQ(UsbDownloadPage(FromAnsi(folder.Path()), 1, 1, u"MFP-A"), 1);
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"000000FF_1.tif", "0000ABCD_2.jpg"}));
    EXPECT_EQ(ReadFile(folder.File("0000ABCD_2.jpg")), HttpPage("0000ABCD", 2));
    EXPECT_EQ(ReadFile(folder.File("000000FF_1.tif")), HttpPage("000000FF", 1));
    EXPECT_EQ(sim_->Terminate(), 0);
  }
}

TEST_F(UsbSimTest, DeviceFaultsFailTheCommandAndLeaveNoPageFile) {
  // 300 ms keeps the 20000 ms stalls short while staying above the 100 ms pause tried last.
  setenv("TALLOWMERE_STI_TIMEOUT_MS", "300", 1);
  // 4096-byte blocks make page 1 span several GETDATA exchanges, so the getdata faults can strike
  // mid-page.
  Start({"MFP-A"}, {"--usb-block-size", "4096"});
  ListBox(u"MFP-A");
  const WString folder = FromAnsi(dir_.Path());
  struct Case {
    const char* fault;
    bool download;
    int expected;
  } cases[] = {
      {"list-boxes code 807", false, 807},
      {"list-boxes cut", false, 0},
      {"list-boxes empty", false, 0},  // a reply length of 0
      {"list-boxes drop", false, 0},   // the device goes away instead of answering
      {"list-boxes malformed", false, 0},
      {"list-boxes oversize", false, 0},  // a length above 64 MiB
      {"list-boxes status 500", false, 0},  // the raw command is refused
      {"list-boxes stall 20000", false, 0},  // a device that hangs
      {"list-boxes stall-mid 20000", false, 0},  // ... after the reply's length
      {"getfile code 333", true, 0},
      {"getdata code 700", true, 0},
      {"getdata cut", true, 0},
      {"getdata oversize", true, 0},
      {"getdata drop", true, 0},
      {"getdata stall 20000", true, 0},
      {"getdata stall-mid 20000", true, 0},
  };
  // After each fault a clean listing must succeed: a failed command must not leave the device
  // locked or held.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    sim_->SetFaults({c.fault});
    if (c.download) {
      EXPECT_EQ(UsbDownloadPage(folder, 0, 1, u"MFP-A"), c.expected);
    } else {
      EXPECT_EQ(UsbListFolders(u"MFP-A"), c.expected);
    }
    EXPECT_TRUE(FilesIn(dir_.Path()).empty());
    // The next command finds the device as before.
    sim_->SetFaults({});
    EXPECT_EQ(UsbListFolders(u"MFP-A"), 1);
  }
  // Lists box 1 again so that document index 0 of the last download refers to Scan 1.
  EXPECT_EQ(UsbListFiles(1, u"MFP-A", u"", nullptr), 1);
  // A pause shorter than the time-out is waited out.
  sim_->SetFaults({"getdata stall-mid 100"});
  EXPECT_EQ(UsbDownloadPage(folder, 0, 1, u"MFP-A"), 1);
  EXPECT_EQ(ReadFile(dir_.File("0000ABCD_1.jpg")), HttpPage("0000ABCD", 1));
}

// With the stall time at 3 s, a page that trickles at 100 bytes a second in
// tiny blocks fails and leaves no page file; one well above 1 KiB per stall
// time arrives whole. At 2 s, the tiny page just under 1 KiB per stall time
// fails, just over it arrives. Run as a save's worker runs them, where only
// the floor ends a page that keeps coming.
TEST_F(UsbSimTest, TricklingPagesFailAndSlowOnesDoNot) {
  Start({"MFP-A"}, {}, test::kTrickleStore);
  ListBox(u"MFP-A");
  const std::string pages[] = {HttpPage("0000ABCD", 1), HttpPage("0000ABCE", 1)};
  // The small document must exceed 16 KiB so that a trickle cuts it into many blocks.
  ASSERT_GT(pages[test::kSmallDoc].size(), 16u * 1024);
  const WString folder = FromAnsi(dir_.Path());
  const char* const files[] = {"0000ABCD_1.jpg", "0000ABCE_1.jpg"};
  // A stop that is never set: inside its scope the download runs as a save's worker does, where
  // only the floor on data per stall time ends it.
  ExchangeStop neverStopped;
  for (const test::Trickle& c : test::kUsbTrickles) {
    SCOPED_TRACE(c.fault);
    const test::ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", c.stallMs);
    sim_->SetFaults({c.fault});
    sim_->ClearLog();
    // CallWithin bounds each download. On overrun it terminates the simulator, so the result is
    // empty and the ASSERT fails instead of the test hanging.
    const auto downloaded = test::CallWithin(
        test::kTrickleBound,
        [&] {
          const ExchangeStopScope exchanges(neverStopped);
          return UsbDownloadPage(folder, c.doc, 1, u"MFP-A");
        },
        [&] { sim_->Terminate(); });
    ASSERT_EQ(downloaded, std::optional<int>(c.through ? 1 : 0));
    if (c.through) {
      EXPECT_EQ(ReadFile(dir_.File(files[c.doc])), pages[c.doc]);
      std::remove(dir_.File(files[c.doc]).c_str());
    }
    EXPECT_TRUE(FilesIn(dir_.Path()).empty());
    // Many small blocks, not a few large ones.
    const std::vector<std::string> log = sim_->Log();
    // More than two GETDATA lines show the trickle really came as many small blocks.
    EXPECT_GT(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.ends_with("GETDATA"); }),
              2);
  }
}

// On the user-interface thread a command is given up once it has taken
// the stall time as a whole, however fast it goes: a page (30 KB at 16 KiB
// a second, in blocks) and a listing (3 KB, which the device holds back for
// 2 s), both well above 1 KiB per stall time and each longer than the 1 s
// stall time, fail as stalled ones do, and no page file stays. The device
// is well again at once.
TEST_F(UsbSimTest, OnTheUiThreadACommandEndsOnceItHasTakenTheStallTime) {
  const test::ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", "1000");
  const WString folder = FromAnsi(dir_.Path());
  Start({"MFP-A"}, {}, test::kTrickleStore);
  ListBox(u"MFP-A");
  // About 30 KB at 16 KiB a second takes roughly 2 s, twice the 1 s stall time. With no
  // ExchangeStopScope, this is the user-interface thread's case, so the page fails even though
  // data keeps coming.
  sim_->SetFaults({"getdata trickle 16384"});
  EXPECT_EQ(UsbDownloadPage(folder, test::kSmallDoc, 1, u"MFP-A"), 0);
  EXPECT_TRUE(FilesIn(dir_.Path()).empty());
  sim_->SetFaults({});
  // Without the fault the same page arrives, so the failure left the device usable.
  EXPECT_EQ(UsbDownloadPage(folder, test::kSmallDoc, 1, u"MFP-A"), 1);

  // Start replaces the simulator with one whose box holds a long listing, twelve documents.
  Start({"MFP-A"}, {}, test::kLongListingStore);
  ASSERT_EQ(UsbListFolders(u"MFP-A"), 1);
  sim_->SetFaults({"list-docs trickle 1500"});
  EXPECT_EQ(UsbListFiles(1, u"MFP-A", u"", nullptr), 0);
  // A listing given up leaves no file names behind.
  EXPECT_TRUE(FileNames().empty());
  sim_->SetFaults({});
  EXPECT_EQ(UsbListFiles(1, u"MFP-A", u"", nullptr), 1);
  EXPECT_EQ(FileNames().size(), 12u);
}

// A trickle that would go on for hours ends as the simulator stops, and
// the transfer with it.
TEST_F(UsbSimTest, StoppingTheSimulatorEndsATrickle) {
  Start({"MFP-A"});
  ListBox(u"MFP-A");
  // A trickle of this rate would outlast the test. Only ending the simulator can stop it.
  sim_->SetFaults({"getdata trickle 1"});
  sim_->ClearLog();
  int result = -1;
  // The download blocks until its transfer ends, so it runs on its own thread while this one ends
  // the simulator.
  std::thread download([&] { result = UsbDownloadPage(FromAnsi(dir_.Path()), 0, 1, u"MFP-A"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits, for at most 30 s, for two log lines: GETFILE, then the first GETDATA. This makes sure
  // the trickle has begun.
  while (sim_->Log().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(sim_->Log().size(), 2u) << "no GETDATA";
  // Terminating the simulator must end the pending read, or join would hang.
  EXPECT_EQ(sim_->Terminate(), 0) << "the simulator did not end cleanly";
  download.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(FilesIn(dir_.Path()).empty());
}

TEST_F(UsbSimTest, AVanishedDeviceCannotBeOpenedOrFound) {
  Start({"MFP-A"});
  ASSERT_EQ(UsbListFolders(u"MFP-A"), 1);
  // Killed: its registry entry stays behind, but nobody answers.
  ::kill(sim_->Pid(), SIGKILL);
  sim_->Terminate();
  EXPECT_EQ(FilesIn(sim_->UsbRegistry(), ".device").size(), 1u);
  // The stale entry names a device, but opening it fails, and the folder tables stay empty.
  EXPECT_EQ(UsbListFolders(u"MFP-A"), 0);
  EXPECT_EQ(UsbBoxTables().folderCount, 0);
  WStringList names, ids, addresses;
  EnumerateUsbDevices(names, ids, addresses);
  // Enumeration drops the stale entry: a device that cannot be opened is not listed.
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(UsbListFolders(u"NO-SUCH-DEVICE"), 0);
}

TEST_F(UsbSimTest, EnumerationListsOnlyDevicesOfTheVendor) {
  // Two devices carry a matching id, one of them written in lower case, and both are listed. The
  // one with another vendor's id and the one with an empty id are left out.
  Start({"MFP-A,desc=Front office MFP", "CAM-1,id=USB\\VID_04B8&PID_0110,desc=Other scanner",
         "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001,id=usb\\vid_1144&pid_4d03,desc=Front office MFP",
         "NOID,id=,desc=No id"});
  // ids starts with "stale", which shows enumeration empties the lists before filling them.
  WStringList names, ids{u"stale"}, addresses;
  EnumerateUsbDevices(names, ids, addresses);
  EXPECT_EQ(names, (WStringList{u"Front office MFP", u"Front office MFP"}));
  EXPECT_EQ(ids, (WStringList{u"MFP-A", u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001"}));
  // USB devices have no network address, so each gets an empty string.
  EXPECT_EQ(addresses, (WStringList{u"", u""}));
  // What enumeration found is what the channel opens.
  EXPECT_EQ(UsbListFolders(ids[1]), 1);
}

TEST_F(UsbSimTest, NoDevicesListsNothing) {
  // An empty registry folder: no devices at all.
  setenv("TALLOWMERE_USB_REGISTRY", dir_.Path().c_str(), 1);
  WStringList names, ids{u"stale"}, addresses;
  EnumerateUsbDevices(names, ids, addresses);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(addresses.empty());
  // With no Still Image entry bound, enumeration still clears the lists.
  BindStiCreateInstance(nullptr);
  ids = {u"stale"};
  EnumerateUsbDevices(names, ids, addresses);
  EXPECT_TRUE(ids.empty());
}

TEST_F(UsbSimTest, LockSerialisesTwoUsersOfOneDevice) {
  Start({"MFP-A"});
  IStillImageW* service = nullptr;
  ASSERT_EQ(sti_.entry()(nullptr, STI_VERSION, &service, nullptr), S_OK);
  IStiDevice* first = nullptr;
  IStiDevice* second = nullptr;
  ASSERT_EQ(service->CreateDevice(u"MFP-A", STI_DEVICE_CREATE_BOTH, &first, nullptr), S_OK);
  ASSERT_EQ(service->CreateDevice(u"MFP-A", STI_DEVICE_CREATE_BOTH, &second, nullptr), S_OK);
  EXPECT_EQ(first->LockDevice(1000), S_OK);
  // While first holds the lock, second's 50 ms attempt fails with STIERR_DEVICE_LOCKED.
  EXPECT_EQ(second->LockDevice(50), STIERR_DEVICE_LOCKED);
  // The channel's unlock does not break another user's lock, and it does
  // not talk to a device held past its time-out.
  EXPECT_EQ(UsbListFolders(u"MFP-A"), 0);
  // The channel's failed listing left first's lock in place, since unlocking now succeeds.
  EXPECT_EQ(first->UnLockDevice(), S_OK);
  EXPECT_EQ(second->LockDevice(50), S_OK);
  EXPECT_EQ(second->UnLockDevice(), S_OK);
  EXPECT_EQ(UsbListFolders(u"MFP-A"), 1);
  first->Release();
  second->Release();
  // An unknown device name fails and sets the output pointer to null.
  EXPECT_EQ(service->CreateDevice(u"NO-SUCH", STI_DEVICE_CREATE_BOTH, &first, nullptr),
            STIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(first, nullptr);
  service->Release();
}

TEST_F(UsbSimTest, RegistryGivesTheHardwareIdOfAttachedDevices) {
  Start({"MFP-A,id=USB\\VID_1144&PID_4D02"});
  const WString key = WString(kDeviceClassKeyPrefix) + u"MFP-A";
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k), static_cast<LSTATUS>(ERROR_SUCCESS));
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(k, kMatchingDeviceIdValue, nullptr, &type, nullptr, &size), static_cast<LSTATUS>(ERROR_SUCCESS));
  const WString id = u"USB\\VID_1144&PID_4D02";
  EXPECT_EQ(type, REG_SZ);
  // The size is in bytes and counts the terminating null. The 21-character id needs (21 + 1) * 2 =
  // 44 bytes.
  EXPECT_EQ(size, (id.size() + 1) * 2);
  // An 8-byte buffer is too small. The call must report ERROR_MORE_DATA and leave the buffer as it
  // was.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(k, kMatchingDeviceIdValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(small), &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(small[0], u'x');
  char16_t buffer[64] = {};
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExW(k, kMatchingDeviceIdValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer), &size),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(WString(buffer), id);
  EXPECT_EQ(RegQueryValueExW(k, u"Other", nullptr, &type, nullptr, &size),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(k), static_cast<LSTATUS>(ERROR_SUCCESS));
  // Opening a missing key fails and sets k to null.
  const WString missing = WString(kDeviceClassKeyPrefix) + u"MFP-Z";
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, missing.c_str(), 0, KEY_READ, &k),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(k, nullptr);
}

}  // namespace
}  // namespace tallow
