// Test binaries that draw with Qt load fontconfig and Qt's singletons, which keep allocations for
// the whole process. LeakSanitizer asks this hook for its built-in suppressions, so the tests pass
// under the sanitizer build even when no suppression file reaches them through the environment.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libgobject\n";
}
