# PNG decoder: container and metadata, its own lenient inflater, unfiltering, Adam7, pixel layouts.
target_sources(${ROOM} PRIVATE png_inflate.cpp png_load.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text)

# libpng and zlib make and check the test pictures; the decoder itself uses neither.
qelvar_test(NAME png_test SOURCES png_test.cpp png_test_support.cpp LIBS main_codecs PNG::PNG ZLIB::ZLIB)
qelvar_test(NAME png_libpng_test SOURCES png_libpng_test.cpp png_test_support.cpp LIBS main_codecs PNG::PNG ZLIB::ZLIB)
qelvar_test(NAME png_mutation_test SOURCES png_mutation_test.cpp png_test_support.cpp LIBS main_codecs PNG::PNG ZLIB::ZLIB
            TIMEOUT 600)

qelvar_fuzz(NAME png_fuzz SOURCES png_fuzz.cpp LIBS main_codecs CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/png)
