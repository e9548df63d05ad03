# The editor window and its address and office controls.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set_target_properties(${ROOM} PROPERTIES AUTOMOC ON)
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/torvel_cart_adress.cpp ${CMAKE_CURRENT_LIST_DIR}/Form2.cpp)
target_link_libraries(${ROOM} PUBLIC main_html platform_ui platform_settings Qt6::Widgets)
qelvar_test(NAME form2_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/form2_test.cpp LIBS ${ROOM} LABEL gui)
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/editor_program.cpp)
