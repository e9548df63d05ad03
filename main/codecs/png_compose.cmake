# Drawing a decoded PNG: tRNS keying, alpha blending over a background, 32-bit output.
target_sources(${ROOM} PRIVATE png_compose.cpp)

qelvar_test(NAME png_compose_test SOURCES png_compose_test.cpp png_test_support.cpp LIBS main_codecs PNG::PNG ZLIB::ZLIB)
