# The user request form: a visitor's correction request to the program's web site.
target_sources(${ROOM} PRIVATE torvel_requests.cpp torvel_requests_window.cpp)
set_source_files_properties(torvel_requests_window.cpp PROPERTIES
  COMPILE_DEFINITIONS QELVAR_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

qelvar_test(NAME request_form_test SOURCES torvel_requests_window_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)

# The main window with every informer, against our test site and with every host closed.
qelvar_test(NAME informers_window_test SOURCES informers_window_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite platform_settings LABEL gui)
