#pragma once
// The small, forgiving XML parser behind the script machines' older XML classes (AVM1
// XML and XMLNode, AVM2 flash.xml). It walks the text once and reports what it finds to a
// builder; the status it returns is what scripts read as the document's parse status, so
// the numbers below are script-visible. Nothing is thrown or logged: the first error ends
// the parse and the builder keeps what it received before it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Core::LegacyXml {

using Attribute = std::pair<std::u16string, std::u16string>;

// Parse status numbers.
inline constexpr int32_t StatusOk = 0;
inline constexpr int32_t StatusUnterminatedCdata = -2;
inline constexpr int32_t StatusUnterminatedDeclaration = -3;  // "<?...?>"
inline constexpr int32_t StatusUnterminatedDoctype = -4;      // "<!...>"
inline constexpr int32_t StatusUnterminatedComment = -5;
inline constexpr int32_t StatusMalformedTag = -6;
inline constexpr int32_t StatusUnterminatedAttribute = -8;
inline constexpr int32_t StatusUnclosedElement = -9;
inline constexpr int32_t StatusUnmatchedEndTag = -10;

class IBuilder {
public:
    virtual ~IBuilder() = default;
    // Character data (decoded, isCData false) or a CDATA section (raw, isCData true).
    virtual void OnText(const std::u16string& text, bool isCData) = 0;
    // Attributes in source order, a repeated name dropped.
    virtual void OnStartElement(const std::u16string& name, const std::vector<Attribute>& attributes,
                                bool selfClosing) = 0;
    // An end tag that closes the innermost open element.
    virtual void OnEndElement() = 0;
    // The whole declaration from "<?" to "?>".
    virtual void OnXmlDeclaration(const std::u16string& text) = 0;
    // The whole declaration from "<!" to its ">".
    virtual void OnDocType(const std::u16string& text) = 0;
};

int32_t Parse(std::u16string_view text, IBuilder& builder);

// Character references replaced; unknown ones stay as written.
std::u16string DecodeText(std::u16string_view text);
// The text a reference name (between "&" and ";") stands for.
std::optional<std::u16string> DecodeEntity(std::u16string_view name);
// Appends the text with " & ' < > written as references; nothing for an absent text.
void AppendEscaped(std::u16string& out, std::optional<std::u16string_view> text);
// Only tab, line feed, carriage return and space (true for the empty text).
bool IsWhiteSpace(std::u16string_view text);
// A qualified name splits at its first ":" when at least one unit follows it.
std::optional<std::u16string> LocalName(const std::optional<std::u16string>& name);
std::optional<std::u16string> Prefix(const std::optional<std::u16string>& name);

}  // namespace Core::LegacyXml
