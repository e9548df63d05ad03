# The main window's tabs, timers, hooks, settings pane, hint, unload and developer tools.
target_sources(${ROOM} PRIVATE Form1_ends.cpp Form1_devtools.cpp mdlHook.cpp mdlHook.h torvel_tabs.cpp torvel_tabs.h
  torvel_settings.cpp torvel_settings.h Form9.cpp Form9.h window_size.cpp window_size.h open_web_link.cpp
  open_web_link.h weekly_update.h updater_program.h form1_links.h address_matcher.cpp address_matcher.h)
target_link_libraries(${ROOM} PUBLIC platform_settings)
qelvar_test(NAME shell_ends_test SOURCES ends_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell platform_settings LABEL gui)
