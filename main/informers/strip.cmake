# The news strip of the main window: the painter, the window's strip members and the program's
# informer services with the strip.
target_sources(${ROOM} PRIVATE torvel_scroll.cpp news_strip.cpp)

qelvar_test(NAME news_strip_test SOURCES news_strip_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)
