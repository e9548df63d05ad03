# The counted window-update lock.
target_sources(${ROOM} PRIVATE repaint_lock.cpp)

qelvar_test(NAME repaint_lock_test SOURCES repaint_lock_test.cpp LIBS platform_ui LABEL gui)
