/* Imports a function vormask lacks only weakly, and so starts without it. */
#include <stdio.h>

int FcInit(void);
const void *FcNameConstant(const unsigned char *name, int *value) __attribute__((weak));

int main(void) {
  printf("FcNameConstant %s\n", FcNameConstant ? "present" : "absent");
  return FcInit() ? 0 : 1;
}
