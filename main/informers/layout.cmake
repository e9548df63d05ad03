# The main window's layout with its informers at the screen sizes visitors use.
qelvar_test(NAME window_layout_test SOURCES window_layout_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)
