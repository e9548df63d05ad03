# The collection, layer and window objects and the document's makers for them.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/collections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_hooks.cpp)

qelvar_test(NAME engine_automation_layers_test LABEL gui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/collections_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_proxy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_proxy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_binding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_proxy_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM} engine_document)
