// Sanitizer settings of the web engine's test program only. The engine's
// own allocator frees with sizes that the address sanitizer takes for a type
// mismatch, and it keeps its process-wide caches to the end, also the font
// sets fontconfig builds for its font fall-backs; none of that is ours.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libQt6WebEngineWidgets.so\n"
           "leak:libQt6WebChannel.so\n"
           "leak:libfontconfig.so\n";
}
