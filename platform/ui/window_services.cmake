# Window ids for the object model's handles, and the Hemlo helpers (cursors, version, hints).
target_sources(${ROOM} PRIVATE handles.cpp hemlo.cpp)

qelvar_test(NAME window_services_test SOURCES window_services_test.cpp LIBS platform_ui LABEL gui)
