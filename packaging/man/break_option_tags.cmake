# Puts the text of every option of a help2man page on the line below the option, as it is for
# long options: a tag narrower than the indent ("--help") would otherwise run into its text.
# Usage: cmake -DPAGE=page.1 -P break_option_tags.cmake
file(READ ${PAGE} page)
string(REGEX REPLACE "\n\\.TP\n(\\\\fB\\\\-[^\n]*)\n" "\n.TP\n\\1\n.br\n" page "${page}")
file(WRITE ${PAGE} "${page}")
