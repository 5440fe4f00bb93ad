# Writes the distribution disk: cmake -DDISK=... -DINSTALLER=... -DPROGRAM=...
# -DLIBRARY=... -DHELP=... -DTEXTS=... -DSTAND_INS=... -DMSCOMPRESS=...
# -DOBJCOPY=... -P make_disk.cmake
# The disk is made beside its place and takes it only when it is complete.
cmake_minimum_required(VERSION 3.25)

set(next "${DISK}.new")
set(work "${next}/.work")
file(REMOVE_RECURSE "${next}")
file(MAKE_DIRECTORY "${work}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_disk: ${ARGN}: ${status}")
  endif()
endfunction()

# Programs and library without their debugging sections.
run(${OBJCOPY} --strip-debug "${INSTALLER}" "${next}/INSTALL")
run(${OBJCOPY} --strip-debug "${PROGRAM}" "${work}/wkavrin")
run(${OBJCOPY} --strip-debug "${LIBRARY}" "${work}/libkavrinw.so.1")
file(COPY_FILE "${HELP}" "${work}/wkavrin.hlp")
file(COPY_FILE "${TEXTS}/PARADOX.TXT" "${work}/PARADOX.TXT")
file(COPY_FILE "${TEXTS}/INFOSLCT.TXT" "${work}/INFOSLCT.TXT")
file(COPY_FILE "${TEXTS}/README.WRI" "${next}/README.WRI")
run("${STAND_INS}" "${work}")
file(RENAME "${work}/BWCC.DLL" "${next}/BWCC.DLL")

# mscompress writes NAME_ beside NAME; the disk names them as the plan does.
set(compressed
  wkavrin WKAVRIN.EX_
  wkavrin.hlp WKAVRIN.HL_
  libkavrinw.so.1 KAVRINW.DL_
  PARADOX.TXT PARADOX.TX_
  INFOSLCT.TXT INFOSLCT.TX_
  CTL3DV2.DLL CTL3DV2.DL_)
while(compressed)
  list(POP_FRONT compressed plain packed)
  run("${MSCOMPRESS}" "${work}/${plain}")
  file(RENAME "${work}/${plain}_" "${next}/${packed}")
endwhile()
file(REMOVE_RECURSE "${work}")
file(CHMOD "${next}/INSTALL" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

file(REMOVE_RECURSE "${DISK}")
file(RENAME "${next}" "${DISK}")
