/* vormask: the functions beyond the library's own interface that the
 * compat copy, libfontconfig.so.1, offers to programs built for the
 * fontconfig client API and run with `vormask exec`.  libvormask.so.1
 * does not export them: a program written for vormask needs only
 * vormask/fontconfig.h.
 *
 * Threading: none, as for the rest of the library.
 */
#ifndef VORMASK_COMPAT_H
#define VORMASK_COMPAT_H

#include "vormask/fontconfig.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Named constants, ASCII case ignored: the name parser's constants, plus
 * the weight aliases "demilight" and "semilight" (55).  Found: stores the
 * value and returns FcTrue.  Not found (or a null name): FcFalse, *value
 * untouched.  Where two tables share a name the parser's row wins:
 * "normal" is the width 100. */
FcBool FcNameConstant(const FcChar8 *name, int *value);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VORMASK_COMPAT_H */
