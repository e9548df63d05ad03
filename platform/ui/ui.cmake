# Intrinsic controls and services of the desktop toolkit, thin over Qt Widgets: picture boxes with
# persistent images and block copies, scroll bars, timers on an injectable scheduler, mouse events
# with the toolkit's codes, bitmap and cursor resources by name, property bags.
target_sources(${ROOM} PRIVATE scheduler.cpp mouse.cpp picture_box.cpp scroll_bar.cpp resources.cpp property_bag.cpp)
target_link_libraries(${ROOM} PUBLIC platform_gfx platform_text platform_text_qt Qt6::Widgets)

qelvar_test(NAME ui_test SOURCES ui_test.cpp testdata/ui_test.qrc LIBS platform_ui LABEL gui)
