// Certificates put into the current user's system stores of the Wine prefix for one test,
// and taken out again: a test server's CA into "Root", a self-signed camera's own
// certificate into "TrustedPeople".
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

namespace shotfeed::test {

// The DER bytes of the first certificate in the PEM file at the Unix path `path`, or none.
std::vector<BYTE> ReadPemCertificate(const std::string& path);

// Whether the current user's system store `store` holds exactly `der`, as a program that
// opens the store by its name sees it.
bool StoreHolds(const wchar_t* store, const std::vector<BYTE>& der);

// One certificate in CurrentUser `store` for the life of this object. Under Wine, adding
// a root asks nothing (Windows asks the user).
class StoredCertificate {
 public:
  StoredCertificate(const wchar_t* store, std::vector<BYTE> der);
  ~StoredCertificate() { Remove(); }
  StoredCertificate(const StoredCertificate&) = delete;
  StoredCertificate& operator=(const StoredCertificate&) = delete;

  bool Added() const { return added_; }
  // Takes it out; true once the store no longer holds it.
  bool Remove();

 private:
  std::wstring store_;
  std::vector<BYTE> der_;
  bool added_ = false;
};

}  // namespace shotfeed::test
