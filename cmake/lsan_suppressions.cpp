// LeakSanitizer's suppressions, linked into every program of a build with AddressSanitizer
// (vornalt_add_leak_suppressions): a program carries them itself, so they hold in whatever
// environment a test or a script starts it.
// fontconfig keeps its configuration cache until exit on purpose; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
