#include "gfx/gl/ShaderVariants.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/DefaultHash.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/ShaderDefaults.h"

namespace Gfx {

uint64_t ShaderPassDefinition::ComputeVariantKey(const std::vector<std::string>& keywords,
                                                 std::vector<std::string>* chosen) const
{
    uint64_t key = 0;
    for (size_t set = 0; set < keywordSets.size(); ++set) {
        const std::vector<std::string>& entries = keywordSets[set].keywords;
        size_t index = entries.size();
        for (size_t i = 0; i < entries.size() && index == entries.size(); ++i) {
            if (IsPlaceholderKeyword(entries[i])) continue;
            for (const std::string& keyword : keywords) {
                if (keyword == entries[i]) {
                    index = i;
                    break;
                }
            }
            if (index == entries.size() && !keywordSets[set].local && Shader::IsKeywordEnabled(entries[i])) index = i;
        }
        if (index == entries.size()) {
            index = 0;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (IsPlaceholderKeyword(entries[i])) {
                    index = i;
                    break;
                }
            }
        }
        // A real fallback entry is defined too: the key alone must tell which
        // defines a program was built with.
        if (chosen != nullptr && index < entries.size() && !IsPlaceholderKeyword(entries[index]))
            chosen->push_back(entries[index]);
        key |= static_cast<uint64_t>(index) << ((5 * set) % 64);
    }
    return key;
}

}  // namespace Gfx

namespace Gfx::OpenGl {
namespace {

// Keys hashed with FNV-1a over the pointer's eight bytes.
using PassVariantTable =
    std::unordered_map<const ShaderPassDefinition*, PassVariants, DefaultHash<const ShaderPassDefinition*>>;

PassVariantTable& Table()
{
    static auto* table = new PassVariantTable;  // lives until exit: programs die with the context
    return *table;
}

}  // namespace

void PassVariants::EnsureSlotIds(const PassRenderState& state)
{
    if (slotIdsComputed) return;
    for (size_t i = 0; i < slotIds.size(); ++i)
        slotIds[i] = state.values[i].IsBound() ? Shader::PropertyToID(state.values[i].property) : 0;
    slotIdsComputed = true;
}

ShaderProgram* PassVariants::FindProgram(uint64_t key) const
{
    const auto it = programs.find(key);
    return it == programs.end() ? nullptr : it->second.get();
}

PassVariants& GetPassVariants(const ShaderPassDefinition* pass)
{
    return Table()[pass];
}

PassVariants* FindPassVariants(const ShaderPassDefinition* pass)
{
    const auto it = Table().find(pass);
    return it == Table().end() ? nullptr : &it->second;
}

size_t GetPassVariantTableSize()
{
    return Table().size();
}

void ReleaseShaderPrograms(const ShaderDefinition* shader)
{
    if (shader == nullptr) return;
    for (const ShaderPassDefinition& pass : shader->passes) {
        const auto it = Table().find(&pass);
        if (it == Table().end()) continue;
        for (auto& [key, program] : it->second.programs)
            if (program) program->Release();
        Table().erase(it);
    }
    RemoveShaderDefaultProperties(shader);
}

LocalKeyword::LocalKeyword(const std::shared_ptr<Shader>& shader, std::string name)
    : shader_(shader), name_(std::move(name))
{
    if (!shader_ || shader_->GetDefinition() == nullptr || IsPlaceholderKeyword(name_)) return;
    for (const ShaderPassDefinition& pass : shader_->GetDefinition()->passes)
        for (const ShaderKeywordSet& set : pass.keywordSets)
            for (const std::string& keyword : set.keywords)
                if (keyword == name_) valid_ = true;
}

ShaderList& ShaderList::Get()
{
    static auto* list = new ShaderList;
    return *list;
}

void ShaderList::Reset()
{
    path_.clear();
    entries_.clear();
    known_.clear();
    position_ = 0;
}

std::string ShaderList::FormatLine(std::string_view shaderName, int32_t passIndex, const std::vector<std::string>& keywords)
{
    std::string line(shaderName);
    line += '\t';
    line += std::to_string(passIndex);
    line += '\t';
    for (size_t i = 0; i < keywords.size(); ++i) {
        if (i != 0) line += ' ';
        line += keywords[i];
    }
    return line;
}

bool ShaderList::Load(const std::string& path)
{
    path_ = path;
    entries_.clear();
    known_.clear();
    position_ = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // Bounded: a list no writer makes (a device, a runaway file) is cut off.
    std::string text;
    char chunk[16384];
    bool truncated = false;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) break;
        if (text.size() + got > kMaxFileBytes) {
            text.append(chunk, kMaxFileBytes - text.size());
            truncated = true;
            break;
        }
        text.append(chunk, got);
    }
    std::fclose(file);
    // The line cut at the limit is incomplete.
    if (truncated) text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    ParseLines(text);
    return true;
}

void ShaderList::ParseText(std::string_view text)
{
    entries_.clear();
    known_.clear();
    position_ = 0;
    ParseLines(text);
}

void ShaderList::ParseLines(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && entries_.size() < kMaxLines) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // A line no list writer makes is skipped.
        if (line.size() > kMaxLineLength) continue;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const size_t first = line.find('\t');
        if (first == std::string_view::npos || first + 1 == line.size()) continue;
        const size_t second = line.find('\t', first + 1);
        if (second == std::string_view::npos) continue;
        if (!known_.insert(std::string(line)).second) continue;
        Entry entry;
        entry.shaderName = std::string(line.substr(0, first));
        const std::string index(line.substr(first + 1, second - first - 1));
        // Read as atol does, but an out-of-range number saturates instead of
        // being undefined; such a pass index is then simply not found.
        const long long value = std::strtoll(index.c_str(), nullptr, 10);
        entry.passIndex = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
        size_t word = second + 1;
        while (word < line.size()) {
            size_t blank = line.find(' ', word);
            if (blank == std::string_view::npos) blank = line.size();
            if (blank > word) entry.keywords.emplace_back(line.substr(word, blank - word));
            word = blank + 1;
        }
        entries_.push_back(std::move(entry));
    }
}

void ShaderList::Record(const ShaderDefinition& shader, int32_t passIndex, const std::vector<std::string>& keywords)
{
    if (path_.empty() || known_.size() >= kMaxLines) return;
    std::string line = FormatLine(shader.name, passIndex, keywords);
    if (!known_.insert(line).second) return;
    FILE* file = std::fopen(path_.c_str(), "ab");
    if (file == nullptr) return;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void ShaderList::Prepare()
{
    if (warmedPools_) return;
    warmedPools_ = true;
    WarmBufferNamePool();
    WarmVertexArrayPool();
}

void ShaderList::WarmUp(double budgetMilliseconds)
{
    Prepare();
    if (position_ >= entries_.size()) return;
    const auto started = std::chrono::steady_clock::now();
    do {
        const Entry& entry = entries_[position_++];
        if (std::shared_ptr<Shader> shader = Shader::Find(entry.shaderName))
            shader->EnsurePassVariant(entry.passIndex, entry.keywords);
    } while (position_ < entries_.size() &&
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() <
                 budgetMilliseconds);
}

}  // namespace Gfx::OpenGl

namespace Gfx {

bool Shader::EnsurePassVariant(int32_t passIndex, const std::vector<std::string>& keywords, std::string* error) const
{
    const ShaderPassDefinition* pass = GetPass(passIndex);
    if (pass == nullptr) return false;
    OpenGl::PassVariants& variants = OpenGl::GetPassVariants(pass);
    std::vector<std::string> chosen;
    const uint64_t key = pass->ComputeVariantKey(keywords, &chosen);
    OpenGl::ShaderProgram* program = variants.FindProgram(key);
    if (program == nullptr) {
        auto made = std::make_unique<OpenGl::ShaderProgram>();
        program = made.get();
        variants.programs.emplace(key, std::move(made));
        OpenGl::ShaderProgram::Build(*GetDefinition(), *pass, chosen, *program, error);
        OpenGl::GlStateCache::Get().ForgetProgram();
    }
    return !program->failed && program->program != 0;
}

}  // namespace Gfx
