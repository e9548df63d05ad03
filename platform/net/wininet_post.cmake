# The blocking HTTP POST of the program's exit.
target_sources(${ROOM} PRIVATE wininet_post.cpp)

qelvar_test(NAME wininet_post_test SOURCES wininet_post_test.cpp LIBS platform_net testsite)
