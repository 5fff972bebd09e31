// The parser's display-list operations: the readers themselves are SwfPlaceReader and
// SwfFilterReader; the parser supplies its version, name rule and diagnostics.

#include "swf/SwfParser.h"

SwfPlaceContext SwfParser::PlaceContext() const {
    return SwfPlaceContext{version, movie && movie->isActionScript3, diagnostics.get()};
}

std::shared_ptr<SwfPlaceCommand> SwfParser::ReadPlaceObject(SwfBitReader& reader) {
    return SwfPlaceReader::ReadPlaceObject(reader);
}

std::shared_ptr<SwfPlaceCommand> SwfParser::ReadPlaceObject2(SwfBitReader& reader) {
    return SwfPlaceReader::ReadPlaceObject2(reader, PlaceContext());
}

std::shared_ptr<SwfPlaceCommand> SwfParser::ReadPlaceObject3(SwfBitReader& reader, uint8_t kind) {
    return SwfPlaceReader::ReadPlaceObject3(reader, kind, PlaceContext());
}

void SwfParser::ReadPlaceFields(SwfBitReader& reader, SwfPlaceCommand& command, bool extended) {
    SwfPlaceReader::ReadPlaceFields(reader, command, extended, PlaceContext());
}

SwfClipActionList SwfParser::ReadClipActions(SwfBitReader& reader, uint32_t& allEventFlags) {
    return SwfPlaceReader::ReadClipActions(reader, allEventFlags, PlaceContext());
}

SwfFilterList SwfParser::ReadFilterList(SwfBitReader& reader) {
    return SwfFilterReader::ReadFilterList(reader);
}
