# The engine's log, string table, aliases, settings helpers and application object with its class
# images.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aliases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aliases_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registration.cpp)
# engine_automation: the engine's enumerations are those of its type library, generated there.
target_link_libraries(${ROOM} PUBLIC platform_text platform_text_qt platform_settings platform_sys platform_com
                      engine_automation Qt6::Gui Qt6::Widgets ${CMAKE_DL_LIBS})

qelvar_test(NAME engine_foundation_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aliases_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parameters_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registration_test.cpp
  LIBS ${ROOM})
qelvar_test(NAME engine_application_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_test.cpp LIBS ${ROOM} LABEL gui)
