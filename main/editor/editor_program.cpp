/*
 * Builds the card editor's window by filling its environment from the program's state, the card
 * store and the caller's page builder and map. The window gets pointers into the store and to the
 * shared logo index, so these must outlive it. Its callbacks look up the program state again when
 * they run, so they see later changes.
 */
#include "main/editor/editor_program.h"

#include "main/cards/card_store.h"
#include "main/cards/fatal_card_data.h"
#include "main/cards/logo_index.h"
#include "main/html/program_shell_services.h"
#include "main/shell/log.h"
#include "main/shell/startup.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/messagebox.h"

namespace torvel_editor {

std::unique_ptr<Form2> MakeProgramEditor(CardStore& store, const PageBuilder& buildPage, const MapObjectLookup* map,
                                         EditorMapSite site) {
  const torvel_main::ProgramState& state = torvel_main::State();
  // Static because the reader context keeps its address and the renewal callback assigns to it
  // after this function has returned. Assigning in place keeps that address valid.
  static LogoIndex logos;
  // A separate assignment, so each call refreshes the index; an initialiser would run only the
  // first time.
  logos = LogoIndex(state.LogoIds.items);
  const auto log = [](const std::string& line) { torvel_main::LogEvent(line, false); };
  Form2Env env;
  env.appFolder = state.AppFolder;
  env.rubrics = &store.rubrics;
  env.shell = &html::programShellServices();
  env.log = log;
  env.map = std::move(site);
  // The renewed list stays in force for the rest of the run: every later read sees it.
  env.renewLogoIds = [] {
    torvel_main::ProgramState& program = torvel_main::State();
    program.LogoIds = torvel_main::ListLogoIds(program.AppFolder);
    logos = LogoIndex(program.LogoIds.items);
  };
  env.editing.dataFolder = state.DataFolder;
  env.editing.carts = &store.carts;
  env.editing.reader = CartReaderContext{state.AppFolder, false, &logos, map, buildPage, log};
  env.editing.message = [](const platform::sys::MessageBoxRequest& request) { platform::sys::messageBox(request); };
  // Runs when a broken card is met: it collects the folder, the message box and the program's
  // exit, then hands the fault over.
  env.editing.fatal = [log](const CardFault& fault, const std::string& path) {
    FatalCardDataEnv fatal;
    fatal.editorMode = true;
    fatal.dataFolder = torvel_main::State().DataFolder;
    fatal.showMessage = [](const std::string& text) {
      platform::sys::MessageBoxRequest request;
      request.text = text;
      platform::sys::messageBox(request);
    };
    fatal.exit = &torvel_main::ProgramExit();
    fatal.log = log;
    HandleFatalCardData(fault, path, fatal);
  };
  return std::make_unique<Form2>(std::move(env));
}

}  // namespace torvel_editor
