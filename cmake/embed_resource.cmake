# cmake -DIN=FILE -DOUT=FILE.cpp -DNAME=NAME -DTYPE=TYPE -DFUNCTION=NAME -P embed_resource.cmake
# Writes a source file that holds the bytes of IN and a function FUNCTION() (namespace vobe) that
# registers them as the program's resource NAME of type TYPE (archive/big_stream.h).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT}
"// Made by cmake/embed_resource.cmake from ${IN}; do not edit.
#include \"archive/big_stream.h\"

namespace vobe {
namespace {
const unsigned char Bytes[${size}] = {
    ${bytes}
};
} // namespace

void ${FUNCTION}() {
    RegisterResource(\"${NAME}\", \"${TYPE}\", Bytes, ${size});
}

} // namespace vobe
")
