# The log and message objects, and the plug-in set and plug-in links objects.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/log_proxies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_proxies.cpp)
