#include "tests/support/tls_support.h"

#include <gnutls/gnutls.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace shotfeed::test {

namespace {

// Removes the certificates' folder when the program ends.
struct Folder {
  std::string path;
  ~Folder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

}  // namespace

const std::string& TlsCertificates() {
  static const Folder folder = [] {
    char pattern[] = "/tmp/shotfeed-tls-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The kind of each leaf, then the name the tests know it by; the CA is shared.
    const char* const leaves[][2] = {{"localhost", "localhost"}, {"ip", "ip"},           {"wrong-name", "other"},
                                     {"expired", "expired"},     {"self-signed-wrong-name", "self"}};
    for (const auto& [kind, name] : leaves) {
      const std::string command = std::string(SHOTFEED_MAKE_TLS_CERTIFICATES) + " " + pattern + " " + kind + " " + name;
      if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make the test certificates");
    }
    return Folder{pattern};
  }();
  return folder.path;
}

std::string TlsFile(const std::string& name, const std::string& extension) {
  return TlsCertificates() + "/" + name + "." + extension;
}

std::string TlsFingerprint(const std::string& name) {
  std::ifstream in(TlsFile(name, "sha256"));
  std::string line;
  std::getline(in, line);
  return line;
}

struct TlsServerSession::State {
  int fd = -1;
  bool byte_by_byte = false;
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_session_t session = nullptr;
  std::string pending;  // received past the last request head
  std::function<void(std::string)> record;

  static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t size) {
    const auto& state = *static_cast<State*>(self);
    const auto* bytes = static_cast<const char*>(data);
    if (!state.byte_by_byte) return send(state.fd, bytes, size, MSG_NOSIGNAL);
    for (size_t i = 0; i < size; ++i) {
      if (send(state.fd, bytes + i, 1, MSG_NOSIGNAL) != 1) return i > 0 ? ssize_t(i) : -1;
      usleep(100);  // the client reads each byte on its own
    }
    return ssize_t(size);
  }
  static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t size) {
    return recv(static_cast<State*>(self)->fd, data, size, 0);
  }
};

TlsServerSession::TlsServerSession(int fd, const TlsServerOptions& options,
                                   std::function<void(std::string)> record)
    : state_(new State) {
  state_->fd = fd;
  state_->record = std::move(record);
  state_->byte_by_byte = options.byte_by_byte;
  const timeval wait{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  gnutls_certificate_allocate_credentials(&state_->credentials);
  if (gnutls_certificate_set_x509_key_file(state_->credentials, TlsFile(options.certificate, "pem").c_str(),
                                           TlsFile(options.certificate, "key").c_str(), GNUTLS_X509_FMT_PEM) < 0) {
    throw std::runtime_error("the test server's certificate does not load");
  }
  gnutls_init(&state_->session, GNUTLS_SERVER);
  if (gnutls_priority_set_direct(state_->session, options.priority.c_str(), nullptr) < 0) {
    throw std::runtime_error("GnuTLS refuses the priorities " + options.priority);
  }
  gnutls_credentials_set(state_->session, GNUTLS_CRD_CERTIFICATE, state_->credentials);
  gnutls_transport_set_ptr(state_->session, state_);
  gnutls_transport_set_push_function(state_->session, &State::Push);
  gnutls_transport_set_pull_function(state_->session, &State::Pull);
}

TlsServerSession::~TlsServerSession() {
  gnutls_deinit(state_->session);
  gnutls_certificate_free_credentials(state_->credentials);
  delete state_;
}

bool TlsServerSession::Handshake() {
  int rc;
  do {
    rc = gnutls_handshake(state_->session);
  } while (rc == GNUTLS_E_INTERRUPTED || (rc < 0 && !gnutls_error_is_fatal(rc) && rc != GNUTLS_E_AGAIN));
  return rc == 0;
}

std::string TlsServerSession::ServerName() const {
  char name[256];
  size_t length = sizeof name;
  unsigned type = 0;
  if (gnutls_server_name_get(state_->session, name, &length, &type, 0) < 0) return "";
  return std::string(name, length);
}

std::string TlsServerSession::ReadRequest() {
  for (;;) {
    const size_t end = state_->pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::string head = state_->pending.substr(0, end + 4);
      state_->pending.erase(0, end + 4);
      if (state_->record) state_->record(head);
      return head;
    }
    char data[4096];
    const ssize_t got = gnutls_record_recv(state_->session, data, sizeof data);
    if (got == GNUTLS_E_INTERRUPTED) continue;
    if (got <= 0) return "";
    state_->pending.append(data, size_t(got));
  }
}

bool TlsServerSession::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = gnutls_record_send(state_->session, bytes.data(), bytes.size());
    if (sent == GNUTLS_E_INTERRUPTED) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(size_t(sent));
  }
  return true;
}

void TlsServerSession::CloseNotify() { gnutls_bye(state_->session, GNUTLS_SHUT_WR); }

void TlsServerSession::AskRenegotiation() {
  if (gnutls_rehandshake(state_->session) < 0) return;
  char data[256];
  while (gnutls_record_recv(state_->session, data, sizeof data) > 0) {
  }
}

TlsPeer::TlsPeer(TlsServerOptions options, std::vector<TlsScript> scripts)
    : peer_([&] {
        std::vector<PeerScript> plain;
        for (TlsScript& script : scripts) {
          plain.push_back([this, options, script = std::move(script)](PeerConnection& connection) {
            TlsServerSession session(connection.Fd(), options,
                                     [this](std::string request) { Record(requests_, std::move(request)); });
            if (!session.Handshake()) return;
            Record(server_names_, session.ServerName());
            script(session);
          });
        }
        return plain;
      }()) {}

std::string TlsPeer::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

void TlsPeer::Record(std::vector<std::string>& list, std::string entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  list.push_back(std::move(entry));
}

std::vector<std::string> TlsPeer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> TlsPeer::ServerNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return server_names_;
}

}  // namespace shotfeed::test
