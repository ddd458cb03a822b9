/*
 * Holds one table that ties opcodes to their mnemonics and operand counts, and searches it from
 * either key. The lookup by number serves the translator, which sizes shader model 1 instructions
 * and checks operand counts with the entry it gets. Both lookups walk the table from the top and
 * return a pointer into static storage, or null when nothing matches.
 */
#include "host/d3d9/gl/ShaderTokens.h"

#include <cstring>

namespace host::d3d9::gl::shadertokens {

namespace {

// Order matters for repeated names: "if" and "break" stand here twice, and the plain forms must
// stay ahead of the comparing ones.
constexpr OpInfo kOps[] = {
    {kOpNop, "nop", 0, 0},       {kOpMov, "mov", 1, 1},         {kOpAdd, "add", 1, 2},       {kOpSub, "sub", 1, 2},
    {kOpMad, "mad", 1, 3},       {kOpMul, "mul", 1, 2},         {kOpRcp, "rcp", 1, 1},       {kOpRsq, "rsq", 1, 1},
    {kOpDp3, "dp3", 1, 2},       {kOpDp4, "dp4", 1, 2},         {kOpMin, "min", 1, 2},       {kOpMax, "max", 1, 2},
    {kOpSlt, "slt", 1, 2},       {kOpSge, "sge", 1, 2},         {kOpExp, "exp", 1, 1},       {kOpLog, "log", 1, 1},
    {kOpLit, "lit", 1, 1},       {kOpDst, "dst", 1, 2},         {kOpLrp, "lrp", 1, 3},       {kOpFrc, "frc", 1, 1},
    {kOpM4x4, "m4x4", 1, 2},     {kOpM4x3, "m4x3", 1, 2},       {kOpM3x4, "m3x4", 1, 2},     {kOpM3x3, "m3x3", 1, 2},
    {kOpM3x2, "m3x2", 1, 2},     {kOpCall, "call", 0, 1},       {kOpCallNz, "callnz", 0, 2}, {kOpLoop, "loop", 0, 2},
    {kOpRet, "ret", 0, 0},       {kOpEndLoop, "endloop", 0, 0}, {kOpLabel, "label", 0, 1},   {kOpDcl, "dcl", 1, 0},
    {kOpPow, "pow", 1, 2},       {kOpCrs, "crs", 1, 2},         {kOpSgn, "sgn", 1, 1},       {kOpAbs, "abs", 1, 1},
    {kOpNrm, "nrm", 1, 1},       {kOpSinCos, "sincos", 1, 1},   {kOpRep, "rep", 0, 1},       {kOpEndRep, "endrep", 0, 0},
    {kOpIf, "if", 0, 1},         {kOpIfc, "if", 0, 2},          {kOpElse, "else", 0, 0},     {kOpEndIf, "endif", 0, 0},
    {kOpBreak, "break", 0, 0},   {kOpBreakC, "break", 0, 2},    {kOpMova, "mova", 1, 1},     {kOpDefB, "defb", 1, 0},
    {kOpDefI, "defi", 1, 0},     {kOpTexKill, "texkill", 1, 0}, {kOpTex, "texld", 1, 2},     {kOpExpP, "expp", 1, 1},
    {kOpLogP, "logp", 1, 1},     {kOpCnd, "cnd", 1, 3},         {kOpDef, "def", 1, 0},       {kOpCmp, "cmp", 1, 3},
    {kOpDp2Add, "dp2add", 1, 3}, {kOpDsx, "dsx", 1, 1},         {kOpDsy, "dsy", 1, 1},       {kOpTexLdd, "texldd", 1, 4},
    {kOpSetp, "setp", 1, 2},     {kOpTexLdl, "texldl", 1, 2},   {kOpBreakP, "break_pred", 0, 1},
};

} // namespace

const OpInfo* FindOp(uint32_t op) {
    for (const OpInfo& info : kOps)
        if (info.op == op) return &info;
    return nullptr;
}

// The match is exact and case-sensitive, and the first entry wins: "if" gives kOpIf, not kOpIfc,
// so the comparing form has to be looked up by number.
const OpInfo* FindOpByName(const char* name) {
    for (const OpInfo& info : kOps)
        if (std::strcmp(info.name, name) == 0) return &info;
    return nullptr;
}

} // namespace host::d3d9::gl::shadertokens
