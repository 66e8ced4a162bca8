# omcore_fenced_block(<text variable> <marker> <result>): the lines of the Markdown fenced block
# that opens on the line right after the line <marker> in the text the variable holds, without its
# fences and without the last line's end. The README's and the demo reference's checks read their
# blocks with it; a marker without a block right after it, or a block left open, stops the check.
function(omcore_fenced_block text_variable marker result)
  set(text "${${text_variable}}")
  string(FIND "${text}" "${marker}\n```" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no fenced block right after the line ${marker}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "\n" marker_end)
  math(EXPR fence_start "${marker_end} + 1")
  string(SUBSTRING "${rest}" ${fence_start} -1 rest)
  string(FIND "${rest}" "\n" fence_end)
  math(EXPR body_start "${fence_end} + 1")
  string(SUBSTRING "${rest}" ${body_start} -1 rest)
  string(FIND "${rest}" "\n```\n" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "the block after ${marker} is not closed")
  endif()
  string(SUBSTRING "${rest}" 0 ${close} block)
  set(${result} "${block}" PARENT_SCOPE)
endfunction()
