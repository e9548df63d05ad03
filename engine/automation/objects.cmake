# The automation objects of shapes, classes and their values, bound to the engine's data.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/value_proxies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_proxies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_proxies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/create_instance.cpp)
# The objects work on shapes and classes, whose libraries in turn make them: the static libraries
# name each other and the linker goes round them as often as needed.
target_link_libraries(${ROOM} PUBLIC engine_document engine_shapes)
set_property(TARGET ${ROOM} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)

qelvar_test(NAME engine_automation_objects_test LABEL gui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/proxy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/value_proxies_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_proxies_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_proxies_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM} engine_document)
