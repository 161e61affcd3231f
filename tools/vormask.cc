#include <stdio.h>

#include "vormask/fontconfig.h"

int main() {
  fprintf(stderr, "vormask: not built yet\n");
  return 1;
}
