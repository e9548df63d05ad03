/*
 * Adds one provider item to the card files that qualify, in two passes. The first lists the card
 * folder, reads each building card and keeps the changed records in memory; the second writes them
 * and sorts the paths into written and failed. A card that cannot be read ends the first pass, and
 * with it the run, so the second begins only with a complete list.
 */
#include "main/editor/mass_action.h"

#include <filesystem>

#include "main/cards/write_cart.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace torvel_editor {

namespace {

using platform::text::equalsNoCase;
std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

// A card its author marked read-only is not replaced (the writer's rename would pass over the mark).
bool markedReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  // The error_code form does not throw. If the status cannot be had, the card counts as writable
  // and the writer's own result decides.
  std::error_code error;
  const fs::perms perms = fs::status(platform::sys::nativePath(path), error).permissions();
  if (error) return false;
  return (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

}  // namespace

std::string DefaultProviderLabel() { return u8("КТВ"); }

MassActionOutcome AddProviderToBuildings(const EditorEnv& env, const std::string& label) {
  MassActionOutcome outcome;
  const std::string kindType = u8("тип"), residential = u8("Жилое многоэтажное здание");
  const std::string unfinished = u8("неоконченное строительством"), provider = u8("провайдер");
  StringArray paths;
  mdlFileSystem::ListFilesRecursive(paths, CartFolder(env));
  // The page is not written back: reading without it spares building thousands of pages.
  CartReaderContext reader = env.reader;
  reader.buildPage = nullptr;

  std::vector<std::pair<std::string, CartRecord>> changes;
  for (long i = paths.lowerBound; i <= paths.upperBound(); ++i) {
    const std::string& path = paths[i];
    const std::string base = mdlFileSystem::BaseNameOf(path);
    // The file name's first letter alone selects a building card; the extension is not looked at.
    if (base.empty() || (base[0] != 'G' && base[0] != 'g')) continue;
    CartRecord card;
    if (const std::optional<CardFault> fault = torvel_main::ReadCart(card, CartSource::File(path), reader)) {
      outcome.broken = true;
      if (env.fatal) env.fatal(*fault, path);
      return outcome;
    }
    bool residentialType = false, notFinished = false, hasProvider = false;
    for (const MiscRecord& item : card.Misc) {
      // Kind and value must match within the same item. A provider item with a different label
      // does not count, so such a card gains a second one.
      if (equalsNoCase(item.Kind, kindType) && equalsNoCase(item.Value, residential)) residentialType = true;
      if (equalsNoCase(item.Kind, unfinished)) notFinished = true;
      if (equalsNoCase(item.Kind, provider) && equalsNoCase(item.Value, label)) hasProvider = true;
    }
    if (!residentialType || notFinished || hasProvider) continue;
    card.Misc.push_back(MiscRecord{provider, label});
    changes.emplace_back(path, std::move(card));
  }
  for (const auto& [path, card] : changes) {
    // The read-only test comes first, so WriteCart is not called for a marked card. A failure is
    // noted and the loop goes on to the next card.
    if (!markedReadOnly(path) && torvel_main::WriteCart(card, path).ok())
      ++outcome.written;
    else
      outcome.failed.push_back(path);
  }
  return outcome;
}

}  // namespace torvel_editor
