# The program's small helpers. The file, process, array, sort, settings, text and shell ones need
# no toolkit and form main_shell_core, which the updater links as well; the window ones (top-most,
# icons, keyboard layout) join the main_shell room.
add_library(main_shell_core STATIC
  mdlFileSystem.cpp mdlArray.cpp mdlProcess.cpp mdlSortStrings.cpp mdlMisc.cpp text_helpers.cpp ShellE.cpp)
target_include_directories(main_shell_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(main_shell_core PUBLIC platform_sys platform_settings platform_text)

target_sources(${ROOM} PRIVATE mdlMisc_window.cpp mdlSet32bitIcon.cpp)
target_link_libraries(${ROOM} PUBLIC main_shell_core platform_ui Qt6::Widgets)

qelvar_test(NAME shell_helpers_test SOURCES helpers_test.cpp LIBS main_shell_core)
qelvar_test(NAME shell_window_test SOURCES window_test.cpp testdata/icons.qrc LIBS main_shell LABEL gui)
