# The map's photo thumbnails: the layouts of the spread pile and the pile itself on the map.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/photo_fan_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_photos.cpp)
target_link_libraries(${ROOM} PUBLIC engine_automation platform_ui)
qelvar_test(NAME photo_fan_layout_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/photo_fan_layout_test.cpp LIBS ${ROOM})
qelvar_test(NAME map_photos_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_photos_test.cpp LIBS ${ROOM} main_shell LABEL gui)
