# The exchanges with the program's own web site: the two feed windows and the usage upload at exit.
target_sources(${ROOM} PRIVATE site_feeds.cpp Form8.cpp site_services.cpp)
target_link_libraries(${ROOM} PUBLIC main_cards main_codecs)

qelvar_test(NAME site_feeds_test SOURCES site_feeds_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)
qelvar_test(NAME usage_upload_test SOURCES Form8_test.cpp LIBS main_informers testsite LABEL gui)
