# The colour picker, the map colour entries and the mass action on building cards.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mdlColorPalette.cpp ${CMAKE_CURRENT_LIST_DIR}/Form7.cpp
               ${CMAKE_CURRENT_LIST_DIR}/map_colours.cpp ${CMAKE_CURRENT_LIST_DIR}/mass_action.cpp)
target_link_libraries(${ROOM} PUBLIC main_map platform_settings)
qelvar_test(NAME colour_picker_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colour_picker_test.cpp LIBS ${ROOM} main_shell LABEL gui)
qelvar_test(NAME map_tools_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_tools_test.cpp LIBS ${ROOM} main_shell LABEL gui)
