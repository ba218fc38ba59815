# Writes a C++ source holding the program's icon files, for platforms without resource scripts.
function(embed name file out)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(APPEND ${out} "const unsigned char ${name}[${size}] = {${bytes}};\n")
endfunction()

file(WRITE ${OUT} "// Generated from the .ico files in src/app/icons.\n#include \"ui/Icons.h\"\n#include \"window/Resources.h\"\n\nnamespace {\n")
embed(WindowIcon ${WINDOW_ICON} ${OUT})
embed(MainIcon ${MAIN_ICON} ${OUT})
file(APPEND ${OUT} "}  // namespace\n
IconFile FindIcon(int resource)
{
    if (resource == IDI_WINDOW) {
        return IconFile{WindowIcon, sizeof WindowIcon};
    }
    if (resource == MainIconResource) {
        return IconFile{MainIcon, sizeof MainIcon};
    }
    return IconFile{nullptr, 0};
}
")
