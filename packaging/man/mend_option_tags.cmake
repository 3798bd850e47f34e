# Mends two things help2man does to the options of a page. The text of every option goes on the
# line below the option, as it does for long options: a tag narrower than the indent ("--help")
# would otherwise run into its text. A choice of literal words after "=" ("--confirm=yes|no")
# stays upright: help2man sets only its first word in italics, as if it were a placeholder.
# Usage: cmake -DPAGE=page.1 -P mend_option_tags.cmake
file(READ ${PAGE} page)
string(REGEX REPLACE "\n\\.TP\n(\\\\fB\\\\-[^\n]*)\n" "\n.TP\n\\1\n.br\n" page "${page}")
string(REGEX REPLACE "(\\\\fR=)\\\\fI\\\\,([a-z]+)\\\\/\\\\fR\\|" "\\1\\2|" page "${page}")
file(WRITE ${PAGE} "${page}")
