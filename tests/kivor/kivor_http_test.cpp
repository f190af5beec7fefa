// Connections: the exchanges with a box service and the page downloads,
// against a loopback server that can misbehave on purpose, and against the
// simulator where a reply must trickle.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kivor_support.h"
#include "loopback_server.h"
#include "support/bounded_call.h"
#include "support/scoped_env.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/trickles.h"

namespace kivor_test {
namespace {

// Every test reaches the library through this one reference, bound once when the test binary
// starts.
const XmlHttpApi& api = Api();
// A minimal box reply with CODE 600. The tests use it both as a server body and, through
// ParseReply, to fill a Doc beforehand. Because sizeof counts the terminating NUL, its text length
// is sizeof kOkReply - 1.
const char kOkReply[] = "<?xml version=\"1.0\"?>\n<JOB><CODE>600</CODE></JOB>";

// Lets a Connection close its handle through the library when it leaves scope, at the end of each
// test or loop pass. std::unique_ptr never calls the deleter for a null pointer, so an Open that
// was refused needs no extra check.
struct ConnectionCloser {
  void operator()(void* c) const { api.CloseConnection(c); }
};
using Connection = std::unique_ptr<void, ConnectionCloser>;

// The handle may be null when the library rejects the host, as HostsAreChecked relies on.
Connection Open(const char* host = "127.0.0.1") { return Connection(api.OpenConnection(host)); }

using tallow::test::CallWithin;
using tallow::test::FilesIn;
using tallow::test::ScopedEnv;
using tallow::test::SimOptions;
using tallow::test::SimProcess;
using tallow::test::Trickle;
using tallow::test::kNetworkTrickles;
using tallow::test::kSmallDoc;
using tallow::test::kTinyDoc;
using tallow::test::kTinyTricklePage;
using tallow::test::kTrickleBound;
using tallow::test::kTricklePage;
using tallow::test::kTrickleStore;
using tallow::test::ReadFile;
using tallow::test::TempDir;
using tallow::test::WriteFile;

// Deterministic bytes from a linear congruential step, keeping the top 8 bits of each 32-bit
// state. The uint32_t arithmetic wraps modulo 2^32. Equal sizes always give equal contents, so a
// stored page can be compared byte for byte with what the server sent.
std::string PageBytes(size_t size) {
  std::string page(size, '\0');
  uint32_t x = 12345;
  for (char& c : page) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return page;
}

// A server that answers every request with the same bytes.
LoopbackServer::Handler Answer(std::string response, bool keepOpen = true) {
  // response and keepOpen are captured by value, so every call of the handler sends the same bytes
  // and returns the same flag. The cases that cut a body off pass false.
  return [response = std::move(response), keepOpen](int fd, const HttpRequest&) {
    SendAll(fd, response);
    return keepOpen;
  };
}

int32_t Download(uint16_t port, XhDocument doc, const std::string& file) {
  Connection conn = Open();
  return api.HttpGetToFile(conn.get(), port, "/loadimg.cgi", doc, file.c_str(), 0);
}

// TearDown clears both timeout variables. Some tests set them directly with setenv, and without
// this their value would carry over into later tests.
class KivorHttp : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("KIVOR_STALL_TIMEOUT_MS");
    ::unsetenv("KIVOR_CONNECT_TIMEOUT_MS");
  }
  // gtest builds a fresh fixture for each test, so every test starts with an empty Doc.
  Doc doc;
};

// BuildDocumentListing with password "1234" and box 2 must give PASSWORD 1234 and FOLDERID
// 00000002, an eight-digit zero-padded id.
TEST_F(KivorHttp, PostSendsTheBoxRequestAndParsesTheReply) {
  LoopbackServer server(Answer(Response(200, kOkReply)));
  BuildDocumentListing(doc, "1234", 2);
  Connection conn = Open();
  ASSERT_NE(api.HttpPost(conn.get(), server.port(), "/ScanBox.cgi", doc), 0);

  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<JOB><COMMAND>LIST</COMMAND><TYPE>STORAGE</TYPE><PARAM><STORAGE>"
      "<PASSWORD>1234</PASSWORD><FOLDERID>00000002</FOLDERID></STORAGE></PARAM></JOB>";
  // The whole request is compared byte for byte. It carries the version=2 query, a Host with the
  // port, and a Content-Length equal to body.size(). Any added or reordered header fails this
  // test.
  const std::string expected = "POST /ScanBox.cgi?version=2 HTTP/1.1\r\n"
                               "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
                               "Content-Type: text/xml; charset=UTF-8\r\n"
                               "Content-Length: " + std::to_string(body.size()) + "\r\n"
                               "\r\n" + body;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].raw, expected);
  // The parsed reply must walk as a JOB node with empty text, then CODE with text 600.
  const std::vector<std::pair<int32_t, std::string>> nodes = {{kJob, ""}, {kCode, "600"}};
  EXPECT_EQ(Walk(doc), nodes);
}

TEST_F(KivorHttp, PostWithoutAGoodReplyFails) {
  // A body of more than 4 MiB of spaces. It is sent once with a Content-Length and once without
  // one, so a size limit on box replies must hold in both cases.
  const std::string big = "<JOB>" + std::string(4u << 20, ' ') + "</JOB>";
  struct Case {
    const char* what;
    std::string response;
    bool keepOpen;
  };
  // In "cut body" the announced length is sizeof kOkReply + 10. That is 11 bytes more than the
  // text that is sent, and then the server closes the connection.
  const Case cases[] = {
      {"404", Response(404, kOkReply), true},
      {"500", Response(500, kOkReply), true},
      {"204", Response(204, ""), true},
      {"redirect", Response(302, "", 0, "Location: http://127.0.0.1:1/ScanBox.cgi\r\n"), true},
      {"not XML", Response(200, "<JOB><CODE>600</CODE>"), true},
      {"empty body", Response(200, ""), true},
      {"cut body", Response(200, kOkReply, sizeof kOkReply + 10), false},
      {"oversize with length", Response(200, big), true},
      {"oversize without length", Response(200, big, kNoLength), false},
  };
  for (const Case& c : cases) {
    LoopbackServer server(Answer(c.response, c.keepOpen));
    // The Doc is first filled with a good reply. The check below then shows that a failed post
    // clears the old reply instead of leaving it to be walked.
    ASSERT_TRUE(api.ParseReply(doc, kOkReply, sizeof kOkReply - 1));
    Connection conn = Open();
    EXPECT_EQ(api.HttpPost(conn.get(), server.port(), "/ScanBox.cgi", doc), 0) << c.what;
    EXPECT_EQ(api.FirstNode(doc, -1), nullptr) << c.what;  // no stale reply to walk
  }
}

// A 1 MiB page must replace the old file of the same name. FilesIn shows that nothing else, such
// as a partial file, is left beside it.
TEST_F(KivorHttp, DownloadStoresThePageUnderItsName) {
  const std::string page = PageBytes(1u << 20);
  LoopbackServer server(Answer(Response(200, page, kLengthOfBody, "Content-Type: image/jpeg\r\n")));
  TempDir folder;
  WriteFile(folder.File("0000ABCD_2.jpg"), "old page");
  api.SetParameter(doc, "FileID", "0000ABCD");
  api.SetParameter(doc, "PageNumber", "2");

  ASSERT_NE(Download(server.port(), doc, folder.File("0000ABCD_2.jpg")), 0);
  EXPECT_EQ(ReadFile(folder.File("0000ABCD_2.jpg")), page);
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"0000ABCD_2.jpg"});
  ASSERT_EQ(server.requests().size(), 1u);
  // The query is built from the Doc's parameters in the order they were set, FileID then
  // PageNumber. A GET carries only the Host header.
  EXPECT_EQ(server.requests()[0].raw, "GET /loadimg.cgi?FileID=0000ABCD&PageNumber=2 HTTP/1.1\r\n"
                                      "Host: 127.0.0.1:" + std::to_string(server.port()) +
                                          "\r\n\r\n");
}

TEST_F(KivorHttp, FailedDownloadLeavesNoFileAndKeepsAnOldOne) {
  const std::string page = PageBytes(100000);
  struct Case {
    const char* what;
    std::string response;
    bool keepOpen;
  };
  // 206 counts as a failure just like 404. The chunked case sends one chunk of 0x10 = 16 bytes and
  // then closes without the final zero-size chunk. "announced oversize" declares 256 MiB + 1 but
  // sends only 100000 bytes.
  const Case cases[] = {
      {"404", Response(404, page), true},
      {"206", Response(206, page), true},
      {"empty body", Response(200, ""), true},
      {"cut body", Response(200, page, page.size() + 1000), false},
      {"cut chunked body",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n", false},
      {"announced oversize", Response(200, page, (256ll << 20) + 1), false},
  };
  // Each case runs twice. With no old file, no file may appear. With an old file, it must survive
  // unchanged as "old page".
  for (bool oldPageExists : {false, true}) {
    for (const Case& c : cases) {
      LoopbackServer server(Answer(c.response, c.keepOpen));
      TempDir folder;
      std::vector<std::string> expected;
      if (oldPageExists) {
        WriteFile(folder.File("0000ABCD_1.tif"), "old page");
        expected.push_back("0000ABCD_1.tif");
      }
      EXPECT_EQ(Download(server.port(), doc, folder.File("0000ABCD_1.tif")), 0) << c.what;
      EXPECT_EQ(FilesIn(folder.Path()), expected) << c.what;
      if (oldPageExists) {
        EXPECT_EQ(ReadFile(folder.File("0000ABCD_1.tif")), "old page") << c.what;
      }
    }
  }
}

TEST_F(KivorHttp, StalledTransfersAreAbandonedWhenTheLimitRunsOut) {
  // curl calls back about once a second on an idle transfer: a limit checked
  // only then would hold for a whole second, not for 300 ms.
  ::setenv("KIVOR_STALL_TIMEOUT_MS", "300", 1);
  // The handler announces 100000 bytes, sends only 10, and then sends nothing more before it
  // returns.
  LoopbackServer server([](int fd, const HttpRequest&) {
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome bytes");
    WaitForPeer(fd);
    return false;
  });
  TempDir folder;
  Connection conn = Open();
  using Clock = std::chrono::steady_clock;
  // A GET and a POST run on the same handle. Each must fail against the stalled server within the
  // bounds below.
  const std::function<int32_t()> transfers[] = {
      [&] {
        return api.HttpGetToFile(conn.get(), server.port(), "/loadimg.cgi", doc,
                                 folder.File("0000ABCD_1.jpg").c_str(), 0);
      },
      [&] { return api.HttpPost(conn.get(), server.port(), "/ScanBox.cgi", doc); },
  };
  for (const auto& transfer : transfers) {
    const auto start = Clock::now();
    EXPECT_EQ(transfer(), 0);
    const auto took = Clock::now() - start;
    // Wide bounds: never before the limit, and well short of a second.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::milliseconds(700));
  }
  // The abandoned GET must not leave a partial page behind.
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

// A page, or a box reply, that receives less than 1 KiB within one stall
// time is abandoned as a stalled one, and no page file stays; one that is
// slow but above that goes through. Just under and just over the floor
// included; each case within a bound, so that a broken rule fails fast.
TEST_F(KivorHttp, TricklingTransfersAreAbandonedAndSlowOnesAreNot) {
  SimProcess sim(SimOptions{kTrickleStore, {}, "127.0.0.1", {}});
  // Reference bodies fetched before any fault is set. Indexing them by c.doc assumes that
  // kSmallDoc and kTinyDoc pick the entries in this order.
  const std::string pages[] = {sim.Get(kTricklePage).body, sim.Get(kTinyTricklePage).body};
  ASSERT_GT(pages[kSmallDoc].size(), 16u * 1024);
  // A few stall times' worth at the floor.
  ASSERT_GT(pages[kTinyDoc].size(), 2u * 1024);
  ASSERT_LT(pages[kTinyDoc].size(), 6u * 1024);
  // A listing of box 1 with an empty password. It is reused for every box case.
  Doc listing;
  BuildDocumentListing(listing, "", 1);
  for (const Trickle& c : kNetworkTrickles) {
    SCOPED_TRACE(c.fault);
    // The stall time for this case only. ScopedEnv restores the variable when the iteration ends.
    const ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", c.stallMs);
    // The list given replaces the faults of the previous case.
    sim.SetFaults({c.fault});
    TempDir folder;
    Connection conn = Open();
    // CallWithin calls this if the call is still running at kTrickleBound, so that ending the
    // simulator frees the blocked transfer. The ASSERT_EQ below compares against an engaged
    // optional, so a result that comes back empty fails the case.
    const auto release = [&] { sim.Terminate(); };
    if (c.page) {
      // The tiny document is asked for as 0000ABCE, but the target file name stays the same for
      // both documents.
      api.SetParameter(doc, "FileID", c.doc == kTinyDoc ? "0000ABCE" : "0000ABCD");
      api.SetParameter(doc, "PageNumber", "1");
      const std::string file = folder.File("0000ABCD_1.jpg");
      const auto stored = CallWithin(kTrickleBound, [&] {
        return api.HttpGetToFile(conn.get(), sim.Port(), "/loadimg.cgi", doc, file.c_str(), 0) != 0;
      }, release);
      ASSERT_EQ(stored, std::optional<bool>(c.through));
      if (c.through) {
        EXPECT_EQ(ReadFile(file), pages[c.doc]);
      } else {
        EXPECT_TRUE(FilesIn(folder.Path()).empty());
      }
    } else {
      const auto posted = CallWithin(kTrickleBound, [&] {
        return api.HttpPost(conn.get(), sim.Port(), "/ScanBox.cgi", listing) != 0;
      }, release);
      ASSERT_EQ(posted, std::optional<bool>(c.through));
      // The listing Doc holds parsed nodes exactly when the post succeeded.
      EXPECT_EQ(api.FirstNode(listing, -1) != nullptr, c.through);
    }
  }
}

// The limit holds in every stall time, not on average: a page that came
// fast at first and then trickles is abandoned all the same.
TEST_F(KivorHttp, AFastStartDoesNotExcuseALaterTrickle) {
  const ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", "500");
  const std::string page = PageBytes(1u << 20);
  constexpr int kTrickled = 300;  // one byte every 20 ms: six seconds' worth
  LoopbackServer server([&page](int fd, const HttpRequest&) {
    // Content-Length is page.size() + 300, so the body is complete only after every trickled byte
    // arrives. The 1 MiB goes at once, then one byte every 20 ms: 25 bytes per 500 ms stall time,
    // far below the 1 KiB floor.
    SendAll(fd, Response(200, page, static_cast<long long>(page.size()) + kTrickled));
    for (int i = 0; i < kTrickled; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The loop stops once the client has gone and send fails. MSG_NOSIGNAL keeps a SIGPIPE from
      // ending the test process.
      if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) break;
    }
    return false;
  });
  TempDir folder;
  EXPECT_EQ(Download(server.port(), doc, folder.File("0000ABCD_1.jpg")), 0);
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

TEST_F(KivorHttp, RefusedConnectionAndPortZeroFail) {
  // Nothing listens on this port, so both calls must fail on a refused connection.
  const uint16_t port = UnusedPort();
  TempDir folder;
  Connection conn = Open();
  EXPECT_EQ(api.HttpPost(conn.get(), port, "/ScanBox.cgi", doc), 0);
  EXPECT_EQ(api.HttpGetToFile(conn.get(), port, "/loadimg.cgi", doc,
                              folder.File("0000ABCD_1.jpg").c_str(), 0),
            0);
  LoopbackServer server(Answer(Response(200, kOkReply)));
  // Port 0 fails even though a server is now up.
  EXPECT_EQ(api.HttpPost(conn.get(), 0, "/ScanBox.cgi", doc), 0);
  EXPECT_EQ(api.HttpGetToFile(conn.get(), 0, "/loadimg.cgi", doc,
                              folder.File("0000ABCD_1.jpg").c_str(), 0),
            0);
  // The parent directory does not exist, and the next call passes no path at all. Both must fail.
  EXPECT_EQ(api.HttpGetToFile(conn.get(), server.port(), "/loadimg.cgi", doc,
                              (folder.File("missing") + "/0000ABCD_1.jpg").c_str(), 0),
            0);
  EXPECT_EQ(api.HttpGetToFile(conn.get(), server.port(), "/loadimg.cgi", doc, nullptr, 0), 0);
  // A target without a leading slash is rejected.
  EXPECT_EQ(api.HttpPost(conn.get(), server.port(), "no-slash", doc), 0);
  // None of the calls after the server started reached it, so each of these inputs is rejected
  // before anything is sent.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

TEST_F(KivorHttp, ConnectionsOutliveTheirObjects) {
  const std::string page = PageBytes(300000);
  LoopbackServer server([&page](int fd, const HttpRequest& request) {
    if (request.line.starts_with("POST")) {
      SendAll(fd, Response(200, kOkReply));
    } else {
      SendAll(fd, Response(200, page));
    }
    return true;
  });
  TempDir folder;
  // Each pass opens a new handle and closes it when the pass ends.
  for (int i = 1; i <= 5; ++i) {
    Connection conn = Open();
    ASSERT_NE(api.HttpGetToFile(conn.get(), server.port(), "/loadimg.cgi", doc,
                                folder.File("0000ABCD_" + std::to_string(i) + ".jpg").c_str(), 0),
              0);
    ASSERT_NE(api.HttpPost(conn.get(), server.port(), "/ScanBox.cgi", doc), 0);
  }
  // Five GETs and five POSTs all arrive, yet the server accepted only one connection. So the
  // network connection outlives each handle and is reused by the next one.
  EXPECT_EQ(server.requests().size(), 10u);
  EXPECT_EQ(server.connectionsAccepted(), 1);
  EXPECT_EQ(FilesIn(folder.Path()).size(), 5u);
}

// Waits at most |limit| for the client to close |fd|, reading and dropping
// what it sends; whether it did.
bool ClientLeavesWithin(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[256];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The deadline has passed without the client closing.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    // An interrupted poll is retried with the remaining time recomputed.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // End of file or a reset means the client has closed its side.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    // An interrupted recv loops back. Any other error counts as not having seen the client leave.
    if (n < 0 && errno != EINTR) return false;
  }
}

// A connection closed from another thread while a page or a box reply
// comes on it (the device has sent part of it and waits): the transfer
// ends at once as a failed one, the device sees the connection go, and no
// page file stays. The device would wait far longer than the test does.
class KivorClose : public KivorHttp {};

TEST_F(KivorClose, FromAnotherThreadItEndsATransferAtOnce) {
  using std::chrono::seconds;
  for (bool page : {true, false}) {
    SCOPED_TRACE(page ? "page" : "box reply");
    std::promise<void> sent;
    std::future<void> partSent = sent.get_future();
    std::atomic<bool> clientLeft{false};
    auto server = std::make_unique<LoopbackServer>([&](int fd, const HttpRequest&) {
      // The reply announces 1 MiB but sends only 2000 bytes, so the client waits in the middle of
      // the body.
      SendAll(fd, Response(200, std::string(2000, 'x'), 1 << 20));
      // This tells the test thread that the partial body is out. The close then happens
      // mid-transfer rather than before the request arrives.
      sent.set_value();
      // The result is stored in an atomic because the handler runs on the server's thread while
      // the test thread reads it.
      clientLeft = ClientLeavesWithin(fd, seconds(60));
      return false;
    });
    TempDir folder;
    // A raw handle, because the test thread closes it explicitly while the other thread still uses
    // it. A Connection would close it a second time.
    XhConnection conn = api.OpenConnection("127.0.0.1");
    ASSERT_NE(conn, nullptr);
    std::future<int32_t> transfer = std::async(std::launch::async, [&] {
      return page ? api.HttpGetToFile(conn, server->port(), "/loadimg.cgi", doc,
                                      folder.File("0000ABCD_1.jpg").c_str(), 0)
                  : api.HttpPost(conn, server->port(), "/ScanBox.cgi", doc);
    });
    // A bounded wait, so that a server that never gets the request fails the test instead of
    // hanging it.
    ASSERT_EQ(partSent.wait_for(seconds(30)), std::future_status::ready);
    api.CloseConnection(conn);
    // The transfer has to return, and return 0, after the close.
    EXPECT_EQ(transfer.get(), 0);
    server.reset();  // its connection thread ends when the client has gone
    EXPECT_TRUE(clientLeft) << "the transfer went on";
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
  }
}

// A handle that was closed names nothing: calls with it fail at once and
// send nothing, and a second close does nothing; a handle never given
// does the same. Handles are not given twice.
TEST_F(KivorClose, AClosedHandleNamesNothing) {
  LoopbackServer server(Answer(Response(200, kOkReply)));
  TempDir folder;
  XhConnection conn = api.OpenConnection("127.0.0.1");
  ASSERT_NE(api.HttpPost(conn, server.port(), "/ScanBox.cgi", doc), 0);
  api.CloseConnection(conn);
  XhConnection other = api.OpenConnection("127.0.0.1");
  EXPECT_NE(other, conn);
  // The closed handle and a value that OpenConnection never returned here must behave alike. Calls
  // with them fail, and closing them is harmless.
  for (XhConnection gone : {conn, reinterpret_cast<XhConnection>(uintptr_t{0x7fffffff})}) {
    EXPECT_EQ(api.HttpPost(gone, server.port(), "/ScanBox.cgi", doc), 0);
    EXPECT_EQ(api.HttpGetToFile(gone, server.port(), "/loadimg.cgi", doc,
                                folder.File("0000ABCD_1.jpg").c_str(), 0),
              0);
    api.CloseConnection(gone);
  }
  // Only the post made before the close reached the server.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_NE(api.HttpPost(other, server.port(), "/ScanBox.cgi", doc), 0);
  api.CloseConnection(other);
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

TEST(KivorConnection, HostsAreChecked) {
  // Accepted: names, IPv4, IPv6 with or without brackets, and link-local addresses with a zone.
  for (const char* good : {"127.0.0.1", "localhost", "mfp-2.office.example", "::1", "[::1]",
                           "fe80::1%eth0", "[fe80::1%eth0]"}) {
    Connection conn = Open(good);
    EXPECT_NE(conn.get(), nullptr) << good;
  }
  // Rejected: empty names, blanks, control characters including a CR LF that would add a header
  // line, URL delimiters, user info, a port, unbalanced or empty brackets, a bad IPv6 digit, an
  // empty zone, and a percent escape.
  for (const char* bad : {"", " 127.0.0.1", "127.0.0.1 ", "a b", "a\tb", "a\r\nHost: x", "a/b",
                          "a?b", "a#b", "user@host", "a\\b", "host:80", "[::1", "::1]", "[]",
                          "[::g]", "fe80::1%", "a%41", "a[b]"}) {
    EXPECT_EQ(api.OpenConnection(bad), nullptr) << bad;
  }
  EXPECT_EQ(api.OpenConnection(nullptr), nullptr);
  // A name of 300 characters is too long and is refused.
  EXPECT_EQ(api.OpenConnection(std::string(300, 'a').c_str()), nullptr);
}

}  // namespace
}  // namespace kivor_test
