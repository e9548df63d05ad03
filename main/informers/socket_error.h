#pragma once
// The one error the socket objects raise to their callers: a number, the routine that raised it
// ("CSocketMaster.Connect", "modSocketMaster.PortToShort", …) and a description.

#include <stdexcept>
#include <string>

namespace informers {

class SocketError : public std::runtime_error {
 public:
  SocketError(int number, std::string source, std::string description)
      : std::runtime_error(source + ": " + description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  int number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }

 private:
  int number_;
  std::string source_;
  std::string description_;
};

}  // namespace informers
