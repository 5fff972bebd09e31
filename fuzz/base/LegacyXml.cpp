// The legacy XML parser on arbitrary UTF-16 text (from UTF-8 input): it must end with
// one of its status numbers, report end tags only for elements it opened, close every
// element when it answers 0, and its escaping must decode back to the text.

#include "base/xml/LegacyXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text/Utf.h"

namespace {

using namespace Core::LegacyXml;

class CountingBuilder : public IBuilder {
public:
    void OnText(const std::u16string&, bool) override {}
    void OnStartElement(const std::u16string& name, const std::vector<Attribute>& attributes,
                        bool selfClosing) override {
        if (name.empty()) std::abort();
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (attributes[i].first.empty()) std::abort();
            for (size_t j = 0; j < i; ++j) {
                if (attributes[j].first == attributes[i].first) std::abort();
            }
        }
        if (!selfClosing) ++open;
    }
    void OnEndElement() override {
        if (open == 0) std::abort();
        --open;
    }
    void OnXmlDeclaration(const std::u16string& text) override {
        if (!text.starts_with(u"<?") || !text.ends_with(u"?>")) std::abort();
    }
    void OnDocType(const std::u16string& text) override {
        if (!text.starts_with(u"<!") || !text.ends_with(u">")) std::abort();
    }

    size_t open = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = Utf8ToUtf16Lenient(data, size);
    CountingBuilder builder;
    const int32_t status = Parse(text, builder);
    switch (status) {
        case StatusOk:
            if (builder.open != 0) std::abort();
            break;
        case StatusUnterminatedCdata:
        case StatusUnterminatedDeclaration:
        case StatusUnterminatedDoctype:
        case StatusUnterminatedComment:
        case StatusMalformedTag:
        case StatusUnterminatedAttribute:
        case StatusUnclosedElement:
        case StatusUnmatchedEndTag:
            break;
        default:
            std::abort();
    }

    std::u16string escaped;
    AppendEscaped(escaped, std::u16string_view(text));
    if (DecodeText(escaped) != text) std::abort();
    if (DecodeText(text).size() > text.size()) std::abort();
    return 0;
}
