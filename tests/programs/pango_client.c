/* Makes a pango font map on FreeType, which reaches far more of the
 * fontconfig client API than vormask offers; it is only checked. */
void *pango_ft2_font_map_new(void);

int main(void) { return pango_ft2_font_map_new() ? 0 : 1; }
