#include "display/text/TextFieldObject.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "base/gc/GcTracer.h"
#include "base/text/StringUtil.h"
#include "display/stage/Stage.h"
#include "display/text/FlashTextModel.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"

namespace {

// Fields waiting for a relayout asked for by another thread. A field takes itself out when
// it is destroyed, so every pointer here is alive.
struct RelayoutQueue {
    std::mutex lock;
    std::deque<TextFieldObject*> fields;
};

RelayoutQueue& Relayouts()
{
    static RelayoutQueue queue;
    return queue;
}

int32_t RoundTwips(double pixels)
{
    if (!std::isfinite(pixels)) return 0;
    const double t = std::nearbyint(pixels * 20.0);
    return int32_t(std::clamp(t, -2147483648.0, 2147483647.0));
}

}  // namespace

TextFieldObject::~TextFieldObject()
{
    RelayoutQueue& queue = Relayouts();
    std::lock_guard<std::mutex> hold(queue.lock);
    if (!relayoutQueued_) return;
    queue.fields.erase(std::remove(queue.fields.begin(), queue.fields.end(), this), queue.fields.end());
}

void TextFieldObject::Trace(GcTracer& tracer)
{
    DisplayObject::Trace(tracer);
    if (styleSheet_ != nullptr) tracer.Mark(styleSheet_);
}

bool TextFieldObject::AcceptsPointer() const
{
    if (selectable != 0) return true;
    if (url.has_value() && !url->empty()) return true;
    for (const SpanPtr& span : spans_)
        if (span->href.has_value() && !span->href->empty()) return true;
    return !(character && character->wasStatic);
}

DisplayRect TextFieldObject::GetBounds()
{
    Layout();
    if (BoundsQueryDepth() == 0) ApplyPendingAutoSize();
    if (rect.xMin == 0 && rect.xMax == 0 && rect.yMin == 0 && rect.yMax == 0 && character) {
        const SwfRect& b = character->bounds;
        if (b.xMax >= b.xMin && b.yMax >= b.yMin) return DisplayRect{b.xMin, b.xMax, b.yMin, b.yMax};
    }
    return rect;
}

int32_t& TextFieldObject::BoundsQueryDepth() noexcept
{
    static thread_local int32_t depth = 0;
    return depth;
}

// ---- character ----

void TextFieldObject::SetCharacter(std::shared_ptr<SwfEditTextCharacter> definition)
{
    character = std::move(definition);
    characterRef = character;
    autoSize_ = character && character->autoSize ? u"left" : u"none";
    InvalidateLayout();
}

// ---- text and HTML ----

void TextFieldObject::SetText(std::u16string_view value)
{
    if (value == text_) return;
    text_.assign(value);
    ++textGeneration_;
    InvalidateLayout();
}

void TextFieldObject::SetPlainText(std::u16string_view value)
{
    pendingHtmlSource_.reset();
    SetSpans(nullptr);
    SetText(value);
}

void TextFieldObject::SetTextOrHtml(std::u16string_view value, bool multilineBreaks)
{
    if (html != 0) {
        SetHtmlSource(value, true, multilineBreaks);
        return;
    }
    pendingHtmlSource_.reset();
    SetSpans(nullptr);
    SetText(value);
}

void TextFieldObject::SetHtmlSource(std::u16string_view value, bool isHtml, bool multilineBreaks)
{
    if (isHtml) pendingHtmlSource_.emplace(value);
    else pendingHtmlSource_.reset();
    std::vector<SpanPtr> parsed;
    const std::u16string plain = isHtml ? ParseHtmlIntoSpans(value, multilineBreaks, &parsed) : std::u16string(value);
    SetText(plain);
    spans_ = std::move(parsed);
    spanText_ = text_;
    colorCacheValid_ = false;
    ++formatGeneration_;
    InvalidateLayout();
}

bool TextFieldObject::SetTextKeepingFormat(std::u16string_view value, int32_t version)
{
    if (html == 0) plainTextOverride = 1;
    if (value == text_ && (!textModel_ || !textModel_->newFormatSet)) return false;
    Display::FlashTextModel& model = EnsureTextModel(version);
    model.SetText(value);
    pendingHtmlSource_.reset();
    SetText(model.text);
    RefreshFromModel();
    return true;
}

void TextFieldObject::ReadHtmlIntoModel(std::u16string_view source, int32_t version, bool keepSource)
{
    Display::FlashTextModel& model = EnsureTextModel(version);
    std::u16string plain;
    std::vector<Display::FlashTextRun> runs;
    ParseHtmlText(source, model.base, styleLookup_, multiline != 0, condenseWhite != 0, version, plain, runs);
    model.SetRuns(plain, runs);
    if (keepSource) model.htmlSource.emplace(source);
    else model.htmlSource.reset();
    pendingHtmlSource_.reset();
    SetText(plain);
    RefreshFromModel();
}

std::u16string TextFieldObject::CurrentHtmlText(int32_t version)
{
    const bool htmlCharacter = character && character->html;
    if (html != 0 || HasStyleSheet() || (htmlCharacter && plainTextOverride == 0)) {
        Display::FlashTextModel& model = EnsureTextModel(version);
        if (model.htmlSource.has_value()) return *model.htmlSource;
        return WriteHtmlText(model.text, model.GetRuns());
    }
    return text_;
}

bool TextFieldObject::SetHtmlText(std::u16string_view source, int32_t version)
{
    if (html == 0 && !HasStyleSheet()) {
        plainTextOverride = 1;
        return SetTextKeepingFormat(source, version);
    }
    if (!(textModel_ && textModel_->newFormatSet)) {
        const HtmlMemo& m = htmlMemo_;
        if (m.valid && m.source.has_value() && *m.source == source && m.textGeneration == textGeneration_ &&
            m.formatGeneration == formatGeneration_ && m.version == version && m.multiline == (multiline != 0) &&
            m.condenseWhite == (condenseWhite != 0))
            return false;
        if (CurrentHtmlText(version) == source) {
            RememberHtmlSource(source, version);
            return false;
        }
    }
    ReadHtmlIntoModel(source, version, HasStyleSheet());
    RememberHtmlSource(source, version);
    return true;
}

void TextFieldObject::RememberHtmlSource(std::u16string_view source, int32_t version)
{
    htmlMemo_.source.emplace(source);
    htmlMemo_.textGeneration = textGeneration_;
    htmlMemo_.formatGeneration = formatGeneration_;
    htmlMemo_.version = version;
    htmlMemo_.multiline = multiline != 0;
    htmlMemo_.condenseWhite = condenseWhite != 0;
    htmlMemo_.valid = true;
}

std::u16string TextFieldObject::GetHtmlText(int32_t version)
{
    const bool htmlCharacter = character && character->html;
    if (html == 0 && !HasStyleSheet() && (!character || !htmlCharacter || plainTextOverride != 0)) return text_;
    Display::FlashTextModel& model = EnsureTextModel(version);
    if (model.htmlSource.has_value()) return *model.htmlSource;
    return WriteHtmlText(model.text, model.GetRuns());
}

Display::FlashTextModel& TextFieldObject::EnsureTextModel(int32_t version)
{
    if (!textModel_) {
        auto model = std::make_shared<Display::FlashTextModel>();
        std::shared_ptr<Display::FlashTextFormat> base = GetFieldTextFormat(*this);
        if (character) {
            const bool leftAligned = version > 7 ? (character->html && character->initialText.empty())
                                                 : (html != 0 || character->html);
            if (leftAligned) base->align = u"left";
        }
        model->base = base;
        textModel_ = model;
        if (html != 0 && pendingHtmlSource_.has_value()) {
            const std::u16string source = *pendingHtmlSource_;
            std::u16string plain;
            std::vector<Display::FlashTextRun> runs;
            ParseHtmlText(source, model->base, styleLookup_, multiline != 0, condenseWhite != 0, version, plain, runs);
            model->SetRuns(plain, runs);
            pendingHtmlSource_.reset();
            SetText(plain);
            RefreshFromModel();
        } else {
            model->SetText(text_);
        }
    }
    textModel_->UpdateText(text_);
    return *textModel_;
}

void TextFieldObject::ReplaceText(int32_t begin, int32_t end, std::u16string_view value, int32_t version)
{
    Display::FlashTextModel& model = EnsureTextModel(version);
    model.ReplaceText(begin, end, value);
    pendingHtmlSource_.reset();
    SetText(model.text);
    RefreshFromModel();
}

void TextFieldObject::ReparseHtml(int32_t version)
{
    if (!HasStyleSheet() || !textModel_ || !textModel_->htmlSource.has_value()) return;
    const std::u16string source = *textModel_->htmlSource;
    ReadHtmlIntoModel(source, version, true);
    RememberHtmlSource(source, version);
}

void TextFieldObject::RefreshFromModel()
{
    if (!textModel_) return;
    ApplyRunFormat(*textModel_->FirstRunFormat());
    if (!textModel_->text.empty()) {
        const std::vector<Display::FlashTextRun> runs = textModel_->GetRuns();
        SetSpansFromRuns(&runs);
    } else {
        SetSpansFromRuns(nullptr);
    }
}

void TextFieldObject::ApplyRunFormat(const Display::FlashRunFormat& format)
{
    if (!format.font.empty()) fontName = format.font;
    if (format.size > 0 && std::isfinite(format.size)) fontSize = std::max(1, RoundTwips(format.size));
    textColor = (textColor & 0xFF000000u) | (format.color >> 16 & 0xFFu) | (format.color & 0xFF00u) |
                (format.color & 0xFFu) << 16;
    bold = format.bold;
    italic = format.italic;
    underline = format.underline;
    align = Display::FlashRunFormat::AlignCode(format.align);
    leftMargin = RoundTwips(format.leftMargin);
    rightMargin = RoundTwips(format.rightMargin);
    indent = RoundTwips(format.indent);
    leading = RoundTwips(format.leading);
    blockIndent = RoundTwips(format.blockIndent);
    letterSpacing = std::isfinite(format.letterSpacing) ? float(format.letterSpacing) : 0.0f;
    kerning = format.kerning;
    bullet = format.bullet;
    if (format.tabStops && !format.tabStops->empty()) {
        std::vector<int32_t> stops;
        stops.reserve(format.tabStops->size());
        for (double s : *format.tabStops) stops.push_back(RoundTwips(s));
        tabStops = std::move(stops);
    } else {
        tabStops.reset();
    }
    if (format.url.empty()) url.reset();
    else url = format.url;
    if (format.target.empty()) target.reset();
    else target = format.target;
    display = format.display;
    InvalidateLayout();
}

void TextFieldObject::SetTextColorThroughModel(uint32_t rgb, int32_t version)
{
    Display::FlashTextModel& model = EnsureTextModel(version);
    Display::FlashTextFormat format;
    format.color = rgb & 0xFFFFFFu;
    model.SetTextFormat(0, int32_t(model.text.size()), &format);
    model.ApplyDefaultFormat(&format);
    RefreshFromModel();
}

// ---- property setters ----

void TextFieldObject::SetHtml(bool value)
{
    html = value;
    if (value) plainTextOverride = 0;
}

void TextFieldObject::SetMultiline(bool value)
{
    multiline = value;
    ResetLayout(true);
}

void TextFieldObject::SetWordWrap(bool value)
{
    wordWrap = value;
    ResetLayout(true);
}

void TextFieldObject::SetPassword(bool value)
{
    password = value;
    ResetLayout(true);
}

void TextFieldObject::SetEmbedFonts(bool value)
{
    useEmbeddedFonts = value;
    ResetLayout(true);
}

std::u16string TextFieldObject::NormalizeAutoSize(std::u16string_view value)
{
    for (const char16_t* name : {u"left", u"center", u"right"})
        if (StringUtil::EqualsIgnoreCase(value, name)) return name;
    return u"none";
}

void TextFieldObject::SetAutoSize(std::u16string_view value)
{
    std::u16string normal = NormalizeAutoSize(value);
    if (normal == autoSize_) return;
    autoSize_ = std::move(normal);
    InvalidateLayout();
}

void TextFieldObject::SetStyleSheet(GcObject* sheet, Display::HtmlStyleLookup lookup)
{
    styleSheet_ = sheet;
    styleLookup_ = std::move(lookup);
}

// ---- layout state ----

void TextFieldObject::InvalidateLayoutState()
{
    redrawNeeded = 1;
    layoutValid_ = false;
    cachedLineIndex = -1;
    layoutKept_ = false;
    if (autoSize_ != u"none") QueueForLayout();
}

void TextFieldObject::InvalidateLayout() { InvalidateLayoutState(); }

void TextFieldObject::ResetLayout(bool invalidate)
{
    cachedLineIndex = -1;
    if (invalidate) InvalidateLayout();
    else redrawNeeded = 0;
}

void TextFieldObject::SetBounds(const DisplayRect& bounds)
{
    if (bounds == rect) return;
    autoSizePending_ = false;
    mirrorX = 0;
    mirrorY = 0;
    rect = bounds;
    InvalidateLayout();
}

void TextFieldObject::SetBoundsKeepingLayout(const DisplayRect& bounds)
{
    const bool wasValid = layoutValid_;
    SetBounds(bounds);
    layoutValid_ = wasValid;
    layoutKept_ = wasValid;
}

// ---- content queries ----

int32_t TextFieldObject::GetAlignmentAt(int32_t index) const
{
    if (SpansCurrent()) {
        for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
            const HtmlSpan& span = **it;
            if (span.hasAlign && span.start <= index && index < span.end) return span.align;
        }
    }
    return align;
}

int32_t TextFieldObject::GetMovieVersion(int32_t fallback)
{
    DisplayObjectContainer* root = GetStage();
    if (root == nullptr) return fallback;
    auto* stage = dynamic_cast<Stage*>(root);
    if (stage == nullptr || !stage->objectVersionQuery) return fallback;
    return stage->objectVersionQuery(*this);
}

std::u16string TextFieldObject::GetDisplayedText() const
{
    if (password == 0) return text_;
    return std::u16string(text_.size(), u'*');
}

// ---- fonts ----

const std::shared_ptr<SwfFontCharacter>& TextFieldObject::NoEmbeddedFont() noexcept
{
    static const std::shared_ptr<SwfFontCharacter> empty;
    return empty;
}

bool TextFieldObject::IsUsableFont(const SwfFontCharacter* font) noexcept
{
    if (font == nullptr) return false;
    // A font that only names a typeface (no glyph outlines and no CFF data) draws nothing.
    const bool hasOutlines = !font->glyphs.empty() || (font->fontData && !font->fontData->empty());
    return hasOutlines && font->unitsPerEm > 0.0f;
}

bool TextFieldObject::IsLayoutFont(const SwfFontCharacter* font) noexcept
{
    return font != nullptr && !font->isCffFont && font->unitsPerEm > 0.0f;
}

// ---- relayouts asked for by other threads ----

void TextFieldObject::RequestRelayout(TextFieldObject* field)
{
    if (!field) return;
    RelayoutQueue& queue = Relayouts();
    std::lock_guard<std::mutex> hold(queue.lock);
    if (field->relayoutQueued_) return;
    field->relayoutQueued_ = true;
    queue.fields.push_back(field);
}

void TextFieldObject::ApplyPendingRelayouts()
{
    RelayoutQueue& queue = Relayouts();
    size_t count = 0;
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        count = queue.fields.size();
    }
    // One field at a time: a layout may destroy or queue fields, and the lock must not be
    // held while it runs.
    for (; count > 0; --count) {
        TextFieldObject* field = nullptr;
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            if (queue.fields.empty()) return;
            field = queue.fields.front();
            queue.fields.pop_front();
            field->relayoutQueued_ = false;
        }
        // The asking thread may not touch the field's layout state; this thread marks it stale.
        field->InvalidateLayout();
        field->CommitLayout();
    }
}
