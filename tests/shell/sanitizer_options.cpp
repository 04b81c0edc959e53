// Sanitizer settings of the shell's test program only. Under the X11 platform
// the session bus library keeps a buffer to the end of the process; it is not
// ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
