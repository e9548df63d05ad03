# Sealing and opening card and rubricator archive files.
target_sources(${ROOM} PRIVATE archive.cpp)

qelvar_test(NAME archive_test SOURCES archive_test.cpp LIBS main_codecs)
