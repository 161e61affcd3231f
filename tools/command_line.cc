/*
 * Turns the words after a command's name into options and operands, checked against that command's
 * table, and prints its errors and help. Parse sorts each word, looks options up by long or short
 * name, and lets Take check and store them; the operand count is checked once all words are read.
 * A command then queries the same ToolArgs through has, value and operands. Usage errors go to
 * stderr with a synopsis built from the table, so the help and the parser work from the same rows.
 */
#include "command_line.hh"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// The length lets Parse look up the part before "=" without copying it. Comparing both lengths
// first keeps "js" from matching "json".
const ToolOption *find_long(const ToolOption *options, const char *name, size_t length) {
  for (const ToolOption *o = options; o->name; o++)
    if (strlen(o->name) == length && strncmp(o->name, name, length) == 0) return o;
  return nullptr;
}

// Rows without a short name hold 0, which cannot match: Parse takes a lone "-" as an operand, so
// the character passed here is never 0.
const ToolOption *find_short(const ToolOption *options, char name) {
  for (const ToolOption *o = options; o->name; o++)
    if (o->short_name == name) return o;
  return nullptr;
}

std::string synopsis(const ToolCommand &command) {
  std::string line = std::string("vormask ") + command.name;
  for (const ToolOption *o = command.options; o->name; o++) {
    line += std::string(" [--") + o->name;
    if (o->value_name) line += std::string(" ") + o->value_name;
    line += "]";
  }
  if (*command.operands) line += std::string(" [--] ") + command.operands;
  return line;
}

}  // namespace

bool ToolArgs::has(const char *option) const {
  for (const auto &o : options_)
    if (o.first == option) return true;
  return false;
}

// Null means the option was not given; an option without a value yields "" instead. The pointer
// refers to text held in options_, so it must not outlive this object.
const char *ToolArgs::value(const char *option) const {
  const char *found = nullptr;
  for (const auto &o : options_)
    if (o.first == option) found = o.second.c_str();
  return found;
}

// Null and empty differ here: "--name=" passes an empty string, which an option with a value
// accepts and one without a value refuses.
bool ToolArgs::Take(const ToolOption &option, const char *value) {
  if (option.value_name && !value) {
    ToolUsageError(*command_, "--%s needs a value (%s)", option.name, option.value_name);
    return false;
  }
  if (!option.value_name && value) {
    ToolUsageError(*command_, "--%s takes no value", option.name);
    return false;
  }
  options_.emplace_back(option.name, value ? value : "");
  return true;
}

int ToolArgs::Parse(const ToolCommand &command, int argc, char **argv) {
  command_ = &command;
  bool options_ended = false;
  for (int i = 0; i < argc; i++) {
    const char *word = argv[i];
    if (options_ended || word[0] != '-' || word[1] == '\0') {
      operands_.push_back(word);
      // From here on even "--help" and "--" are kept as operands, so another program's command
      // line passes through unchanged.
      options_ended = options_ended || command.operand_ends_options;
      continue;
    }
    if (strcmp(word, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0) {
      ToolPrintCommandHelp(command);
      return kExitOk;
    }
    const ToolOption *option = nullptr;
    const char *inline_value = nullptr;
    if (word[1] == '-') {
      const char *name = word + 2;
      const char *equals = strchr(name, '=');
      // For "--index=3" the name has length 5 and the inline value is "3"; without "=" the whole
      // rest of the word is the name.
      size_t length = equals ? (size_t)(equals - name) : strlen(name);
      option = find_long(command.options, name, length);
      if (equals) inline_value = equals + 1;
    } else if (word[2] == '\0') {
      option = find_short(command.options, word[1]);
    }
    if (!option) {
      ToolUsageError(command, "unknown option %s", word);
      return kExitUsage;
    }
    const char *value = inline_value;
    // The next word is taken whatever it looks like, even if it begins with "-". When there is
    // none, value stays null and Take reports it.
    if (option->value_name && !value && i + 1 < argc) value = argv[++i];
    if (!Take(*option, value)) return kExitUsage;
  }
  int count = (int)operands_.size();
  if (count < command.min_operands) {
    ToolUsageError(command, "missing %s", command.operands);
    return kExitUsage;
  }
  // The index is that of the first operand too many: with a maximum of 1 and operands a, b and c,
  // the message names b.
  if (command.max_operands >= 0 && count > command.max_operands) {
    ToolUsageError(command, "unexpected argument \"%s\"",
                   operands_[command.max_operands].c_str());
    return kExitUsage;
  }
  return -1;
}

void ToolError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputs("vormask: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}

void ToolUsageError(const ToolCommand &command, const char *format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "vormask %s: ", command.name);
  vfprintf(stderr, format, args);
  fprintf(stderr, "\nusage: %s\n(see vormask %s --help)\n", synopsis(command).c_str(),
          command.name);
  va_end(args);
}

void ToolPrintCommandHelp(const ToolCommand &command) {
  printf("usage: %s\n\n%s\n", synopsis(command).c_str(), command.summary);
  if (command.details) printf("\n%s\n", command.details);
  bool any = false;
  for (const ToolOption *o = command.options; o->name; o++) {
    if (!any) fputs("\noptions:\n", stdout);
    any = true;
    // Four spaces are as wide as "-o, ", so the long names line up whether or not there is a short
    // one.
    std::string left = o->short_name ? std::string("-") + o->short_name + ", " : "    ";
    left += std::string("--") + o->name;
    if (o->value_name) left += std::string(" ") + o->value_name;
    printf("  %-22s %s\n", left.c_str(), o->help);
  }
  const char *exit_codes =
      command.exit_codes ? command.exit_codes
                         : "0 success, 1 a named file or argument at fault, 2 usage,\n"
                           "3 user profile unusable, 4 catalogue cannot be loaded, 5 no face fits";
  printf("\nexit codes: %s\n", exit_codes);
}
