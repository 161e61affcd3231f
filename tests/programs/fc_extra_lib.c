/* A library importing functions beyond vormask's set, as cairo and pango
 * do; it is only read, never loaded. */
int FcInit(void);
const void *FcNameConstant(const unsigned char *name, int *value);
void *FcCharSetCreate(void);

__attribute__((visibility("default"))) int fc_extra(void) {
  int value = 0;
  return FcInit() && FcNameConstant((const unsigned char *)"bold", &value) && FcCharSetCreate();
}
