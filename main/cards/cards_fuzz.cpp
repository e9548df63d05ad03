// Feeds arbitrary bytes to the container reader and, member by member, to the card reader and
// writer: none of them may crash, and whatever reads as a card must write and read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/cards/read_cart.h"
#include "main/cards/write_cart.h"
#include "main/cards/zarchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CartReaderContext context;

  const ZArchive::Contents contents = ZArchive::ParseContainer(bytes);
  for (const ZArchive::Member& member : contents.members) {
    CartRecord card;
    (void)torvel_main::ReadCart(card, CartSource::Text(member.bytes, member.name), context);
  }

  CartRecord card;
  if (torvel_main::ReadCart(card, CartSource::Text(std::string(bytes), "CA0001.txt"), context)) return 0;
  std::string text;
  if (!torvel_main::CartText(card, text).ok()) return 0;
  CartRecord again;
  if (torvel_main::ReadCart(again, CartSource::Text(text, "CA0001.txt"), context)) __builtin_trap();
  return 0;
}
