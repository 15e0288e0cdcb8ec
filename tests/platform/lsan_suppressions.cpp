// LeakSanitizer suppressions for tests that run Qt: allocations that
// third-party libraries keep for the life of the process (the font cache,
// the session bus connection of the X11 platform).
// Only libraries outside this project may be listed here. Compiled into the
// Qt test programs (the sanitizer runtime asks for this function at start).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
