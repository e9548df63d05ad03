# The news rows of the main window's strip: the two regional feeds, the built-in rows and the rows
# handed in, with the feed dates' conversion and the single-byte code page recoding.
target_sources(${ROOM} PRIVATE torvel_rssnews.cpp mdlTimeConversions.cpp torvel_rssnews_view.cpp)

qelvar_test(NAME rssnews_test SOURCES torvel_rssnews_test.cpp LIBS main_informers testsite)
