/* Requires version FC_STUB_2 of the fontconfig library's FcInit. */
int FcInit(void);

int main(void) { return FcInit() ? 0 : 1; }
