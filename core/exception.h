// The error that platform components and the portable core raise. Every routine a
// COM caller reaches catches it and turns it into error information.
#pragma once

#include <exception>
#include <string>

namespace shotfeed {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace shotfeed
