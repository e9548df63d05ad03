# The HTML renderer: parser, text runs, layout passes and tables. The parser uses no toolkit; the
# layout draws only through platform/gfx's surface interface.
target_sources(${ROOM} PRIVATE html_document.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text platform_gfx)

qelvar_test(NAME html_document_test SOURCES html_document_test.cpp LIBS main_html)
