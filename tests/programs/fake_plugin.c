/* A plugin that needs a function vormask does not offer; it sits where a
 * known library's plugins are.  Only read, never loaded. */
void *FcConfigCreate(void);

__attribute__((visibility("default"))) void *fake_plugin(void) { return FcConfigCreate(); }
