#pragma once
// A property bag: the saved properties of a control in its host's layout, read when the host
// restores the control and written when it saves it. Values keep their type (a Single stays a
// Single); reading a key that is missing, or holds another type, gives the caller's default.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace platform::ui {

class PropertyBag {
 public:
  using Value = std::variant<bool, std::int32_t, float, std::string>;

  void write(std::string_view key, Value value) { values_[std::string(key)] = std::move(value); }
  bool has(std::string_view key) const { return values_.count(std::string(key)) != 0; }
  const Value* find(std::string_view key) const;

  bool read(std::string_view key, bool fallback) const { return readAs<bool>(key, fallback); }
  std::int32_t read(std::string_view key, std::int32_t fallback) const { return readAs<std::int32_t>(key, fallback); }
  float read(std::string_view key, float fallback) const { return readAs<float>(key, fallback); }
  std::string read(std::string_view key, const std::string& fallback) const {
    return readAs<std::string>(key, fallback);
  }

  const std::map<std::string, Value, std::less<>>& values() const { return values_; }

 private:
  template <class T>
  T readAs(std::string_view key, const T& fallback) const {
    const Value* value = find(key);
    if (value == nullptr || !std::holds_alternative<T>(*value)) return fallback;
    return std::get<T>(*value);
  }

  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace platform::ui
