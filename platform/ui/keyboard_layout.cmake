# The keyboard layout switch over XKB (libX11).
find_package(X11 REQUIRED)
target_sources(${ROOM} PRIVATE keyboard_layout.cpp)
target_link_libraries(${ROOM} PUBLIC X11::X11)

qelvar_test(NAME keyboard_layout_test SOURCES keyboard_layout_test.cpp LIBS platform_ui platform_xsession X11::X11 LABEL e2e)
