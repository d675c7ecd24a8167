# Writes the page's shell with its style and scripts inside it (cmake -P, with SHELL and
# OUT): the sources stay files of their own, while the page served stays one file, which
# opens from disk, paints at once, and which the service worker updates whole.
file(READ ${SHELL} page)
get_filename_component(dir ${SHELL} DIRECTORY)
string(REGEX MATCHALL "<link rel=\"stylesheet\" href=\"[^\"]+\">|<script src=\"[^\"]+\"></script>" pieces "${page}")
foreach(piece IN LISTS pieces)
  string(REGEX REPLACE ".*(href|src)=\"([^\"]+)\".*" "\\2" name "${piece}")
  file(READ ${dir}/${name} body)
  if(piece MATCHES "^<link")
    set(inline "<style>\n${body}</style>")
  else()
    set(inline "<script>\n${body}</script>")
  endif()
  string(REPLACE "${piece}" "${inline}" page "${page}")
endforeach()
file(WRITE ${OUT}.new "${page}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
