#pragma once
// The shader assembler: Direct3D 9 shader assembly text (vs_1_1, vs_2_0, vs_2_x, vs_3_0, ps_2_0,
// ps_2_x, ps_3_0; the profiles vs_2_a, ps_2_a and ps_2_b are model 2_x) to byte code tokens and the host's shader blob, so tests and content write
// readable shader programs.
//
// Syntax, as Direct3D assembly: the version first (`vs_3_0`), then one instruction a line;
// `;` and `//` start comments. Instructions take their modifiers as suffixes (`mad_sat_pp`,
// `mul_x2`, `texld_centroid`), comparisons as suffixes (`if_gt`, `break_le`, `setp_ne`), and a
// predicate as a prefix (`(p0.x) add r0, r1, r2`, `(!p0) mov ...`). Declarations: `dcl_position
// v0`, `dcl_texcoord1 o2.xy`, `dcl v0` / `dcl t0` (ps_2_x), `dcl_2d s0`, `dcl_cube s1`,
// `dcl_volume s2`, `dcl vPos.xy`, `dcl vFace`. Constants: `def c10, 1, 0, 0.5, -2`, `defi i0, 3, 0,
// 1, 0`, `defb b0, true`. Operands: registers r#, v#, c#, a0, t#, oPos, oFog, oPts, oD#, oT#, o#,
// i#, b#, s#, aL, p0, l#, oC#, oDepth, vPos, vFace; a write mask `.xz` / `.rgb`; a swizzle of 1..4
// components (the last repeats: `.x` is `.xxxx`); source modifiers `-r0`, `r0_abs`, `-r0_abs`,
// `r0_bias`, `r0_bx2`, `r0_x2`, `r0_dz`, `r0_dw`, `1-r0`, `!p0`; relative addressing `c[a0.x + 4]`,
// `c4[a0.x]`, `c[aL]`, `v[aL + 1]`, `o[aL]`. Flow control: if/else/endif (`if b0`, `if_lt r0.x,
// c0.x`, `if p0.x`), rep/endrep, loop aL, i0/endloop, break, break_xx, break_pred p0.x, call l0,
// callnz l0, b0 (or p0.x), ret, label l0. Texture reads texld, texldp, texldb, texldl, texldd.
//
// The constant table is given by a directive, one constant a line:
//   `.constant NAME REGISTER [count=N] [class=scalar|vector|matrix_rows|matrix_columns|object]
//                            [type=bool|int|float|sampler|sampler2d|sampler3d|samplercube]
//                            [rows=N] [columns=N] [elements=N]`
// where REGISTER is c#, i#, b# or s# (which gives the register set). Defaults: count 1; a float or
// int constant is a float/int vector of 1x4, a bool a 1x1 bool scalar, a sampler a 1x1 sampler2d
// object. It lands in the host shader blob's constant table (D3DX9.h), which the renderer reads
// through D3DXGetShaderConstantTable.
#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d9/D3DX9.h"

namespace nrtools {

struct AssembledShader {
    std::vector<uint32_t> tokens;                          // version token .. end token
    std::vector<host::d3d9::ShaderConstant> constants;     // from `.constant` lines, in order
    // The host shader blob of the tokens and constants (the blob's code starts with the version).
    std::vector<uint8_t> Blob() const;
};

// False with "line N: ..." in `error` when the text is not a shader this assembler takes.
bool AssembleShader(const std::string& text, AssembledShader& out, std::string& error);

} // namespace nrtools
