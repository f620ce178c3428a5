# cmake -DOUTPUT=FILE -DPARTS=a;b;c -P join_program.cmake: writes the parts one after the other into one
# OpenCL C program (the device compiles a single source text), each introduced by its file name.
file(WRITE ${OUTPUT}.part "")
foreach(part ${PARTS})
  get_filename_component(name ${part} NAME)
  file(READ ${part} text)
  file(APPEND ${OUTPUT}.part "// ===== ${name} =====\n${text}\n")
endforeach()
file(RENAME ${OUTPUT}.part ${OUTPUT})
