#include "gfx/shaders/Stage3DProgram.h"

#include <string>
#include <utility>

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {
namespace {

// Limits, opcode numbers, the per-draw block and the arithmetic shared by both
// stages of pass "AGAL".
const char kCommonBlock[] =
    "#define AGAL_VERTEX_CONSTANTS 250\n"
    "#define AGAL_FRAGMENT_CONSTANTS 64\n"
    "#define AGAL_V_TEMP 8\n"
    "#define AGAL_V_OUT 34\n"
    "#define AGAL_V_VARY 35\n"
    "#define AGAL_V_COUNT 45\n"
    "#define AGAL_F_TEMP 10\n"
    "#define AGAL_F_OUT 36\n"
    "#define AGAL_F_COUNT 40\n"
    "#define OP_MOV 0\n#define OP_ADD 1\n#define OP_SUB 2\n#define OP_MUL 3\n#define OP_DIV 4\n#define OP_RCP 5\n"
    "#define OP_MIN 6\n#define OP_MAX 7\n#define OP_FRC 8\n#define OP_SQT 9\n#define OP_RSQ 10\n#define OP_POW 11\n"
    "#define OP_LOG 12\n#define OP_EXP 13\n#define OP_NRM 14\n#define OP_SIN 15\n#define OP_COS 16\n#define OP_CRS 17\n"
    "#define OP_DP3 18\n#define OP_DP4 19\n#define OP_ABS 20\n#define OP_NEG 21\n#define OP_SAT 22\n#define OP_M33 23\n"
    "#define OP_M44 24\n#define OP_M34 25\n#define OP_DDX 26\n#define OP_DDY 27\n#define OP_IFE 28\n#define OP_INE 29\n"
    "#define OP_IFG 30\n#define OP_IFL 31\n#define OP_ELS 32\n#define OP_EIF 33\n#define OP_KIL 39\n#define OP_TEX 40\n"
    "#define OP_SGE 41\n#define OP_SLT 42\n#define OP_SGN 43\n#define OP_SEQ 44\n#define OP_SNE 45\n"
    "layout(std140) uniform VorbelinAgalDraw\n"
    "{\n"
    "    highp vec4 _AgalVC[AGAL_VERTEX_CONSTANTS];\n"
    "    highp vec4 _AgalFC[AGAL_FRAGMENT_CONSTANTS];\n"
    "    highp vec4 _AgalStreams[8];\n"
    "    highp vec4 _AgalSamplers[8];\n"
    "    highp vec4 _AgalDraw;\n"
    "    highp vec4 _AgalScissor;\n"
    "};\n"
    "highp float AgalComponent(highp vec4 v, uint c)\n"
    "{\n"
    "    return c == 0u ? v.x : (c == 1u ? v.y : (c == 2u ? v.z : v.w));\n"
    "}\n"
    "highp vec4 AgalSwizzle(highp vec4 v, uint swizzle)\n"
    "{\n"
    "    if (swizzle == 0xE4u) return v;\n"
    "    return vec4(AgalComponent(v, swizzle & 3u), AgalComponent(v, (swizzle >> 2) & 3u),\n"
    "                AgalComponent(v, (swizzle >> 4) & 3u), AgalComponent(v, (swizzle >> 6) & 3u));\n"
    "}\n"
    "bvec4 AgalMaskOf(uint head)\n"
    "{\n"
    "    return bvec4((head & 0x1000u) != 0u, (head & 0x2000u) != 0u, (head & 0x4000u) != 0u, (head & 0x8000u) != 0u);\n"
    "}\n"
    "highp vec4 AgalMasked(highp vec4 old, highp vec4 value, uint head)\n"
    "{\n"
    "    return mix(old, value, AgalMaskOf(head));\n"
    "}\n"
    "uint AgalKind(uint operand) { return operand & 3u; }\n"
    "int AgalIndex(uint operand) { return int((operand >> 2) & 255u); }\n"
    "uint AgalSwizzleOf(uint operand) { return (operand >> 10) & 255u; }\n"
    // Jumps only go forward: a damaged target cannot make the loop spin.
    "int AgalJump(uint target, int pc)\n"
    "{\n"
    "    return target > 0x7FFFFFFFu ? pc + 1 : max(int(target), pc + 1);\n"
    "}\n"
    // Destination slots come from the token; one past the file writes the last slot.
    "int AgalDestination(uint head, int last)\n"
    "{\n"
    "    return min(int((head >> 6) & 63u), last);\n"
    "}\n"
    "highp vec4 AgalAlu(int op, highp vec4 s1, highp vec4 s2, highp vec4 m1, highp vec4 m2, highp vec4 m3)\n"
    "{\n"
    "    switch (op) {\n"
    "    case OP_MOV: return s1;\n"
    "    case OP_ADD: return s1 + s2;\n"
    "    case OP_SUB: return s1 - s2;\n"
    "    case OP_MUL: return s1 * s2;\n"
    "    case OP_DIV: return s1 / s2;\n"
    "    case OP_RCP: return 1.0 / s1;\n"
    "    case OP_MIN: return min(s1, s2);\n"
    "    case OP_MAX: return max(s1, s2);\n"
    "    case OP_FRC: return s1 - floor(s1);\n"
    "    case OP_SQT: return sqrt(s1);\n"
    "    case OP_RSQ: return 1.0 / sqrt(s1);\n"
    "    case OP_POW: return pow(s1, s2);\n"
    "    case OP_LOG: return log2(s1);\n"
    "    case OP_EXP: return exp2(s1);\n"
    "    case OP_NRM: return s1 * (1.0 / sqrt(dot(s1.xyz, s1.xyz)));\n"
    "    case OP_SIN: return sin(s1);\n"
    "    case OP_COS: return cos(s1);\n"
    "    case OP_CRS: return vec4(cross(s1.xyz, s2.xyz), 1.0);\n"
    "    case OP_DP3: return vec4(dot(s1.xyz, s2.xyz));\n"
    "    case OP_DP4: return vec4(dot(s1, s2));\n"
    "    case OP_ABS: return abs(s1);\n"
    "    case OP_NEG: return -s1;\n"
    "    case OP_SAT: return clamp(s1, 0.0, 1.0);\n"
    "    case OP_M33: return vec4(dot(s1.xyz, s2.xyz), dot(s1.xyz, m1.xyz), dot(s1.xyz, m2.xyz), 1.0);\n"
    "    case OP_M44: return vec4(dot(s1, s2), dot(s1, m1), dot(s1, m2), dot(s1, m3));\n"
    "    case OP_M34: return vec4(dot(s1, s2), dot(s1, m1), dot(s1, m2), 1.0);\n"
    "    case OP_SGE: return vec4(greaterThanEqual(s1, s2));\n"
    "    case OP_SLT: return vec4(lessThan(s1, s2));\n"
    "    case OP_SGN: return sign(s1);\n"
    "    case OP_SEQ: return vec4(equal(s1, s2));\n"
    "    case OP_SNE: return vec4(notEqual(s1, s2));\n"
    "    default: return vec4(0.0);\n"
    "    }\n"
    "}\n"
    "bool AgalIsMatrix(int op) { return op == OP_M33 || op == OP_M44 || op == OP_M34; }\n"
    "bool AgalCondition(int op, highp vec4 s1, highp vec4 s2)\n"
    "{\n"
    "    if (op == OP_IFE) return all(equal(s1, s2));\n"
    "    if (op == OP_INE) return all(notEqual(s1, s2));\n"
    "    if (op == OP_IFG) return all(greaterThan(s1, s2));\n"
    "    return all(lessThan(s1, s2));\n"
    "}\n";

const char kVertexInterpreter[] =
    "uniform highp usampler2D _AgalVertexCode;\n"
    "uniform highp usampler2D _AgalIndices;\n"
    "uniform highp usampler2D _AgalStream0;\n"
    "uniform highp usampler2D _AgalStream1;\n"
    "uniform highp usampler2D _AgalStream2;\n"
    "uniform highp usampler2D _AgalStream3;\n"
    "uniform highp usampler2D _AgalStream4;\n"
    "uniform highp usampler2D _AgalStream5;\n"
    "uniform highp usampler2D _AgalStream6;\n"
    "uniform highp usampler2D _AgalStream7;\n"
    "uniform highp vec4 _AgalVertexInfo;\n"
    "out highp vec4 agal_v0;\nout highp vec4 agal_v1;\nout highp vec4 agal_v2;\nout highp vec4 agal_v3;\n"
    "out highp vec4 agal_v4;\nout highp vec4 agal_v5;\nout highp vec4 agal_v6;\nout highp vec4 agal_v7;\n"
    "out highp vec4 agal_v8;\nout highp vec4 agal_v9;\n"
    "highp vec4 agalV[AGAL_V_COUNT];\n"
    "int AgalLoadIndex(int position)\n"
    "{\n"
    "    uint word = VorbelinLoadRaw(_AgalIndices, max(position, 0) / 2);\n"
    "    return int((position & 1) != 0 ? word >> 16 : word & 0xFFFFu);\n"
    "}\n"
    // Formats 1-4 load that many float words; 5 loads four bytes.
    "highp vec4 AgalLoadStream(highp usampler2D source, int vertexIndex, int instanceId, highp vec4 info)\n"
    "{\n"
    "    int element = info.w > 0.5 ? int(float(instanceId) / info.w) : vertexIndex;\n"
    "    int address = element * int(info.y) + int(info.x);\n"
    "    int word = max(address, 0) / 4;\n"
    "    int format = int(info.z + 0.5);\n"
    "    if (format == 5) {\n"
    "        uint bytes = VorbelinLoadRaw(source, word);\n"
    "        return vec4(float(bytes & 255u), float((bytes >> 8) & 255u), float((bytes >> 16) & 255u),\n"
    "                    float(bytes >> 24)) / 255.0;\n"
    "    }\n"
    "    highp vec4 v = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    v.x = uintBitsToFloat(VorbelinLoadRaw(source, word));\n"
    "    if (format >= 2) v.y = uintBitsToFloat(VorbelinLoadRaw(source, word + 1));\n"
    "    if (format >= 3) v.z = uintBitsToFloat(VorbelinLoadRaw(source, word + 2));\n"
    "    if (format >= 4) v.w = uintBitsToFloat(VorbelinLoadRaw(source, word + 3));\n"
    "    return v;\n"
    "}\n"
    "highp vec4 AgalVertexConstant(int index)\n"
    "{\n"
    "    if (index < 0 || index >= AGAL_VERTEX_CONSTANTS) return vec4(0.0);\n"
    "    return _AgalVC[index];\n"
    "}\n"
    "highp vec4 AgalReadVertex(uint operand, uint relative, int row)\n"
    "{\n"
    "    uint kind = AgalKind(operand);\n"
    "    highp vec4 v;\n"
    "    if (kind == 0u) {\n"
    "        v = agalV[min(AgalIndex(operand) + row, AGAL_V_COUNT - 1)];\n"
    "    } else if (kind == 2u) {\n"
    "        int reg = int(relative & 255u);\n"
    "        highp vec4 indexRegister = ((relative >> 18) & 1u) != 0u ? AgalVertexConstant(reg)\n"
    "                                                               : agalV[min(reg, AGAL_V_COUNT - 1)];\n"
    "        highp float base = floor(AgalComponent(indexRegister, (relative >> 8) & 3u) + 0.5);\n"
    "        // Beyond any constant number: read zeros without converting a huge float.\n"
    "        if (!(abs(base) < 65536.0)) v = vec4(0.0);\n"
    "        else v = AgalVertexConstant(int(base) + int((relative >> 10) & 255u) + row);\n"
    "    } else {\n"
    "        v = AgalVertexConstant(AgalIndex(operand) + row);\n"
    "    }\n"
    "    return AgalSwizzle(v, AgalSwizzleOf(operand));\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    int vertexIndex = AgalLoadIndex(int(_AgalDraw.x) + gl_VertexID);\n"
    "    for (int i = 0; i < AGAL_V_COUNT; ++i) agalV[i] = vec4(0.0);\n"
    "    uint mask = uint(max(_AgalVertexInfo.y, 0.0));\n"
    "    if ((mask & 1u) != 0u) agalV[0] = AgalLoadStream(_AgalStream0, vertexIndex, gl_InstanceID, _AgalStreams[0]);\n"
    "    if ((mask & 2u) != 0u) agalV[1] = AgalLoadStream(_AgalStream1, vertexIndex, gl_InstanceID, _AgalStreams[1]);\n"
    "    if ((mask & 4u) != 0u) agalV[2] = AgalLoadStream(_AgalStream2, vertexIndex, gl_InstanceID, _AgalStreams[2]);\n"
    "    if ((mask & 8u) != 0u) agalV[3] = AgalLoadStream(_AgalStream3, vertexIndex, gl_InstanceID, _AgalStreams[3]);\n"
    "    if ((mask & 16u) != 0u) agalV[4] = AgalLoadStream(_AgalStream4, vertexIndex, gl_InstanceID, _AgalStreams[4]);\n"
    "    if ((mask & 32u) != 0u) agalV[5] = AgalLoadStream(_AgalStream5, vertexIndex, gl_InstanceID, _AgalStreams[5]);\n"
    "    if ((mask & 64u) != 0u) agalV[6] = AgalLoadStream(_AgalStream6, vertexIndex, gl_InstanceID, _AgalStreams[6]);\n"
    "    if ((mask & 128u) != 0u) agalV[7] = AgalLoadStream(_AgalStream7, vertexIndex, gl_InstanceID, _AgalStreams[7]);\n"
    "    int count = int(_AgalVertexInfo.x);\n"
    "    int pc = 0;\n"
    "    while (pc < count) {\n"
    "        uvec4 a = VorbelinLoadStructured4(_AgalVertexCode, 2 * pc);\n"
    "        uvec4 b = VorbelinLoadStructured4(_AgalVertexCode, 2 * pc + 1);\n"
    "        int next = pc + 1;\n"
    "        int op = int(a.x & 63u);\n"
    "        bool two = (a.x & 0x20000u) != 0u;\n"
    "        highp vec4 s1 = AgalReadVertex(a.y, a.z, 0);\n"
    "        highp vec4 s2 = two ? AgalReadVertex(a.w, b.x, 0) : vec4(0.0);\n"
    "        highp vec4 result = vec4(0.0);\n"
    "        if (op >= OP_IFE && op <= OP_IFL) {\n"
    "            if (!AgalCondition(op, s1, s2)) next = AgalJump(b.y, pc);\n"
    "        } else if (op == OP_ELS) {\n"
    "            next = AgalJump(b.y, pc);\n"
    "        } else if (AgalIsMatrix(op)) {\n"
    "            highp vec4 m1 = two ? AgalReadVertex(a.w, b.x, 1) : vec4(0.0);\n"
    "            highp vec4 m2 = two ? AgalReadVertex(a.w, b.x, 2) : vec4(0.0);\n"
    "            highp vec4 m3 = two ? AgalReadVertex(a.w, b.x, 3) : vec4(0.0);\n"
    "            result = AgalAlu(op, s1, s2, m1, m2, m3);\n"
    "        } else if (op != OP_DDX && op != OP_DDY && op != OP_KIL && op != OP_TEX) {\n"
    "            result = AgalAlu(op, s1, s2, vec4(0.0), vec4(0.0), vec4(0.0));\n"
    "        }\n"
    "        if ((a.x & 0x10000u) != 0u) {\n"
    "            int slot = AgalDestination(a.x, AGAL_V_COUNT - 1);\n"
    "            agalV[slot] = AgalMasked(agalV[slot], result, a.x);\n"
    "        }\n"
    "        pc = next;\n"
    "    }\n"
    "    highp vec4 position = agalV[AGAL_V_OUT];\n"
    "    position.y *= _AgalDraw.y;\n"
    "    position.z = 2.0 * position.z - position.w;\n"
    "    gl_Position = position;\n"
    "    agal_v0 = agalV[35]; agal_v1 = agalV[36]; agal_v2 = agalV[37]; agal_v3 = agalV[38]; agal_v4 = agalV[39];\n"
    "    agal_v5 = agalV[40]; agal_v6 = agalV[41]; agal_v7 = agalV[42]; agal_v8 = agalV[43]; agal_v9 = agalV[44];\n"
    "}\n";

// Header of the fragment stage: inputs, outputs, the generic register file
// and the operand readers.
const char kFragmentHeader[] =
    "#if defined(AGAL_COMPACT) || defined(AGAL_COMPACT_DERIV)\n"
    "#define AGAL_COMPACT_FORM 1\n"
    "#endif\n"
    "uniform highp usampler2D _AgalFragmentCode;\n"
    "uniform highp vec4 _AgalFragmentInfo;\n"
    "in highp vec4 agal_v0;\nin highp vec4 agal_v1;\nin highp vec4 agal_v2;\nin highp vec4 agal_v3;\n"
    "in highp vec4 agal_v4;\nin highp vec4 agal_v5;\nin highp vec4 agal_v6;\nin highp vec4 agal_v7;\n"
    "in highp vec4 agal_v8;\nin highp vec4 agal_v9;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "#ifdef AGAL_MRT\n"
    "layout(location = 1) out highp vec4 SV_Target1;\n"
    "layout(location = 2) out highp vec4 SV_Target2;\n"
    "layout(location = 3) out highp vec4 SV_Target3;\n"
    "#endif\n"
    "highp vec4 agalF[AGAL_F_COUNT];\n"
    "highp vec4 agalDx[AGAL_F_COUNT];\n"
    "highp vec4 agalDy[AGAL_F_COUNT];\n"
    // Derivative of one opcode's result along one screen axis (not the matrix opcodes).
    "highp vec4 AgalAluDerivative(int op, highp vec4 s1, highp vec4 s2, highp vec4 d1, highp vec4 d2, highp vec4 r)\n"
    "{\n"
    "    switch (op) {\n"
    "    case OP_MOV: return d1;\n"
    "    case OP_ADD: return d1 + d2;\n"
    "    case OP_SUB: return d1 - d2;\n"
    "    case OP_MUL: return d1 * s2 + s1 * d2;\n"
    "    case OP_DIV: return (d1 * s2 - s1 * d2) / (s2 * s2);\n"
    "    case OP_RCP: return -d1 * r * r;\n"
    "    case OP_MIN: return mix(d2, d1, lessThanEqual(s1, s2));\n"
    "    case OP_MAX: return mix(d2, d1, greaterThanEqual(s1, s2));\n"
    "    case OP_FRC: return d1;\n"
    "    case OP_SQT: return mix(vec4(0.0), d1 * 0.5 / r, greaterThan(r, vec4(0.0)));\n"
    "    case OP_RSQ: return -0.5 * d1 * r * r * r;\n"
    "    case OP_POW: return s2 * pow(s1, s2 - 1.0) * d1 + r * log(max(s1, vec4(1e-30))) * d2;\n"
    "    case OP_LOG: return d1 / (s1 * 0.69314718);\n"
    "    case OP_EXP: return r * 0.69314718 * d1;\n"
    "    case OP_NRM: {\n"
    "        highp float inv = 1.0 / sqrt(dot(s1.xyz, s1.xyz));\n"
    "        highp float p = dot(s1.xyz, d1.xyz) * inv * inv;\n"
    "        return (d1 - s1 * p) * inv;\n"
    "    }\n"
    "    case OP_SIN: return cos(s1) * d1;\n"
    "    case OP_COS: return -sin(s1) * d1;\n"
    "    case OP_CRS: return vec4(cross(d1.xyz, s2.xyz) + cross(s1.xyz, d2.xyz), 0.0);\n"
    "    case OP_DP3: return vec4(dot(d1.xyz, s2.xyz) + dot(s1.xyz, d2.xyz));\n"
    "    case OP_DP4: return vec4(dot(d1, s2) + dot(s1, d2));\n"
    "    case OP_ABS: return sign(s1) * d1;\n"
    "    case OP_NEG: return -d1;\n"
    "    case OP_SAT: return mix(vec4(0.0), d1, bvec4(vec4(greaterThan(s1, vec4(0.0))) * vec4(lessThan(s1, vec4(1.0)))));\n"
    "    default: return vec4(0.0);\n"
    "    }\n"
    "}\n"
    // Row 0 is source 2 itself (m0, its derivative e0).
    "highp vec4 AgalMatrixDerivative(int op, highp vec4 s1, highp vec4 d1, highp vec4 m0, highp vec4 m1,\n"
    "                                highp vec4 m2, highp vec4 m3, highp vec4 e0, highp vec4 e1, highp vec4 e2,\n"
    "                                highp vec4 e3)\n"
    "{\n"
    "    if (op == OP_M33)\n"
    "        return vec4(dot(d1.xyz, m0.xyz) + dot(s1.xyz, e0.xyz), dot(d1.xyz, m1.xyz) + dot(s1.xyz, e1.xyz),\n"
    "                    dot(d1.xyz, m2.xyz) + dot(s1.xyz, e2.xyz), 0.0);\n"
    "    highp vec4 r = vec4(dot(d1, m0) + dot(s1, e0), dot(d1, m1) + dot(s1, e1), dot(d1, m2) + dot(s1, e2),\n"
    "                        dot(d1, m3) + dot(s1, e3));\n"
    "    if (op == OP_M34) r.w = 0.0;\n"
    "    return r;\n"
    "}\n"
    "highp vec4 AgalFragmentConstant(int index)\n"
    "{\n"
    "    if (index < 0 || index >= AGAL_FRAGMENT_CONSTANTS) return vec4(0.0);\n"
    "    return _AgalFC[index];\n"
    "}\n"
    "highp vec4 AgalReadFragment(uint operand, int row)\n"
    "{\n"
    "    highp vec4 v = AgalKind(operand) == 0u ? agalF[min(AgalIndex(operand) + row, AGAL_F_COUNT - 1)]\n"
    "                                           : AgalFragmentConstant(AgalIndex(operand) + row);\n"
    "    return AgalSwizzle(v, AgalSwizzleOf(operand));\n"
    "}\n"
    "highp vec4 AgalReadDx(uint operand, int row)\n"
    "{\n"
    "    if (AgalKind(operand) != 0u) return vec4(0.0);\n"
    "    return AgalSwizzle(agalDx[min(AgalIndex(operand) + row, AGAL_F_COUNT - 1)], AgalSwizzleOf(operand));\n"
    "}\n"
    "highp vec4 AgalReadDy(uint operand, int row)\n"
    "{\n"
    "    if (AgalKind(operand) != 0u) return vec4(0.0);\n"
    "    return AgalSwizzle(agalDy[min(AgalIndex(operand) + row, AGAL_F_COUNT - 1)], AgalSwizzleOf(operand));\n"
    "}\n"
    "void AgalFetchFragment(int pc, out uvec4 a, out uvec4 b)\n"
    "{\n"
    "    a = VorbelinLoadStructured4(_AgalFragmentCode, 2 * pc);\n"
    "    b = VorbelinLoadStructured4(_AgalFragmentCode, 2 * pc + 1);\n"
    "}\n";

const char kFragmentSampling[] =
    "highp vec4 AgalSample(uint descriptor, highp float bias, highp vec4 coordinate, highp vec4 dx, highp vec4 dy)\n"
    "{\n"
    "    int number = int(descriptor & 7u);\n"
    "    bool cube = (descriptor & 8u) != 0u;\n"
    "    highp vec4 info = _AgalSamplers[number];\n"
    "    int mode = int(info.x);\n"
    "    highp float scale = exp2(bias);\n"
    "    dx *= scale;\n"
    "    dy *= scale;\n"
    "    if (mode == 1) return AgalSampleSlot(number, cube, coordinate.xyz, dx.xyz, dy.xyz, true, 0.0);\n"
    "    if (mode == 2) {\n"
    "        highp vec3 gx;\n"
    "        highp vec3 gy;\n"
    "        if (cube) {\n"
    "            highp float major = max(abs(coordinate.x), max(abs(coordinate.y), abs(coordinate.z)));\n"
    "            highp float texels = info.z * 0.5 / max(major, 1e-6);\n"
    "            gx = dx.xyz * texels;\n"
    "            gy = dy.xyz * texels;\n"
    "        } else {\n"
    "            gx = vec3(dx.xy * info.zw, 0.0);\n"
    "            gy = vec3(dy.xy * info.zw, 0.0);\n"
    "        }\n"
    "        highp float rho = max(dot(gx, gx), dot(gy, gy));\n"
    "        highp float top = max(info.y - 1.0, 0.0);\n"
    "        highp float lod = clamp(0.5 * log2(max(rho, 1e-20)), 0.0, top);\n"
    "        highp float level = floor(lod);\n"
    "        highp vec4 lower = AgalSampleSlot(number, cube, coordinate.xyz, dx.xyz, dy.xyz, false, level);\n"
    "        highp vec4 upper = AgalSampleSlot(number, cube, coordinate.xyz, dx.xyz, dy.xyz, false, min(level + 1.0, top));\n"
    "        return mix(lower, upper, lod - level);\n"
    "    }\n"
    "    return AgalSampleSlot(number, cube, coordinate.xyz, dx.xyz, dy.xyz, false, 0.0);\n"
    "}\n"
    "void AgalScissorTest()\n"
    "{\n"
    "    if (_AgalDraw.z > 0.5) {\n"
    "        highp vec2 p = gl_FragCoord.xy;\n"
    "        if (p.x < _AgalScissor.x || p.y < _AgalScissor.y || p.x >= _AgalScissor.z || p.y >= _AgalScissor.w) discard;\n"
    "    }\n"
    "}\n";

// The generic form: the whole register file in arrays, derivatives for every
// register while _AgalFragmentInfo.y says so.
const char kFragmentGeneric[] =
    "#ifndef AGAL_COMPACT_FORM\n"
    "void AgalFragmentGeneric(out highp vec4 o0, out highp vec4 o1, out highp vec4 o2, out highp vec4 o3)\n"
    "{\n"
    // Varying derivatives first, while every pixel of the quad still runs.
    "    agalF[0] = agal_v0; agalF[1] = agal_v1; agalF[2] = agal_v2; agalF[3] = agal_v3; agalF[4] = agal_v4;\n"
    "    agalF[5] = agal_v5; agalF[6] = agal_v6; agalF[7] = agal_v7; agalF[8] = agal_v8; agalF[9] = agal_v9;\n"
    "    agalDx[0] = dFdx(agal_v0); agalDx[1] = dFdx(agal_v1); agalDx[2] = dFdx(agal_v2); agalDx[3] = dFdx(agal_v3);\n"
    "    agalDx[4] = dFdx(agal_v4); agalDx[5] = dFdx(agal_v5); agalDx[6] = dFdx(agal_v6); agalDx[7] = dFdx(agal_v7);\n"
    "    agalDx[8] = dFdx(agal_v8); agalDx[9] = dFdx(agal_v9);\n"
    "    agalDy[0] = dFdy(agal_v0); agalDy[1] = dFdy(agal_v1); agalDy[2] = dFdy(agal_v2); agalDy[3] = dFdy(agal_v3);\n"
    "    agalDy[4] = dFdy(agal_v4); agalDy[5] = dFdy(agal_v5); agalDy[6] = dFdy(agal_v6); agalDy[7] = dFdy(agal_v7);\n"
    "    agalDy[8] = dFdy(agal_v8); agalDy[9] = dFdy(agal_v9);\n"
    "    for (int i = 10; i < AGAL_F_COUNT; ++i) {\n"
    "        agalF[i] = vec4(0.0);\n"
    "        agalDx[i] = vec4(0.0);\n"
    "        agalDy[i] = vec4(0.0);\n"
    "    }\n"
    "    AgalScissorTest();\n"
    "    bool derivatives = _AgalFragmentInfo.y > 0.5;\n"
    "    int count = int(_AgalFragmentInfo.x);\n"
    "    int pc = 0;\n"
    "    while (pc < count) {\n"
    "        uvec4 a;\n"
    "        uvec4 b;\n"
    "        AgalFetchFragment(pc, a, b);\n"
    "        int next = pc + 1;\n"
    "        int op = int(a.x & 63u);\n"
    "        bool two = (a.x & 0x20000u) != 0u;\n"
    "        highp vec4 s1 = AgalReadFragment(a.y, 0);\n"
    "        highp vec4 s2 = two ? AgalReadFragment(a.w, 0) : vec4(0.0);\n"
    "        highp vec4 d1x = AgalReadDx(a.y, 0);\n"
    "        highp vec4 d1y = AgalReadDy(a.y, 0);\n"
    "        highp vec4 result = vec4(0.0);\n"
    "        highp vec4 rx = vec4(0.0);\n"
    "        highp vec4 ry = vec4(0.0);\n"
    "        if (op == OP_TEX) {\n"
    "            result = AgalSample(b.y, uintBitsToFloat(b.z), s1, d1x, d1y);\n"
    "        } else if (op == OP_KIL) {\n"
    "            if (s1.x < 0.0) discard;\n"
    "        } else if (op == OP_DDX) {\n"
    "            result = d1x;\n"
    "        } else if (op == OP_DDY) {\n"
    "            result = d1y;\n"
    "        } else if (op >= OP_IFE && op <= OP_IFL) {\n"
    "            if (!AgalCondition(op, s1, s2)) next = AgalJump(b.y, pc);\n"
    "        } else if (op == OP_ELS) {\n"
    "            next = AgalJump(b.y, pc);\n"
    "        } else if (AgalIsMatrix(op)) {\n"
    "            highp vec4 m1 = two ? AgalReadFragment(a.w, 1) : vec4(0.0);\n"
    "            highp vec4 m2 = two ? AgalReadFragment(a.w, 2) : vec4(0.0);\n"
    "            highp vec4 m3 = two ? AgalReadFragment(a.w, 3) : vec4(0.0);\n"
    "            result = AgalAlu(op, s1, s2, m1, m2, m3);\n"
    "            if (derivatives && two) {\n"
    "                rx = AgalMatrixDerivative(op, s1, d1x, s2, m1, m2, m3, AgalReadDx(a.w, 0), AgalReadDx(a.w, 1),\n"
    "                                          AgalReadDx(a.w, 2), AgalReadDx(a.w, 3));\n"
    "                ry = AgalMatrixDerivative(op, s1, d1y, s2, m1, m2, m3, AgalReadDy(a.w, 0), AgalReadDy(a.w, 1),\n"
    "                                          AgalReadDy(a.w, 2), AgalReadDy(a.w, 3));\n"
    "            }\n"
    "        } else {\n"
    "            result = AgalAlu(op, s1, s2, vec4(0.0), vec4(0.0), vec4(0.0));\n"
    "            if (derivatives) {\n"
    "                highp vec4 d2x = two ? AgalReadDx(a.w, 0) : vec4(0.0);\n"
    "                highp vec4 d2y = two ? AgalReadDy(a.w, 0) : vec4(0.0);\n"
    "                rx = AgalAluDerivative(op, s1, s2, d1x, d2x, result);\n"
    "                ry = AgalAluDerivative(op, s1, s2, d1y, d2y, result);\n"
    "            }\n"
    "        }\n"
    "        if ((a.x & 0x10000u) != 0u) {\n"
    "            int slot = AgalDestination(a.x, AGAL_F_COUNT - 1);\n"
    "            agalF[slot] = AgalMasked(agalF[slot], result, a.x);\n"
    "            if (derivatives) {\n"
    "                agalDx[slot] = AgalMasked(agalDx[slot], rx, a.x);\n"
    "                agalDy[slot] = AgalMasked(agalDy[slot], ry, a.x);\n"
    "            }\n"
    "        }\n"
    "        pc = next;\n"
    "    }\n"
    "    o0 = agalF[AGAL_F_OUT];\n"
    "    o1 = agalF[AGAL_F_OUT + 1];\n"
    "    o2 = agalF[AGAL_F_OUT + 2];\n"
    "    o3 = agalF[AGAL_F_OUT + 3];\n"
    "}\n"
    "#endif\n";

// The compact form: registers in the banks R (and X, Y for derivatives).
const char kFragmentCompact[] =
    "#ifdef AGAL_COMPACT_FORM\n"
    "highp vec4 AgalCompactConstantOr(uint operand, int row, highp vec4 registerValue)\n"
    "{\n"
    "    highp vec4 v = AgalKind(operand) == 0u ? registerValue : AgalFragmentConstant(AgalIndex(operand) + row);\n"
    "    return AgalSwizzle(v, AgalSwizzleOf(operand));\n"
    "}\n"
    "highp vec4 AgalCompactRead(uint operand, int row)\n"
    "{\n"
    "    return AgalCompactConstantOr(operand, row, AgalPickR(AgalIndex(operand) + row));\n"
    "}\n"
    "#ifdef AGAL_COMPACT_DERIV\n"
    "highp vec4 AgalCompactReadX(uint operand, int row)\n"
    "{\n"
    "    if (AgalKind(operand) != 0u) return vec4(0.0);\n"
    "    return AgalSwizzle(AgalPickX(AgalIndex(operand) + row), AgalSwizzleOf(operand));\n"
    "}\n"
    "highp vec4 AgalCompactReadY(uint operand, int row)\n"
    "{\n"
    "    if (AgalKind(operand) != 0u) return vec4(0.0);\n"
    "    return AgalSwizzle(AgalPickY(AgalIndex(operand) + row), AgalSwizzleOf(operand));\n"
    "}\n"
    "#endif\n"
    "void AgalFragmentCompact(out highp vec4 o0, out highp vec4 o1, out highp vec4 o2, out highp vec4 o3)\n"
    "{\n"
    "    int varyings = int(_AgalFragmentInfo.z);\n"
    "    AgalClearR();\n"
    "@LOAD_R@"
    "#ifdef AGAL_COMPACT_DERIV\n"
    "    AgalClearX();\n"
    "    AgalClearY();\n"
    "@LOAD_XY@"
    "#endif\n"
    "    AgalScissorTest();\n"
    "    int count = int(_AgalFragmentInfo.x);\n"
    "    int pc = 0;\n"
    "    while (pc < count) {\n"
    "        uvec4 a;\n"
    "        uvec4 b;\n"
    "        AgalFetchFragment(pc, a, b);\n"
    "        int next = pc + 1;\n"
    "        int op = int(a.x & 63u);\n"
    "        bool two = (a.x & 0x20000u) != 0u;\n"
    "        highp vec4 s1 = AgalCompactRead(a.y, 0);\n"
    "        highp vec4 s2 = two ? AgalCompactRead(a.w, 0) : vec4(0.0);\n"
    "        highp vec4 result = vec4(0.0);\n"
    "#ifdef AGAL_COMPACT_DERIV\n"
    "        bool track = (a.x & 0x40000u) != 0u;\n"
    "        highp vec4 d1x = track ? AgalCompactReadX(a.y, 0) : vec4(0.0);\n"
    "        highp vec4 d1y = track ? AgalCompactReadY(a.y, 0) : vec4(0.0);\n"
    "        highp vec4 rx = vec4(0.0);\n"
    "        highp vec4 ry = vec4(0.0);\n"
    "#else\n"
    "        highp vec4 d1x = vec4(0.0);\n"
    "        highp vec4 d1y = vec4(0.0);\n"
    "#endif\n"
    "        if (op == OP_TEX) {\n"
    "            result = AgalSample(b.y, uintBitsToFloat(b.z), s1, d1x, d1y);\n"
    "        } else if (op == OP_KIL) {\n"
    "            if (s1.x < 0.0) discard;\n"
    "#ifdef AGAL_COMPACT_DERIV\n"
    "        } else if (op == OP_DDX) {\n"
    "            result = d1x;\n"
    "        } else if (op == OP_DDY) {\n"
    "            result = d1y;\n"
    "#endif\n"
    "        } else if (op >= OP_IFE && op <= OP_IFL) {\n"
    "            if (!AgalCondition(op, s1, s2)) next = AgalJump(b.y, pc);\n"
    "        } else if (op == OP_ELS) {\n"
    "            next = AgalJump(b.y, pc);\n"
    "        } else if (AgalIsMatrix(op)) {\n"
    "            highp vec4 m1 = two ? AgalCompactRead(a.w, 1) : vec4(0.0);\n"
    "            highp vec4 m2 = two ? AgalCompactRead(a.w, 2) : vec4(0.0);\n"
    "            highp vec4 m3 = two ? AgalCompactRead(a.w, 3) : vec4(0.0);\n"
    "            result = AgalAlu(op, s1, s2, m1, m2, m3);\n"
    "#ifdef AGAL_COMPACT_DERIV\n"
    "            if (track && two) {\n"
    "                rx = AgalMatrixDerivative(op, s1, d1x, s2, m1, m2, m3, AgalCompactReadX(a.w, 0),\n"
    "                                          AgalCompactReadX(a.w, 1), AgalCompactReadX(a.w, 2), AgalCompactReadX(a.w, 3));\n"
    "                ry = AgalMatrixDerivative(op, s1, d1y, s2, m1, m2, m3, AgalCompactReadY(a.w, 0),\n"
    "                                          AgalCompactReadY(a.w, 1), AgalCompactReadY(a.w, 2), AgalCompactReadY(a.w, 3));\n"
    "            }\n"
    "#endif\n"
    "        } else {\n"
    "            result = AgalAlu(op, s1, s2, vec4(0.0), vec4(0.0), vec4(0.0));\n"
    "#ifdef AGAL_COMPACT_DERIV\n"
    "            if (track) {\n"
    "                highp vec4 d2x = two ? AgalCompactReadX(a.w, 0) : vec4(0.0);\n"
    "                highp vec4 d2y = two ? AgalCompactReadY(a.w, 0) : vec4(0.0);\n"
    "                rx = AgalAluDerivative(op, s1, s2, d1x, d2x, result);\n"
    "                ry = AgalAluDerivative(op, s1, s2, d1y, d2y, result);\n"
    "            }\n"
    "#endif\n"
    "        }\n"
    "        if ((a.x & 0x10000u) != 0u) {\n"
    "            int slot = int((a.x >> 6) & 63u);\n"
    "            bvec4 mask = AgalMaskOf(a.x);\n"
    "            AgalPutR(slot, result, mask);\n"
    "#ifdef AGAL_COMPACT_DERIV\n"
    "            if (track) {\n"
    "                AgalPutX(slot, rx, mask);\n"
    "                AgalPutY(slot, ry, mask);\n"
    "            }\n"
    "#endif\n"
    "        }\n"
    "        pc = next;\n"
    "    }\n"
    "    int outputSlot = int(_AgalFragmentInfo.w);\n"
    "    o0 = AgalPickR(outputSlot);\n"
    "#ifdef AGAL_MRT\n"
    "    o1 = AgalPickR(outputSlot + 1);\n"
    "    o2 = AgalPickR(outputSlot + 2);\n"
    "    o3 = AgalPickR(outputSlot + 3);\n"
    "#else\n"
    "    o1 = vec4(0.0);\n"
    "    o2 = vec4(0.0);\n"
    "    o3 = vec4(0.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

const char kFragmentMain[] =
    "void main()\n"
    "{\n"
    "    highp vec4 o0;\n"
    "    highp vec4 o1;\n"
    "    highp vec4 o2;\n"
    "    highp vec4 o3;\n"
    "#ifdef AGAL_COMPACT_FORM\n"
    "    AgalFragmentCompact(o0, o1, o2, o3);\n"
    "#else\n"
    "    AgalFragmentGeneric(o0, o1, o2, o3);\n"
    "#endif\n"
    "    SV_Target0 = o0;\n"
    "#ifdef AGAL_MRT\n"
    "    SV_Target1 = o1;\n"
    "    SV_Target2 = o2;\n"
    "    SV_Target3 = o3;\n"
    "#endif\n"
    "}\n";

const char kCompositeVertex[] =
    "out highp vec2 v_uv;\n"
    "void main()\n"
    "{\n"
    "    int id = gl_VertexID % 6;\n"
    "    highp vec2 corner = vec2(0.0);\n"
    "    if (id == 1) corner = vec2(1.0, 0.0);\n"
    "    else if (id == 2 || id == 4) corner = vec2(1.0, 1.0);\n"
    "    else if (id == 5) corner = vec2(0.0, 1.0);\n"
    "    gl_Position = DodadObjectToClipPos(vec3(corner, 0.0));\n"
    "    v_uv = corner;\n"
    "}\n";

const char kCompositeFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    ivec2 size = textureSize(_MainTex, 0);\n"
    "    ivec2 texel = clamp(ivec2(floor(v_uv * vec2(size))), ivec2(0), max(size - 1, ivec2(0)));\n"
    "    SV_Target0 = vec4(texelFetch(_MainTex, texel, 0).rgb, 1.0);\n"
    "}\n";

const char kCopyVertex[] =
    "void main()\n"
    "{\n"
    "    highp vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);\n"
    "}\n";

// A region larger than the source repeats its last row and column rather
// than reading outside it.
const char kCopyFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp vec4 _AgalCopyRegion;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 p = gl_FragCoord.xy;\n"
    "    if (p.x >= _AgalCopyRegion.x || p.y >= _AgalCopyRegion.y) discard;\n"
    "    ivec2 size = textureSize(_MainTex, 0);\n"
    "    SV_Target0 = texelFetch(_MainTex, clamp(ivec2(p), ivec2(0), max(size - 1, ivec2(0))), 0);\n"
    "}\n";

std::string Number(int value) { return std::to_string(value); }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Sampler declarations and AgalSampleSlot for samplers 0 to 7.
std::string SamplerSource()
{
    std::string text;
    for (int i = 0; i < 8; ++i) {
        const std::string n = Number(i);
        text += "#if defined(AGAL_CUBE" + n + ") || defined(AGAL_MIXED" + n + ")\n";
        text += "uniform highp samplerCube _AgalCube" + n + ";\n#endif\n";
        text += "#ifndef AGAL_CUBE" + n + "\n";
        text += "uniform highp sampler2D _AgalTexture" + n + ";\n#endif\n";
    }
    text +=
        "highp vec4 AgalSampleSlot(int number, bool cube, highp vec3 c, highp vec3 dx, highp vec3 dy, bool gradients,\n"
        "                          highp float lod)\n"
        "{\n"
        "    switch (number) {\n";
    for (int i = 0; i < 8; ++i) {
        const std::string n = Number(i);
        text += i < 7 ? "    case " + n + ":\n" : std::string("    default:\n");
        text += "#if defined(AGAL_CUBE" + n + ") || defined(AGAL_MIXED" + n + ")\n";
        text += "        if (cube) return gradients ? textureGrad(_AgalCube" + n + ", c, dx, dy) : textureLod(_AgalCube" + n +
                ", c, lod);\n#endif\n";
        text += "#ifndef AGAL_CUBE" + n + "\n";
        text += "        if (!cube) return gradients ? textureGrad(_AgalTexture" + n +
                ", c.xy, dx.xy, dy.xy) : textureLod(_AgalTexture" + n + ", c.xy, lod);\n#endif\n";
        text += "        return vec4(0.0);\n";
    }
    text += "    }\n}\n";
    return text;
}

// Sixteen variables of one bank with their clear, pick and put functions.
std::string BankSource(char letter)
{
    const std::string l(1, letter);
    std::string text;
    for (int i = 0; i < 16; ++i) text += "highp vec4 " + l + Number(i) + ";\n";
    text += "void AgalClear" + l + "()\n{\n";
    for (int i = 0; i < 16; ++i) text += "    " + l + Number(i) + " = vec4(0.0);\n";
    text += "}\nhighp vec4 AgalPick" + l + "(int i)\n{\n    switch (i) {\n";
    for (int i = 0; i < 15; ++i) text += "    case " + Number(i) + ": return " + l + Number(i) + ";\n";
    text += "    default: return " + l + "15;\n    }\n}\n";
    text += "void AgalPut" + l + "(int i, highp vec4 v, bvec4 w)\n{\n    switch (i) {\n";
    for (int i = 0; i < 15; ++i)
        text += "    case " + Number(i) + ": " + l + Number(i) + " = mix(" + l + Number(i) + ", v, w); break;\n";
    text += "    default: " + l + "15 = mix(" + l + "15, v, w); break;\n    }\n}\n";
    return text;
}

std::string CompactSource()
{
    std::string loadR;
    std::string loadXy;
    for (int i = 0; i < 10; ++i) {
        const std::string n = Number(i);
        loadR += "    if (" + n + " < varyings) R" + n + " = agal_v" + n + ";\n";
        loadXy += "    if (" + n + " < varyings) {\n        X" + n + " = dFdx(agal_v" + n + ");\n        Y" + n +
                  " = dFdy(agal_v" + n + ");\n    }\n";
    }
    std::string text = kFragmentCompact;
    ReplaceAll(text, "@LOAD_R@", loadR);
    ReplaceAll(text, "@LOAD_XY@", loadXy);
    return text;
}

struct Sources {
    std::string agalVertex;
    std::string agalFragment;
};

const Sources& AgalSources()
{
    static const auto* sources = [] {
        auto* s = new Sources;
        s->agalVertex = std::string(kCommonBlock) + kVertexInterpreter;
        s->agalFragment = std::string(kCommonBlock) + kFragmentHeader + SamplerSource() +
                          "#ifdef AGAL_COMPACT_FORM\n" + BankSource('R') + "#ifdef AGAL_COMPACT_DERIV\n" +
                          BankSource('X') + BankSource('Y') + "#endif\n#endif\n" + kFragmentSampling +
                          kFragmentGeneric + CompactSource() + kFragmentMain;
        return s;
    }();
    return *sources;
}

// Property names outlive every definition (render-state values point at them).
const char* const kTextureNames[8] = {"_AgalTexture0", "_AgalTexture1", "_AgalTexture2", "_AgalTexture3",
                                      "_AgalTexture4", "_AgalTexture5", "_AgalTexture6", "_AgalTexture7"};
const char* const kCubeNames[8] = {"_AgalCube0", "_AgalCube1", "_AgalCube2", "_AgalCube3",
                                   "_AgalCube4", "_AgalCube5", "_AgalCube6", "_AgalCube7"};

struct BoundSlot {
    RenderStateSlot slot;
    const char* property;
    float value;
};

const BoundSlot kAgalState[] = {
    {kSlotCull, "_AgalCull", 0},
    {kSlotDepthWrite, "_AgalZWrite", 1},
    {kSlotDepthTest, "_AgalZTest", 2},
    {kSlotColorMask, "_AgalColorMask", 15},
    {kSlotSrcColor, "_AgalSrcBlend", 1},
    {kSlotDstColor, "_AgalDstBlend", 0},
    {kSlotSrcAlpha, "_AgalSrcBlendAlpha", 1},
    {kSlotDstAlpha, "_AgalDstBlendAlpha", 0},
    {kSlotStencilRef, "_AgalStencilRef", 0},
    {kSlotStencilReadMask, "_AgalStencilReadMask", 255},
    {kSlotStencilWriteMask, "_AgalStencilWriteMask", 255},
    {kSlotFrontCompare, "_AgalStencilCompFront", 8},
    {kSlotFrontPass, "_AgalStencilPassFront", 0},
    {kSlotFrontFail, "_AgalStencilFailFront", 0},
    {kSlotFrontDepthFail, "_AgalStencilZFailFront", 0},
    {kSlotBackCompare, "_AgalStencilCompBack", 8},
    {kSlotBackPass, "_AgalStencilPassBack", 0},
    {kSlotBackFail, "_AgalStencilFailBack", 0},
    {kSlotBackDepthFail, "_AgalStencilZFailBack", 0},
};

}  // namespace

ShaderDefinition* BuildStage3DShaderDefinition()
{
    ShaderDefinition* definition = NewDefinition(kStage3DShaderName, "VorbelinStage3D", 2000);
    for (const BoundSlot& bound : kAgalState) definition->properties.push_back(FloatProperty(bound.property, bound.value));
    for (const char* name : kTextureNames) definition->properties.push_back(TextureProperty(name, "black"));
    for (const char* name : kCubeNames) definition->properties.push_back(CubeProperty(name, ""));
    definition->properties.push_back(TextureProperty("_MainTex", "black"));

    ShaderPassDefinition agal;
    agal.name = "AGAL";
    for (const BoundSlot& bound : kAgalState) agal.renderState[bound.slot] = RenderStateValue(bound.value, bound.property);
    agal.renderState.blendEnabled = true;
    agal.renderState[kSlotColorOp] = 0;
    agal.renderState[kSlotAlphaOp] = 0;
    agal.renderState.stencilEnabled = true;
    agal.keywordSets.push_back(ShaderKeywordSet{{"__", "AGAL_COMPACT", "AGAL_COMPACT_DERIV"}, true});
    agal.keywordSets.push_back(ShaderKeywordSet{{"__", "AGAL_MRT"}, true});
    for (int i = 0; i < 8; ++i)
        agal.keywordSets.push_back(
            ShaderKeywordSet{{"__", "AGAL_CUBE" + Number(i), "AGAL_MIXED" + Number(i)}, true});
    agal.vertexSource = AgalSources().agalVertex;
    agal.fragmentSource = AgalSources().agalFragment;
    definition->passes.push_back(std::move(agal));

    ShaderPassDefinition composite = OverwritePass(kCompositeVertex, kCompositeFragment);
    composite.name = "COMPOSITE";
    definition->passes.push_back(std::move(composite));

    ShaderPassDefinition copy = OverwritePass(kCopyVertex, kCopyFragment);
    copy.name = "COPY";
    definition->passes.push_back(std::move(copy));
    return definition;
}

}  // namespace Gfx
