// The mark of a function that the library's modules share and no client
// sees: declared in a folder's header, hidden from the shared library's
// dynamic symbols whatever the build's default visibility.
#ifndef VORMASK_INTERNAL_HH
#define VORMASK_INTERNAL_HH

#define FC_INTERNAL __attribute__((visibility("hidden")))

#endif
