# The HTTP date reader of the feeds.
target_sources(${ROOM} PRIVATE internet_time.cpp)
qelvar_test(NAME internet_time_test SOURCES internet_time_test.cpp LIBS platform_net)
target_link_libraries(${ROOM} PUBLIC platform_sys)
