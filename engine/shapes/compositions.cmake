# Groups, compositions and graphic libraries.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composition_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library.cpp)

qelvar_test(NAME compositions_test LABEL gui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composition_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM})
