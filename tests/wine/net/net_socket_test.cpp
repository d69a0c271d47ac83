// The Winsock socket shim against a loopback peer in this process: every wait for reply
// bytes ends in time, whatever the peer sends or withholds.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/http/http_client.h"
#include "core/net/resolver.h"
#include "core/net/socket.h"
#include "core/net/socket_shim.h"
#include "tests/wine/harness/check.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

using shotfeed::test::CurrentCase;

// A listening socket on 127.0.0.1; Serve runs `script` on the first connection it accepts.
class Peer {
 public:
  Peer() {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::printf("cannot listen on loopback\n");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
  }
  ~Peer() {
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    closesocket(listener_);
  }
  uint16_t Port() const { return port_; }
  void Serve(std::function<void(SOCKET)> script) {
    script_ = std::move(script);
    thread_ = CreateThread(nullptr, 0, &Peer::Run, this, 0, nullptr);
  }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::function<void(SOCKET)> script_;
  HANDLE thread_ = nullptr;

  static DWORD WINAPI Run(void* self) {
    Peer& peer = *static_cast<Peer*>(self);
    const SOCKET client = accept(peer.listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;
    peer.script_(client);
    closesocket(client);
    return 0;
  }
};

using shotfeed::net::socket_shim::Address;

std::unique_ptr<shotfeed::net::Socket> ConnectTo(uint16_t port) {
  return shotfeed::net::Socket::Connect(shotfeed::net::socket_shim::Resolve("127.0.0.1", port), "the peer",
                                        steady_clock::now() + milliseconds(2000));
}

// Receives once with a wait of `wait`; answers how long it took and what came of it.
struct Outcome {
  milliseconds took{0};
  bool timed_out = false;
  bool failed = false;
  size_t got = 0;
};

Outcome ReceiveOnce(shotfeed::net::Socket& socket, milliseconds wait) {
  Outcome outcome;
  char data[64];
  const auto start = steady_clock::now();
  try {
    outcome.got = socket.Receive(data, sizeof data, wait);
  } catch (const shotfeed::net::TimeoutError&) {
    outcome.timed_out = true;
  } catch (const shotfeed::Exception&) {
    outcome.failed = true;
  }
  outcome.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  return outcome;
}

// Urgent (out-of-band) data is never read by the client; it must not make a wait for
// ordinary bytes return at once over and over, which would spin past every time-out.
void UrgentByteThenSilence() {
  CurrentCase() = "an urgent byte does not keep the wait from ending";
  Peer peer;
  HANDLE sent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  peer.Serve([&](SOCKET client) {
    send(client, "!", 1, MSG_OOB);
    SetEvent(sent);
    WaitForSingleObject(done, 10000);
  });
  auto socket = ConnectTo(peer.Port());
  WaitForSingleObject(sent, 5000);
  Sleep(100);  // the urgent byte has arrived
  const Outcome outcome = ReceiveOnce(*socket, milliseconds(700));
  CHECK(outcome.timed_out);
  CHECK(outcome.took >= milliseconds(600) && outcome.took < milliseconds(3000));
  SetEvent(done);
  CloseHandle(sent);
  CloseHandle(done);
}

// The ordinary paths: bytes, then the peer's orderly close, then silence that times out.
void BytesCloseAndSilence() {
  CurrentCase() = "bytes, close and silence";
  {
    Peer peer;
    peer.Serve([](SOCKET client) {
      send(client, "hello", 5, 0);
      shutdown(client, SD_SEND);
      char sink[16];
      recv(client, sink, sizeof sink, 0);  // until the client closes
    });
    auto socket = ConnectTo(peer.Port());
    for (int i = 0; i < 200 && !socket->HasUnreadBytes(); ++i) Sleep(10);
    CHECK(socket->HasUnreadBytes());
    Outcome first = ReceiveOnce(*socket, milliseconds(2000));
    CHECK(first.got == 5);
    Sleep(100);  // the close has arrived: it is no unread byte, the next receive shows it
    CHECK(!socket->HasUnreadBytes());
    Outcome end = ReceiveOnce(*socket, milliseconds(2000));
    CHECK(!end.timed_out && !end.failed && end.got == 0);
  }
  {
    Peer peer;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    peer.Serve([&](SOCKET) { WaitForSingleObject(done, 10000); });
    auto socket = ConnectTo(peer.Port());
    CHECK(!socket->HasUnreadBytes());
    const Outcome silent = ReceiveOnce(*socket, milliseconds(500));
    CHECK(silent.timed_out);
    CHECK(silent.took >= milliseconds(400) && silent.took < milliseconds(3000));
    SetEvent(done);
    CloseHandle(done);
  }
}

// A stream's call takes what has come in without a wait: nothing when nothing is there,
// the bytes when they are, and the close once it came.
void ReceiveReadyNeverWaits() {
  CurrentCase() = "receiving what is ready never waits";
  Peer peer;
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  peer.Serve([&](SOCKET client) {
    WaitForSingleObject(go, 10000);
    send(client, "part", 4, 0);
    shutdown(client, SD_SEND);
    char sink[16];
    recv(client, sink, sizeof sink, 0);
  });
  auto socket = ConnectTo(peer.Port());
  char buffer[16];
  bool closed = true;
  const auto start = steady_clock::now();
  CHECK(socket->ReceiveReady(buffer, sizeof buffer, closed) == 0);
  CHECK(!closed);
  CHECK(steady_clock::now() - start < milliseconds(200));
  SetEvent(go);
  size_t got = 0;
  for (int i = 0; i < 200 && got == 0; ++i, Sleep(10)) got = socket->ReceiveReady(buffer, sizeof buffer, closed);
  CHECK(got == 4 && std::string(buffer, 4) == "part");
  for (int i = 0; i < 200 && !closed; ++i, Sleep(10)) CHECK(socket->ReceiveReady(buffer, sizeof buffer, closed) == 0);
  CHECK(closed);
  CloseHandle(go);
}

// A program the host starts while a connection is open must not inherit the socket: it
// would hold the connection open after the client closed it. The peer sees the close
// at once, not when the child ends.
void ChildDoesNotHoldTheConnection(const char* self) {
  CurrentCase() = "a child process does not inherit the socket";
  Peer peer;
  HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  peer.Serve([&](SOCKET client) {
    char sink[16];
    while (recv(client, sink, sizeof sink, 0) > 0) {
    }
    SetEvent(closed);
  });
  auto socket = ConnectTo(peer.Port());
  std::string command = std::string("\"") + self + "\" child";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    CHECK(!"the child process starts");
    return;
  }
  socket.reset();
  CHECK(WaitForSingleObject(closed, 2000) == WAIT_OBJECT_0);
  TerminateProcess(child.hProcess, 0);
  WaitForSingleObject(child.hProcess, 10000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CloseHandle(closed);
}

// The request (a long login makes it some 40 MiB) fills every send buffer on the way,
// and the peer takes 1 MiB of it every 100 ms: each wait for room ends in time, yet the
// request as a whole ends at its limit.
void SlowReaderEndsTheRequestAtItsLimit() {
  CurrentCase() = "a peer taking the request slowly ends it at the request's limit";
  Peer peer;
  peer.Serve([](SOCKET client) {
    static char sink[64 * 1024];
    for (int round = 0; round < 100; ++round) {
      for (int taken = 0; taken < (1 << 20);) {
        const int got = recv(client, sink, sizeof sink, 0);
        if (got <= 0) return;
        taken += got;
      }
      Sleep(100);
    }
  });
  shotfeed::HttpClient client(std::string(size_t(32) << 20, 'u'), "",
                              shotfeed::HttpTimings{milliseconds(400), milliseconds(1200)});
  std::vector<uint8_t> body;
  bool timed_out = false;
  const auto start = steady_clock::now();
  try {
    client.Get("http://127.0.0.1:" + std::to_string(peer.Port()) + "/", body);
  } catch (const shotfeed::net::TimeoutError&) {
    timed_out = true;
  } catch (const shotfeed::Exception&) {
  }
  const auto took = steady_clock::now() - start;
  CHECK(timed_out);
  CHECK(took >= milliseconds(1100) && took < milliseconds(2500));
}

// The lookup runs on a thread of its own: a resolver that hangs holds each call only
// until its deadline, and a later call waits for the same lookup. A real name resolves
// through the same thread.
void LookupRunsOnItsOwnThread() {
  CurrentCase() = "a hanging lookup ends at the deadline and runs once";
  struct StandIn {
    volatile LONG calls = 0;
    volatile LONG released = 0;
  };
  auto stand_in = std::make_shared<StandIn>();
  shotfeed::net::Resolver hanging([stand_in](const std::string&, uint16_t) -> std::vector<Address> {
    InterlockedIncrement(&stand_in->calls);
    for (int i = 0; i < 300 && !stand_in->released; ++i) Sleep(100);
    throw shotfeed::Exception("the stand-in gave up");
  });
  for (int call = 0; call < 2; ++call) {
    bool timed_out = false;
    const auto start = steady_clock::now();
    try {
      hanging.Resolve("camera.example", 80, start + milliseconds(400));
    } catch (const shotfeed::net::TimeoutError&) {
      timed_out = true;
    }
    const auto took = steady_clock::now() - start;
    CHECK(timed_out);
    CHECK(took >= milliseconds(350) && took < milliseconds(1500));
  }
  CHECK(stand_in->calls == 1);
  InterlockedExchange(&stand_in->released, 1);

  CurrentCase() = "a real name resolves through the lookup thread";
  Peer peer;
  peer.Serve([](SOCKET client) {
    char sink[16];
    recv(client, sink, sizeof sink, 0);
  });
  shotfeed::net::Resolver resolver;
  std::vector<Address> addresses;
  try {
    addresses = resolver.Resolve("localhost", peer.Port(), steady_clock::now() + milliseconds(5000));
  } catch (const shotfeed::Exception& error) {
    std::printf("localhost: %s\n", error.what());
  }
  CHECK(!addresses.empty());
  std::unique_ptr<shotfeed::net::Socket> socket;
  try {
    socket = shotfeed::net::Socket::Connect(addresses, "localhost", steady_clock::now() + milliseconds(2000));
  } catch (const shotfeed::Exception&) {
  }
  CHECK(socket != nullptr);
}

// The thread a lookup runs on keeps its module loaded: a host that unloads the DLL
// while a lookup hangs neither waits for it nor has the code unmapped under it, and the
// module goes once the thread has ended.
void UnloadWhileALookupRuns(const char* self) {
  CurrentCase() = "unloading a module whose lookup thread still runs";
  std::string path = self;
  path = path.substr(0, path.find_last_of("\\/") + 1) + "held_module.dll";
  HMODULE module = LoadLibraryA(path.c_str());
  CHECK(module != nullptr);
  if (!module) return;
  using Start = BOOL (*)(HANDLE, HANDLE);
  const auto start = reinterpret_cast<Start>(reinterpret_cast<void*>(GetProcAddress(module, "StartHeldWork")));
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CHECK(start != nullptr && start(release, finished));
  const auto before = steady_clock::now();
  CHECK(FreeLibrary(module));
  CHECK(steady_clock::now() - before < milliseconds(500));
  CHECK(GetModuleHandleA("held_module.dll") == module);  // the thread holds it
  SetEvent(release);
  CHECK(WaitForSingleObject(finished, 5000) == WAIT_OBJECT_0);
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i) {
    gone = GetModuleHandleA("held_module.dll") == nullptr;
    if (!gone) Sleep(20);
  }
  CHECK(gone);
  CloseHandle(release);
  CloseHandle(finished);
}

DWORD WINAPI Watchdog(void*) {
  Sleep(30000);
  std::printf("FAILED: a wait did not end within 30 s\n");
  std::fflush(stdout);
  ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "child") {
    Sleep(5000);  // holds whatever it inherited
    return 0;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    std::printf("Winsock did not start\n");
    return 1;
  }
  // A wait that never ends would hang the test run: give up loudly instead.
  CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);

  BytesCloseAndSilence();
  UrgentByteThenSilence();
  ReceiveReadyNeverWaits();
  ChildDoesNotHoldTheConnection(argv[0]);
  SlowReaderEndsTheRequestAtItsLimit();
  LookupRunsOnItsOwnThread();
  UnloadWhileALookupRuns(argv[0]);
  ExitProcess(shotfeed::test::Verdict());
}
