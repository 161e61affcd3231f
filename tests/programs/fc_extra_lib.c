/* A library importing functions beyond what vormask offers (configuration
 * parsing, which it never will); it is only read, never loaded. */
int FcInit(void);
int FcConfigParseAndLoad(void *config, const unsigned char *file, int complain);
void *FcConfigCreate(void);

__attribute__((visibility("default"))) int fc_extra(void) {
  return FcInit() && FcConfigParseAndLoad(0, (const unsigned char *)"fonts.conf", 1) &&
         FcConfigCreate();
}
