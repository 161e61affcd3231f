/*
 * Collects the command rows into one table, which the help listing and the lookup in main walk in
 * this order.
 */
#include "tool_commands.hh"

// In the order --help shows them.
const ToolCommand *const kToolCommands[] = {
    &kFontsAddCommand, &kFontsRemoveCommand, &kFontsListCommand, &kFontsCheckCommand,
    &kFontsSyncCommand, &kMatchCommand,     &kListCommand,      &kSortCommand,
    &kCatalogCommand,  &kQueryCommand,      &kParseCommand,     &kLangHasCommand,
    &kLangContainsCommand, &kSpecimenCommand, &kCacheCommand,
    &kExecCommand,
};

// Computed from the array, so a new row needs no second edit.
const int kToolCommandCount = (int)(sizeof kToolCommands / sizeof kToolCommands[0]);
