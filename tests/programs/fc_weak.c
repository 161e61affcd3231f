/* Imports a function vormask lacks only weakly, and so starts without it. */
#include <stdio.h>

int FcInit(void);
int FcConfigParseAndLoad(void *config, const unsigned char *file, int complain)
    __attribute__((weak));

int main(void) {
  printf("FcConfigParseAndLoad %s\n", FcConfigParseAndLoad ? "present" : "absent");
  return FcInit() ? 0 : 1;
}
