/*
 * Keeps a tag's attributes in one vector, with lookup, reading and removal sharing a linear search
 * that ignores letter case. Setting goes through removal, which keeps a key from occurring twice
 * and lets removal stop at the first match.
 */
#include "main/codecs/xml_attributes.h"

#include <stdexcept>

#include "platform/text/cp1251.h"

namespace codecs {

std::vector<std::string> XMLAttributes::Keys() const
{
    std::vector<std::string> keys;
    keys.reserve(pairs_.size());
    for (const auto& pair : pairs_)
        keys.push_back(pair.first);
    return keys;
}

const std::string& XMLAttributes::Key(long index) const
{
    if (index < 1 || index > Count())
        throw std::out_of_range("XMLAttributes::Key: position out of range");
    return pairs_[static_cast<size_t>(index - 1)].first;
}

std::vector<std::pair<std::string, std::string>>::const_iterator XMLAttributes::find(std::string_view key) const
{
    for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
        if (platform::text::equalsNoCase(it->first, key))
            return it;
    }
    return pairs_.end();
}

std::string XMLAttributes::item(std::string_view key) const
{
    auto it = find(key);
    return it == pairs_.end() ? std::string() : it->second;
}

void XMLAttributes::setItem(std::string_view key, std::string value)
{
    // With ID=1, x=2 in the list, setting id to 3 leaves x=2, id=3: the new spelling replaces the
    // old one.
    Remove(key);
    pairs_.emplace_back(std::string(key), std::move(value));
}

// Tells an absent key from one with an empty value, which item cannot; `value` is left untouched
// when the key is absent.
bool XMLAttributes::Exists(std::string_view key, std::string* value) const
{
    auto it = find(key);
    if (it == pairs_.end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

void XMLAttributes::Remove(std::string_view key)
{
    auto it = find(key);
    if (it != pairs_.end())
        pairs_.erase(it);
}

void XMLAttributes::CloneFrom(const XMLAttributes& other)
{
    if (&other == this)
        return;
    pairs_ = other.pairs_;
}

}  // namespace codecs
