/* Needs libfc_extra_lib.so but has no run path of its own: the loader
 * finds it through the program's RPATH. */
int fc_extra(void);

__attribute__((visibility("default"))) int fc_chain(void) { return fc_extra(); }
