#include "avm1/tables/Avm1StartupTables.h"

#include <cstdlib>

#include "avm1/objects/Avm1Object.h"
#include "display/movieclip/MovieClip.h"

namespace Avm1Builtins {

const std::vector<std::u16string>& MethodsWithPrototype() {
    static const std::vector<std::u16string> paths = {
        u"AsBroadcaster.initialize",
        u"Camera.get",
        u"ContextMenu.prototype.copy",
        u"ContextMenu.prototype.hideBuiltInItems",
        u"ContextMenuItem.prototype.copy",
        u"Error.prototype.toString",
        u"LoadVars.prototype.addRequestHeader",
        u"LoadVars.prototype.getBytesLoaded",
        u"LoadVars.prototype.getBytesTotal",
        u"LoadVars.prototype.onData",
        u"LoadVars.prototype.onLoad",
        u"LoadVars.prototype.toString",
        u"Microphone.get",
        u"RemoteLSOUsage.getURLPageSupport",
        u"SharedObject.deleteAll",
        u"SharedObject.getDiskUsage",
        u"SharedObject.getLocal",
        u"SharedObject.getRemote",
        u"TextField.StyleSheet.prototype._copy",
        u"TextField.StyleSheet.prototype.clear",
        u"TextField.StyleSheet.prototype.doTransform",
        u"TextField.StyleSheet.prototype.getStyle",
        u"TextField.StyleSheet.prototype.getStyleNames",
        u"TextField.StyleSheet.prototype.onData",
        u"TextField.StyleSheet.prototype.onLoad",
        u"TextField.StyleSheet.prototype.parse",
        u"TextField.StyleSheet.prototype.setStyle",
        u"TextField.StyleSheet.prototype.transform",
        u"XML.prototype.addRequestHeader",
        u"XML.prototype.getBytesLoaded",
        u"XML.prototype.getBytesTotal",
        u"XML.prototype.onData",
        u"XML.prototype.onLoad",
        u"XMLSocket.prototype.onData",
        u"flash.external.ExternalInterface._argumentsToAS",
        u"flash.external.ExternalInterface._argumentsToXML",
        u"flash.external.ExternalInterface._arrayToAS",
        u"flash.external.ExternalInterface._arrayToJS",
        u"flash.external.ExternalInterface._arrayToXML",
        u"flash.external.ExternalInterface._callIn",
        u"flash.external.ExternalInterface._objectToAS",
        u"flash.external.ExternalInterface._objectToJS",
        u"flash.external.ExternalInterface._objectToXML",
        u"flash.external.ExternalInterface._toAS",
        u"flash.external.ExternalInterface._toJS",
        u"flash.external.ExternalInterface._toXML",
        u"flash.external.ExternalInterface.addCallback",
        u"flash.external.ExternalInterface.call",
        u"flash.geom.ColorTransform.prototype.toString",
        u"flash.geom.Matrix.prototype.clone",
        u"flash.geom.Matrix.prototype.concat",
        u"flash.geom.Matrix.prototype.createBox",
        u"flash.geom.Matrix.prototype.createGradientBox",
        u"flash.geom.Matrix.prototype.deltaTransformPoint",
        u"flash.geom.Matrix.prototype.identity",
        u"flash.geom.Matrix.prototype.invert",
        u"flash.geom.Matrix.prototype.rotate",
        u"flash.geom.Matrix.prototype.scale",
        u"flash.geom.Matrix.prototype.toString",
        u"flash.geom.Matrix.prototype.transformPoint",
        u"flash.geom.Matrix.prototype.translate",
        u"flash.geom.Point.distance",
        u"flash.geom.Point.interpolate",
        u"flash.geom.Point.polar",
        u"flash.geom.Point.prototype.add",
        u"flash.geom.Point.prototype.clone",
        u"flash.geom.Point.prototype.equals",
        u"flash.geom.Point.prototype.normalize",
        u"flash.geom.Point.prototype.offset",
        u"flash.geom.Point.prototype.subtract",
        u"flash.geom.Point.prototype.toString",
        u"flash.geom.Rectangle.prototype.clone",
        u"flash.geom.Rectangle.prototype.contains",
        u"flash.geom.Rectangle.prototype.containsPoint",
        u"flash.geom.Rectangle.prototype.containsRectangle",
        u"flash.geom.Rectangle.prototype.equals",
        u"flash.geom.Rectangle.prototype.inflate",
        u"flash.geom.Rectangle.prototype.inflatePoint",
        u"flash.geom.Rectangle.prototype.intersection",
        u"flash.geom.Rectangle.prototype.intersects",
        u"flash.geom.Rectangle.prototype.isEmpty",
        u"flash.geom.Rectangle.prototype.offset",
        u"flash.geom.Rectangle.prototype.offsetPoint",
        u"flash.geom.Rectangle.prototype.setEmpty",
        u"flash.geom.Rectangle.prototype.toString",
        u"flash.geom.Rectangle.prototype.union"
    };
    return paths;
}

const Dictionary<std::u16string, std::vector<std::u16string>>& DeletableMembers() {
    static const Dictionary<std::u16string, std::vector<std::u16string>> table = [] {
        const std::vector<std::pair<std::u16string, std::vector<std::u16string>>> entries = {
        {u"TextSnapshot.prototype", {u"*"}},
        {u"flash", {u"*"}},
        {u"flash.automation", {u"*"}},
        {u"flash.automation.Configuration.prototype", {u"*"}},
        {u"flash.automation.ActionGenerator.prototype", {u"*"}},
        {u"flash.external", {u"*"}},
        {u"flash.net", {u"*"}},
        {u"flash.geom", {u"*"}},
        {u"flash.geom.Transform.prototype", {u"*"}},
        {u"flash.geom.ColorTransform.prototype", {u"*"}},
        {u"flash.geom.Matrix.prototype", {u"*"}},
        {u"flash.geom.Point.prototype", {u"*"}},
        {u"flash.geom.Rectangle.prototype", {u"*"}},
        {u"flash.filters", {u"*"}},
        {u"flash.filters.DisplacementMapFilter.prototype", {u"*"}},
        {u"flash.filters.ColorMatrixFilter.prototype", {u"*"}},
        {u"flash.filters.ConvolutionFilter.prototype", {u"*"}},
        {u"flash.filters.GradientBevelFilter.prototype", {u"*"}},
        {u"flash.filters.GradientGlowFilter.prototype", {u"*"}},
        {u"flash.filters.BevelFilter.prototype", {u"*"}},
        {u"flash.filters.GlowFilter.prototype", {u"*"}},
        {u"flash.filters.BlurFilter.prototype", {u"*"}},
        {u"flash.filters.DropShadowFilter.prototype", {u"*"}},
        {u"flash.filters.BitmapFilter.prototype", {u"*"}},
        {u"flash.display", {u"*"}},
        {u"flash.display.BitmapData.prototype", {u"*"}},
        {u"flash.text", {u"*"}},
        {u"System", {u"*"}},
        {u"System.security", {u"*"}},
        {u"SoundCodec", {u"*"}},
        {u"Button.prototype", {u"*"}},
        {u"XML.prototype", {u"*"}},
        {u"textRenderer", {u"displayMode", u"maxLevel", u"setAdvancedAntialiasingTable"}},
        {u"flash.text.TextRenderer", {u"displayMode", u"maxLevel", u"setAdvancedAntialiasingTable"}},
        {u"flash.geom.Point", {u"interpolate", u"polar", u"distance"}},
        {u"flash.display.BitmapData", {u"loadBitmap", u"ALPHA_CHANNEL", u"BLUE_CHANNEL", u"GREEN_CHANNEL", u"RED_CHANNEL"}},
        {u"System.security.PolicyFileResolver.prototype", {u"resolve"}},
        {u"System.capabilities", {u"hasAccessibility", u"pixelAspectRatio", u"screenColor", u"screenDPI", u"screenResolutionY", u"screenResolutionX", u"hasTLS", u"hasVideoEncoder", u"hasAudioEncoder", u"hasMP3", u"hasAudio", u"serverString", u"version", u"hasStreamingAudio", u"hasStreamingVideo", u"hasEmbeddedVideo", u"hasPrinting", u"hasScreenPlayback", u"hasScreenBroadcast", u"isDebugger", u"playerType", u"avHardwareDisable", u"localFileReadDisable", u"windowlessDisable", u"maxLevelIDC", u"isEmbeddedInAcrobat", u"manufacturer", u"os", u"cpuArchitecture", u"cpuAddressSize", u"language", u"hasIME", u"supports32BitProcesses", u"supports64BitProcesses"}},
        {u"Stage", {u"wmodeGPU", u"fullScreenWidth", u"fullScreenHeight", u"fullScreenSourceRect", u"displayState", u"showMenu", u"width", u"height", u"scaleMode", u"align"}},
        {u"TextField.prototype", {u"filters", u"sharpness", u"thickness", u"antiAliasType", u"gridFitType"}},
        {u"XMLNode.prototype", {u"namespaceURI", u"localName", u"prefix", u"previousSibling", u"parentNode", u"nodeValue", u"nodeType", u"nodeName", u"nextSibling", u"lastChild", u"firstChild", u"childNodes", u"attributes", u"getPrefixForNamespace", u"getNamespaceForPrefix", u"hasChildNodes", u"appendChild", u"insertBefore", u"removeNode", u"cloneNode"}},
        {u"Array", {u"NUMERIC", u"RETURNINDEXEDARRAY", u"UNIQUESORT", u"DESCENDING", u"CASEINSENSITIVE"}},
        {u"RemoteLSOUsage", {u"getURLPageSupport"}},
        {u"AssetCache", {u"getDiskUsage", u"purge"}},
        {u"Error.prototype", {u"name", u"message"}},
        {u"SharedObject", {u"getDiskUsage", u"deleteAll", u"getRemote", u"getLocal"}},
        {u"Microphone", {u"names", u"get"}},
        {u"Camera", {u"names", u"get"}},
        };
        Dictionary<std::u16string, std::vector<std::u16string>> built;
        for (const auto& [path, members] : entries) built.Set(path, members);
        return built;
    }();
    return table;
}

const std::vector<std::u16string>& FlashPackageOrder() {
    static const std::vector<std::u16string> names = {u"text", u"display", u"filters", u"geom",
                                                      u"net",  u"external", u"automation"};
    return names;
}

const std::vector<std::u16string>& TextFieldRenderingProperties() {
    static const std::vector<std::u16string> names = {u"filters", u"sharpness", u"thickness", u"antiAliasType",
                                                      u"gridFitType"};
    return names;
}

const std::vector<std::u16string>& ListenerNames() {
    static const std::vector<std::u16string> names = {u"_listeners"};
    return names;
}

const std::vector<std::u16string>& NetConnectionHiddenNames() {
    static const std::vector<std::u16string> names = {u"isConnected", u"uri"};
    return names;
}

const std::vector<std::u16string>& MovieClipLoaderPrototypeNames() {
    static const std::vector<std::u16string> names = {u"__proto__",   u"_listeners", u"addListener",    u"broadcastMessage",
                                                      u"getProgress", u"loadClip",   u"removeListener", u"unloadClip"};
    return names;
}

const std::vector<std::u16string>& GradientMatrixMembers() {
    static const std::vector<std::u16string> names = {u"a", u"b", u"c", u"d", u"tx", u"ty"};
    return names;
}

const std::vector<std::u16string>& ColorTransformMembers() {
    static const std::vector<std::u16string> names = {u"alphaMultiplier", u"redMultiplier", u"greenMultiplier",
                                                      u"blueMultiplier",  u"alphaOffset",   u"redOffset",
                                                      u"greenOffset",     u"blueOffset"};
    return names;
}

const std::vector<std::u16string>& ContextMenuBuiltInItems() {
    static const std::vector<std::u16string> names = {u"print", u"forward_back", u"rewind", u"loop",
                                                      u"play",  u"quality",      u"zoom",   u"save"};
    return names;
}

const std::vector<std::u16string>& MatrixMembers() {
    static const std::vector<std::u16string> names = {u"a", u"b", u"c", u"d", u"tx", u"ty"};
    return names;
}

const std::vector<std::u16string>& PointMembers() {
    static const std::vector<std::u16string> names = {u"x", u"y"};
    return names;
}

const std::vector<std::u16string>& RectangleMembers() {
    static const std::vector<std::u16string> names = {u"x", u"y", u"width", u"height"};
    return names;
}

const std::vector<std::u16string>& RectangleLabels() {
    static const std::vector<std::u16string> names = {u"x", u"y", u"w", u"h"};
    return names;
}

const std::vector<float>& IdentityColorMatrix() {
    static const std::vector<float> matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    return matrix;
}

const std::vector<std::u16string>& MonthNames() {
    static const std::vector<std::u16string> names = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                      u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    return names;
}

const std::vector<std::u16string>& DayNames() {
    static const std::vector<std::u16string> names = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    return names;
}

GcWeakTable<Avm1Object, DeferredMembers>& DeferredMemberTable() {
    static GcWeakTable<Avm1Object, DeferredMembers> table;
    return table;
}

GcWeakTable<MovieClip, std::shared_ptr<Avm1Value>>& ClipSurfaceValueTable() {
    static GcWeakTable<MovieClip, std::shared_ptr<Avm1Value>> table;
    return table;
}

GcWeakTable<DisplayObject, bool>& DisplaySurfaceFlagTable() {
    static GcWeakTable<DisplayObject, bool> table;
    return table;
}

void RegisterGlobalWeakTables() {
    // Each table registers itself with the heap when it is made.
    DeferredMemberTable();
    ClipSurfaceValueTable();
    DisplaySurfaceFlagTable();
}

}  // namespace Avm1Builtins

namespace {

char16_t FoldPropertyUnit(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') return char16_t(unit - 32);
    if (unit == 0x0131) return u'I';
    if (unit == 0x017F) return u'S';
    return unit;
}

}  // namespace

bool Avm1PropertyIndex::Lookup(const std::u16string& name, int32_t& index) {
    static const char16_t* const Names[] = {u"_X",         u"_Y",          u"_XSCALE",    u"_YSCALE",
                                            u"_CURRENTFRAME", u"_TOTALFRAMES", u"_ALPHA",  u"_VISIBLE",
                                            u"_WIDTH",     u"_HEIGHT",     u"_ROTATION",  u"_TARGET",
                                            u"_FRAMESLOADED", u"_NAME",    u"_DROPTARGET", u"_URL",
                                            u"_HIGHQUALITY", u"_FOCUSRECT", u"_SOUNDBUFTIME", u"_QUALITY",
                                            u"_XMOUSE",    u"_YMOUSE"};
    static_assert(std::size(Names) == 22, "22 display properties");
    index = 0;
    if (name.empty() || name[0] != u'_') return false;
    for (int32_t i = 0; i < 22; ++i) {
        const std::u16string_view candidate = Names[i];
        if (candidate.size() != name.size()) continue;
        bool equal = true;
        for (size_t k = 0; k < name.size() && equal; ++k) equal = FoldPropertyUnit(name[k]) == candidate[k];
        if (equal) {
            index = i;
            return true;
        }
    }
    return false;
}

Avm1JitSettings Avm1JitSettings::Read(const std::function<const char*(const char*)>& lookup) {
    Avm1JitSettings settings;
    auto number = [&lookup](const char* name, int32_t fallback) {
        const char* text = lookup(name);
        if (!text) return fallback;
        const long value = std::atol(text);
        return value <= 0 ? fallback : static_cast<int32_t>(value > 2147483647L ? 2147483647L : value);
    };
    settings.threshold = number("VORBELIN_AVM1_JIT_THRESHOLD", 1);
    settings.records = number("VORBELIN_AVM1_JIT_RECORDS", 400);
    settings.dataRecords = number("VORBELIN_AVM1_JIT_DATA_RECORDS", 65536);
    const char* caches = lookup("VORBELIN_AVM1_IC");
    settings.inlineCaches = !(caches && std::string_view(caches) == "0");
    return settings;
}

const Avm1JitSettings& Avm1JitSettings::Get() {
    static const Avm1JitSettings settings = Read([](const char* name) { return std::getenv(name); });
    return settings;
}

Avm1JitRefusals& Avm1JitRefusals::Instance() {
    static Avm1JitRefusals refusals;
    return refusals;
}

void Avm1JitRefusals::Count(const std::string& reason) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = counts_.find(reason);
    if (found != counts_.end()) {
        ++found->second;
        return;
    }
    if (counts_.size() >= MaxReasons) return;
    counts_.emplace(reason, 1);
}

std::vector<std::string> Avm1JitRefusals::Describe() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> lines;
    for (const auto& [reason, count] : counts_) lines.push_back(std::to_string(count) + " " + reason);
    return lines;
}

void Avm1JitRefusals::ResetForTesting() {
    std::lock_guard<std::mutex> guard(lock_);
    counts_.clear();
}
