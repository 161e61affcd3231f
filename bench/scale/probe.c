/* The child that bench/scale times from its start to its end:
 *   probe bare       does nothing
 *   probe load LIB   loads the shared library LIB, as a program linked to it does
 *   probe init LIB   loads it and calls FcInit
 * It links nothing beyond the C library, so that the library's own
 * dependencies are loaded with it. */
#include <dlfcn.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "bare") == 0) return 0;
  if (argc != 3) return 2;
  void *library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (!library) return 1;
  if (strcmp(argv[1], "load") == 0) return 0;
  int (*init)(void) = (int (*)(void))dlsym(library, "FcInit");
  return init && init() ? 0 : 1;
}
