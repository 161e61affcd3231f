/* Reports the fontconfig library the process loaded on stderr as
 * "loaded: PATH", read from its own memory map. */
#ifndef VORMASK_TEST_REPORT_LOADED_H
#define VORMASK_TEST_REPORT_LOADED_H

#include <stdio.h>
#include <string.h>

static void report_loaded(void) {
  FILE *maps = fopen("/proc/self/maps", "r");
  char line[4096], last[4096] = "";
  if (!maps) return;
  while (fgets(line, sizeof line, maps)) {
    char *path = strchr(line, '/');
    if (!path || !strstr(path, "libfontconfig")) continue;
    path[strcspn(path, "\n")] = '\0';
    if (strcmp(path, last) == 0) continue;
    fprintf(stderr, "loaded: %s\n", path);
    snprintf(last, sizeof last, "%s", path);
  }
  fclose(maps);
}

#endif
