# The log and message objects, and the plug-in set and plug-in links objects.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/log_proxies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_proxies.cpp)

# Their tests join the collection and layer objects' test binary, which links the engine's
# libraries in an order that resolves them.
if(TARGET engine_automation_layers_test)
  target_sources(engine_automation_layers_test PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/log_proxies_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_proxies_test.cpp)
endif()
