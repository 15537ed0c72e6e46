// LeakSanitizer cannot follow fontconfig's offset-encoded pointers, so the font caches that
// fontconfig and pango keep for the life of the process look leaked. This file is built into every
// executable (and library) that links qv_gdi when the sanitizers are on.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpangoft2-1.0.so\n";
}
