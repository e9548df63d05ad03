# The info pane: weather reports, weather tiles, currency rates and the pane that shows them, with
# the main window's seams for it.
target_sources(${ROOM} PRIVATE torvel_metar.cpp torvel_cbr.cpp torvel_metarviz.cpp torvel_metarviz.h
  torvel_infopane.cpp torvel_infopane.h informer_pane_services.cpp)
target_link_libraries(${ROOM} PUBLIC main_shell platform_net)

qelvar_test(NAME metar_test SOURCES torvel_metar_test.cpp LIBS main_informers testsite)
qelvar_test(NAME cbr_test SOURCES torvel_cbr_test.cpp LIBS main_informers testsite)
qelvar_test(NAME infopane_test SOURCES torvel_infopane_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)
