/* Reaches the extra functions through a library found by its RUNPATH. */
int fc_extra(void);

int main(void) { return fc_extra() ? 0 : 1; }
