# Paths, folder listings, processes, shell open, clock and exit: POSIX only, so that the helpers
# the updater shares stay free of the toolkit.
target_sources(${ROOM} PRIVATE path.cpp folder.cpp process.cpp shell.cpp clock.cpp exit.cpp atomic_file.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text)

# The toolkit's half: message boxes and the event-loop exit.
add_library(platform_sys_qt STATIC messagebox.cpp qt_exit.cpp)
target_link_libraries(platform_sys_qt PUBLIC platform_sys platform_text_qt Qt6::Widgets)

qelvar_test(NAME sys_test SOURCES sys_test.cpp LIBS platform_sys)
qelvar_test(NAME sys_qt_test SOURCES sys_qt_test.cpp LIBS platform_sys_qt LABEL gui)
