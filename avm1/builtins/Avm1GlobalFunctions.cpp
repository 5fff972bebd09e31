// The global functions and constants of ActionScript 1/2: trace, the movie clock, the
// version, host commands, `set`, ASSetPropFlags and the text and number conversions.

#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Frame.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/loading/Avm1MovieLoading.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/number/NumberText.h"
#include "base/prefs/Capabilities.h"
#include "base/text/StringUtil.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return Avm1Value::ConvertToString(value, context);
}

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

int32_t DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int32_t HexValue(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The running code's clip, else the context's root movie.
DisplayObject* SourceClip(Avm1Context* context) {
    if (context->interpreter)
        if (Avm1Frame* frame = context->interpreter->CurrentFrame())
            if (frame->sourceClip) return frame->sourceClip;
    return context->rootClip;
}

double ClampFlags(Avm1Context* context, const Avm1Value& value) {
    const double number = Avm1Value::ToNumber(value, context);
    if (std::isnan(number) || number <= 0) return 0;
    if (number >= 65535) return 65535;
    return std::trunc(number);
}

}  // namespace

double ParseIntText(std::u16string_view text, std::optional<int32_t> givenRadix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (givenRadix && (*givenRadix < 2 || *givenRadix > 36)) return nan;
    const size_t s = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    const bool zeroPrefix = text.size() > s && text[s] == u'0';
    const bool hexPrefix = zeroPrefix && text.size() > s + 1 && (text[s + 1] == u'x' || text[s + 1] == u'X');
    int32_t radix = givenRadix.value_or(10);
    bool ignoreSign = false;
    if (hexPrefix && s == 1) {
        if (!givenRadix || *givenRadix < 34) return nan;
        ignoreSign = true;
    } else if (hexPrefix) {
        text.remove_prefix(2);
        radix = givenRadix.value_or(16);
    } else if (zeroPrefix && !givenRadix) {
        const bool octal = std::all_of(text.begin() + 1, text.end(), [](char16_t c) { return c >= u'0' && c <= u'7'; });
        radix = octal ? 8 : 10;
    }
    size_t at = 0;
    while (at < text.size() && IsWhite(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at >= text.size() || DigitValue(text[at]) >= radix) return nan;
    double value = 0;
    for (; at < text.size() && DigitValue(text[at]) < radix; ++at) value = value * radix + DigitValue(text[at]);
    return negative && !ignoreSign ? -value : value;
}

std::u16string EscapeText(std::u16string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) text = text.substr(0, nul);
    const std::string bytes = Utf16ToUtf8(text);
    std::u16string out;
    out.reserve(bytes.size());
    for (const char raw : bytes) {
        const auto c = static_cast<uint8_t>(raw);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char16_t>(c);
        } else {
            out += u'%';
            out += static_cast<char16_t>(kHex[c >> 4]);
            out += static_cast<char16_t>(kHex[c & 15]);
        }
    }
    return out;
}

std::u16string UnescapeText(std::u16string_view text) {
    if (text.empty()) return {};
    const std::string bytes = Utf16ToUtf8(text);
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    int32_t awaited = 0;
    int32_t value = 0;
    for (const char raw : bytes) {
        const auto c = static_cast<uint8_t>(raw);
        if (c == '%') {
            awaited = 2;
            value = 0;
        } else if (awaited == 0) {
            out.push_back(c == '+' ? ' ' : c);
        } else if (IsHexDigit(c)) {
            value = value * 16 + HexValue(c);
            if (--awaited == 0) out.push_back(static_cast<uint8_t>(value));
        } else {
            awaited = 0;
        }
    }
    return Utf8ToUtf16(out.data(), out.size());
}

std::u16string MakeVersionString(Avm1Context* context) {
    const int32_t version = context && context->playerVersion >= 1 ? context->playerVersion : 1;
    return Utf8ToUtf16FromString(Capabilities::VersionString() + " " + std::to_string(version) + ",0,0,0");
}

void InstallGlobalFunctions(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    global->SetForInHidden({u"undefined", u"getTimer", u"getVersion", u"fscommand", u"set", u"loadMovieNum", u"unloadMovieNum"});
    global->SetOwnMember(u"undefined", Avm1Value::Undefined(), context);
    global->SetOwnMember(u"NaN", Avm1Value::FromNumber(std::numeric_limits<double>::quiet_NaN()), context);
    global->SetMemberMinVersion(u"NaN", 5, context);
    global->SetOwnMember(u"Infinity", Avm1Value::FromNumber(std::numeric_limits<double>::infinity()), context);
    global->SetMemberMinVersion(u"Infinity", 5, context);

    DefineMethod(context, global, u"trace", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (ctx->diagnostics) ctx->diagnostics->WriteTrace(TextOf(Argument(arguments, 0), ctx));
        return Avm1Value::Undefined();
    });
    DefineMethod(context, global, u"getTimer", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromNumber(ctx->GetTimer());
    });
    DefineMethod(context, global, u"parseInt", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::Undefined();
        std::optional<int32_t> radix;
        if (arguments.size() >= 2) radix = Avm1Value::ToInt32(arguments[1], ctx);
        return Avm1Value::FromNumber(ParseIntText(TextOf(arguments[0], ctx), radix));
    });
    DefineMethod(context, global, u"parseFloat", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::Undefined();
        return Avm1Value::FromNumber(NumberText::ScanDecimal(StringUtil::Trim(TextOf(arguments[0], ctx)), false));
    });
    DefineMethod(context, global, u"isNaN", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::FromBoolean(true);
        return Avm1Value::FromBoolean(std::isnan(Avm1Value::ToNumber(arguments[0], ctx)));
    });
    DefineMethod(context, global, u"isFinite", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::FromBoolean(false);
        return Avm1Value::FromBoolean(std::isfinite(Avm1Value::ToNumber(arguments[0], ctx)));
    });
    DefineMethod(context, global, u"ASSetPropFlags", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        Avm1Object* object = Argument(arguments, 0).AsObject();
        if (!object) return Avm1Value::Undefined();
        const auto set = static_cast<uint32_t>(ClampFlags(ctx, Argument(arguments, 2)));
        const auto clear = arguments.size() >= 4 ? static_cast<uint32_t>(ClampFlags(ctx, arguments[3])) : 0u;
        if (arguments.size() < 2) return Avm1Value::Undefined();
        auto* array = dynamic_cast<Avm1Array*>(object);
        std::vector<std::u16string> names;
        if (arguments[1].IsNull()) {
            names = object->GetOwnMemberNames(ctx);
            if (array && ctx->playerVersion > 9) std::erase(names, std::u16string(u"length"));
        } else {
            for (const std::u16string& piece : StringUtil::Split(TextOf(arguments[1], ctx), u','))
                if (!piece.empty()) names.push_back(StringUtil::Trim(piece));
        }
        for (const std::u16string& name : names)
            if (!name.empty()) object->SetMemberAttributes(name, set, clear, ctx);
        return Avm1Value::Undefined();
    });
    DefineMethod(context, global, u"escape", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::Undefined();
        return Avm1Value::FromString(EscapeText(TextOf(arguments[0], ctx)));
    });
    DefineMethod(context, global, u"unescape", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::Undefined();
        return Avm1Value::FromString(UnescapeText(TextOf(arguments[0], ctx)));
    });
    DefineMethod(context, global, u"updateAfterEvent", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        if (ctx->requestUpdateAfterEvent) ctx->requestUpdateAfterEvent();
        return Avm1Value::Undefined();
    });
    DefineMethod(context, global, u"getVersion", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromString(MakeVersionString(ctx));
    });
    DefineMethod(context, global, u"fscommand", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const std::u16string command = TextOf(Argument(arguments, 0), ctx);
        const std::u16string parameters = arguments.size() >= 2 ? TextOf(arguments[1], ctx) : std::u16string();
        bool isCommand = false;
        const bool handled = ctx->GetUrl(u"fscommand:" + command, parameters, 0, false, false, false, SourceClip(ctx), isCommand,
                                         nullptr, u"", nullptr);
        if (!handled && isCommand && ctx->diagnostics)
            ctx->diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1, "Unhandled FSCommand '" + Utf16ToUtf8(command) + "'.");
        return Avm1Value::Undefined();
    });
    DefineMethod(context, global, u"set", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const std::u16string name = TextOf(Argument(arguments, 0), ctx);
        if (name.empty()) return Avm1Value::Undefined();
        DisplayObject* base = SourceClip(ctx);
        const auto objectOf = [ctx](DisplayObject* clip) -> Avm1Object* {
            Avm1Object* object = clip ? ctx->WrapDisplayObject(clip) : nullptr;
            return object ? object : ctx->GetGlobalObject();
        };
        size_t split = name.rfind(u':');
        if (split == std::u16string::npos) split = name.rfind(u'.');
        Avm1Object* target = objectOf(base);
        std::u16string member = name;
        if (split != std::u16string::npos) {
            member = name.substr(split + 1);
            const std::u16string path = name.substr(0, split);
            if (!path.empty() && ctx->interpreter)
                if (DisplayObject* found = ctx->interpreter->ResolveTarget(Avm1Value::FromString(path), base, false))
                    if (Avm1Object* object = ctx->WrapDisplayObject(found)) target = object;
        }
        target->SetMember(member, Argument(arguments, 1), ctx);
        return Avm1Value::Undefined();
    });
    DefineMethod(context, global, u"loadMovieNum", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const std::u16string url = TextOf(Argument(arguments, 0), ctx);
        MovieClip* target = ctx->rootClip;
        if (arguments.size() >= 2) {
            const int32_t level = Avm1Value::ToInt32(arguments[1], ctx);
            if (level < 0) {
                if (ctx->diagnostics)
                    ctx->diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1,
                                                    "loadMovieNum level " + std::to_string(level) + " is negative; ignored.");
                return Avm1Value::Undefined();
            }
            if (level > 0) target = Avm1MovieLoading::GetOrCreateLevel(ctx, level);
        }
        if (!target || url.empty()) return Avm1Value::Undefined();
        const bool post = arguments.size() >= 3 && !arguments[2].IsUndefinedOrNull() &&
                          StringUtil::EqualsIgnoreCase(TextOf(arguments[2], ctx), u"POST");
        Avm1MovieLoading::Request request =
            Avm1MovieLoading::BuildRequest(ctx, url, post ? 1 : 0, ctx->WrapDisplayObject(target));
        ctx->GetMovieLoadQueue()->Start(target, url, request.url, request.method, std::move(request.body),
                                        Avm1MovieLoading::FormContentType, target, nullptr, false);
        return Avm1Value::Undefined();
    });
    DefineMethod(context, global, u"unloadMovieNum", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const int32_t level = arguments.empty() ? 0 : Avm1Value::ToInt32(arguments[0], ctx);
        if (level < 0) {
            if (ctx->diagnostics)
                ctx->diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1,
                                                "unloadMovieNum level " + std::to_string(level) + " is negative; ignored.");
        } else if (level == 0) {
            if (ctx->rootClip) ctx->GetMovieLoadQueue()->StartUnload(ctx->rootClip);
        } else {
            ctx->RemoveLevel(level);
        }
        return Avm1Value::Undefined();
    });
}

}  // namespace Avm1Builtins
