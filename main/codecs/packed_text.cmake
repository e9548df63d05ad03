# Packed text of the user-action logs.
target_sources(${ROOM} PRIVATE packed_text.cpp)

qelvar_test(NAME packed_text_test SOURCES packed_text_test.cpp LIBS main_codecs platform_text)

qelvar_fuzz(NAME codecs_fuzz SOURCES codecs_fuzz.cpp LIBS main_codecs
            CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/testdata/fuzz_corpus SECONDS 20)
