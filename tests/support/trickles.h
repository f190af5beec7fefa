// The trickles that the transfer tests ask of the simulator, on both
// channels: a transfer that receives less than 1 KiB within one stall time
// is abandoned as a stalled one; one that is slow but above that goes
// through, however many stall times it takes (where no other rule cuts it:
// on the user-interface thread an exchange also ends once it has taken the
// stall time as a whole).
#pragma once

#include <chrono>
#include <string>

#include "support/sim_process.h"

namespace tallow::test {

// One small colour page, more than a stall time's worth at the slow but
// live rates below, and a tiny one (about 3 KB) of a few stall times at the
// floor; their box listing is a few hundred bytes.
inline constexpr const char* kTrickleStore = R"(<mfp name="Sim MFP">
  <box id="1" name="Scans">
    <doc id="ABCD" name="Small" pages="1" color="1" width="400" height="300" dpi="100"/>
    <doc id="ABCE" name="Tiny" pages="1" color="1" width="120" height="100" dpi="100"/>
  </box>
</mfp>)";
inline constexpr const char* kTricklePage = "/loadimg.cgi?FileID=0000ABCD&PageNumber=1";
inline constexpr const char* kTinyTricklePage = "/loadimg.cgi?FileID=0000ABCE&PageNumber=1";

enum TrickledDoc { kSmallDoc = 0, kTinyDoc = 1 };  // record indexes of the listing

struct Trickle {
  const char* fault;
  const char* stallMs;  // KIVOR_STALL_TIMEOUT_MS
  bool page;            // else the document listing
  bool through;
  TrickledDoc doc = kSmallDoc;
};

// Over the network: page downloads and a box reply, at 3 s a page at 100
// bytes a second; at 1 s, 16 KiB a second against 1 KiB. And the floor
// itself, at 2 s: the tiny page at 820 bytes per stall time (0.8 KiB) is
// abandoned, at 1280 (1.25 KiB) it goes through.
inline constexpr Trickle kNetworkTrickles[] = {
    {"loadimg trickle 100", "3000", true, false},
    {"list-docs trickle 10", "3000", false, false},
    {"loadimg trickle 16384", "1000", true, true},
    {"list-docs trickle 16384", "1000", false, true},
    {"loadimg trickle 410", "2000", true, false, kTinyDoc},
    {"loadimg trickle 640", "2000", true, true, kTinyDoc},
};

// Over USB: the page in tiny blocks, and the floor as over the network.
inline constexpr Trickle kUsbTrickles[] = {
    {"getdata trickle 100", "3000", true, false},
    {"getdata trickle 16384", "1000", true, true},
    {"getdata trickle 410", "2000", true, false, kTinyDoc},
    {"getdata trickle 640", "2000", true, true, kTinyDoc},
};

// How long one trickle case may take before the test gives up on it: a
// few times its stall times and its page at the live rates. A broken rule
// would let the trickles at 100 bytes a second run for minutes.
inline constexpr std::chrono::seconds kTrickleBound{30};

// Whether |sim| has taken the page requests of a save or a preview: over
// USB the transfer is then in its blocks.
inline bool PageUnderWay(SimProcess& sim, bool usb) {
  int requests = 0;
  for (const std::string& line : sim.Log()) {
    requests += usb ? line.ends_with("GETDATA") : line.starts_with("loadimg");
  }
  return requests >= (usb ? 2 : 1);
}

}  // namespace tallow::test
