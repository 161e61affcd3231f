/* Preloaded into the tool by a test: FreeType refuses to start, as it
 * does when memory runs out, so that a catalogue that cannot be loaded is
 * seen from outside the process. */
typedef int FT_Error;
#define EXPORTED __attribute__((visibility("default")))

EXPORTED FT_Error FT_New_Library(void *memory, void **library) {
  (void)memory;
  *library = 0;
  return 0x40; /* FT_Err_Out_Of_Memory */
}

EXPORTED FT_Error FT_Init_FreeType(void **library) {
  *library = 0;
  return 0x40;
}
