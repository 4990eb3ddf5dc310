// Sanitizer suppressions for the window tests, for the internals of Qt and its font library only.
//
// ThreadSanitizer: Qt is not built with it. Its thread pool (image conversion and painting of
// the backing store) allocates tasks on the window's thread and frees them on Qt's pooled
// threads, handed over through Qt's futex-based locks that the sanitizer cannot see. Memory
// operations called from inside the Qt libraries are therefore ignored; everything our code
// does, on the worker and on the window's thread (the port's hand-over included), is checked.
//
// LeakSanitizer: fontconfig keeps a little configuration state until the process ends.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
#endif
