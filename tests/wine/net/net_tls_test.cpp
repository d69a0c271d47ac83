// The TLS port on SChannel under Wine, against openssl s_server on loopback
// (with_tls_servers.sh): the handshake, SNI, the version refused, the certificate rules
// with the system's trust, a pin and Trusted People, records one byte at a time, a
// stalled handshake, and the HTTP client over it.
//
// net_tls_test CERTS SNI IP EXPIRED OTHER OLD (the certificates' folder, then the ports)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <wincrypt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/http/http_client.h"
#include "core/http/url.h"
#include "core/net/socket.h"
#include "core/net/socket_shim.h"
#include "core/net/tls_stream.h"
#include "tests/wine/harness/check.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

using shotfeed::test::CurrentCase;

// Set once by main from the first argument; each certificate and fingerprint lookup builds its
// path from it, so it has to be filled before the first check.
std::string certificates;  // the folder, as a Unix path

std::string ReadCertificateFile(const std::string& name) {
  // Wine maps drive Z: to the Unix root by default, so an absolute Unix path opens through it.
  // Binary mode keeps the DER bytes from newline translation. A file that does not open reads as
  // an empty string.
  std::ifstream in("Z:" + certificates + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// NAME's fingerprint as openssl printed it, read as a URL's pin is.
std::string PinText(const std::string& name) {
  // The line end has to go: this text is put into a URL fragment here and compared digit by digit
  // in CheckRefused.
  std::string text = ReadCertificateFile(name + ".sha256");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}
// Goes through the URL parser with a placeholder host, so the pin checks also cover how a pin is
// read from a URL.
shotfeed::net::Fingerprint PinOf(const std::string& name) {
  return *shotfeed::ParseHttpUrl("https://h/#sha256=" + PinText(name)).pin;
}

// Puts NAME.der into the current user's system store `store`, and takes it out again
// through the registry provider: Wine's system provider reports a deletion and keeps
// the certificate.
bool AddToStore(const wchar_t* store, const std::string& name) {
  const std::string der = ReadCertificateFile(name + ".der");
  const HCERTSTORE opened = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store);
  if (opened == nullptr) return false;
  // Replacing an existing entry lets the call succeed when an earlier run left the same
  // certificate in the store.
  const BOOL added = CertAddEncodedCertificateToStore(opened, X509_ASN_ENCODING,
                                                      reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()),
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(opened, 0);
  return added != FALSE;
}
void RemoveFromStore(const wchar_t* store, const std::string& name) {
  const std::string der = ReadCertificateFile(name + ".der");
  const PCCERT_CONTEXT wanted = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()));
  const HCERTSTORE opened =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store);
  if (wanted != nullptr && opened != nullptr) {
    // Each search starts from the beginning with a null previous context, because the deletion has
    // already released the one just found. The loop ends when no identical certificate is left.
    while (const PCCERT_CONTEXT found =
               CertFindCertificateInStore(opened, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr)) {
      CertDeleteCertificateFromStore(found);  // frees `found`
    }
  }
  if (opened != nullptr) CertCloseStore(opened, 0);
  if (wanted != nullptr) CertFreeCertificateContext(wanted);
}

// The TCP connection has a 3 s deadline of its own, apart from the limit Attempt gives to the TLS
// opening.
std::unique_ptr<shotfeed::net::Socket> ConnectTo(uint16_t port) {
  return shotfeed::net::Socket::Connect(shotfeed::net::socket_shim::Resolve("127.0.0.1", port), "the server",
                                        steady_clock::now() + milliseconds(3000));
}

// One TLS open to 127.0.0.1:`port` as `host`; when it is accepted, one GET of the
// server's status page over it, read to the end.
struct Outcome {
  // Set as soon as the TLS opening succeeds. A failure later in the request leaves it true and
  // fills `reason`, so a full success also needs the reply checked.
  bool accepted = false;
  bool timed_out = false;
  std::string reason;
  std::string reply;
  milliseconds took{0};
};

// A receive of 0 bytes is the server's close and ends the loop. The 5 s applies to each wait, not
// to the whole reply, and a time-out passes to the caller as an exception.
std::string ReadToEnd(shotfeed::net::Transport& stream) {
  std::string all;
  char data[1000];
  while (const size_t got = stream.Receive(data, sizeof data, milliseconds(5000))) all.append(data, got);
  return all;
}

// Turns each shotfeed exception into fields of the Outcome, so the checks can examine refusals and
// time-outs as plain data. `limit` bounds the TLS opening only; the request and reply have their
// own waits.
Outcome Attempt(uint16_t port, const std::string& host, const std::optional<shotfeed::net::Fingerprint>& pin = {},
                milliseconds limit = milliseconds(10000)) {
  Outcome outcome;
  const auto start = steady_clock::now();
  try {
    auto stream = shotfeed::net::TlsStream::Open(ConnectTo(port), host, "the server", pin, steady_clock::now() + limit);
    // Taken before the request is sent, so an accepted attempt reports the connection and
    // handshake without the page transfer.
    outcome.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    outcome.accepted = true;
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    for (size_t sent = 0; sent < request.size();) {
      // Send may take only part of the data, so the next call continues at the first unsent byte.
      sent += stream->Send(request.data() + sent, request.size() - sent, milliseconds(3000));
    }
    outcome.reply = ReadToEnd(*stream);
  } catch (const shotfeed::net::TimeoutError& error) {
    // Handlers are tried in order: this one stands before the general one so that a time-out is
    // told apart from a refusal, which CheckRefused relies on.
    outcome.timed_out = true;
    outcome.reason = error.Message();
  } catch (const shotfeed::Exception& error) {
    outcome.reason = error.Message();
  }
  // An opening that threw has no time yet. One that was accepted keeps its handshake time even if
  // the request failed afterwards.
  if (!outcome.accepted) outcome.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  return outcome;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void CheckServed(const Outcome& outcome) {
  CHECK_SAID(outcome.accepted, outcome.reason);
  // rfind with position 0 can match only at the start, so this is a prefix test on the status
  // line. The reason is printed too, since the exchange may have failed after the handshake.
  CHECK_SAID(outcome.reply.rfind("HTTP/1.0 200 ok\r\n", 0) == 0, outcome.reason + " " + outcome.reply.substr(0, 80));
}

void CheckRefused(const Outcome& outcome, const std::string& cause, const std::string& certificate) {
  CHECK(!outcome.accepted);
  CHECK(!outcome.timed_out);
  CHECK_SAID(Has(outcome.reason, cause), outcome.reason);
  if (certificate.empty()) return;
  std::string hex;
  for (const char c : PinText(certificate)) {
    // Brings the fingerprint file's form to the one used in the message: colons dropped, capitals
    // lowered. For example, "A1:0F" becomes "a10f".
    if (c != ':') hex += char(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  // The digest must appear twice, as the fingerprint and inside the suggested URL ending. As it
  // comes from the named file, this also proves which certificate the server presented.
  CHECK_SAID(Has(outcome.reason, "SHA-256 " + hex + "; to trust it, end the URL with #sha256=" + hex +
                                     " or put the certificate in Trusted People"),
             outcome.reason);
}

// A socket listening on 127.0.0.1 on a free port, which it sets.
SOCKET ListenOnLoopback(uint16_t& port) {
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The port is still zero from the initialiser, so the system picks a free one; getsockname then
  // reads it back.
  bind(listener, reinterpret_cast<sockaddr*>(&address), length);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

// A loopback relay to `upstream` that hands the client every byte of the server's in a
// send of its own, the first ones a millisecond apart, so records come in pieces down to
// one byte.
class SplittingRelay {
 public:
  // One sleep of at least 1 ms follows each of these bytes, so they take 3 s or more in all. The
  // caller's handshake limit has to leave room for that.
  static constexpr size_t kSlowBytes = 3000;

  explicit SplittingRelay(uint16_t upstream) : upstream_(upstream) {
    // The listener must exist before the thread starts, as Run accepts on it at once. The thread
    // also holds `this`, which is why the destructor waits for it.
    listener_ = ListenOnLoopback(port_);
    thread_ = CreateThread(nullptr, 0, &SplittingRelay::Run, this, 0, nullptr);
  }
  ~SplittingRelay() {
    // Closing the listener first makes an accept that is still waiting fail, so the thread can end
    // even if no client ever connected.
    closesocket(listener_);
    WaitForSingleObject(thread_, 30000);
    CloseHandle(thread_);
  }
  uint16_t Port() const { return port_; }

 private:
  static DWORD WINAPI Run(void* self) {
    auto& relay = *static_cast<SplittingRelay*>(self);
    const SOCKET client = accept(relay.listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;
    const SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(relay.upstream_);
    const BOOL on = TRUE;
    // With Nagle's algorithm on, small sends could be gathered into one segment while an
    // acknowledgement is pending, and the client would get larger pieces than intended.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    size_t relayed = 0;
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      for (const auto start = steady_clock::now(); steady_clock::now() - start < std::chrono::seconds(30);) {
        fd_set ready;
        // select overwrites the set with the sockets that are ready, so it is rebuilt on each
        // round. The 1 s wait brings an idle relay back to the 30 s check above.
        FD_ZERO(&ready);
        FD_SET(client, &ready);
        FD_SET(server, &ready);
        timeval wait{1, 0};
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
        char data[4096];
        if (FD_ISSET(client, &ready)) {
          const int got = recv(client, data, sizeof data, 0);
          // The client's bytes go on in whatever pieces they arrive; only the server's direction
          // is split.
          if (got <= 0 || send(server, data, got, 0) != got) break;
        }
        if (FD_ISSET(server, &ready)) {
          const int got = recv(server, data, sizeof data, 0);
          // The server's close ends the loop, and closing both sockets below passes it on, which
          // is how the client's ReadToEnd sees the end of the reply.
          if (got <= 0) break;
          for (int i = 0; i < got; ++i, ++relayed) {
            send(client, data + i, 1, 0);
            // Apart in time over the handshake and the first records; the rest as fast as
            // it goes, so a long record is not spread past the client's time-out.
            if (relayed < kSlowBytes) Sleep(1);
          }
        }
      }
    }
    closesocket(server);
    closesocket(client);
    return 0;
  }

  uint16_t upstream_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  HANDLE thread_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::printf("usage: net_tls_test CERTS SNI IP EXPIRED OTHER OLD\n");
    return 2;
  }
  certificates = argv[1];
  const auto port = [&](int index) { return uint16_t(std::atoi(argv[index])); };
  const uint16_t sni = port(2), ip = port(3), expired = port(4), other = port(5), old = port(6);
  WSADATA winsock;
  WSAStartup(MAKEWORD(2, 2), &winsock);

  CurrentCase() = "before the CA is trusted, the system trusts none of its leaves";
  // Has to run before the CA is added below. It is also the first handshake in the process, so its
  // time includes any one-time set-up.
  const Outcome untrusted = Attempt(sni, "localhost");
  CheckRefused(untrusted, "issued by an authority this computer does not trust", "localhost");
  std::printf("the process's first handshake with the certificate checks: %d ms\n", int(untrusted.took.count()));

  CurrentCase() = "the CA trusted in CurrentUser\\Root";
  CHECK(AddToStore(L"Root", "ca"));
  {
    // SNI "localhost" picks the server's CA-signed leaf; an address sends no SNI and
    // gets its self-signed default.
    CurrentCase() = "a name: SNI, the chain and the name";
    const Outcome first = Attempt(sni, "localhost");
    CheckServed(first);
    const Outcome second = Attempt(sni, "localhost");
    CheckServed(second);
    std::printf("handshake with the certificate checks: first %d ms, second %d ms\n", int(first.took.count()),
                int(second.took.count()));

    CurrentCase() = "an address sends no SNI";
    CheckRefused(Attempt(sni, "127.0.0.1"), "certificate refused: self-signed", "self");

    CurrentCase() = "an IP SAN entry matched by us";
    CheckServed(Attempt(ip, "127.0.0.1"));
    // The same server and certificate as the line above, asked for under a name: a match on the
    // address must not carry over to "localhost".
    CheckRefused(Attempt(ip, "localhost"), "certificate refused: issued for another name than localhost", "ip");

    CurrentCase() = "a wrong name";
    CheckRefused(Attempt(other, "localhost"), "certificate refused: issued for another name than localhost", "other");

    CurrentCase() = "expired, refused unless pinned";
    // The semicolon is part of the check. Causes are joined by commas, as in "not the pinned one,
    // self-signed" further down, so "expired;" means that expiry is the only one given.
    CheckRefused(Attempt(expired, "localhost"), "certificate refused: expired;", "expired");
    CheckServed(Attempt(expired, "localhost", PinOf("expired")));

    CurrentCase() = "TLS 1.1 refused by name";
    const Outcome refused = Attempt(old, "localhost");
    CHECK(!refused.accepted);
    CHECK_SAID(refused.reason == "the camera offered TLS 1.1 only; TLS 1.2 or newer is needed", refused.reason);

    CurrentCase() = "records one byte at a time";
    SplittingRelay relay(sni);
    // The limit is raised from the default 10 s to 30 s because the relay deliberately slows the
    // handshake.
    CheckServed(Attempt(relay.Port(), "localhost", {}, milliseconds(30000)));

    CurrentCase() = "the HTTP client over TLS";
    shotfeed::HttpClient client("", "");
    std::vector<uint8_t> body;
    try {
      // Needs the CA still in Root: no pin is given, so the chain and the name must both pass. The
      // URL says localhost to get the CA-signed leaf.
      const auto type = client.Get("https://localhost:" + std::to_string(sni) + "/", body);
      CHECK_SAID(type && *type == "text/html", type ? *type : "no type");
      CHECK(std::string(body.begin(), body.end()).find("<HTML>") != std::string::npos);
    } catch (const shotfeed::Exception& error) {
      FAIL_CHECK(error.Message());
    }
  }
  RemoveFromStore(L"Root", "ca");
  CurrentCase() = "the CA taken out of Root again";
  // The same attempt succeeded while the CA was in Root, so a refusal now shows that the earlier
  // acceptance is not remembered within the process.
  CheckRefused(Attempt(sni, "localhost"), "issued by an authority this computer does not trust", "localhost");

  CurrentCase() = "a pin accepts a self-signed leaf, and that leaf alone";
  CheckServed(Attempt(sni, "127.0.0.1", PinOf("self")));
  // The server still presents `self`, so both causes are named: the pin does not match, and
  // nothing else vouches for the certificate.
  CheckRefused(Attempt(sni, "127.0.0.1", PinOf("other")), "certificate refused: not the pinned one, self-signed", "self");

  CurrentCase() = "the leaf in Trusted People";
  CHECK(AddToStore(L"TrustedPeople", "self"));
  CheckServed(Attempt(sni, "127.0.0.1"));
  RemoveFromStore(L"TrustedPeople", "self");
  // Repeating the attempt after the removal shows that the store entry alone made the difference.
  CheckRefused(Attempt(sni, "127.0.0.1"), "certificate refused: self-signed", "self");

  CurrentCase() = "a handshake that stalls ends at the deadline";
  {
    uint16_t silent_port = 0;
    // Nobody accepts on this socket, yet the system completes the TCP connection from the backlog.
    // The connection therefore succeeds and the handshake waits for an answer that never comes.
    const SOCKET silent = ListenOnLoopback(silent_port);
    const Outcome stalled = Attempt(silent_port, "localhost", {}, milliseconds(500));
    CHECK_SAID(stalled.timed_out, stalled.reason);
    // The lower bound sits 50 ms under the 500 ms limit to allow for timer coarseness; the upper
    // one leaves slack for a loaded machine.
    CHECK_SAID(stalled.took >= milliseconds(450) && stalled.took < milliseconds(3000),
               std::to_string(stalled.took.count()) + " ms");
    closesocket(silent);
  }
  return shotfeed::test::Verdict();
}
