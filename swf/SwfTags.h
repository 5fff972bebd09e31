#pragma once
// Tag codes of the SWF tag stream and their names for messages. The list is the one
// source of both; a code missing from it is unnamed and, above 0, not handled by the
// dispatch.

#include <cstdint>
#include <string>

#define VORBELIN_SWF_TAGS(X)           \
    X(0, End)                          \
    X(1, ShowFrame)                    \
    X(2, DefineShape)                  \
    X(4, PlaceObject)                  \
    X(5, RemoveObject)                 \
    X(6, DefineBits)                   \
    X(7, DefineButton)                 \
    X(8, JpegTables)                   \
    X(9, SetBackgroundColor)           \
    X(10, DefineFont)                  \
    X(11, DefineText)                  \
    X(12, DoAction)                    \
    X(13, DefineFontInfo)              \
    X(14, DefineSound)                 \
    X(15, StartSound)                  \
    X(17, DefineButtonSound)           \
    X(18, SoundStreamHead)             \
    X(19, SoundStreamBlock)            \
    X(20, DefineBitsLossless)          \
    X(21, DefineBitsJpeg2)             \
    X(22, DefineShape2)                \
    X(23, DefineButtonCxform)          \
    X(24, Protect)                     \
    X(26, PlaceObject2)                \
    X(28, RemoveObject2)               \
    X(32, DefineShape3)                \
    X(33, DefineText2)                 \
    X(34, DefineButton2)               \
    X(35, DefineBitsJpeg3)             \
    X(36, DefineBitsLossless2)         \
    X(37, DefineEditText)              \
    X(39, DefineSprite)                \
    X(40, NameCharacter)               \
    X(41, ProductInfo)                 \
    X(43, FrameLabel)                  \
    X(45, SoundStreamHead2)            \
    X(46, DefineMorphShape)            \
    X(48, DefineFont2)                 \
    X(56, ExportAssets)                \
    X(57, ImportAssets)                \
    X(58, EnableDebugger)              \
    X(59, DoInitAction)                \
    X(60, DefineVideoStream)           \
    X(61, VideoFrame)                  \
    X(62, DefineFontInfo2)             \
    X(63, DebugId)                     \
    X(64, EnableDebugger2)             \
    X(65, ScriptLimits)                \
    X(66, SetTabIndex)                 \
    X(69, FileAttributes)              \
    X(70, PlaceObject3)                \
    X(71, ImportAssets2)               \
    X(72, DoAbcDefine)                 \
    X(73, DefineFontAlignZones)        \
    X(74, CsmTextSettings)             \
    X(75, DefineFont3)                 \
    X(76, SymbolClass)                 \
    X(77, Metadata)                    \
    X(78, DefineScalingGrid)           \
    X(82, DoAbc)                       \
    X(83, DefineShape4)                \
    X(84, DefineMorphShape2)           \
    X(86, SceneAndFrameLabelData)      \
    X(87, DefineBinaryData)            \
    X(88, DefineFontName)              \
    X(89, StartSound2)                 \
    X(90, DefineBitsJpeg4)             \
    X(91, DefineFont4)                 \
    X(93, EnableTelemetry)             \
    X(94, PlaceObject4)                \
    X(255, EmbeddedSwfStorage)

class SwfTags {
public:
#define VORBELIN_SWF_TAG_CONSTANT(code, name) static constexpr int32_t name = code;
    VORBELIN_SWF_TAGS(VORBELIN_SWF_TAG_CONSTANT)
#undef VORBELIN_SWF_TAG_CONSTANT

    // Record headers carry 10-bit codes, so every code read from a file is below this.
    static constexpr int32_t CodeLimit = 1024;

    // The name of a listed code, else "Unknown(<decimal code>)".
    static std::string TagName(int32_t code);
    // Null for a code that is not listed.
    static const char* KnownName(int32_t code) noexcept;
};
