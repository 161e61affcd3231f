/* Reaches the extra functions through two libraries, found by its RPATH. */
int fc_chain(void);

int main(void) { return fc_chain() ? 0 : 1; }
