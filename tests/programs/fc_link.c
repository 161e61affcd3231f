/* Reaches FcInit through two libraries, the first found by its RUNPATH. */
int fc_link_a(void);

int main(void) { return fc_link_a() ? 0 : 1; }
