# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS): strips the
# program as Debian's dh_strip does, of its debugging symbols and of the compiler's .comment and
# .note sections, which nothing reads once it is installed.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT programs)
    message(FATAL_ERROR "no program in ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")
endif()
execute_process(COMMAND ${CPACK_REPLAY_STRIP} --remove-section=.comment --remove-section=.note
                        ${programs} COMMAND_ERROR_IS_FATAL ANY)
