#include "base/uri/WebUtility.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

struct NamedReference {
    std::u16string_view name;
    uint32_t codePoint;
};

// The character references of HTML 4.01 and "apos", sorted by name (code-unit order) for
// the binary search below.
constexpr std::array<NamedReference, 253> NamedReferences = {{
    {u"AElig", 198},   {u"Aacute", 193},  {u"Acirc", 194},    {u"Agrave", 192},  {u"Alpha", 913},    {u"Aring", 197},
    {u"Atilde", 195},  {u"Auml", 196},    {u"Beta", 914},     {u"Ccedil", 199},  {u"Chi", 935},      {u"Dagger", 8225},
    {u"Delta", 916},   {u"ETH", 208},     {u"Eacute", 201},   {u"Ecirc", 202},   {u"Egrave", 200},   {u"Epsilon", 917},
    {u"Eta", 919},     {u"Euml", 203},    {u"Gamma", 915},    {u"Iacute", 205},  {u"Icirc", 206},    {u"Igrave", 204},
    {u"Iota", 921},    {u"Iuml", 207},    {u"Kappa", 922},    {u"Lambda", 923},  {u"Mu", 924},       {u"Ntilde", 209},
    {u"Nu", 925},      {u"OElig", 338},   {u"Oacute", 211},   {u"Ocirc", 212},   {u"Ograve", 210},   {u"Omega", 937},
    {u"Omicron", 927}, {u"Oslash", 216},  {u"Otilde", 213},   {u"Ouml", 214},    {u"Phi", 934},      {u"Pi", 928},
    {u"Prime", 8243},  {u"Psi", 936},     {u"Rho", 929},      {u"Scaron", 352},  {u"Sigma", 931},    {u"THORN", 222},
    {u"Tau", 932},     {u"Theta", 920},   {u"Uacute", 218},   {u"Ucirc", 219},   {u"Ugrave", 217},   {u"Upsilon", 933},
    {u"Uuml", 220},    {u"Xi", 926},      {u"Yacute", 221},   {u"Yuml", 376},    {u"Zeta", 918},     {u"aacute", 225},
    {u"acirc", 226},   {u"acute", 180},   {u"aelig", 230},    {u"agrave", 224},  {u"alefsym", 8501}, {u"alpha", 945},
    {u"amp", 38},      {u"and", 8743},    {u"ang", 8736},     {u"apos", 39},     {u"aring", 229},    {u"asymp", 8776},
    {u"atilde", 227},  {u"auml", 228},    {u"bdquo", 8222},   {u"beta", 946},    {u"brvbar", 166},   {u"bull", 8226},
    {u"cap", 8745},    {u"ccedil", 231},  {u"cedil", 184},    {u"cent", 162},    {u"chi", 967},      {u"circ", 710},
    {u"clubs", 9827},  {u"cong", 8773},   {u"copy", 169},     {u"crarr", 8629},  {u"cup", 8746},     {u"curren", 164},
    {u"dArr", 8659},   {u"dagger", 8224}, {u"darr", 8595},    {u"deg", 176},     {u"delta", 948},    {u"diams", 9830},
    {u"divide", 247},  {u"eacute", 233},  {u"ecirc", 234},    {u"egrave", 232},  {u"empty", 8709},   {u"emsp", 8195},
    {u"ensp", 8194},   {u"epsilon", 949}, {u"equiv", 8801},   {u"eta", 951},     {u"eth", 240},      {u"euml", 235},
    {u"euro", 8364},   {u"exist", 8707},  {u"fnof", 402},     {u"forall", 8704}, {u"frac12", 189},   {u"frac14", 188},
    {u"frac34", 190},  {u"frasl", 8260},  {u"gamma", 947},    {u"ge", 8805},     {u"gt", 62},        {u"hArr", 8660},
    {u"harr", 8596},   {u"hearts", 9829}, {u"hellip", 8230},  {u"iacute", 237},  {u"icirc", 238},    {u"iexcl", 161},
    {u"igrave", 236},  {u"image", 8465},  {u"infin", 8734},   {u"int", 8747},    {u"iota", 953},     {u"iquest", 191},
    {u"isin", 8712},   {u"iuml", 239},    {u"kappa", 954},    {u"lArr", 8656},   {u"lambda", 955},   {u"lang", 9001},
    {u"laquo", 171},   {u"larr", 8592},   {u"lceil", 8968},   {u"ldquo", 8220},  {u"le", 8804},      {u"lfloor", 8970},
    {u"lowast", 8727}, {u"loz", 9674},    {u"lrm", 8206},     {u"lsaquo", 8249}, {u"lsquo", 8216},   {u"lt", 60},
    {u"macr", 175},    {u"mdash", 8212},  {u"micro", 181},    {u"middot", 183},  {u"minus", 8722},   {u"mu", 956},
    {u"nabla", 8711},  {u"nbsp", 160},    {u"ndash", 8211},   {u"ne", 8800},     {u"ni", 8715},      {u"not", 172},
    {u"notin", 8713},  {u"nsub", 8836},   {u"ntilde", 241},   {u"nu", 957},      {u"oacute", 243},   {u"ocirc", 244},
    {u"oelig", 339},   {u"ograve", 242},  {u"oline", 8254},   {u"omega", 969},   {u"omicron", 959},  {u"oplus", 8853},
    {u"or", 8744},     {u"ordf", 170},    {u"ordm", 186},     {u"oslash", 248},  {u"otilde", 245},   {u"otimes", 8855},
    {u"ouml", 246},    {u"para", 182},    {u"part", 8706},    {u"permil", 8240}, {u"perp", 8869},    {u"phi", 966},
    {u"pi", 960},      {u"piv", 982},     {u"plusmn", 177},   {u"pound", 163},   {u"prime", 8242},   {u"prod", 8719},
    {u"prop", 8733},   {u"psi", 968},     {u"quot", 34},      {u"rArr", 8658},   {u"radic", 8730},   {u"rang", 9002},
    {u"raquo", 187},   {u"rarr", 8594},   {u"rceil", 8969},   {u"rdquo", 8221},  {u"real", 8476},    {u"reg", 174},
    {u"rfloor", 8971}, {u"rho", 961},     {u"rlm", 8207},     {u"rsaquo", 8250}, {u"rsquo", 8217},   {u"sbquo", 8218},
    {u"scaron", 353},  {u"sdot", 8901},   {u"sect", 167},     {u"shy", 173},     {u"sigma", 963},    {u"sigmaf", 962},
    {u"sim", 8764},    {u"spades", 9824}, {u"sub", 8834},     {u"sube", 8838},   {u"sum", 8721},     {u"sup", 8835},
    {u"sup1", 185},    {u"sup2", 178},    {u"sup3", 179},     {u"supe", 8839},   {u"szlig", 223},    {u"tau", 964},
    {u"there4", 8756}, {u"theta", 952},   {u"thetasym", 977}, {u"thinsp", 8201}, {u"thorn", 254},    {u"tilde", 732},
    {u"times", 215},   {u"trade", 8482},  {u"uArr", 8657},    {u"uacute", 250},  {u"uarr", 8593},    {u"ucirc", 251},
    {u"ugrave", 249},  {u"uml", 168},     {u"upsih", 978},    {u"upsilon", 965}, {u"uuml", 252},     {u"weierp", 8472},
    {u"xi", 958},      {u"yacute", 253},  {u"yen", 165},      {u"yuml", 255},    {u"zeta", 950},     {u"zwj", 8205},
    {u"zwnj", 8204},
}};

std::optional<uint32_t> LookUpName(std::u16string_view name) {
    const auto* found =
        std::lower_bound(NamedReferences.begin(), NamedReferences.end(), name,
                         [](const NamedReference& entry, std::u16string_view key) { return entry.name < key; });
    if (found == NamedReferences.end() || found->name != name) return std::nullopt;
    return found->codePoint;
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

uint32_t HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10u;
    return c - u'A' + 10u;
}

bool IsLenientBlank(char16_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

// "#x..." and "#X..." in hexadecimal; any other "#..." as a lenient decimal integer
// (blanks around it, an optional sign, "-" only with the value 0). None when it fails or
// passes 32 bits.
std::optional<uint32_t> ParseNumericReference(std::u16string_view name) {
    uint64_t value = 0;
    if (name.size() >= 2 && (name[1] == u'x' || name[1] == u'X')) {
        const std::u16string_view digits = name.substr(2);
        if (digits.empty()) return std::nullopt;
        for (char16_t c : digits) {
            if (!IsHexDigit(c)) return std::nullopt;
            value = value * 16 + HexDigitValue(c);
            if (value > UINT32_MAX) return std::nullopt;
        }
        return static_cast<uint32_t>(value);
    }
    std::u16string_view text = name.substr(1);
    while (!text.empty() && IsLenientBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsLenientBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp >= 0x10000) {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

namespace WebUtility {

std::u16string HtmlDecode(std::u16string_view text) {
    if (text.find(u'&') == std::u16string_view::npos) return std::u16string(text);
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c != u'&') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t end = text.find_first_of(u";&", i + 1);
        if (end == std::u16string_view::npos || text[end] == u'&') {
            out.push_back(u'&');
            ++i;
            continue;
        }
        const std::u16string_view name = text.substr(i + 1, end - i - 1);
        if (!name.starts_with(u'#') || name.size() == 1) {
            if (const std::optional<uint32_t> named = LookUpName(name)) {
                AppendCodePoint(out, *named);
            } else {
                out.append(text.substr(i, end - i + 1));
            }
            i = end + 1;
            continue;
        }
        const std::optional<uint32_t> value = ParseNumericReference(name);
        if (value && (*value <= 0xD7FF || (*value >= 0xE000 && *value <= 0x10FFFF))) {
            AppendCodePoint(out, *value);
            i = end + 1;
        } else {
            out.push_back(u'&');
            ++i;
        }
    }
    return out;
}

}  // namespace WebUtility
