# Lines, polygons, rectangles with pictures, arcs and texts, with what they share for drawing.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/shape_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polygon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rectangle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_measure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/primitives.cpp)

qelvar_test(NAME primitives_test LABEL gui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polygon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rectangle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/primitives_pixels_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/primitives_records_test.cpp
  LIBS ${ROOM})

qelvar_fuzz(NAME primitives_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/primitives_fuzz.cpp LIBS ${ROOM} SECONDS 20)
