/* Has no run path of its own: the loader looks for its fontconfig library
 * in the RPATHs of the objects that brought it in. */
int FcInit(void);

__attribute__((visibility("default"))) int fc_link_b(void) { return FcInit(); }
