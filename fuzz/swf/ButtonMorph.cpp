// The button and morph shape readers on arbitrary tag bodies. The input is a run of
// chunks, each a selector byte (which reader), a little-endian uint16 length and that many
// body bytes, all read into one movie so DefineButtonCxform and DefineButtonSound find the
// buttons defined before them. Every body gets a buffer of its own, so a read past it is a
// sanitizer fault. Besides the sanitizers it checks that only SwfReadException escapes and
// that the records hold what the readers promise.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "swf/SwfBlockOrigins.h"
#include "swf/SwfParser.h"
#include "swf/SwfReadException.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/morph/SwfMorphShapeCharacter.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckButton(const SwfButtonCharacter& button) {
    for (const auto& record : button.records) {
        Check(record && record->stateFlags >= 0 && record->stateFlags <= 0xF);
        for (const auto& filter : record->filters) Check(filter && filter->filterId <= SwfFilter::LastFileId);
    }
    for (const auto& action : button.actions) {
        Check(action && action->actions);
        Check(action->conditions >= 0 && action->conditions <= SwfButtonCondition::TransitionMask);
        Check(action->keyCode >= 0 && action->keyCode <= 127);
    }
    Check(button.soundIds.empty() || button.soundIds.size() == SwfButtonCharacter::SoundSlotCount);
    Check(button.soundIds.size() == button.soundInfos.size());
    for (size_t i = 0; i < button.soundIds.size(); ++i) Check((button.soundIds[i] != 0) == (button.soundInfos[i] != nullptr));
    Check(button.hasColorTransform == !button.colorTransforms.empty());
    // Each DefineButtonCxform sets colorTransform from its own first transform.
    if (button.hasColorTransform) {
        Check(std::find(button.colorTransforms.begin(), button.colorTransforms.end(), button.colorTransform) !=
              button.colorTransforms.end());
    }
}

void CheckForm(const SwfShapeData& shape, uint16_t id) {
    Check(shape.characterId == id);
    const auto fills = static_cast<int64_t>(shape.fillStyles.size());
    const auto lines = static_cast<int64_t>(shape.lineStyles.size());
    for (const SwfShapeEdge& e : shape.edges) {
        Check(e.fillStyle0 >= -1 && e.fillStyle0 < fills);
        Check(e.fillStyle1 >= -1 && e.fillStyle1 < fills);
        Check(e.lineStyle >= -1 && e.lineStyle < lines);
    }
    for (const auto& fill : shape.fillStyles) {
        Check(fill != nullptr);
        if (fill->gradient) Check(fill->gradient->records.size() <= 15);
    }
    for (const auto& line : shape.lineStyles) Check(line && line->hasFill == (line->fill != nullptr));
    shape.ComputeEdgeBounds();
}

void CheckMorph(const SwfMorphShapeCharacter& morph) {
    Check(morph.startShape && morph.endShape);
    CheckForm(*morph.startShape, morph.id);
    CheckForm(*morph.endShape, morph.id);
    // The end tables open the end form's tables; NewStyles records inside an edge list
    // may append more to either form.
    const auto& endFills = morph.endShape->fillStyles;
    const auto& endLines = morph.endShape->lineStyles;
    Check(morph.endFillStyles.size() <= endFills.size() &&
          std::equal(morph.endFillStyles.begin(), morph.endFillStyles.end(), endFills.begin()));
    Check(morph.endLineStyles.size() <= endLines.size() &&
          std::equal(morph.endLineStyles.begin(), morph.endLineStyles.end(), endLines.begin()));
    Check(morph.startShape->fillStyles.size() >= morph.endFillStyles.size());
    Check(morph.startShape->lineStyles.size() >= morph.endLineStyles.size());
    if (!morph.isMorph2) Check(morph.startEdgeBounds == morph.startBounds && morph.endEdgeBounds == morph.endBounds);
}

constexpr int kReaders = 6;

void ReadOne(SwfParser& parser, int selector, SwfBitReader& reader) {
    switch (selector) {
        case 0:
            parser.DefineButton(reader);
            break;
        case 1:
            parser.DefineButton2(reader);
            break;
        case 2:
            parser.DefineButtonCxform(reader);
            break;
        case 3:
            parser.DefineButtonSound(reader);
            break;
        case 4:
            parser.DefineMorphShape(reader, false);
            break;
        default:
            parser.DefineMorphShape(reader, true);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    SwfParser parser(diagnostics);
    parser.movie = std::make_shared<SwfMovie>();
    parser.version = 10;

    size_t at = 0;
    while (at + 3 <= size) {
        const int selector = data[at] % kReaders;
        const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        at += 3;
        auto body = std::make_shared<const std::vector<uint8_t>>(data + at, data + at + length);
        at += length;
        SwfBitReader reader(body);
        try {
            ReadOne(parser, selector, reader);
        } catch (const SwfReadException&) {
        }
        Check(reader.Position() <= reader.WindowEnd());
    }

    for (const auto& [id, character] : parser.movie->characters) {
        if (const auto* button = dynamic_cast<const SwfButtonCharacter*>(character.get())) CheckButton(*button);
        if (const auto* morph = dynamic_cast<const SwfMorphShapeCharacter*>(character.get())) CheckMorph(*morph);
    }
    SwfBlockOrigins::PurgeExpired();
    return 0;
}
