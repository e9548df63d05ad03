# The map window: the scroll model and its widget, the window with its drawing buffer, the
# middle-button window scroller, and the document-and-view shell around it.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scroll_wnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scroll_wnd_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtx_wnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_scroller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_view.cpp)
target_link_libraries(${ROOM} PUBLIC platform_ui Qt6::Widgets)

qelvar_test(NAME engine_window_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/scroll_wnd_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtx_wnd_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_scroller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_view_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM} LABEL gui)
