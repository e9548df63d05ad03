# The main window's picture widgets and drawing routines.
target_sources(${ROOM} PRIVATE png_drawing.cpp png_drawing.h mdlMisc_pictures.cpp)
target_link_libraries(${ROOM} PUBLIC platform_ui main_codecs)

qelvar_test(NAME shell_pictures_test SOURCES pictures_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
