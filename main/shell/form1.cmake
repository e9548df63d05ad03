# The main window's picture widgets and drawing routines.
target_sources(${ROOM} PRIVATE png_drawing.cpp png_drawing.h mdlMisc_pictures.cpp)
target_link_libraries(${ROOM} PUBLIC platform_ui main_codecs)

qelvar_test(NAME shell_pictures_test SOURCES pictures_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
target_sources(${ROOM} PRIVATE torvel_button.cpp torvel_button.h torvel_widgets.cpp torvel_checkbox.h torvel_caption.h map_templates.cpp map_control_site.h
  map_view_services.h informer_services.h window_services.h search_box_geometry.h)
target_link_libraries(${ROOM} PUBLIC engine_automation main_map main_html)
qelvar_test(NAME form1_test SOURCES form1_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell platform_settings LABEL gui)
qelvar_test(NAME shell_widgets_test SOURCES widgets_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
