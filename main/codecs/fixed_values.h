#pragma once
// The values this system chose where both sides of an exchange must agree: the archive passwords
// (packer and card store), the nonce pick of the site's checks (informers, the web site and our
// local test site), the request form's key and check positions, and the installation-id mix. Everything that needs them comes here; nothing
// repeats them.

#include <array>
#include <string>
#include <string_view>

namespace platform::settings {
class Store;
}

namespace fixed_values {

struct ArchivePasswords {
  std::string first;   // key 1 of the archive cipher
  std::string second;  // key 2
};

// Settings names and the built-in defaults of the archive passwords.
inline constexpr std::string_view kSettingsApplication = "qelvarru";
inline constexpr std::string_view kSettingsSection = "torvel2009";
inline constexpr std::string_view kArchivePassword1Key = "ArchivePassword1";
inline constexpr std::string_view kArchivePassword2Key = "ArchivePassword2";
inline constexpr std::string_view kArchivePassword1Default = "Qw7rTb2Kp9e";
inline constexpr std::string_view kArchivePassword2Default = "Rz8vHq51tJp6w";

// The pair every archive reader and writer uses: the settings ArchivePassword1/ArchivePassword2
// of the user's settings store where set, else the defaults. An empty password 1, which the
// cipher cannot take, also gives the default.
ArchivePasswords archivePasswords();
ArchivePasswords archivePasswords(const platform::settings::Store& store);

// The 16 nonce characters rearranged for a site check: characters 9..11, 0..3, 12..15, 4..8
// (0-based). A nonce of any other length gives "", which matches no check.
std::string pickNonce(std::string_view nonce);

// The request form's key: the first part of what its request id digests. It is a key shared with
// the web site, so it is a setting (Site.RequestKey) whose built-in value the site knows too.
inline constexpr std::string_view kRequestKeyKey = "Site.RequestKey";
inline constexpr std::string_view kRequestKeyDefault = "Tlv7Rq2xPm9Kd4Wn8Hs3";
std::string requestKey();
std::string requestKey(const platform::settings::Store& store);

// The 0-based positions of the request id whose characters, in this order, form the text the
// request check digests.
inline constexpr std::array<std::size_t, 16> kRequestCheckPositions = {13, 2, 7, 0, 11, 5, 14, 9,
                                                                       3,  15, 6, 1, 10, 4, 12, 8};
// The 16 characters of a request id at those positions; "" for an id of any other length.
std::string pickRequestId(std::string_view requestId);

// The 24-character mixing string of an installation id: for i = 0..7 the machine-id characters
// 2i and 2i+1, then random-part character i. Characters beyond a short argument are left out.
std::string installIdMix(std::string_view machineId, std::string_view randomPart);

}  // namespace fixed_values
