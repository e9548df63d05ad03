# The card pane (opening and leaving cards, the page's links, the wheel) and the on-screen keyboard.
target_sources(${ROOM} PRIVATE card_pane.cpp card_pane.h torvel_kb.cpp torvel_kb.h)

qelvar_test(NAME card_pane_test SOURCES card_pane_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
qelvar_test(NAME keyboard_test SOURCES torvel_kb_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
