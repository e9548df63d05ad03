# Drawing surfaces (the interface, a Qt back end and a fixed-metrics recorder) and the font setup.
target_sources(${ROOM} PRIVATE surface.cpp surface_fixed.cpp surface_qt.cpp fonts.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text platform_text_qt Qt6::Gui)

qelvar_test(NAME surface_test SOURCES surface_test.cpp lsan_suppressions_for_tests.cpp LIBS platform_gfx)

# Enhanced metafiles recorded from a painter.
target_sources(${ROOM} PRIVATE emf.cpp)
qelvar_test(NAME emf_test LABEL gui SOURCES emf_test.cpp lsan_suppressions_for_tests.cpp LIBS platform_gfx)
