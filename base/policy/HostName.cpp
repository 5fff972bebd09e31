#include "base/policy/HostName.h"

#include <array>
#include <vector>

#include "base/core/HashSet.h"

namespace HostName {

namespace {

// Second levels under which a country code takes three labels.
constexpr std::array<std::u16string_view, 9> CountrySecondLevels = {
    u"co", u"com", u"net", u"org", u"ac", u"gov", u"edu", u"or", u"ne",
};

// Domains that host no games: requests to them are never game files.
constexpr std::array<std::u16string_view, 32> ServiceDomains = {
    // The Flash platform vendor: its sites and its sign-in service.
    u"adobe.com", u"macromedia.com", u"adobelogin.com",
    // Web standards bodies and XML namespaces.
    u"w3.org", u"xmlsoap.org", u"purl.org", u"ietf.org", u"ecma-international.org",
    // Advertising, analytics and audience measurement.
    u"doubleclick.net", u"googlesyndication.com", u"googleadservices.com", u"google-analytics.com",
    u"googletagmanager.com", u"scorecardresearch.com", u"quantserve.com", u"imrworldwide.com", u"2o7.net",
    u"omtrdc.net", u"adnxs.com", u"cpmstar.com",
    // One web platform's API and static-content hosts.
    u"googleapis.com", u"gstatic.com",
    // A game-backend service.
    u"playerio.com",
    // Social and video sites and their content servers.
    u"facebook.com", u"fbcdn.net", u"youtube.com", u"ytimg.com",
    // Web mail.
    u"gmail.com", u"hotmail.com", u"outlook.com", u"yahoo.com", u"aol.com",
};

const HashSet<std::u16string>& ServiceDomainSet() {
    static const HashSet<std::u16string> set = [] {
        HashSet<std::u16string> built;
        for (std::u16string_view domain : ServiceDomains) built.Add(std::u16string(domain));
        return built;
    }();
    return set;
}

}  // namespace

std::optional<std::u16string> RegistrableDomain(std::u16string_view host) {
    std::vector<std::u16string_view> labels;
    size_t start = 0;
    while (true) {
        const size_t dot = host.find(u'.', start);
        labels.push_back(host.substr(start, dot == std::u16string_view::npos ? host.npos : dot - start));
        if (dot == std::u16string_view::npos) break;
        start = dot + 1;
    }
    if (labels.size() < 2) return std::nullopt;
    size_t count = 2;
    if (labels.size() >= 3 && labels.back().size() == 2) {
        const std::u16string_view second = labels[labels.size() - 2];
        for (std::u16string_view level : CountrySecondLevels) {
            if (second == level) count = 3;
        }
    }
    const size_t first = labels.size() - count;
    std::u16string domain;
    for (size_t i = first; i < labels.size(); ++i) {
        if (i > first) domain += u'.';
        domain += labels[i];
    }
    return domain;
}

bool IsServiceDomain(std::u16string_view domain) { return ServiceDomainSet().Contains(std::u16string(domain)); }

}  // namespace HostName
