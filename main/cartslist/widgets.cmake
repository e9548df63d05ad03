# The result list, its frame and its drag-scroll window (Form1's ucCarts).
target_sources(${ROOM} PRIVATE torvel_cartslist.cpp torvel_scartslist.cpp torvel_scartslist_sc.cpp)
target_link_libraries(${ROOM} PUBLIC main_html main_cards main_shell_core platform_ui platform_gfx Qt6::Widgets)

qelvar_test(NAME cartslist_test SOURCES cartslist_test.cpp ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
            LIBS main_cartslist LABEL gui)
if(TARGET cartslist_test)
  target_compile_definitions(cartslist_test PRIVATE QELVAR_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
endif()
