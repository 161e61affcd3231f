/* Found by the program's RUNPATH; its own old-style RPATH names the
 * directory of the library it needs and one holding another fontconfig
 * library, which the loader also searches for that library's needs. */
int fc_link_b(void);

__attribute__((visibility("default"))) int fc_link_a(void) { return fc_link_b(); }
