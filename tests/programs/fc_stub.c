/* A stand-in under the fontconfig file name that defines a symbol version,
 * so that a program linked with it requires that version; only linked
 * against, never loaded. */
__attribute__((visibility("default"))) int FcInit(void) { return 1; }
