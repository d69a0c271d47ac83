// Camera-like servers that are not ours, for the HTTP client tests: Apache httpd and lighttpd
// behind Digest authentication, and ffmpeg's MJPEG stream. Each runs on a free loopback port
// from a private configuration in a temporary folder, through tests/servers/camera_server.sh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shotfeed::test {

// `kind` and `options` as camera_server.sh takes them:
//   "apache-digest"    /snap.jpg behind Digest MD5, qop=auth, realm "shotfeed camera"
//   "lighttpd-digest"  the same with SHA-256
//                      {"--user", U, "--password", P, "--picture", FILE} (user / secret, 320x240)
//   "nginx-basic"      /snap.jpg open to all, /basic/snap.jpg behind Basic; the same options,
//                      and {"--tls-protocols", "TLSv1 TLSv1.1"} with --tls
//   "ffmpeg-mjpeg"     /stream, multipart/x-mixed-replace;boundary=shotfeedframe, chunked;
//                      one client, then it ends. {"--size", "WxH", "--rate", R, "--quality", Q,
//                      "--seconds", N}: N*R pictures (640x480, 10, 5, 30)
// Each takes {"--tls", LEAF}: HTTPS with a throwaway CA and the leaf LEAF of
// tests/servers/certificates.sh ("localhost", "ip", "self-signed", "expired", "wrong-name",
// "impostor").
// The constructor raises Exception, with the script's and the server's own words, when the
// server does not start; the destructor stops it (TERM, then KILL) and removes the folder.
class CameraServer {
 public:
  explicit CameraServer(std::string kind, std::vector<std::string> options = {});
  ~CameraServer();
  CameraServer(const CameraServer&) = delete;
  CameraServer& operator=(const CameraServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Url(std::string_view path) const;  // "http://127.0.0.1:<port>" + path, https with --tls
  // The folder of the certificates with --tls: ca.pem, leaf.pem, leaf.sha256 (the leaf's
  // SHA-256 fingerprint as openssl prints it).
  std::string Certificates() const { return dir_ + "/tls"; }
  // The lines of the access log, "<status> <scheme>" each ("401 -", "200 Digest"; "Basic",
  // "other" for another scheme, "?" for a value that starts with no scheme), or of ffmpeg's
  // log. A server writes a request's line just after its answer, so this first waits (up to
  // 3 s) until the log has stayed the same for 150 ms.
  std::vector<std::string> LogLines() const;

 private:
  void Stop() noexcept;

  std::string kind_;
  bool tls_ = false;
  std::string root_;  // the temporary folder: the script's output, and dir_
  std::string dir_;   // the server's folder, camera_server.sh's DIR
  uint16_t port_ = 0;
};

}  // namespace shotfeed::test
