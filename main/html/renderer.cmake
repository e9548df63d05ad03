# The HTML renderer: parser, text runs, layout passes and tables. The parser uses no toolkit; the
# layout draws only through platform/gfx's surface interface.
target_sources(${ROOM} PRIVATE html_document.cpp html_renderer.cpp html_layout.cpp html_text_run.cpp html_table.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text platform_gfx)

qelvar_test(NAME html_document_test SOURCES html_document_test.cpp LIBS main_html)
qelvar_test(NAME html_layout_test SOURCES html_layout_test.cpp ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
            LIBS main_html platform_gfx)
qelvar_fuzz(NAME html_fuzz SOURCES html_fuzz.cpp LIBS main_html CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus SECONDS 20)
