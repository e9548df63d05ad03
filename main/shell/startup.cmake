# Start-up, modes, the log and the identifiers. The logic needs no toolkit (main_shell_startup, which
# the tests run in-process with a set clock); the log window and the main window's frame join the
# main_shell room.
add_library(main_shell_startup STATIC
  startup.cpp log.cpp mdlTime.cpp mdlFolderCreateDate.cpp mdlComputerInfo.cpp)
target_include_directories(main_shell_startup PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(main_shell_startup PUBLIC main_shell_core main_codecs)
target_compile_definitions(main_shell_startup PRIVATE QELVARRU_VERSION="${PROJECT_VERSION}")

# The headers are listed so that moc always sees the window classes, also in an incremental build.
target_sources(${ROOM} PRIVATE Form1.cpp Form1.h Form3.cpp Form3.h startup_qt.cpp)
target_link_libraries(${ROOM} PUBLIC main_shell_startup platform_sys_qt platform_text_qt platform_gfx)

qelvar_test(NAME startup_test SOURCES startup_test.cpp LIBS main_shell_startup)
if(TARGET startup_test)
  target_compile_definitions(startup_test PRIVATE QELVARRU_VERSION="${PROJECT_VERSION}")
endif()
qelvar_test(NAME startup_window_test SOURCES startup_window_test.cpp LIBS main_shell LABEL gui)
