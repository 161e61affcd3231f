// The commands of the vormask tool, one file per group of commands.  Each
// file defines its commands' rows; kToolCommands lists them for --help and
// for the dispatch in main.
#ifndef VORMASK_TOOL_COMMANDS_HH
#define VORMASK_TOOL_COMMANDS_HH

#include "command_line.hh"

extern const ToolCommand kFontsAddCommand, kFontsRemoveCommand, kFontsListCommand,
    kFontsCheckCommand, kFontsSyncCommand;
extern const ToolCommand kMatchCommand, kListCommand, kSortCommand, kCatalogCommand;
extern const ToolCommand kQueryCommand, kParseCommand;
extern const ToolCommand kLangHasCommand, kLangContainsCommand;
extern const ToolCommand kSpecimenCommand;
extern const ToolCommand kCacheCommand;
extern const ToolCommand kExecCommand;

extern const ToolCommand *const kToolCommands[];
extern const int kToolCommandCount;

#endif
