// The connection behind an XhConnection handle: the MFP's host and one reused
// curl handle whose TCP connections live in a process-wide pool.
//
// A handle is a number, never an address, and is known until it is closed:
// a call with a handle that was closed (or never opened) fails at once. A
// connection may be closed from another thread while a transfer runs on
// it: the transfer ends at once as a failed one, and the connection goes
// when that call returns. Calls on one connection from several threads
// take turns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "contracts/transfer_limits.h"
#include "document.h"

namespace kivor {

inline constexpr std::size_t kMaxPageBytes = std::size_t{256} << 20;
inline constexpr long kDefaultConnectTimeoutMs = 10000;
inline constexpr long kDefaultStallTimeoutMs = TRANSFER_DEFAULT_STALL_MS;
// A transfer that receives less than this within one stall time is abandoned
// as a stalled one: a device that trickles must not hold the caller for ever.
inline constexpr long kMinBytesPerStall = TRANSFER_MIN_BYTES_PER_STALL;
inline constexpr long kPostTimeoutSeconds = 120;
inline constexpr long kReceiveBufferBytes = 256 * 1024;

struct Connection;

// Sets up libcurl for the process once; false when it cannot be.
bool EnsureCurl();

// The host as it goes into a URL ("[::1]" for an IPv6 literal), or an empty
// string when |host| is not an acceptable host name or address.
std::string UrlHost(const char* host);

// A new connection to |host| and its handle, or 0.
std::uintptr_t OpenConnectionTo(const char* host);
// Forgets |handle| and ends a transfer running on it; nothing for a handle
// that names no open connection.
void CloseConnectionHandle(std::uintptr_t handle);
// The open connection |handle| names, kept alive for the caller, or null.
std::shared_ptr<Connection> FindConnection(std::uintptr_t handle);

bool Post(Connection& conn, uint16_t port, const char* path, Document& doc);
bool GetToFile(Connection& conn, uint16_t port, const char* path, const Document& doc,
               const char* localFile);

}  // namespace kivor
