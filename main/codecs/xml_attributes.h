#pragma once
// The attributes of one XML tag: an ordered list of key/value pairs whose keys are looked up
// without regard to letter case ("ID" and "id" are one key). Setting a key that is already present
// moves the pair to the end, so the order is always the order of the latest setting.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace codecs {

class XMLAttributes {
public:
    // The keys as written, in order.
    std::vector<std::string> Keys() const;

    // The key at a 1-based position; throws std::out_of_range outside 1..Count().
    const std::string& Key(long index) const;

    // The value of a key, or "" when the key is absent.
    std::string item(std::string_view key) const;

    // Removes the key when present, then appends the pair.
    void setItem(std::string_view key, std::string value);

    // True when the key is present; `value` (when given) then receives its value.
    bool Exists(std::string_view key, std::string* value = nullptr) const;

    long Count() const { return static_cast<long>(pairs_.size()); }

    // Removes the pair; an absent key is ignored.
    void Remove(std::string_view key);

    void Clear() { pairs_.clear(); }

    // Copies the other list's pairs in its order.
    void CloneFrom(const XMLAttributes& other);

    // The pairs in order, for writing them out.
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

private:
    std::vector<std::pair<std::string, std::string>>::const_iterator find(std::string_view key) const;

    // Tags carry a handful of attributes, so a linear search beats any index.
    std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace codecs
