# The engine's drawing surface over QPainter, its hatch tiles and a recording fake for tests.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_hatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_recording.cpp)
target_link_libraries(${ROOM} PUBLIC Qt6::Gui platform_text_qt)

qelvar_test(NAME canvas_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_test.cpp LIBS ${ROOM} LABEL gui)
