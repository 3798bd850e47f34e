// classes [--names] LIB
#include "tool/commands.h"
#include "tool/library_session.h"
#include "tool/terminal_text.h"

namespace tool {

int RunClassesCommand(CommandContext& context, const Operands& operands) {
  LibrarySession library(context.options, context.output, operands[0]);
  const ClassList& classes = library.Classes();
  if (context.options.namesOnly) {
    for (const std::string& name : classes.names) context.output.Out(TerminalText(name));
    library.Host().Quit();
    return 0;
  }
  context.output.Out("class list \"" + TerminalText(classes.text) + "\", attach type " +
                     std::to_string(classes.attachType));
  for (const std::string& name : classes.names) context.output.Out("  " + TerminalText(name));
  library.Host().Quit();
  return 0;
}

}  // namespace tool
