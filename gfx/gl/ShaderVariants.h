#pragma once
// Built programs per pass and keyword choice (the variant table), local
// keywords, releasing a shader's programs, and the shader list: a text file
// (named by VORBELIN_SHADER_LIST) of variants to build ahead of time, to which
// every newly built variant is appended. Main thread only.
//
// ShaderPassDefinition::ComputeVariantKey and Shader::EnsurePassVariant
// (declared in gfx/Shader.h) are defined with this file.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gfx/Shader.h"
#include "gfx/gl/ShaderProgram.h"

namespace Gfx::OpenGl {

// What the variant table keeps per pass: the property ids of the 21
// render-state slots (0 for a fixed slot), filled on first bind, and the
// programs by variant key.
struct PassVariants {
    std::array<int32_t, kRenderStateSlotCount> slotIds{};
    bool slotIdsComputed = false;
    std::unordered_map<uint64_t, std::unique_ptr<ShaderProgram>> programs;

    // Fills slotIds once.
    void EnsureSlotIds(const PassRenderState& state);
    // Null when the key has no program yet.
    ShaderProgram* FindProgram(uint64_t key) const;
};

// The pass's entry, made on first use.
PassVariants& GetPassVariants(const ShaderPassDefinition* pass);
// Null when the pass has no entry.
PassVariants* FindPassVariants(const ShaderPassDefinition* pass);
// Number of passes with an entry (for tests and diagnostics).
size_t GetPassVariantTableSize();

// Deletes every program of every pass of the definition (clearing state-cache
// records that name them or their uniform buffers), removes the passes from
// the variant table and drops the shader's default property block.
void ReleaseShaderPrograms(const ShaderDefinition* shader);

class LocalKeyword {
public:
    LocalKeyword() = default;
    LocalKeyword(const std::shared_ptr<Shader>& shader, std::string name);

    const std::string& GetName() const noexcept { return name_; }
    // The name is a real keyword that some keyword set of some pass lists.
    bool IsValid() const noexcept { return valid_; }

private:
    std::shared_ptr<Shader> shader_;
    std::string name_;
    bool valid_ = false;
};

class ShaderList {
public:
    static constexpr size_t kMaxLines = 512;
    // Longer lines are skipped when loading.
    static constexpr size_t kMaxLineLength = 64 * 1024;
    // Reading stops here; a line cut by the limit is dropped.
    static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

    struct Entry {
        std::string shaderName;
        int32_t passIndex = 0;
        std::vector<std::string> keywords;
    };

    // The process-wide list.
    static ShaderList& Get();

    // Remembers the path and reads up to 512 distinct well-formed lines
    // ("name TAB pass TAB keywords"); malformed lines are skipped silently and
    // an unreadable file leaves the list empty. False when the file could not
    // be opened.
    bool Load(const std::string& path);
    // Replaces the entries with those of the text, as Load does with the
    // file's content (the path is kept).
    void ParseText(std::string_view text);
    // Appends the variant's line to the file when a path is set, fewer than
    // 512 lines are known and the line is new.
    void Record(const ShaderDefinition& shader, int32_t passIndex, const std::vector<std::string>& keywords);
    // "name\tpass\tkw1 kw2" (no trailing newline).
    static std::string FormatLine(std::string_view shaderName, int32_t passIndex, const std::vector<std::string>& keywords);
    // Builds listed variants until the budget (milliseconds) is spent; at least
    // one entry per call while any remain. The first call ever also fills the
    // GL name pools.
    void WarmUp(double budgetMilliseconds);
    // The first-call step of WarmUp alone: fills the GL name pools once.
    void Prepare();

    const std::string& GetPath() const noexcept { return path_; }
    const std::vector<Entry>& GetEntries() const noexcept { return entries_; }
    size_t GetPosition() const noexcept { return position_; }
    size_t GetKnownLineCount() const noexcept { return known_.size(); }
    // Forgets everything (path included).
    void Reset();

private:
    void ParseLines(std::string_view text);

    std::string path_;
    std::vector<Entry> entries_;
    std::unordered_set<std::string> known_;
    size_t position_ = 0;
    bool warmedPools_ = false;
};

}  // namespace Gfx::OpenGl
