#include "avm1/natives/Avm1NativeTable.h"

#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "base/text/StringUtil.h"

namespace {

// Indices are 16-bit: ASnative never looks up a number outside this range.
constexpr int32_t MaxNativeIndex = 65535;

std::shared_ptr<Avm1NativeCategory> Category(Avm1NativeTableData& table, int32_t number) {
    std::shared_ptr<Avm1NativeCategory>& category = table.GetOrAddDefault(number);
    if (!category) category = std::make_shared<Avm1NativeCategory>();
    return category;
}

bool IsTaken(const Avm1NativeTableData& table, int32_t category, int32_t index) {
    const std::shared_ptr<Avm1NativeCategory>* found = table.FindValue(category);
    return found && *found && (*found)->natives.ContainsKey(index);
}

// The object a dotted path names from the global object, through own values only.
Avm1Object* ResolveOwnPath(Avm1Context* context, const std::u16string& path) {
    Avm1Object* at = context->GetGlobalObject();
    if (path.empty()) return at;
    for (const std::u16string& segment : StringUtil::Split(path, u'.')) {
        Avm1Value value;
        if (!at || !at->TryGetOwnValue(segment, context, value) || !value.IsObject()) return nullptr;
        at = value.AsObject();
    }
    return at;
}

Avm1Function* OwnFunction(Avm1Context* context, Avm1Object* object, const std::u16string& name) {
    Avm1Value value;
    if (!object || !object->TryGetOwnValue(name, context, value)) return nullptr;
    return dynamic_cast<Avm1Function*>(value.AsObject());
}

Avm1Value CallFunction(Avm1Object* function, Avm1Context* context, const Avm1Value& receiver,
                       const std::vector<Avm1Value>& arguments) {
    return static_cast<Avm1Function*>(function)->InvokeAsScriptFrame(context, receiver, arguments);
}

}  // namespace

const std::vector<std::u16string>& Avm1NativeTable::LateEntries() {
    static const std::vector<std::u16string> rows = {
        u"5,0,Mouse,show,f",
        u"101,12,AsBroadcaster,broadcastMessage,f",
        u"5,1,Mouse,hide,f",
        u"9,0,,updateAfterEvent,f",
        u"12,0,System.security,allowDomain,f",
        u"12,1,System.security,allowInsecureDomain,f",
        u"12,2,System.security,loadPolicyFile,f",
        u"12,3,System.security,chooseLocalSwfPath,f",
        u"12,4,System.security,escapeDomain,f",
        u"12,5,System.security,sandboxType,g",
        u"12,6,System.security,sandboxType,s",
        u"13,0,System.IME,getEnabled,f",
        u"13,1,System.IME,setEnabled,f",
        u"13,2,System.IME,getConversionMode,f",
        u"13,3,System.IME,setConversionMode,f",
        u"13,4,System.IME,setCompositionString,f",
        u"13,5,System.IME,doConversion,f",
        u"104,0,,TextField,c",
        u"104,100,TextField.prototype,replaceSel,f",
        u"104,101,TextField.prototype,getTextFormat,f",
        u"104,102,TextField.prototype,setTextFormat,f",
        u"104,103,TextField.prototype,removeTextField,f",
        u"104,104,TextField.prototype,getNewTextFormat,f",
        u"104,105,TextField.prototype,setNewTextFormat,f",
        u"104,106,TextField.prototype,getDepth,f",
        u"104,107,TextField.prototype,replaceText,f",
        u"104,300,TextField.prototype,gridFitType,g",
        u"104,301,TextField.prototype,gridFitType,s",
        u"104,302,TextField.prototype,antiAliasType,g",
        u"104,303,TextField.prototype,antiAliasType,s",
        u"104,304,TextField.prototype,thickness,g",
        u"104,305,TextField.prototype,thickness,s",
        u"104,306,TextField.prototype,sharpness,g",
        u"104,307,TextField.prototype,sharpness,s",
        u"104,308,TextField.prototype,filters,g",
        u"104,309,TextField.prototype,filters,s",
        u"104,200,MovieClip.prototype,createTextField,f",
        u"104,201,TextField,getFontList,f",
        u"105,0,,Button,c",
        u"105,3,Button.prototype,getDepth,f",
        u"105,4,Button.prototype,scale9Grid,g",
        u"105,5,Button.prototype,scale9Grid,s",
        u"105,6,Button.prototype,filters,g",
        u"105,7,Button.prototype,filters,s",
        u"105,8,Button.prototype,cacheAsBitmap,g",
        u"105,9,Button.prototype,cacheAsBitmap,s",
        u"105,10,Button.prototype,blendMode,g",
        u"105,11,Button.prototype,blendMode,s",
        u"110,0,,TextFormat,c",
        u"111,0,,PrintJob,c",
        u"111,100,PrintJob.prototype,start,f",
        u"111,101,PrintJob.prototype,addPage,f",
        u"111,102,PrintJob.prototype,send,f",
        u"112,0,,MovieClipLoader,c",
        u"112,100,MovieClipLoader.prototype,loadClip,f",
        u"112,101,MovieClipLoader.prototype,getProgress,f",
        u"112,102,MovieClipLoader.prototype,unloadClip,f",
        u"113,0,TextField,StyleSheet,c",
        u"250,0,,setInterval,f",
        u"250,1,,clearInterval,f",
        u"250,2,,setTimeout,f",
        u"253,0,,XMLNode,c",
        u"253,9,,XML,c",
        u"253,1,XMLNode.prototype,cloneNode,f",
        u"253,2,XMLNode.prototype,removeNode,f",
        u"253,3,XMLNode.prototype,insertBefore,f",
        u"253,4,XMLNode.prototype,appendChild,f",
        u"253,5,XMLNode.prototype,hasChildNodes,f",
        u"253,6,XMLNode.prototype,toString,f",
        u"253,7,XMLNode.prototype,getNamespaceForPrefix,f",
        u"253,8,XMLNode.prototype,getPrefixForNamespace,f",
        u"253,10,XML.prototype,createElement,f",
        u"253,11,XML.prototype,createTextNode,f",
        u"253,12,XML.prototype,parseXML,f",
        u"301,0,LoadVars.prototype,load,f",
        u"301,1,LoadVars.prototype,send,f",
        u"301,2,LoadVars.prototype,sendAndLoad,f",
        u"301,3,LoadVars.prototype,decode,f",
        u"400,0,XMLSocket.prototype,connect,f",
        u"400,1,XMLSocket.prototype,send,f",
        u"400,2,XMLSocket.prototype,close,f",
        u"500,0,Sound.prototype,getPan,f",
        u"500,1,Sound.prototype,getTransform,f",
        u"500,2,Sound.prototype,getVolume,f",
        u"500,3,Sound.prototype,setPan,f",
        u"500,4,Sound.prototype,setTransform,f",
        u"500,5,Sound.prototype,setVolume,f",
        u"500,6,Sound.prototype,stop,f",
        u"500,7,Sound.prototype,attachSound,f",
        u"500,8,Sound.prototype,start,f",
        u"500,9,Sound.prototype,duration,g",
        u"500,10,Sound.prototype,duration,s",
        u"500,11,Sound.prototype,position,g",
        u"500,12,Sound.prototype,position,s",
        u"500,13,Sound.prototype,loadSound,f",
        u"500,14,Sound.prototype,getBytesLoaded,f",
        u"500,15,Sound.prototype,getBytesTotal,f",
        u"500,16,Sound.prototype,areSoundsInaccessible,f",
        u"500,18,Sound.prototype,checkPolicyFile,g",
        u"500,19,Sound.prototype,checkPolicyFile,s",
        u"500,17,,Sound,c",
        u"600,0,Selection,getBeginIndex,f",
        u"600,1,Selection,getEndIndex,f",
        u"600,2,Selection,getCaretIndex,f",
        u"600,3,Selection,getFocus,f",
        u"600,4,Selection,setFocus,f",
        u"600,5,Selection,setSelection,f",
        u"667,1,Video.prototype,attachVideo,f",
        u"667,2,Video.prototype,clear,f",
        u"700,0,Color.prototype,setRGB,f",
        u"700,1,Color.prototype,setTransform,f",
        u"700,2,Color.prototype,getRGB,f",
        u"700,3,Color.prototype,getTransform,f",
        u"800,0,Key,getAscii,f",
        u"800,1,Key,getCode,f",
        u"800,2,Key,isDown,f",
        u"800,3,Key,isToggled,f",
        u"800,4,Key,isAccessible,f",
        u"1021,1,,showRedrawRegions,f",
        u"1066,0,System,setClipboard,f",
        u"1067,0,,TextSnapshot,c",
        u"1067,1,TextSnapshot.prototype,getCount,f",
        u"1067,2,TextSnapshot.prototype,setSelected,f",
        u"1067,3,TextSnapshot.prototype,getSelected,f",
        u"1067,4,TextSnapshot.prototype,getText,f",
        u"1067,5,TextSnapshot.prototype,getSelectedText,f",
        u"1067,6,TextSnapshot.prototype,hitTestTextNearPos,f",
        u"1067,7,TextSnapshot.prototype,findText,f",
        u"1067,8,TextSnapshot.prototype,setSelectColor,f",
        u"1067,9,TextSnapshot.prototype,getTextRunInfo,f",
        u"1100,0,flash.display,BitmapData,c",
        u"1100,1,flash.display.BitmapData.prototype,getPixel,f",
        u"1100,2,flash.display.BitmapData.prototype,setPixel,f",
        u"1100,3,flash.display.BitmapData.prototype,fillRect,f",
        u"1100,4,flash.display.BitmapData.prototype,copyPixels,f",
        u"1100,5,flash.display.BitmapData.prototype,applyFilter,f",
        u"1100,6,flash.display.BitmapData.prototype,scroll,f",
        u"1100,7,flash.display.BitmapData.prototype,threshold,f",
        u"1100,8,flash.display.BitmapData.prototype,draw,f",
        u"1100,9,flash.display.BitmapData.prototype,pixelDissolve,f",
        u"1100,10,flash.display.BitmapData.prototype,getPixel32,f",
        u"1100,11,flash.display.BitmapData.prototype,setPixel32,f",
        u"1100,12,flash.display.BitmapData.prototype,floodFill,f",
        u"1100,13,flash.display.BitmapData.prototype,getColorBoundsRect,f",
        u"1100,14,flash.display.BitmapData.prototype,perlinNoise,f",
        u"1100,15,flash.display.BitmapData.prototype,colorTransform,f",
        u"1100,16,flash.display.BitmapData.prototype,hitTest,f",
        u"1100,17,flash.display.BitmapData.prototype,paletteMap,f",
        u"1100,18,flash.display.BitmapData.prototype,merge,f",
        u"1100,19,flash.display.BitmapData.prototype,noise,f",
        u"1100,20,flash.display.BitmapData.prototype,copyChannel,f",
        u"1100,21,flash.display.BitmapData.prototype,clone,f",
        u"1100,22,flash.display.BitmapData.prototype,dispose,f",
        u"1100,23,flash.display.BitmapData.prototype,generateFilterRect,f",
        u"1100,24,flash.display.BitmapData.prototype,compare,f",
        u"1100,100,flash.display.BitmapData.prototype,width,g",
        u"1100,101,flash.display.BitmapData.prototype,width,s",
        u"1100,102,flash.display.BitmapData.prototype,height,g",
        u"1100,103,flash.display.BitmapData.prototype,height,s",
        u"1100,104,flash.display.BitmapData.prototype,rectangle,g",
        u"1100,105,flash.display.BitmapData.prototype,rectangle,s",
        u"1100,106,flash.display.BitmapData.prototype,transparent,g",
        u"1100,107,flash.display.BitmapData.prototype,transparent,s",
        u"1100,40,flash.display.BitmapData,loadBitmap,f",
        u"1105,0,flash.geom,ColorTransform,c",
        u"1105,1,flash.geom.ColorTransform.prototype,concat,f",
        u"1105,101,flash.geom.ColorTransform.prototype,alphaMultiplier,g",
        u"1105,102,flash.geom.ColorTransform.prototype,alphaMultiplier,s",
        u"1105,103,flash.geom.ColorTransform.prototype,redMultiplier,g",
        u"1105,104,flash.geom.ColorTransform.prototype,redMultiplier,s",
        u"1105,105,flash.geom.ColorTransform.prototype,greenMultiplier,g",
        u"1105,106,flash.geom.ColorTransform.prototype,greenMultiplier,s",
        u"1105,107,flash.geom.ColorTransform.prototype,blueMultiplier,g",
        u"1105,108,flash.geom.ColorTransform.prototype,blueMultiplier,s",
        u"1105,109,flash.geom.ColorTransform.prototype,alphaOffset,g",
        u"1105,110,flash.geom.ColorTransform.prototype,alphaOffset,s",
        u"1105,111,flash.geom.ColorTransform.prototype,redOffset,g",
        u"1105,112,flash.geom.ColorTransform.prototype,redOffset,s",
        u"1105,113,flash.geom.ColorTransform.prototype,greenOffset,g",
        u"1105,114,flash.geom.ColorTransform.prototype,greenOffset,s",
        u"1105,115,flash.geom.ColorTransform.prototype,blueOffset,g",
        u"1105,116,flash.geom.ColorTransform.prototype,blueOffset,s",
        u"1105,117,flash.geom.ColorTransform.prototype,rgb,g",
        u"1105,118,flash.geom.ColorTransform.prototype,rgb,s",
        u"1112,0,flash.filters,BitmapFilter,c",
        u"1112,1,flash.filters.BitmapFilter.prototype,clone,f",
        u"1999,0,Accessibility,isActive,f",
        u"1999,1,Accessibility,sendEvent,f",
        u"1999,2,Accessibility,updateProperties,f",
        u"2100,0,NetConnection.prototype,connect,f",
        u"2100,1,NetConnection.prototype,close,f",
        u"2100,2,NetConnection.prototype,call,f",
        u"2100,3,NetConnection.prototype,addHeader,f",
        u"2100,4,NetConnection.prototype,connectedProxyType,g",
        u"2100,5,NetConnection.prototype,usingTLS,g",
        u"2100,200,,NetConnection,c",
        u"2101,0,NetStream.prototype,close,f",
        u"2101,1,NetStream.prototype,attachAudio,f",
        u"2101,2,NetStream.prototype,attachVideo,f",
        u"2101,3,NetStream.prototype,send,f",
        u"2101,4,NetStream.prototype,setBufferTime,f",
        u"2101,5,NetStream.prototype,checkPolicyFile,g",
        u"2101,6,NetStream.prototype,checkPolicyFile,s",
        u"2102,0,Camera.prototype,setMode,f",
        u"2102,1,Camera.prototype,setQuality,f",
        u"2102,2,Camera.prototype,setKeyFrameInterval,f",
        u"2102,3,Camera.prototype,setMotionLevel,f",
        u"2102,4,Camera.prototype,setLoopback,f",
        u"2102,5,Camera.prototype,setCursor,f",
        u"2102,200,Camera,get,f",
        u"2102,201,Camera,names,g",
        u"2104,0,Microphone.prototype,setSilenceLevel,f",
        u"2104,1,Microphone.prototype,setRate,f",
        u"2104,2,Microphone.prototype,setGain,f",
        u"2104,3,Microphone.prototype,setUseEchoSuppression,f",
        u"2104,200,Microphone,get,f",
        u"2104,201,Microphone,names,g",
        u"2107,0,System,showSettings,f",
        u"2107,1,System,exactSettings,g",
        u"2107,2,System,exactSettings,s",
        u"2107,3,System,useCodepage,g",
        u"2107,4,System,useCodepage,s",
        u"2150,1,flash.text.TextRenderer,setAdvancedAntialiasingTable,f",
        u"2150,2,flash.text.TextRenderer,antiAliasType,g",
        u"2150,3,flash.text.TextRenderer,antiAliasType,s",
        u"2150,4,flash.text.TextRenderer,maxLevel,g",
        u"2150,5,flash.text.TextRenderer,maxLevel,s",
        u"2150,10,flash.text.TextRenderer,displayMode,g",
        u"2150,11,flash.text.TextRenderer,displayMode,s",
        u"2200,0,LocalConnection.prototype,connect,f",
        u"2200,1,LocalConnection.prototype,send,f",
        u"2200,2,LocalConnection.prototype,close,f",
        u"2200,3,LocalConnection.prototype,domain,f",
        u"2204,0,flash.net.FileReference.prototype,browse,f",
        u"2204,1,flash.net.FileReference.prototype,upload,f",
        u"2204,2,flash.net.FileReference.prototype,download,f",
        u"2204,3,flash.net.FileReference.prototype,cancel,f",
        u"2204,200,flash.net,FileReference,c",
        u"2205,0,flash.net.FileReferenceList.prototype,browse,f",
    };
    return rows;
}

const std::vector<Avm1NativeTable::MethodList>& Avm1NativeTable::MethodLists() {
    static const std::vector<MethodList> lists = {
        {101, 0, u"Object.prototype",
         {u"watch", u"unwatch", u"addProperty", u"valueOf", u"toString", u"hasOwnProperty", u"isPrototypeOf",
          u"isPropertyEnumerable"}},
        {103, 0, u"Date.prototype",
         {u"getFullYear", u"getYear", u"getMonth", u"getDate", u"getDay", u"getHours", u"getMinutes", u"getSeconds",
          u"getMilliseconds", u"setFullYear", u"setMonth", u"setDate", u"setHours", u"setMinutes", u"setSeconds",
          u"setMilliseconds", u"getTime", u"setTime", u"getTimezoneOffset", u"toString", u"setYear"}},
        {103, 128, u"Date.prototype",
         {u"getUTCFullYear", u"getUTCYear", u"getUTCMonth", u"getUTCDate", u"getUTCDay", u"getUTCHours",
          u"getUTCMinutes", u"getUTCSeconds", u"getUTCMilliseconds", u"setUTCFullYear", u"setUTCMonth", u"setUTCDate",
          u"setUTCHours", u"setUTCMinutes", u"setUTCSeconds", u"setUTCMilliseconds"}},
        {200, 0, u"Math",
         {u"abs", u"min", u"max", u"sin", u"cos", u"atan2", u"tan", u"exp", u"log", u"sqrt", u"round", u"random",
          u"floor", u"ceil", u"atan", u"asin", u"acos", u"pow"}},
        {252, 1, u"Array.prototype",
         {u"push", u"pop", u"concat", u"shift", u"unshift", u"slice", u"join", u"splice", u"toString", u"sort",
          u"reverse", u"sortOn"}},
        {251, 1, u"String.prototype",
         {u"valueOf", u"toString", u"toUpperCase", u"toLowerCase", u"charAt", u"charCodeAt", u"concat", u"indexOf",
          u"lastIndexOf", u"slice", u"substring", u"split", u"substr"}},
        {900, 0, u"MovieClip.prototype",
         {u"attachMovie", u"swapDepths", u"localToGlobal", u"globalToLocal", u"hitTest", u"getBounds",
          u"getBytesTotal", u"getBytesLoaded", u"attachAudio", u"attachVideo", u"getDepth", u"setMask", u"play",
          u"stop", u"nextFrame", u"prevFrame", u"gotoAndPlay", u"gotoAndStop", u"duplicateMovieClip",
          u"removeMovieClip", u"startDrag", u"stopDrag"}},
        {900, 200, u"MovieClip.prototype",
         {u"getNextHighestDepth", u"getInstanceAtDepth", u"getSWFVersion", u"attachBitmap", u"getRect"}},
        {901, 0, u"MovieClip.prototype",
         {u"createEmptyMovieClip", u"beginFill", u"beginGradientFill", u"moveTo", u"lineTo", u"curveTo",
          u"lineStyle", u"endFill", u"clear", u"lineGradientStyle", u"beginMeshFill", u"beginBitmapFill"}},
    };
    return lists;
}

int32_t Avm1NativeTable::ParseField(std::u16string_view text) {
    int32_t value = 0;
    return Avm1Context::TryParseInt32(text, value) ? value : 0;
}

std::u16string Avm1NativeTable::EscapeXml(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        switch (unit) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            case u'\'': out += u"&apos;"; break;
            default: out += unit; break;
        }
    }
    return out;
}

void Avm1NativeTable::AddFunction(Avm1Context* context, int32_t category, int32_t index, Avm1Object* function) {
    std::shared_ptr<Avm1NativeTableData> table = context ? context->GetNativeTable() : nullptr;
    if (!table || !dynamic_cast<Avm1Function*>(function)) return;
    std::shared_ptr<Avm1NativeCategory> entry = Category(*table, category);
    entry->natives.Set(index, [function](Avm1Context* ctx, const Avm1Value& receiver, const std::vector<Avm1Value>& arguments) {
        return CallFunction(function, ctx, receiver, arguments);
    });
    entry->keptObjects.push_back(function);
}

void Avm1NativeTable::AddConstructor(Avm1Context* context, int32_t category, int32_t index, Avm1Object* function) {
    std::shared_ptr<Avm1NativeTableData> table = context ? context->GetNativeTable() : nullptr;
    if (!table || !dynamic_cast<Avm1Function*>(function)) return;
    std::shared_ptr<Avm1NativeCategory> entry = Category(*table, category);
    entry->natives.Set(index, [function](Avm1Context* ctx, const Avm1Value& receiver, const std::vector<Avm1Value>& arguments) {
        auto* constructor = static_cast<Avm1Function*>(function);
        Avm1Object* object = receiver.AsObject();
        if (constructor->nativeConstructorBody && object && !object->IsBuiltinInstance())
            return constructor->nativeConstructorBody(ctx, receiver, arguments);
        return constructor->InvokeAsScriptFrame(ctx, receiver, arguments);
    });
    entry->keptObjects.push_back(function);
}

void Avm1NativeTable::AddLateEntries(Avm1Context* context) {
    std::shared_ptr<Avm1NativeTableData> table = context ? context->GetNativeTable() : nullptr;
    if (!table) return;
    for (const std::u16string& row : LateEntries()) {
        const std::vector<std::u16string> fields = StringUtil::Split(row, u',');
        if (fields.size() != 5) continue;
        const int32_t category = ParseField(fields[0]);
        const int32_t index = ParseField(fields[1]);
        if (IsTaken(*table, category, index)) continue;
        const std::u16string& path = fields[2];
        const std::u16string& member = fields[3];
        const std::u16string& kind = fields[4];
        Avm1Object* owner = ResolveOwnPath(context, path);
        if (!owner) continue;
        if (kind == u"f" || kind == u"c") {
            Avm1Function* function = OwnFunction(context, owner, member);
            if (!function) continue;
            if (kind == u"f")
                AddFunction(context, category, index, function);
            else
                AddConstructor(context, category, index, function);
            continue;
        }
        if (kind != u"g" && kind != u"s") continue;
        std::shared_ptr<Avm1NativeCategory> entry = Category(*table, category);
        // Prototype rows work on the receiver; the others on the object the path named.
        const bool onReceiver = path.size() >= 10 && path.compare(path.size() - 10, 10, u".prototype") == 0;
        if (kind == u"g") {
            entry->natives.Set(index, [owner, member, onReceiver](Avm1Context* ctx, const Avm1Value& receiver,
                                                                  const std::vector<Avm1Value>&) {
                Avm1Object* target = onReceiver ? receiver.AsObject() : owner;
                return target ? target->GetMember(member, ctx) : Avm1Value::Undefined();
            });
        } else {
            entry->natives.Set(index, [owner, member, onReceiver](Avm1Context* ctx, const Avm1Value& receiver,
                                                                  const std::vector<Avm1Value>& arguments) {
                Avm1Object* target = onReceiver ? receiver.AsObject() : owner;
                if (target) target->SetMember(member, arguments.empty() ? Avm1Value::Undefined() : arguments[0], ctx);
                return Avm1Value::Undefined();
            });
        }
        entry->keptObjects.push_back(owner);
    }
    std::shared_ptr<Avm1NativeCategory> xml = Category(*table, 100);
    if (!xml->natives.ContainsKey(5))
        xml->natives.Set(5, [](Avm1Context* ctx, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            if (arguments.empty()) return Avm1Value::Undefined();
            return Avm1Value::FromString(EscapeXml(Avm1Value::ConvertToString(arguments[0], ctx)));
        });
}

Avm1Value Avm1NativeTable::Create(Avm1Context* context, int32_t category, int32_t index) {
    std::shared_ptr<Avm1NativeTableData> table = context ? context->GetNativeTable() : nullptr;
    if (!table || category < 0) return Avm1Value::Undefined();
    const std::shared_ptr<Avm1NativeCategory>* found = table->FindValue(category);
    if (!found || !*found) return Avm1Value::Undefined();
    const Avm1NativeCategory& entry = **found;
    Avm1Native native;
    if (index >= 0 && index <= MaxNativeIndex)
        if (const Avm1Native* exact = entry.natives.FindValue(index)) native = *exact;
    if (!native)
        if (const Avm1Native* fallback = entry.natives.FindValue(-1)) native = *fallback;
    if (!native)
        native = [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Undefined(); };
    auto* function = GcNew<Avm1Function>(std::move(native));
    function->retained = entry.keptObjects;
    context->LinkFunctionObject(function);
    return Avm1Value::FromObject(function);
}
