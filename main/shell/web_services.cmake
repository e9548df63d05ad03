# The outside services' paths and host settings, shared with the updater (no toolkit).
target_sources(main_shell_core PRIVATE web_services.cpp)

qelvar_test(NAME web_services_test SOURCES web_services_test.cpp LIBS main_shell_core)
