# Run by cpack after it has installed the package's files and before it packs
# them: the show is entertainment, so, as Debian has it for its section
# games, the programs go in /usr/games and the desktop entry starts the one
# there (a plain cmake --install keeps them in bin/).
set(root ${CPACK_TEMPORARY_DIRECTORY})
file(MAKE_DIRECTORY ${root}/usr/games)
foreach(program zds zds-capture)
  file(RENAME ${root}/usr/bin/${program} ${root}/usr/games/${program})
endforeach()
file(GLOB left ${root}/usr/bin/*)
if(left)
  message(FATAL_ERROR "usr/bin holds more than the two programs: ${left}")
endif()
file(REMOVE_RECURSE ${root}/usr/bin)
set(entry ${root}/usr/share/applications/zds.desktop)
file(READ ${entry} text)
string(REGEX REPLACE "\nExec=zds\n" "\nExec=/usr/games/zds\n" text "${text}")
file(WRITE ${entry} "${text}")
