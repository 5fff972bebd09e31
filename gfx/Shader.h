#pragma once
// Shader programs as constant descriptions (ShaderDefinition), the Shader
// object materials are made from, lookup of the built-in programs by name or
// alternative name, and the process-wide property ids.
//
// Nothing here touches OpenGL: programs are compiled per pass and keyword
// choice by the GL layer (gfx/gl/ShaderProgram.h, gfx/gl/ShaderVariants.h).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Gfx {

// Declaration type codes of a shader property. 3 and 4 are four-float
// vectors, 5 a 2D texture, 6 a cube texture; every other code is a float.
enum class ShaderPropertyType : int32_t { Float = 0, Range = 1, Int = 2, Color = 3, Vector = 4, Texture2D = 5, Cube = 6 };

struct ShaderPropertyDefinition {
    std::string name;  // also the uniform's name in the GLSL text
    int32_t type = 0;  // a ShaderPropertyType code
    std::array<float, 4> defaultValue{};
    // "white", "black", "bump", "red"; anything else (empty included) means grey.
    std::string defaultTexture;
};

// A fixed float, or (with a property name) the float property of that name
// read at draw time; a missing or non-numeric property reads as 0.
struct RenderStateValue {
    float value = 0;
    const char* property = nullptr;  // null: fixed; the text outlives the definition

    constexpr RenderStateValue() = default;
    constexpr RenderStateValue(float v) : value(v) {}  // NOLINT: a fixed value reads naturally
    constexpr RenderStateValue(float v, const char* name) : value(v), property(name) {}
    bool IsBound() const noexcept { return property != nullptr; }
};

// Slot indices of PassRenderState::values.
enum RenderStateSlot : int32_t {
    kSlotCull = 0,
    kSlotDepthWrite,
    kSlotDepthTest,
    kSlotColorMask,
    kSlotSrcColor,
    kSlotDstColor,
    kSlotSrcAlpha,
    kSlotDstAlpha,
    kSlotColorOp,
    kSlotAlphaOp,
    kSlotStencilRef,
    kSlotStencilReadMask,
    kSlotStencilWriteMask,
    kSlotFrontCompare,
    kSlotFrontPass,
    kSlotFrontFail,
    kSlotFrontDepthFail,
    kSlotBackCompare,
    kSlotBackPass,
    kSlotBackFail,
    kSlotBackDepthFail,
    kRenderStateSlotCount
};

// Codes of the render-state slots.
enum class CullMode : int32_t { Off = 0, Front = 1, Back = 2 };
enum class CompareFunction : int32_t {
    Disabled = 0, Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8
};
enum class BlendMode : int32_t {
    Zero = 0, One = 1, DstColor = 2, SrcColor = 3, OneMinusDstColor = 4, SrcAlpha = 5, OneMinusSrcColor = 6,
    DstAlpha = 7, OneMinusDstAlpha = 8, SrcAlphaSaturate = 9, OneMinusSrcAlpha = 10
};
enum class BlendOp : int32_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };
enum class StencilOp : int32_t {
    Keep = 0, Zero = 1, Replace = 2, IncrementSaturate = 3, DecrementSaturate = 4, Invert = 5, IncrementWrap = 6,
    DecrementWrap = 7
};

// Fixed-function state of a pass. A new state: cull back, depth write on,
// depth test LessEqual, all colour channels, blending and stencil off (their
// slots hold One/Zero/Add and ref 0, masks 255, Always/Keep).
struct PassRenderState {
    std::array<RenderStateValue, kRenderStateSlotCount> values{
        2, 1, 4, 15,          // cull, depth write, depth test, colour mask
        1, 0, 1, 0, 0, 0,     // blend factors and operations
        0, 255, 255,          // stencil reference, read mask, write mask
        8, 0, 0, 0,           // front: comparison, pass, fail, depth-fail
        8, 0, 0, 0,           // back
    };
    bool blendEnabled = false;
    bool stencilEnabled = false;

    RenderStateValue& operator[](RenderStateSlot slot) noexcept { return values[static_cast<size_t>(slot)]; }
    const RenderStateValue& operator[](RenderStateSlot slot) const noexcept { return values[static_cast<size_t>(slot)]; }
};

// One choice per set: an entry that is empty or only underscores stands for
// choosing no keyword and is never defined.
struct ShaderKeywordSet {
    std::vector<std::string> keywords;
    bool local = false;
};

// True for an empty name or one made only of underscores.
bool IsPlaceholderKeyword(std::string_view keyword) noexcept;

struct ShaderPassDefinition {
    std::string name;  // may be empty
    std::vector<ShaderKeywordSet> keywordSets;
    PassRenderState renderState;
    std::string vertexSource;    // GLSL body without version line or prelude
    std::string fragmentSource;

    // Variant key of a keyword list: set i adds the index of its chosen entry
    // shifted left by 5 x i bits (modulo 64). The chosen entry is the first real
    // keyword listed in keywords (exact comparison) or, for a set that is not
    // local, enabled process-wide (Shader::EnableKeyword), else the first
    // placeholder, else entry 0. When chosen is given, every chosen real
    // keyword (a real entry 0 taken as fallback included) is appended in set
    // order, so equal keys always mean equal defines.
    // (Defined in gfx/gl/ShaderVariants.cpp.)
    uint64_t ComputeVariantKey(const std::vector<std::string>& keywords, std::vector<std::string>* chosen = nullptr) const;
};

struct ShaderDefinition {
    std::string name;
    std::vector<std::string> alternativeNames;
    int32_t renderQueue = 2000;
    std::vector<ShaderPropertyDefinition> properties;
    std::vector<ShaderPassDefinition> passes;
};

class Shader {
public:
    // Stores the definition (not owned: it must outlive the shader) and copies
    // its name. No GL work. A null definition gives a shader without passes.
    explicit Shader(const ShaderDefinition* definition);

    // The built-in program whose primary name equals name exactly; null when
    // none. The same object on every call. Thread-safe.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // The first built-in program listing name among its alternative names
    // (primary names are not searched); null when none.
    static std::shared_ptr<Shader> FindByAlias(std::string_view name);
    // The one Shader of a definition, made on the first request and kept
    // until exit. Thread-safe.
    static std::shared_ptr<Shader> ForDefinition(const ShaderDefinition* definition);
    // The built-in definitions, built once, in their fixed order.
    static const std::vector<const ShaderDefinition*>& BuiltinDefinitions();
    // Process-wide id of a property name, assigned in first-use order from 1;
    // 0 is never handed out ("no property"). Thread-safe.
    static int32_t PropertyToID(std::string_view name);
    // The GLSL text every stage is compiled with after the keyword defines.
    static const char* GlslPrelude() noexcept;

    // Keywords enabled for every material: a keyword set that is not local picks
    // them like the material's own. Thread-safe; exact comparison.
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);

    const std::string& GetName() const noexcept { return name_; }
    const ShaderDefinition* GetDefinition() const noexcept { return definition_; }
    int32_t GetPassCount() const noexcept
    {
        return definition_ != nullptr ? static_cast<int32_t>(definition_->passes.size()) : 0;
    }
    // Null for an index outside the passes.
    const ShaderPassDefinition* GetPass(int32_t index) const noexcept;

    // Builds the variant of a pass for a keyword list when absent (not recorded
    // in the shader list). True when the index is valid and the variant has a
    // usable program; a build failure is logged once and written to error when
    // given. Main thread with the GL context. (Defined in gfx/gl/ShaderVariants.cpp.)
    bool EnsurePassVariant(int32_t passIndex, const std::vector<std::string>& keywords, std::string* error = nullptr) const;

private:
    const ShaderDefinition* definition_;
    std::string name_;
};

// Names of built-in programs.
inline constexpr std::string_view kAlphaConvertShaderName = "Hidden/Vorbelin/AlphaConvert";
inline constexpr std::string_view kSurfaceBlitShaderName = "Hidden/Vorbelin/SurfaceBlit";
inline constexpr std::string_view kBlitCopyShaderName = "Hidden/BlitCopy";

}  // namespace Gfx
