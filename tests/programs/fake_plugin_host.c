/* Stands in, under a known library's file name (libQt6Gui.so.6,
 * libgvc.so.6), for a library that loads plugins with dlopen; the check
 * reads the plugins beside it.  Only read, never loaded. */
__attribute__((visibility("default"))) int fake_plugin_host(void) { return 0; }
