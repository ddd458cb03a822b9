// Assembles a Direct3D 9 shader assembly file into the host's shader blob (the form the shader
// library holds and the devices take):
//   shader_asm IN.asm OUT.bin     writes the blob
//   shader_asm --tokens IN.asm    prints the byte code tokens in hexadecimal, one instruction a line
//   shader_asm --glsl IN.asm      prints the GLSL the OpenGL device makes of it
#include "host/d3d9/gl/ShaderTranslator.h"
#include "shader/ShaderAssembler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    bool tokens = mode == "--tokens", glsl = mode == "--glsl";
    if (argc != 3) {
        std::fprintf(stderr, "usage: shader_asm IN.asm OUT.bin | --tokens IN.asm | --glsl IN.asm\n");
        return 2;
    }
    const char* in = (tokens || glsl) ? argv[2] : argv[1];
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "shader_asm: cannot read %s\n", in);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    nrtools::AssembledShader shader;
    std::string error;
    if (!nrtools::AssembleShader(text.str(), shader, error)) {
        std::fprintf(stderr, "shader_asm: %s: %s\n", in, error.c_str());
        return 1;
    }
    if (tokens) {
        for (uint32_t t : shader.tokens) std::printf("0x%08X\n", unsigned(t));
        return 0;
    }
    if (glsl) {
        host::d3d9::gl::GlslShader out;
        if (!host::d3d9::gl::TranslateShader(shader.tokens.data(), shader.tokens.size(), out, error)) {
            std::fprintf(stderr, "shader_asm: %s: %s\n", in, error.c_str());
            return 1;
        }
        std::fputs(out.source.c_str(), stdout);
        return 0;
    }
    std::vector<uint8_t> blob = shader.Blob();
    std::ofstream outFile(argv[2], std::ios::binary);
    outFile.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    if (!outFile) {
        std::fprintf(stderr, "shader_asm: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("shader_asm: wrote %s (%zu tokens, %zu constants)\n", argv[2], shader.tokens.size(), shader.constants.size());
    return 0;
}
