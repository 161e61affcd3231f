/* A program built against the fontconfig library's file name.  It starts
 * and stops the library, prints its arguments and the fontconfig library
 * it loaded ("loaded: PATH", from its own memory map), and exits with the
 * status given as its first argument. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int FcInit(void);
void FcFini(void);

int main(int argc, char **argv) {
  if (!FcInit()) return 100;
  FcFini();
  for (int i = 2; i < argc; i++) printf("arg: %s\n", argv[i]);
  FILE *maps = fopen("/proc/self/maps", "r");
  char line[4096], last[4096] = "";
  while (maps && fgets(line, sizeof line, maps)) {
    char *path = strchr(line, '/');
    if (!path || !strstr(path, "libfontconfig") || strcmp(path, last) == 0) continue;
    snprintf(last, sizeof last, "%s", path);
    printf("loaded: %s", path);
  }
  if (maps) fclose(maps);
  return argc > 1 ? atoi(argv[1]) : 0;
}
