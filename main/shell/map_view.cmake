# The map glue of the main window: the builders of the load and the landmark pictures.
target_sources(${ROOM} PRIVATE map_view.cpp map_view.h)
qelvar_test(NAME map_view_test SOURCES map_view_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
